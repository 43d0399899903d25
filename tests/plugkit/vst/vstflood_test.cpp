// The VST2 adapter's audio callback while another thread keeps sending host
// changes: the work of one callback does not grow with the flood.

#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tarrowin/main.h"
#include "vsthost_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vst2;
using namespace vsttest;

namespace {

plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

// What the flooding thread sends, over and over.
enum class Flood { sameSampleRate, mainsToggle };

void sendOne(AEffect* effect, Flood kind, int i)
{
    if (kind == Flood::sameSampleRate)
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    else
        dispatch(effect, effMainsChanged, 0, i % 2);
}

// Runs 64-frame callbacks for one second, about a millisecond apart as a
// host's audio thread makes them, while another thread floods the instance;
// the longest callback in seconds.
double longestCallbackUnderFlood(AEffect* effect, Flood kind)
{
    std::vector<float> inL(64, 0.25f), inR(64, -0.25f), outL(64), outR(64);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, ins, outs, 64); // the first reset

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            sendOne(effect, kind, i);
            started.store(true, std::memory_order_relaxed);
        }
    });
    while (!started.load())
        std::this_thread::yield();

    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    for (Clock::time_point now = Clock::now(); now < until;) {
        effect->processReplacing(effect, ins, outs, 64);
        const Clock::time_point after = Clock::now();
        if (after - now > longest)
            longest = after - now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = Clock::now();
    }
    stop.store(true);
    flood.join();
    return std::chrono::duration<double>(longest).count();
}

// The longest 64-frame callback during a one-second flood of each kind stays
// within a few milliseconds (the bound is generous: an unflooded callback
// takes microseconds). On a busy machine the system may hold one callback up
// for longer now and then, so a flood gets up to three one-second runs; a
// callback that the flood itself holds up does so in every run.
TEST(VSTFlood, LongestCallbackStaysShort)
{
    constexpr double kBound = 0.020;
    struct Case {
        Flood kind;
        const char* name;
    };
    const Case cases[] = {
        {Flood::sameSampleRate, "effSetSampleRate at the same rate"},
        {Flood::mainsToggle, "effMainsChanged 0 and 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double shortest = 1.0e9;
        for (int run = 0; run < 3 && !(shortest < kBound); ++run) {
            FakeHost host;
            AEffect* effect = openEffectWith(host, makeTarrowin);
            ASSERT_NE(effect, nullptr);
            const double longest = longestCallbackUnderFlood(effect, c.kind);
            std::printf("longest 64-frame callback, flood of %s: %.3f ms\n", c.name, longest * 1000.0);
            shortest = longest < shortest ? longest : shortest;
            closeEffect(effect);
        }
        EXPECT_LT(shortest, kBound);
    }
}

} // namespace
