// The VST3 adapter's cost: process through the IAudioProcessor against the
// client's processFrames called directly, stereo 128-frame blocks, with and
// without parameter changes in the block, for the product and for a client
// without signal work (whose difference is the adapter's own time per call,
// closing the run set against the product's best block); and the heap held
// per instance by 1 and 16 instances.

#include "interfaces/vst3/controller.h"
#include "interfaces/vst3/processor.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst3/vst3client.h"
#include "tarrowin/main.h"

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

using namespace vst3;

constexpr int kFrames = 128;
// Each repetition makes a new instance: the product's block time moves with
// where its buffers land, and the least of the repetitions is its best.
constexpr int kRepetitions = 10;

struct Signal {
    std::vector<float> left, right, outLeft, outRight;
    float* ins[2];
    float* outs[2];
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
    Signal() : left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames)
    {
        unsigned seed = 7;
        for (int i = 0; i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[i] = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
            right[i] = -left[i];
        }
        ins[0] = left.data();
        ins[1] = right.data();
        outs[0] = outLeft.data();
        outs[1] = outRight.data();
        inBus.numChannels = 2;
        inBus.channelBuffers32 = ins;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outs;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kFrames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
};

// A host's queue of one parameter's points in a block.
class Queue final : public IParamValueQueue {
public:
    Queue(ParamID id, double a, double b) : id_(id), values_{a, b} {}
    tresult VST3_CALL queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override { return 1; }
    ParamID VST3_CALL getParameterId() override { return id_; }
    int32_t VST3_CALL getPointCount() override { return 2; }
    tresult VST3_CALL getPoint(int32_t index, int32_t* offset, ParamValue* value) override
    {
        *offset = index * 64;
        *value = values_[index & 1];
        return kResultOk;
    }
    tresult VST3_CALL addPoint(int32_t, ParamValue, int32_t*) override { return kResultFalse; }

private:
    ParamID id_;
    double values_[2];
};

// Two automated parameters each block: the left feedback and the drive.
class Changes final : public IParameterChanges {
public:
    tresult VST3_CALL queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override { return 1; }
    int32_t VST3_CALL getParameterCount() override { return 2; }
    IParamValueQueue* VST3_CALL getParameterData(int32_t index) override { return index == 0 ? &feedback_ : &drive_; }
    IParamValueQueue* VST3_CALL addParameterData(const ParamID*, int32_t*) override { return nullptr; }

private:
    Queue feedback_{tarrowin::feedbackLeftParameter, 0.2, 0.35};
    Queue drive_{tarrowin::driveParameter, 0.1, 0.25};
};

template <plugkit::Client* (*makeClient)() = makeTarrowin>
plugkit::VST3Client* preparedInstance()
{
    auto* instance = plugkit::createObject<plugkit::VST3Client>(makeClient());
    IComponent* component = instance;
    IAudioProcessor* processor = instance;
    component->initialize(nullptr);
    SpeakerArrangement stereo = kSpeakerArrStereo;
    processor->setBusArrangements(&stereo, 1, &stereo, 1);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
    processor->setupProcessing(&setup);
    component->setActive(1);
    processor->setProcessing(1);
    return instance;
}

void release(plugkit::VST3Client* instance)
{
    static_cast<IComponent*>(instance)->terminate();
    static_cast<IAudioProcessor*>(instance)->release();
}

// Argument 0: without (0) or with (1) parameter changes in every block (the
// product's parameters; the silent client has none and runs without).
// Argument 1: the host calls with the default floating-point state (0), so
// the guard loads the control register on entry and exit, or already in the
// product's state (1).
template <plugkit::Client* (*makeClient)()>
void BM_AdapterProcess(benchmark::State& state)
{
    plugkit::VST3Client* instance = preparedInstance<makeClient>();
    IAudioProcessor* processor = instance;
    Signal s;
    Changes changes;
    s.data.inputParameterChanges = state.range(0) != 0 ? &changes : nullptr;
    processor->process(&s.data);
    const uint32_t hostMxcsr = plugkit::readMxcsr();
    if (state.range(1) != 0)
        plugkit::writeMxcsr(plugkit::kGuardedMxcsr);
    for (auto _ : state) {
        processor->process(&s.data);
        benchmark::DoNotOptimize(s.outLeft.data());
    }
    plugkit::writeMxcsr(hostMxcsr);
    state.SetItemsProcessed(state.iterations() * kFrames);
    release(instance);
}
BENCHMARK(BM_AdapterProcess<makeTarrowin>)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_AdapterProcess<makeSilent>)
    ->ArgsProduct({{0}, {0, 1}})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// The same product made and prepared exactly as the adapter makes it, so that
// both figures come from the same heap layout; its processFrames runs in the
// product's floating-point state with the same inputs and an advancing
// transport. Argument 0: with (1) the parameter writes the adapter makes for
// the changes of the block above, done directly.
template <plugkit::Client* (*makeClient)()>
void BM_ClientProcessFramesDirect(benchmark::State& state)
{
    plugkit::VST3Client* instance = preparedInstance<makeClient>();
    Signal s;
    static_cast<IAudioProcessor*>(instance)->process(&s.data);
    plugkit::Client* client = instance->client();
    const bool changes = state.range(0) != 0;
    plugkit::TransportInfo transport;
    transport.position = kFrames;
    {
        plugkit::HostCallGuard productState;
        for (auto _ : state) {
            if (changes) {
                client->hostSetsParameter(tarrowin::feedbackLeftParameter, 0.35f);
                client->hostSetsParameter(tarrowin::driveParameter, 0.25f);
            }
            client->processFrames(s.ins, 2, s.outs, 2, kFrames, transport);
            transport.position += kFrames;
            benchmark::DoNotOptimize(s.outLeft.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    release(instance);
}
BENCHMARK(BM_ClientProcessFramesDirect<makeTarrowin>)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_ClientProcessFramesDirect<makeSilent>)
    ->Arg(0)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", minimum);

// Heap bytes in use for instances made, prepared and run for one block each.
// The heap's own count, not the resident memory: freed blocks that the heap
// keeps for reuse would otherwise read as memory the instances hold, and the
// first instance's pages as more than the next ones'.
void BM_MemoryOfInstances(benchmark::State& state)
{
    const int count = int(state.range(0));
    double perInstance = 0;
    for (auto _ : state) {
        std::vector<plugkit::VST3Client*> instances;
        instances.reserve(size_t(count));
        Signal s;
        const size_t before = heapBytesInUse();
        for (int i = 0; i < count; ++i) {
            instances.push_back(preparedInstance());
            static_cast<IAudioProcessor*>(instances.back())->process(&s.data);
        }
        const size_t during = heapBytesInUse();
        perInstance = double(during - before) / count;
        for (plugkit::VST3Client* instance : instances)
            release(instance);
    }
    state.counters["heap_bytes_per_instance"] = perInstance;
}
BENCHMARK(BM_MemoryOfInstances)->Arg(1)->Arg(16)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runWithOwnCostSummary(
        argc, argv,
        {{"VST3, host in the default FP state", "BM_AdapterProcess<makeSilent>/0/0",
          "BM_ClientProcessFramesDirect<makeSilent>/0", "BM_ClientProcessFramesDirect<makeTarrowin>/0"},
         {"VST3, host already in the product's state", "BM_AdapterProcess<makeSilent>/0/1",
          "BM_ClientProcessFramesDirect<makeSilent>/0", "BM_ClientProcessFramesDirect<makeTarrowin>/0"}});
}
