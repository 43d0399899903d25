// Levels pushed from one thread while another ticks and draws, as the audio
// thread and the editor do.
#include "plugkit/pbrwidgets/bargraph.h"
#include "plugkit/pbrwidgets/knob.h"
#include "plugkit/pbrwidgets/onoffswitch.h"
#include "plugkit/pbrwidgets/paramhint.h"

#include <atomic>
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

TEST(LitWidgetThreads, HintAndKnobFollowAHostThreadsGesturesWhileDrawn)
{
    UIContext* context = makeUIContext();
    LinearFloatParameter parameter(0, "Time", "ms", 0.0f, 100.0f, 50.0f);
    {
        UIParamHint hint(context, IntRect{0, 0, 60, 20}, &parameter, nullptr);
        UIKnob knob(context, IntRect{0, 20, 48, 68}, &parameter);
        std::atomic<bool> stop{false};
        std::atomic<int32_t> gestures{0};
        std::thread host([&] {
            int32_t n = 0;
            while (!stop.load()) {
                parameter.beginGesture();
                parameter.applyHostValue(double(n % 10) / 10.0);
                parameter.endGesture();
                ++n;
                gestures.fetch_add(1);
            }
        });
        while (gestures.load() == 0)
            std::this_thread::yield();
        LitMaps hintMaps(60, 20), knobMaps(48, 48);
        Vec<IntRect> dirty;
        for (int32_t frame = 0; frame < 200 || gestures.load() < 500; ++frame) {
            hint.tick(0.015, 0.0);
            knob.tick(0.015, 0.0);
            dirty.clear();
            context->dirtyListPBR.drainInto(dirty);
            hintMaps.draw(hint, {IntRect{0, 0, 60, 20}});
            knobMaps.draw(knob, {IntRect{0, 0, 48, 48}});
        }
        stop.store(true);
        host.join();
        EXPECT_EQ(hintMaps.guardChanges(), 0);
        EXPECT_EQ(knobMaps.guardChanges(), 0);
        // Each tick saw a gesture under way or one that ended moments ago.
        EXPECT_GT(hint.visibility(), 0.0f);
        EXPECT_LT(hint.timeSinceEdit(), 0.85);
    }
    EXPECT_EQ(parameter.listenerCount(), 0u);
    destroyObject(context);
}

} // namespace
