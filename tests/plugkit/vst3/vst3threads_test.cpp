// The VST3 object shared by a host's threads: the audio thread processes
// blocks with parameter and program changes while the UI thread changes
// programs, parameters, the bypass, the state and the setup. Run under
// ThreadSanitizer; the audio side never waits for the UI side.

#include "plugkit/vst3/vst3client.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace vst3;
using namespace vst3test;

TEST(Vst3Threads, UiAndAudioThreadsShareOneInstance)
{
    plugkit::VST3Client* c = preparedInstance(256);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> inL(256, 0.25f), inR(256, -0.25f), outL(256), outR(256);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        uint32_t seed = 7;
        while (!stop.load()) {
            seed = seed * 1103515245u + 12345u;
            ParameterChanges changes;
            changes.add(999, {{0, double(seed >> 16) / 65535.0}});
            changes.add((seed >> 8) % 14, {{0, double((seed >> 4) & 0xFFF) / 4095.0}});
            changes.add(998, {{0, 0.0}});
            AudioBusBuffers in{}, out{};
            in.numChannels = 2;
            in.channelBuffers32 = ins;
            out.numChannels = 2;
            out.channelBuffers32 = outs;
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numSamples = (seed >> 20) % 2 == 0 ? 256 : 0;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &changes;
            processor(c)->process(&data);
            ++blocks;
        }
    });

    // The UI side goes on until the audio thread has run its share of blocks,
    // however the two are scheduled.
    for (int i = 0; i < 3000 || blocks.load() < 300; ++i) {
        controller(c)->setParamNormalized(999, double(i % 3) / 2.0);
        controller(c)->setParamNormalized(ParamID(i % 14), double(i % 100) / 99.0);
        if (i % 100 == 0) {
            MemoryStream saved;
            component(c)->getState(&saved);
            saved.position = 0;
            EXPECT_EQ(component(c)->setState(&saved), kResultOk);
            ProcessSetup again{kRealtime, kSample32, 128 + (i / 100) % 512, 44100.0 + double(i % 2) * 4000.0};
            processor(c)->setupProcessing(&again);
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    finishInstance(c);
}

namespace {

// The product with a reset that can be held open, so that blocks arrive while
// another thread is resetting it.
class HeldResetTarrowin : public tarrowin::Tarrowin {
public:
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override
    {
        if (holdResets.load()) {
            resetting.store(true);
            while (holdResets.load())
                std::this_thread::yield();
            resetting.store(false);
        }
        tarrowin::Tarrowin::prepare(sampleRate, maxFrames, inputs, outputs);
    }

    std::atomic<bool> holdResets{false};
    std::atomic<bool> resetting{false};
};

} // namespace

TEST(Vst3Threads, ParameterChangesArrivingDuringAResetAreKept)
{
    auto* client = plugkit::createObject<HeldResetTarrowin>();
    auto* c = plugkit::createObject<plugkit::VST3Client>(client);
    component(c)->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
    ASSERT_EQ(processor(c)->setupProcessing(&setup), kResultOk);
    component(c)->setActive(1);

    // The UI thread starts processing; its reset is held while the audio
    // thread delivers a block and a parameter flush.
    client->holdResets.store(true);
    std::thread ui([&] { processor(c)->setProcessing(1); });
    while (!client->resetting.load())
        std::this_thread::yield();

    Block b(2, 2, 64);
    for (auto& channel : b.ins)
        std::fill(channel.begin(), channel.end(), 0.5f);
    ParameterChanges block;
    block.add(2, {{0, 0.75}});
    block.add(plugkit::BypassParameterId, {{10, 1.0}});
    b.data.inputParameterChanges = &block;
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_EQ(b.outs[0], std::vector<float>(64, 0.0f)); // no sound while the reset runs
    EXPECT_EQ(b.outs[1], std::vector<float>(64, 0.0f));

    ParameterChanges flush;
    flush.add(3, {{0, 0.25}});
    b.data.inputParameterChanges = &flush;
    b.data.numSamples = 0;
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);

    client->holdResets.store(false);
    ui.join();

    // The host sends each change once: none of them may be lost.
    EXPECT_EQ(controller(c)->getParamNormalized(2), 0.75);
    EXPECT_EQ(controller(c)->getParamNormalized(3), 0.25);
    EXPECT_EQ(controller(c)->getParamNormalized(plugkit::BypassParameterId), 1.0);
    finishInstance(c);
}
