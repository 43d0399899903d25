// Levels pushed from one thread while another ticks and draws, as the audio
// thread and the editor do.
#include "plugkit/pbrwidgets/bargraph.h"
#include "plugkit/pbrwidgets/knob.h"
#include "plugkit/pbrwidgets/onoffswitch.h"
#include "plugkit/pbrwidgets/paramhint.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "litmaps.h"

using namespace plugkit;
using namespace littest;

namespace {

TEST(LitWidgetThreads, BargraphPushesWhileTheEditorTicksAndDraws)
{
    UIContext* context = makeUIContext();
    const ColorRGBA8 colours[6] = {{255, 0, 0, 255}, {255, 128, 0, 255}, {255, 255, 0, 255},
                                   {0, 255, 0, 255}, {0, 200, 0, 255},   {0, 150, 0, 255}};
    UIBargraph graph(context, IntRect{0, 0, 64, 48}, 4, colours, 6, 0.0f, 1.0f);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> pushes{0};
    std::thread audio([&] {
        float levels[4] = {};
        int32_t n = 0;
        while (!stop.load()) {
            for (int32_t i = 0; i < 4; ++i)
                levels[i] = float((n + i * 7) % 23) / 22.0f;
            graph.setValues(levels, 4);
            ++n;
            pushes.fetch_add(1);
        }
    });
    while (pushes.load() == 0)
        std::this_thread::yield();
    LitMaps maps(64, 48);
    int32_t redraws = 0;
    Vec<IntRect> dirty;
    for (int32_t frame = 0; frame < 300 || pushes.load() < 1000; ++frame) {
        graph.tick(0.015, frame * 0.015);
        dirty.clear();
        context->dirtyListPBR.drainInto(dirty);
        if (dirty.length() > 0) {
            ++redraws;
            maps.draw(graph, {IntRect{0, 0, 64, 48}});
        }
        for (int32_t i = 0; i < 4; ++i) {
            const float v = graph.value(i);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(pushes.load(), 0);
    EXPECT_GT(redraws, 0);
    EXPECT_EQ(maps.guardChanges(), 0);
    destroyObject(context);
}

TEST(LitWidgetThreads, SwitchTicksWhileTheHostSetsItsParameter)
{
    UIContext* context = makeUIContext();
    BoolParameter parameter(0, "On", "", false);
    UIOnOffSwitch sw(context, IntRect{0, 0, 30, 20}, &parameter);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        int32_t n = 0;
        while (!stop.load())
            parameter.applyHostValue((n++ & 1) ? 1.0 : 0.0);
    });
    Vec<IntRect> dirty;
    for (int32_t frame = 0; frame < 3000; ++frame) {
        sw.tick(0.015, 0.0);
        dirty.clear();
        context->dirtyListPBR.drainInto(dirty);
        ASSERT_GE(sw.onAmount(), 0.0f);
        ASSERT_LE(sw.onAmount(), 1.0f);
    }
    stop.store(true);
    host.join();
    destroyObject(context);
}

// A host thread runs gestures on the parameter while the editor ticks and
// draws. Most gestures are quick (begin, value, end) and may fall between two
// ticks, which by design never shows the hint; every eighth one waits inside
// the gesture until the editor has ticked through it, once after the begin and
// once after the value, so it is known to span a tick. What is checked holds
// whatever the scheduling: every tick that saw a gesture under way shows and
// holds the hint, the text is always one the host's values give, each gesture
// known to span a tick was seen, and the last one's value is the text left.
TEST(LitWidgetThreads, HintAndKnobFollowAHostThreadsGesturesWhileDrawn)
{
    constexpr int32_t kGestures = 800;
    constexpr int32_t kSpanEvery = 8;
    constexpr double kTick = 0.015;
    // The host's values are 0, 10, ..., 90 ms, shown with two decimals.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 10; ++i)
        texts.push_back(std::to_string(i * 10) + ".00 ms");
    auto known = [&](const std::string& text) {
        return text.empty() || std::find(texts.begin(), texts.end(), text) != texts.end();
    };

    UIContext* context = makeUIContext();
    LinearFloatParameter parameter(0, "Time", "ms", 0.0f, 100.0f, 50.0f);
    {
        UIParamHint hint(context, IntRect{0, 0, 60, 20}, &parameter, nullptr);
        UIKnob knob(context, IntRect{0, 20, 48, 68}, &parameter);
        std::atomic<int32_t> ticks{0};
        std::atomic<bool> done{false};
        std::thread host([&] {
            // Returns once a whole tick has begun and ended after the call.
            auto tickThrough = [&] {
                const int32_t start = ticks.load();
                while (ticks.load() < start + 2)
                    std::this_thread::yield();
            };
            for (int32_t n = 0; n < kGestures; ++n) {
                const bool spans = n % kSpanEvery == kSpanEvery - 1;
                parameter.beginGesture();
                if (spans)
                    tickThrough();
                parameter.applyHostValue(double(n % 10) / 10.0);
                if (spans)
                    tickThrough();
                parameter.endGesture();
            }
            done.store(true);
        });
        LitMaps hintMaps(60, 20), knobMaps(48, 48);
        Vec<IntRect> dirty;
        int32_t seen = 0, unshown = 0, unheld = 0, outOfRange = 0, unknownTexts = 0;
        for (int32_t frame = 0; frame < 200 || !done.load(); ++frame) {
            hint.tick(kTick, 0.0);
            knob.tick(kTick, 0.0);
            ticks.fetch_add(1);
            // A tick that saw the gesture under way restarts the hold.
            if (hint.timeSinceEdit() == kTick) {
                ++seen;
                unshown += !(hint.visibility() > 0.0f);
                unheld += !(hint.timeSinceEdit() < hint.holdTime);
            }
            outOfRange += !(hint.visibility() >= 0.0f && hint.visibility() <= 1.0f);
            unknownTexts += !known(hint.text());
            dirty.clear();
            context->dirtyListPBR.drainInto(dirty);
            hintMaps.draw(hint, {IntRect{0, 0, 60, 20}});
            knobMaps.draw(knob, {IntRect{0, 0, 48, 48}});
        }
        host.join();
        EXPECT_EQ(hintMaps.guardChanges(), 0);
        EXPECT_EQ(knobMaps.guardChanges(), 0);
        EXPECT_GE(seen, kGestures / kSpanEvery);
        EXPECT_EQ(unshown, 0);
        EXPECT_EQ(unheld, 0);
        EXPECT_EQ(outOfRange, 0);
        EXPECT_EQ(unknownTexts, 0);
        // The last gesture spanned a tick after its value was set, and no
        // change came after it.
        EXPECT_EQ(std::string(hint.text()), texts[size_t((kGestures - 1) % 10)]);
    }
    EXPECT_EQ(parameter.listenerCount(), 0u);
    destroyObject(context);
}

} // namespace
