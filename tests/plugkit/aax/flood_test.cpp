// The AAX render call while a host thread keeps asking for resets: the
// requests meet in one flag, so a render resets the client at most once,
// however many arrived, and the last request is never lost.

#include "aaxfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
// while the audio thread renders 64-frame stereo blocks, about a millisecond
// apart, for a second.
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

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            instance.call(epResetFieldData, int32_t(3), static_cast<void*>(&instance.context.filler3), uint32_t(4));
            started.store(true, std::memory_order_relaxed);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    int renders = 0;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    for (Clock::time_point now = Clock::now(); now < until; ++renders) {
        plugkit::renderAudioProc(list, list + 1);
        const Clock::time_point after = Clock::now();
        longest = after - now > longest ? after - now : longest;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = Clock::now();
    }
    stop.store(true);
    flood.join();
    std::printf("longest 64-frame render under a flood of reset requests: %.3f ms\n",
                std::chrono::duration<double>(longest).count() * 1000.0);
    EXPECT_GT(renders, 0);
    EXPECT_LE(client->prepares, 1 + renders);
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
