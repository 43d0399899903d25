// The VST2 adapter's cost: processReplacing through the AEffect against the
// client's processFrames called directly, stereo 128-frame blocks, for the
// product and for a client without signal work (whose difference is the
// adapter's own time per call, closing the run set against the product's best
// block); the cost of MIDI events sent before a callback; the memory of a
// process holding 1 and 16 instances; and the longest
// 64-frame callback of the product while another thread floods it with host
// changes (bench/win/vst2flood.cpp measures the same in the DLLs under wine).

#include "interfaces/vst2/aeffect.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tarrowin/main.h"

#include "bench/benchsupport.h"
#include "bench/floodrun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

using benchsupport::makeSilent;
using benchsupport::makeTarrowin;
using benchsupport::minimum;
using benchsupport::peakKiB;
using benchsupport::residentKiB;

constexpr int kFrames = 128;
// Each repetition makes a new instance: the product's block time moves with
// where its buffers land, and the least of the repetitions is its best.
constexpr int kRepetitions = 10;

intptr_t VST2_CALL silentHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

struct Signal {
    std::vector<float> left, right, outLeft, outRight;
    Signal() : left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames)
    {
        unsigned seed = 7;
        for (int i = 0; i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[i] = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
            right[i] = -left[i];
        }
    }
};

// Argument 0: the host calls with the default floating-point state, so the
// guard loads the control register on entry and again on exit of every block.
// A load that changes the register's status flags takes long to settle (some
// 70 ns on the machine measured), and the next read of the register waits for
// it: the read of the host-call guard around the time query inside the block,
// and the entry's read of the next block, which a host's own work between two
// blocks would hide but this loop does not. Argument 1: the host already calls
// in the state the product runs in, so the guard writes nothing.
// Second argument: separate input and output buffers (0), or the outputs in
// the inputs' place (1), where the inputs are copied before the client runs.
template <plugkit::Client* (*makeClient)()>
void BM_AdapterProcessReplacing(benchmark::State& state)
{
    vst2::AEffect* effect = plugkit::createVSTEffect(silentHost, makeClient);
    Signal s;
    float* ins[2] = {s.left.data(), s.right.data()};
    float* outs[2] = {s.outLeft.data(), s.outRight.data()};
    if (state.range(1) != 0) {
        outs[0] = ins[0];
        outs[1] = ins[1];
    }
    effect->processReplacing(effect, ins, outs, kFrames); // first reset
    const uint32_t hostMxcsr = plugkit::readMxcsr();
    if (state.range(0) != 0)
        plugkit::writeMxcsr(plugkit::kGuardedMxcsr);
    for (auto _ : state) {
        effect->processReplacing(effect, ins, outs, kFrames);
        benchmark::DoNotOptimize(s.outLeft.data());
    }
    plugkit::writeMxcsr(hostMxcsr);
    state.SetItemsProcessed(state.iterations() * kFrames);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_AdapterProcessReplacing<makeTarrowin>)
    ->ArgsProduct({{0, 1}, {0}})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_AdapterProcessReplacing<makeSilent>)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// The same product made and prepared exactly as the adapter makes it (one
