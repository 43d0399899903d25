// The VST3 adapter's cost: process through the IAudioProcessor against the
// client's processFrames called directly, stereo 128-frame blocks, with and
// without parameter changes in the block; and the memory of a process holding
// 1 and 16 instances.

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

using benchsupport::minimum;
using benchsupport::residentKiB;

using namespace vst3;

constexpr int kFrames = 128;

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

plugkit::VST3Client* preparedInstance()
{
    auto* instance = plugkit::createObject<plugkit::VST3Client>(plugkit::createObject<tarrowin::Tarrowin>());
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

// Argument 0: without (0) or with (1) parameter changes in every block.
// Argument 1: the host calls with the default floating-point state (0), so
// the guard loads the control register on entry and exit, or already in the
// product's state (1).
void BM_AdapterProcess(benchmark::State& state)
{
    plugkit::VST3Client* instance = preparedInstance();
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
BENCHMARK(BM_AdapterProcess)->ArgsProduct({{0, 1}, {0, 1}})->ComputeStatistics("min", minimum);

// The same product made and prepared exactly as the adapter makes it, so that
// both figures come from the same heap layout; its processFrames runs in the
// product's floating-point state with the same inputs and an advancing
// transport. Argument 0: with (1) the parameter writes the adapter makes for
// the changes of the block above, done directly.
void BM_ClientProcessFramesDirect(benchmark::State& state)
{
    plugkit::VST3Client* instance = preparedInstance();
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
BENCHMARK(BM_ClientProcessFramesDirect)->Arg(0)->Arg(1)->ComputeStatistics("min", minimum);

// Instances made, prepared and run for one block each; the counters give the
// resident memory while they live and its growth per instance.
void BM_MemoryOfInstances(benchmark::State& state)
{
    const int count = int(state.range(0));
    long before = 0, during = 0;
    for (auto _ : state) {
        before = residentKiB();
        std::vector<plugkit::VST3Client*> instances;
        Signal s;
        for (int i = 0; i < count; ++i) {
            instances.push_back(preparedInstance());
            static_cast<IAudioProcessor*>(instances.back())->process(&s.data);
        }
        during = residentKiB();
        for (plugkit::VST3Client* instance : instances)
            release(instance);
    }
    state.counters["resident_KiB"] = double(during);
    state.counters["growth_KiB"] = double(during - before);
    state.counters["per_instance_KiB"] = double(during - before) / count;
}
BENCHMARK(BM_MemoryOfInstances)->Arg(1)->Arg(16)->Iterations(1);

} // namespace
