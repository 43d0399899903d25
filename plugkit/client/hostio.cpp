/*
 * Implements the stateless host I/O helpers that the format adapters share. transportFromHost
 * starts from fallbackTransport's defaults, then replaces only the fields for which the host gives
 * usable values.
 */
#include "plugkit/client/hostio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plugkit {

ChannelLayout chooseChannelLayout(const Client& client, int32_t wantedInputs, int32_t wantedOutputs)
{
    ChannelLayout chosen{wantedInputs, wantedOutputs};
    // The wanted counts are kept when no layout scores above -10000.
    int64_t best = -10000;
    for (int32_t i = 0; i < client.channelLayoutCount(); ++i) {
        const ChannelLayout& layout = client.channelLayouts()[i];
        // The differences are taken in 64 bits so they cannot overflow. For example, with 2 inputs
        // and 2 outputs wanted, layout {2,2} scores 3000, {4,2} scores 1002, and {1,2} scores 999.
        // A layout with surplus channels therefore beats one that falls short.
        int64_t score = layout.inputs == wantedInputs ? 2000 : int64_t(layout.inputs) - wantedInputs;
        score += layout.outputs == wantedOutputs ? 1000 : int64_t(layout.outputs) - wantedOutputs;
        if (score > best) {
            best = score;
            chosen = layout;
        }
    }
    return chosen;
}

void copyTextLimited(const char* text, size_t length, char* buffer, size_t limit)
{
    if (buffer == nullptr || limit == 0)
        return;
    // One byte is always kept for the terminator. For example, a length of 10 with a limit of 4
    // copies 3 characters.
    size_t n = length < limit - 1 ? length : limit - 1;
    if (text == nullptr)
        n = 0;
    if (n > 0)
        std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

int32_t fourCharCode(const char code[4])
{
    // Each byte goes through uint8_t first, so a negative char is not sign-extended over the
    // higher bytes.
    return int32_t((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                   (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

double textToNumber(const char* text)
{
    double value = 0.0;
    if (text == nullptr || std::sscanf(text, "%lf", &value) != 1)
        value = 0.0;
    return value;
}

TransportInfo fallbackTransport(int64_t framesProcessed)
{
    TransportInfo transport;
    transport.tempo = 120.0;
    transport.position = framesProcessed;
    transport.playing = false;
    return transport;
}

TransportInfo transportFromHost(const HostTimeInfo* time, int64_t framesProcessed)
{
    // A host position that is not a usable number counts as no time information.
    if (time == nullptr || !std::isfinite(time->samplePosition) || std::fabs(time->samplePosition) >= 9.0e18)
        return fallbackTransport(framesProcessed);
    // The 9e18 bound above keeps the rounded position within int64.
    TransportInfo transport = fallbackTransport(0);
    // Adding 0.5 and then truncating toward zero turns 99.6 into 100, but -0.7 into 0 rather than
    // -1.
    transport.position = int64_t(time->samplePosition + 0.5);
    if (time->tempoValid && time->tempo > 0.0 && std::isfinite(time->tempo))
        transport.tempo = time->tempo;
    transport.playing = time->playing;
    return transport;
}

namespace {

template <class Sample>
void zeroSampleOutputs(Sample* const* outputs, int32_t first, int32_t count, int32_t frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    // A negative first is treated as 0.
    for (int32_t i = first < 0 ? 0 : first; i < count; ++i)
        if (outputs[i] != nullptr)
            std::memset(outputs[i], 0, sizeof(Sample) * size_t(frames));
}

} // namespace

void zeroOutputs(float* const* outputs, int32_t first, int32_t count, int32_t frames)
{
    zeroSampleOutputs(outputs, first, count, frames);
}

void zeroOutputs(double* const* outputs, int32_t first, int32_t count, int32_t frames)
{
    zeroSampleOutputs(outputs, first, count, frames);
}

void passThroughBypass(const float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    // This is the number of outputs that may receive an input. Outputs at and above it are zeroed.
    const int32_t copied = inputs == nullptr || inputCount < 0 ? 0 : inputCount;
    for (int32_t i = 0; i < outputCount; ++i) {
        float* out = outputs[i];
        if (out == nullptr)
            continue;
        const float* in = i < copied ? inputs[i] : nullptr;
        // Identical pointers need no copy, because the host is processing in place.
        if (in == nullptr)
            std::memset(out, 0, sizeof(float) * size_t(frames));
        else if (in != out)
            std::memmove(out, in, sizeof(float) * size_t(frames));
    }
}

} // namespace plugkit
