// The audio thread rendering while host threads change parameters and the
// bypass, count changes, and ask the GUI for its size: the size question waits
// out the audio thread's brief hold on the editor instead of failing.

#include "aaxfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace aaxtest;

namespace {

TEST(AaxThreads, RenderWhileTheHostAndTheGuiWork)
{
    Host host;
    Instance instance(host, createWithEditor);
    Controller* guiController = host.makeController();
    guiController->effectParameters = instance.object;
    Gui gui;
    ASSERT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0);
    ViewContainer* view = host.makeView(nullptr);
    ASSERT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(view)), 0);

    std::vector<float> left(256, 0.1f), right(256, -0.1f), outLeft(256), outRight(256);
    instance.context.inputs = {left.data(), right.data()};
    instance.context.outputs = {outLeft.data(), outRight.data()};
    instance.context.frames = 256;
    instance.context.wire();
    instance.controller->latencies.reserve(8);
    void* list[1] = {instance.context.fields};
    std::atomic<bool> stop{false};

    std::thread audio([&] {
        while (!stop.load())
            plugkit::renderAudioProc(list, list + 1);
    });
    std::thread parameters([&] {
        for (int i = 0; i < 2000; ++i) {
            instance.call(epSetParameterNormalizedValue, "3", double(i % 100) / 100.0);
            instance.call(epSetParameterNormalizedValue, "MasterBypassID", (i & 1) ? 1.0 : 0.0);
        }
    });
    int sized = 0;
    for (int i = 0; i < 2000; ++i) {
        aax::AAX_Point point{0.0f, 0.0f};
        gui.call(guiGetViewSize, &point);
        sized += point.vert == 300.0f && point.horz == 600.0f ? 1 : 0;
    }
    parameters.join();
    stop.store(true);
    audio.join();
    EXPECT_EQ(sized, 2000);
    int32_t changes = 0;
    instance.call(epGetNumberOfChanges, &changes);
    EXPECT_GE(changes, 1000);

    EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(nullptr)), 0);
    EXPECT_EQ(gui.call(guiUninitialize), 0);
}

} // namespace
