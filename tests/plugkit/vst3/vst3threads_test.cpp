// The VST3 object shared by a host's threads: the audio thread processes
// blocks with parameter and program changes while the UI thread changes
// programs, parameters, the bypass, the state and the setup. Run under
// ThreadSanitizer; the audio side never waits for the UI side.

#include "plugkit/vst3/vst3client.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"

#include <gtest/gtest.h>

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

    for (int i = 0; i < 3000 || (blocks.load() < 300 && i < 3000000); ++i) {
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
