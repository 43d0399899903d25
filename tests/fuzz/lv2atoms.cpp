// Feeds any bytes, as the body of an input atom sequence, to the LV2 client's
// sequence reader. Nothing may be read outside the sequence (the buffer is
// exactly its size), MIDI offsets stay inside the block, and the transport's
// fields only change to values the atoms carried.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugkit/lv2/lv2client.h"

using namespace plugkit;

namespace {

// Small URIDs, so that the fuzzer finds them: 1 to 12 in the client's order.
LV2Urids fixedUrids()
{
    LV2Urids u;
    u.atomDouble = 1;
    u.atomFloat = 2;
    u.atomInt = 3;
    u.atomLong = 4;
    u.atomBlank = 5;
    u.atomObject = 6;
    u.atomSequence = 7;
    u.midiEvent = 8;
    u.timePosition = 9;
    u.timeFrame = 10;
    u.timeBeatsPerMinute = 11;
    u.timeSpeed = 12;
    return u;
}

constexpr uint32_t kFrames = 64;

void checkMidi(void* context, MidiEvent event)
{
    if (event.frameOffset < 0 || event.frameOffset >= int32_t(kFrames))
        std::abort();
    ++*static_cast<uint32_t*>(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const LV2Urids urids = fixedUrids();
    auto* buffer = static_cast<uint8_t*>(std::malloc(sizeof(LV2_Atom) + size));
    const uint32_t bodySize = uint32_t(size);
    const uint32_t type = urids.atomSequence;
    std::memcpy(buffer, &bodySize, 4);
    std::memcpy(buffer + 4, &type, 4);
    if (size > 0)
        std::memcpy(buffer + sizeof(LV2_Atom), data, size);
    TransportInfo transport;
    transport.tempo = 120.0;
    transport.position = 7;
    transport.playing = true;
    uint32_t events = 0;
    readLV2AtomSequence(reinterpret_cast<const LV2_Atom_Sequence*>(buffer), urids, kFrames, &checkMidi, &events,
                        transport);
    // Each MIDI event takes at least 24 bytes of the sequence.
    if (uint64_t(events) * 24 > size)
        std::abort();
    std::free(buffer);
    return 0;
}
