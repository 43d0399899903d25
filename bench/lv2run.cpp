// The LV2 client's run: a 2 -> 2 block of 256 frames with 14 parameter ports,
// with and without an event sequence of 16 MIDI events and one transport
// object. The client behind it copies its inputs to its outputs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "plugkit/lv2/lv2client.h"
#include "tests/plugkit/lv2/lv2fixture.h"

using namespace plugkit;

namespace {

// A client with no signal work: it copies as many channels as both sides have, which is 2 under
// its single layout.
class CopyClient : public Client {
public:
    CopyClient() { buildFromHooks(); }
    IGraphics* makeEditor() override { return nullptr; }
    void prepare(double, int32_t, int32_t, int32_t) override {}
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.0f; }
    // The run below passes blocks of 256 frames.
    int32_t maxBlockFrames() override { return 128; }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, TransportInfo) override
    {
        for (int32_t c = 0; c < outputCount && c < inputCount; ++c)
            std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
    }
    // Fourteen parameters, which appear as ports 0 to 13 in the connections below.
    Vec<Parameter*> makeParameters() override { return lv2test::unitParameters(14); }
    ProductDescription makeDescription() override
    {
        ProductDescription d;
        // Set so that the client accepts MIDI, which the event sequence carries when events are
        // on.
        d.receivesMidi = true;
        return d;
    }
    Vec<ChannelLayout> makeChannelLayouts() override
    {
        Vec<ChannelLayout> layouts;
        // A single layout with 2 inputs and 2 outputs.
        layouts.append({2, 2});
        return layouts;
    }
};

void runBlocks(benchmark::State& state, bool withEvents)
{
    lv2test::UridTable uris;
    LV2Client lv2(createObject<CopyClient>(), 0);
    LV2_Feature mapFeature{LV2_URID__map, &uris.map};
    // LV2 feature arrays end with a null entry.
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    lv2.instantiate(nullptr, 48000.0, "", features);

    const uint32_t frames = 256;
    std::vector<float> in0(frames, 0.25f), in1(frames, -0.25f), out0(frames), out1(frames);
    float ports[14];
    // Port order: 0–13 parameters, 14–15 audio inputs, 16–17 audio outputs, 18 the event sequence.
    // Every parameter is held at 0.5.
    for (uint32_t p = 0; p < 14; ++p) {
        ports[p] = 0.5f;
        lv2.connectPort(p, &ports[p]);
    }
    lv2.connectPort(14, in0.data());
    lv2.connectPort(15, in1.data());
    lv2.connectPort(16, out0.data());
    lv2.connectPort(17, out1.data());

    // The forge writes the whole sequence into this buffer once, before timing. It is static, so
    // both benchmarks refill the same storage.
    alignas(16) static uint8_t buffer[4096];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &uris.map);
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame sequence, object;
    // Unit 0 stamps events in frames.
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    if (withEvents) {
        // A transport object at frame 0: 128 BPM, position 96000 (two seconds at 48000 Hz), speed
        // 1.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, uris.id(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, uris.id(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_double(&forge, 128.0);
        lv2_atom_forge_key(&forge, uris.id(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, 96000);
        lv2_atom_forge_key(&forge, uris.id(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_pop(&forge, &object);
        const LV2_URID midi = uris.id(LV2_MIDI__MidiEvent);
        for (int i = 0; i < 16; ++i) {
            // Note-on for notes 60..75 at velocity 100, at frames 0, 16, …, 240, so all sixteen
            // fall inside the 256-frame block.
            const uint8_t note[3] = {0x90, uint8_t(60 + i), 100};
            lv2_atom_forge_frame_time(&forge, i * 16);
            // A 3-byte atom of MIDI type, then its bytes.
            lv2_atom_forge_atom(&forge, 3, midi);
            lv2_atom_forge_write(&forge, note, 3);
        }
    }
    // Closing the frame fixes the sequence's size. Without events the sequence is empty.
    lv2_atom_forge_pop(&forge, &sequence);
    lv2.connectPort(18, buffer);

    // Every block reads the same sequence, since nothing rewrites the buffer between runs.
    for (auto _ : state) {
        lv2.run(frames);
        benchmark::DoNotOptimize(out0.data());
    }
    // Items are frames, 256 per run.
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_Lv2RunQuiet(benchmark::State& state)
{
    runBlocks(state, false);
}
void BM_Lv2RunWithEvents(benchmark::State& state)
{
    runBlocks(state, true);
}

} // namespace

BENCHMARK(BM_Lv2RunQuiet);
BENCHMARK(BM_Lv2RunWithEvents);
