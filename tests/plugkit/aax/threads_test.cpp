// The audio thread rendering while host threads change parameters and the
// bypass, count changes, and ask the GUI for its size: the size question waits
// out the audio thread's brief hold on the editor instead of failing.

#include "aaxfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace aaxtest;

namespace {

// An instance with its editor open in a view container, and a stereo block
// of the given length wired into its render context.
struct EditorOverStereo {
    Host host;
    Instance instance;
    Gui gui;
    std::vector<float> left, right, outLeft, outRight;

    EditorOverStereo(void* (*create)(), int32_t frames)
        : instance(host, create), left(size_t(frames), 0.1f), right(size_t(frames), -0.1f), outLeft(size_t(frames)),
          outRight(size_t(frames))
    {
        Controller* guiController = host.makeController();
        guiController->effectParameters = instance.object;
        EXPECT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(host.makeView(nullptr))), 0);
        instance.context.inputs = {left.data(), right.data()};
        instance.context.outputs = {outLeft.data(), outRight.data()};
        instance.context.frames = frames;
        instance.context.wire();
        instance.controller->latencies.reserve(8);
    }
};

// The product's client whose audio thread, once asked, keeps the borrowed
// editor until the host's GUI thread is about to ask for the size: the hold of
// an audio thread that the system interrupted just after it took the editor.
// It gives the editor back as soon as it sees the question coming, so that
// the question meets the hold or its end, and never outlasts it by more than
// the holder's next few instructions.
class HeldUpTarrowin final : public TarrowinWithEditor {
public:
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo transport) override
    {
        TarrowinWithEditor::processFrames(inputs, inputCount, outputs, outputCount, frames, transport);
        if (holdOnce.exchange(false) && tryBorrowEditor()) {
            holding.store(true);
            while (!asking.load())
                std::this_thread::yield();
            giveBackEditor();
            holding.store(false);
        }
    }
    static inline std::atomic<bool> holdOnce{false};
    static inline std::atomic<bool> holding{false};
    static inline std::atomic<bool> asking{false};
};

plugkit::Client* makeHeldUp()
{
    return plugkit::createObject<HeldUpTarrowin>();
}

// The size question waits for an audio thread that holds the editor when the
// question comes, instead of answering without a size.
TEST(AaxThreads, SizeWaitsForAnAudioThreadHeldUp)
{
    EditorOverStereo open(reinterpret_cast<void* (*)()>(plugkit::createEffectParameters<makeHeldUp>), 64);
    Gui& gui = open.gui;
    void* list[1] = {open.instance.context.fields};
    plugkit::renderAudioProc(list, list + 1); // the first block resets the client

    HeldUpTarrowin::asking.store(false);
    HeldUpTarrowin::holdOnce.store(true);
    std::thread audio([&] { plugkit::renderAudioProc(list, list + 1); });
    while (!HeldUpTarrowin::holding.load())
        std::this_thread::yield();
    HeldUpTarrowin::asking.store(true);
    aax::AAX_Point point{-1.0f, -1.0f};
    EXPECT_EQ(gui.call(guiGetViewSize, &point), 0);
    audio.join();
    EXPECT_EQ(point.vert, 300.0f);
    EXPECT_EQ(point.horz, 600.0f);

    EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(nullptr)), 0);
    EXPECT_EQ(gui.call(guiUninitialize), 0);
}

TEST(AaxThreads, RenderWhileTheHostAndTheGuiWork)
{
    EditorOverStereo open(createWithEditor, 256);
    Instance& instance = open.instance;
    Gui& gui = open.gui;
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
