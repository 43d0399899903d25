// The AAX render call while a host thread keeps asking for resets: the
// requests meet in one flag, so a render resets the client at most once,
// however many arrived, and the last request is never lost.

#include "aaxfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace aaxtest;

namespace {

// The product's client counting its resets, and the most it saw before a
// block. Written by the render thread only.
class CountingTarrowin final : public tarrowin::Tarrowin {
public:
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override
    {
        tarrowin::Tarrowin::prepare(sampleRate, maxFrames, inputs, outputs);
        ++prepares;
        ++preparesSinceBlock;
    }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo transport) override
    {
        tarrowin::Tarrowin::processFrames(inputs, inputCount, outputs, outputCount, frames, transport);
        mostPreparesBeforeABlock =
            preparesSinceBlock > mostPreparesBeforeABlock ? preparesSinceBlock : mostPreparesBeforeABlock;
        preparesSinceBlock = 0;
    }
    static inline CountingTarrowin* last = nullptr;
    int prepares = 0;
    int preparesSinceBlock = 0;
    int mostPreparesBeforeABlock = 0;
};

plugkit::Client* makeCounting()
{
    CountingTarrowin::last = plugkit::createObject<CountingTarrowin>();
    return CountingTarrowin::last;
}

void* (*const createCounting)() = reinterpret_cast<void* (*)()>(plugkit::createEffectParameters<makeCounting>);

// A host thread calls ResetFieldData on a filler field as fast as it can
// while the audio thread renders 64-frame stereo blocks. Before each block
// the audio thread waits until two more requests have come back since the
// last block ended, so that every block meets requests made after the one
// before it, several of them as a rule, and more arrive while it renders.
TEST(AaxFloodThreads, ResetRequestsFromAnotherThreadResetOncePerRender)
{
    Host host;
    Instance instance(host, createCounting);
    CountingTarrowin* client = CountingTarrowin::last;
    ASSERT_NE(client, nullptr);
    std::vector<float> left(64, 0.1f), right(64, -0.1f), outLeft(64), outRight(64);
    instance.context.inputs = {left.data(), right.data()};
    instance.context.outputs = {outLeft.data(), outRight.data()};
    instance.context.frames = 64;
    instance.context.wire();
    void* list[1] = {instance.context.fields};
    plugkit::renderAudioProc(list, list + 1); // the first block resets the client
    ASSERT_EQ(client->prepares, 1);

    std::atomic<int64_t> requests{0}; // requests that have come back
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            instance.call(epResetFieldData, int32_t(3), static_cast<void*>(&instance.context.filler3), uint32_t(4));
            requests.fetch_add(1);
        }
    });
    constexpr int kRenders = 1000;
    for (int render = 0; render < kRenders; ++render) {
        // Of two requests counted after the last block, the second was made
        // entirely after it.
        const int64_t seen = requests.load();
        while (requests.load() < seen + 2)
            std::this_thread::yield();
        plugkit::renderAudioProc(list, list + 1);
    }
    stop.store(true);
    flood.join();
    // Each block reset the client once for all the requests it met.
    EXPECT_EQ(client->prepares, 1 + kRenders);
    EXPECT_EQ(client->mostPreparesBeforeABlock, 1);

    // The last request is applied once, at the next render, and not again.
    instance.call(epResetFieldData, int32_t(3), static_cast<void*>(&instance.context.filler3), uint32_t(4));
    const int before = client->prepares;
    plugkit::renderAudioProc(list, list + 1);
    EXPECT_EQ(client->prepares, before + 1);
    plugkit::renderAudioProc(list, list + 1);
    EXPECT_EQ(client->prepares, before + 1);
}

} // namespace
