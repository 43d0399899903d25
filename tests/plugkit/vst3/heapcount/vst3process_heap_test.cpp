// The VST3 process call must not touch the heap: not for blocks of any size,
// parameter and program changes, the bypass or a parameter flush (the client
// is reset outside it, by the setup and the start of processing). This
// program replaces the global allocation functions (and, on glibc builds
// without sanitizers, the C allocator) with counting forwarders, hence a test
// program of its own.

#include "plugkit/vst3/vst3client.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"
#include "tests/support/heapcount_malloc.h"
#include "tests/support/heapcount_new.h"

#include <gtest/gtest.h>

#include <vector>

using heapcount::AllocationCount;
using namespace vst3;
using namespace vst3test;

TEST(Vst3ProcessHeap, TheAudioThreadNeverAllocates)
{
    plugkit::VST3Client* c = preparedInstance(512);

    std::vector<float> inL(2048, 0.25f), inR(2048, -0.25f), outL(2048), outR(2048);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    AudioBusBuffers in{}, out{};
    in.numChannels = 2;
    in.channelBuffers32 = ins;
    out.numChannels = 2;
    out.channelBuffers32 = outs;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    ProcessContext context{};
    context.state = kTempoValid | kPlaying;
    context.tempo = 100.0;
    ParameterChanges changes;
    changes.add(0, {{0, 0.1}, {100, 0.9}});
    changes.add(999, {{0, 1.0}});
    changes.add(998, {{0, 0.0}});
    ParameterChanges bypassOn;
    bypassOn.add(998, {{0, 1.0}});
    ParameterChanges bypassOff;
    bypassOff.add(998, {{0, 0.0}});

    data.numSamples = 512;

    struct Step {
        int32_t frames;
        IParameterChanges* changes;
        ProcessContext* context;
    } steps[] = {
        {512, nullptr, nullptr},   {1, &changes, &context},     {2048, &changes, nullptr}, {0, &changes, nullptr},
        {300, &bypassOn, nullptr}, {300, &bypassOff, &context}, {128, nullptr, nullptr},
    };
    long allocations = 0;
    {
        AllocationCount counter;
        for (const Step& step : steps) {
            data.numSamples = step.frames;
            data.inputParameterChanges = step.changes;
            data.processContext = step.context;
            processor(c)->process(&data);
        }
        allocations = counter.value();
    }
    EXPECT_EQ(allocations, 0);
    finishInstance(c);
}

// Hosts may stop and start processing from the audio thread. Starting again
// with the setup unchanged clears the echoes without touching the heap.
TEST(Vst3ProcessHeap, SuspendAndResumeNeverAllocate)
{
    plugkit::VST3Client* c = preparedInstance(512);
    long allocations = 0;
    {
        AllocationCount counter;
        for (int i = 0; i < 3; ++i) {
            processor(c)->setProcessing(0);
            component(c)->setActive(0);
            component(c)->setActive(1);
            processor(c)->setProcessing(1);
        }
        allocations = counter.value();
    }
    EXPECT_EQ(allocations, 0);
    finishInstance(c);
}
