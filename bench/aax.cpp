// The AAX adapter's cost: the registered render procedure with stereo
// contexts of 128 and 1024 frames, against the client's processFrames called
// directly on the same instance, for the product and for a client without
// signal work (whose difference is the adapter's own time per call, closing
// the run set against the product's best block); and the heap held per
// instance.

#include "plugkit/aax/aaxplugin.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "tarrowin/main.h"
#include "tests/support/fakeaaxhost.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchsupport::heapBytesInUse;
using benchsupport::makeSilent;
using benchsupport::makeTarrowin;
using benchsupport::minimum;

// Each repetition makes a new instance: the product's block time moves with
// where its buffers land, and the least of the repetitions is its best.
constexpr int kRepetitions = 10;

struct Signal {
    std::vector<float> left, right, outLeft, outRight;
    explicit Signal(int frames)
        : left(size_t(frames)), right(size_t(frames)), outLeft(size_t(frames)), outRight(size_t(frames))
    {
        unsigned seed = 7;
        for (int i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[size_t(i)] = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
            right[size_t(i)] = -left[size_t(i)];
        }
    }
};

// One initialised instance with its private block reset, as a host holds it.
template <plugkit::MakeClientProc makeClient>
struct BenchInstanceOf {
    fakeaax::Host host;
    fakeaax::Controller* controller;
    void* parameters = nullptr;
    fakeaax::RenderContext context;
    Signal signal;

    explicit BenchInstanceOf(int frames) : signal(frames)
    {
        void* unknown = plugkit::createEffectParameters<makeClient>();
        fakeaax::queryInterface(unknown, fakeaax::kEffectParametersV3, &parameters);
        controller = host.makeController();
        fakeaax::callSlot<int32_t>(parameters, fakeaax::epInitialize, static_cast<void*>(&controller->controller));
        fakeaax::callSlot<int32_t>(parameters, fakeaax::epResetFieldData, int32_t(6),
                                   static_cast<void*>(context.privateBlock), uint32_t(8));
        context.inputs = {signal.left.data(), signal.right.data()};
        context.outputs = {signal.outLeft.data(), signal.outRight.data()};
        context.frames = frames;
        context.wire();
    }
    ~BenchInstanceOf()
    {
        fakeaax::callSlot<int32_t>(parameters, fakeaax::epUninitialize);
        fakeaax::release(parameters);
    }
    void render()
    {
        void* list[1] = {context.fields};
        plugkit::renderAudioProc(list, list + 1);
    }
    plugkit::Client* client()
    {
        void* link = nullptr;
        fakeaax::queryInterface(parameters, fakeaax::kPluginClient, &link);
        plugkit::Client* c = fakeaax::callSlot<plugkit::Client*>(link, fakeaax::clientGetClient);
        fakeaax::release(link);
        return c;
    }
};

using BenchInstance = BenchInstanceOf<makeTarrowin>;

// Argument: frames per context. The host calls in the product's
// floating-point state, so the guard's work is the register reads.
template <class Instance>
void BM_AdapterRender(benchmark::State& state)
{
    const int frames = int(state.range(0));
    Instance instance(frames);
    instance.render(); // first reset
    const uint32_t hostMxcsr = plugkit::readMxcsr();
    plugkit::writeMxcsr(plugkit::kGuardedMxcsr);
    for (auto _ : state) {
        instance.render();
        benchmark::DoNotOptimize(instance.signal.outLeft.data());
    }
    plugkit::writeMxcsr(hostMxcsr);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_AdapterRender<BenchInstance>)
    ->Arg(128)
    ->Arg(1024)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_AdapterRender<BenchInstanceOf<makeSilent>>)
    ->Arg(128)
    ->Arg(1024)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// The same instance's client, prepared by the adapter's first render, called
// directly in blocks of its largest size with an advancing transport.
template <class Instance>
void BM_ClientProcessFramesDirect(benchmark::State& state)
{
    const int frames = int(state.range(0));
    Instance instance(frames);
    instance.render(); // first reset
    plugkit::Client* client = instance.client();
    const int block = client->maxBlockFrames();
    Signal& s = instance.signal;
    plugkit::TransportInfo transport;
    {
        plugkit::HostCallGuard productState;
        for (auto _ : state) {
            for (int offset = 0; offset < frames; offset += block) {
                float* ins[2] = {s.left.data() + offset, s.right.data() + offset};
                float* outs[2] = {s.outLeft.data() + offset, s.outRight.data() + offset};
                client->processFrames(ins, 2, outs, 2, std::min(block, frames - offset), transport);
                transport.position += block;
            }
            benchmark::DoNotOptimize(s.outLeft.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ClientProcessFramesDirect<BenchInstance>)
    ->Arg(128)
    ->Arg(1024)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_ClientProcessFramesDirect<BenchInstanceOf<makeSilent>>)
    ->Arg(128)
    ->Arg(1024)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// Heap bytes in use for instances made, initialised and rendered once.
void BM_MemoryPerInstance(benchmark::State& state)
{
    const int count = int(state.range(0));
    double perInstance = 0;
    for (auto _ : state) {
        std::vector<BenchInstance*> instances;
        instances.reserve(size_t(count));
        const size_t before = heapBytesInUse();
        for (int i = 0; i < count; ++i) {
            instances.push_back(new BenchInstance(128));
            instances.back()->render();
        }
        const size_t during = heapBytesInUse();
        perInstance = double(during - before) / count;
        for (BenchInstance* b : instances)
            delete b;
    }
    state.counters["heap_bytes_per_instance"] = perInstance;
}
BENCHMARK(BM_MemoryPerInstance)->Arg(1)->Arg(16)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runWithOwnCostSummary(
        argc, argv,
        {{"AAX, 128-frame contexts", "BM_AdapterRender<BenchInstanceOf<makeSilent>>/128",
          "BM_ClientProcessFramesDirect<BenchInstanceOf<makeSilent>>/128",
          "BM_ClientProcessFramesDirect<BenchInstance>/128"},
         {"AAX, 1024-frame contexts", "BM_AdapterRender<BenchInstanceOf<makeSilent>>/1024",
          "BM_ClientProcessFramesDirect<BenchInstanceOf<makeSilent>>/1024",
          "BM_ClientProcessFramesDirect<BenchInstance>/1024"}});
}
