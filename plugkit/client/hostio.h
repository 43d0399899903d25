#pragma once
// The format-free host I/O helpers every format adapter shares: the choice of
// a channel layout for the counts a host asks for, bounded text answers into
// host buffers, four-character codes, the transport a block runs with when
// the host's time information is missing or unusable, the zeroing of outputs
// the client does not fill, and the bypass copy of inputs to outputs.

#include <cstddef>
#include <cstdint>

#include "plugkit/client/client.h"

namespace plugkit {

// The client's layout that best fits the wanted channel counts: an exact input
// count scores 2000, an exact output count 1000, otherwise the difference;
// the first of equal scores wins. Without layouts the wanted counts are used.
ChannelLayout chooseChannelLayout(const Client& client, int32_t wantedInputs, int32_t wantedOutputs);

// Copies at most limit - 1 characters of a counted text (not zero-terminated)
// into a host buffer of limit bytes and a zero after them. A null buffer or a
// limit of 0 writes nothing; a null text counts as empty.
void copyTextLimited(const char* text, size_t length, char* buffer, size_t limit);

// The four bytes of a code as one number, the first in the most significant
// byte.
int32_t fourCharCode(const char code[4]);

// The number at the start of a host's text, 0 when there is none (as atof
// reads it, through the formatted-input routines, which parse the same way in
// every build).
double textToNumber(const char* text);

// A host's time information at the first frame of a block, in terms every
// adapter can fill from its own record.
struct HostTimeInfo {
    double samplePosition = 0.0; // frames from the start of the timeline; need not be whole
    double tempo = 0.0;          // beats per minute
    bool tempoValid = false;     // the host says its tempo is meaningful
    bool playing = false;
};

// The transport of a block for which the host gives no usable time: 120 beats
// per minute, the adapter's own count of processed frames as position, not
// playing.
TransportInfo fallbackTransport(int64_t framesProcessed);

// The transport of a block from the host's time information. The position is
// samplePosition + 0.5 truncated toward zero. The tempo is the host's when it
// is marked valid and is a positive finite number, else 120. A null time, or
// a position that is not a finite number below 9e18 in size, gives
// fallbackTransport(framesProcessed).
TransportInfo transportFromHost(const HostTimeInfo* time, int64_t framesProcessed);

// Fills outputs[first] to outputs[count - 1] with frames zeros; null pointers
// are skipped, and a null array or frames <= 0 does nothing.
void zeroOutputs(float* const* outputs, int32_t first, int32_t count, int32_t frames);
void zeroOutputs(double* const* outputs, int32_t first, int32_t count, int32_t frames);

// What a bypassed plug-in gives: output i receives input i for every i below
// both counts, every other output is zeroed. Hosts process in place, so input
// and output may be the same buffer or overlap: the copy is a memmove. A null
// input array, or a null input pointer, counts as silence; null output
// pointers and a null output array are skipped; frames <= 0 does nothing.
void passThroughBypass(const float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames);

} // namespace plugkit