// instance from createVSTEffect, reset by a first block), so both figures
// come from the same heap layout: the engine's speed moves by a fifth with
// where its buffers land, which a separately made client would measure
// instead of the adapter. Its processFrames runs in the floating-point state
// the product always runs in (set once around the loop), with the same
// inputs, block size and advancing transport.
template <plugkit::Client* (*makeClient)()>
void BM_ClientProcessFramesDirect(benchmark::State& state)
{
    vst2::AEffect* effect = plugkit::createVSTEffect(silentHost, makeClient);
    Signal s;
    float* ins[2] = {s.left.data(), s.right.data()};
    float* outs[2] = {s.outLeft.data(), s.outRight.data()};
    effect->processReplacing(effect, ins, outs, kFrames); // first reset
    plugkit::Client* client = static_cast<plugkit::VSTClient*>(effect->object)->client();
    plugkit::TransportInfo transport;
    transport.position = kFrames;
    {
        plugkit::HostCallGuard productState;
        for (auto _ : state) {
            client->processFrames(ins, 2, outs, 2, kFrames, transport);
            transport.position += kFrames;
            benchmark::DoNotOptimize(s.outLeft.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ClientProcessFramesDirect<makeTarrowin>)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_ClientProcessFramesDirect<makeSilent>)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// Instances made, prepared and run for one block each; counters give the
// process's resident and peak memory while they live, and the growth.
void BM_MemoryOfInstances(benchmark::State& state)
{
    const int count = int(state.range(0));
    long before = 0, during = 0, peak = 0;
    for (auto _ : state) {
        before = residentKiB();
        std::vector<vst2::AEffect*> effects;
        Signal s;
        float* ins[2] = {s.left.data(), s.right.data()};
        float* outs[2] = {s.outLeft.data(), s.outRight.data()};
        for (int i = 0; i < count; ++i) {
            effects.push_back(plugkit::createVSTEffect(silentHost, makeTarrowin));
            effects.back()->processReplacing(effects.back(), ins, outs, kFrames);
        }
        during = residentKiB();
        peak = peakKiB();
        for (vst2::AEffect* e : effects)
            e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    state.counters["resident_KiB"] = double(during);
    state.counters["growth_KiB"] = double(during - before);
    state.counters["per_instance_KiB"] = double(during - before) / count;
    state.counters["peak_KiB"] = double(peak);
}
BENCHMARK(BM_MemoryOfInstances)->Arg(1)->Arg(16)->Iterations(1);

plugkit::Client* makeSilentMidi()
{
    return plugkit::createObject<benchsupport::SilentClient>(true);
}

// The MIDI path: the host sends range(0) note events spread over the call,
// then calls processReplacing with range(1) frames, the announced block size
// being 128 (so 512 frames come as four pieces, each event before its own).
// Items are events.
void BM_MidiEventsThenCallback(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    const int32_t frames = int32_t(state.range(1));
    vst2::AEffect* effect = plugkit::createVSTEffect(silentHost, makeSilentMidi);
    effect->dispatcher(effect, vst2::effSetBlockSize, 0, 128, nullptr, 0.0f);
    const size_t size = size_t(frames);
    std::vector<float> left(size, 0.25f), right(size, -0.25f), outLeft(size), outRight(size);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    std::vector<vst2::VstMidiEvent> notes(static_cast<size_t>(count));
    std::vector<char> store(sizeof(vst2::VstEvents) + size_t(count) * sizeof(void*));
    auto* events = reinterpret_cast<vst2::VstEvents*>(store.data());
    auto** list = reinterpret_cast<vst2::VstEvent**>(store.data() + offsetof(vst2::VstEvents, events));
    events->numEvents = count;
    for (int32_t i = 0; i < count; ++i) {
        vst2::VstMidiEvent& note = notes[size_t(i)];
        note.type = vst2::kVstMidiType;
        note.byteSize = sizeof(vst2::VstMidiEvent);
        note.deltaFrames = int32_t(int64_t(i) * frames / count);
        note.midiData[0] = char(0x90);
        note.midiData[1] = char(60 + i % 12);
        note.midiData[2] = 100;
        list[i] = reinterpret_cast<vst2::VstEvent*>(&note);
    }
    effect->processReplacing(effect, ins, outs, frames); // first reset
    for (auto _ : state) {
        effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, events, 0.0f);
        effect->processReplacing(effect, ins, outs, frames);
        benchmark::DoNotOptimize(outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_MidiEventsThenCallback)
    ->ArgsProduct({{1, 16, 256}, {128, 512}})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// One second of 64-frame callbacks about a millisecond apart under a flood of
// one kind (the argument, see floodrun::Flood) on a new product instance; the
// time reported is the longest callback of the second, the counters give the
// median callback, the callbacks made and the host calls of the flood.
void BM_FloodedCallback(benchmark::State& state)
{
    const auto kind = floodrun::Flood(state.range(0));
    floodrun::FloodResult result;
    for (auto _ : state) {
        vst2::AEffect* effect = plugkit::createVSTEffect(silentHost, makeTarrowin);
        result = floodrun::measureFloodedCallbacks(effect, kind, 1.0);
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
        state.SetIterationTime(result.longestMs / 1000.0);
    }
    state.SetLabel(floodrun::floodName(kind));
    state.counters["median_ms"] = result.medianMs;
    state.counters["callbacks"] = double(result.callbacks);
    state.counters["changes"] = double(result.changes);
}
BENCHMARK(BM_FloodedCallback)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runWithOwnCostSummary(
        argc, argv,
        {{"VST2, host in the default FP state", "BM_AdapterProcessReplacing<makeSilent>/0/0",
          "BM_ClientProcessFramesDirect<makeSilent>", "BM_ClientProcessFramesDirect<makeTarrowin>"},
         {"VST2, host already in the product's state", "BM_AdapterProcessReplacing<makeSilent>/1/0",
          "BM_ClientProcessFramesDirect<makeSilent>", "BM_ClientProcessFramesDirect<makeTarrowin>"},
         {"VST2, the same, buffers in place", "BM_AdapterProcessReplacing<makeSilent>/1/1",
          "BM_ClientProcessFramesDirect<makeSilent>", "BM_ClientProcessFramesDirect<makeTarrowin>"}});
}
