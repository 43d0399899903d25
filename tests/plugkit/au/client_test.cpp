// The AU client's host command: gestures become Audio Unit parameter events
// through the bound notify function, from a drag in the product's editor too.
#include "plugkit/au/client.h"

#include <gtest/gtest.h>

#include <vector>

#include "platformlib/carbon/audiounit.h"
#include "plugkit/client/params.h"
#include "plugkit/gui/guigraphics.h"
#include "tarrowin/main.h"
#include "tests/support/testclient.h"

using namespace plugkit;

namespace {

// One call to the notify function as the test saw it: both pointers and a copy of the event.
struct Posted {
    void* listener;
    void* object;
    platformlib::AudioUnitEvent event;
};
// Shared by recordingNotify and the tests because the notify hook is a plain function pointer with
// no context of its own; SetUp empties it before each test.
std::vector<Posted> posted;

// Copies the event by value, so the record stays valid after the caller's event is gone, and
// returns 0 as the success status.
platformlib::OSStatus recordingNotify(void* listener, void* object, const platformlib::AudioUnitEvent* event)
{
    posted.push_back({listener, object, *event});
    return 0;
}

class AuClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        posted.clear();
        // Binds the library's global notify pointer for each fixture test; TearDown puts it back
        // to nullptr so tests outside the fixture post nothing here.
        platformlib::AUEventListenerNotify = &recordingNotify;
    }
    void TearDown() override { platformlib::AUEventListenerNotify = nullptr; }
};

} // namespace

TEST(AuRecords, LayoutAsThePlatformDeclaresIt)
{
    const bool wide = sizeof(void*) == 8;
    // The event is 32 bytes with its argument at offset 8 on 64-bit builds, and 20 bytes with the
    // argument at offset 4 otherwise.
    EXPECT_EQ(sizeof(platformlib::AudioUnitEvent), wide ? 32u : 20u);
    EXPECT_EQ(offsetof(platformlib::AudioUnitEvent, mArgument), wide ? 8u : 4u);
    EXPECT_EQ(sizeof(platformlib::AudioUnitParameter), wide ? 24u : 16u);
}

TEST_F(AuClient, ADragPostsBeginChangesAndEnd)
{
    // The product's editor, driven as its window drives it: press the left
    // mix knob (parameter 3), drag it down 64 pixels, release.
    int unit = 0;
    // The address of unit is what every posted event must carry as its audio unit.
    AUClient au(createObject<tarrowin::Tarrowin>(), &unit, DawKind::logic);
    IHostCommand* command = au.client()->hostCommand();
    ASSERT_EQ(command, &au);
    auto* editor = static_cast<GUIGraphics*>(au.client()->ensureEditor());
    ASSERT_NE(editor, nullptr);
    editor->openEditor(nullptr, nullptr, DawKind::logic, NativeWindowKind::platformDefault);
    IWindowListener* window = editor->windowListener();
    window->resized(600, 300);
    window->tick(0.015, 0.015);
    window->collectDirtyAreas();
    window->paint(WindowPixelLayout::rgba);
    // Opening, laying out and painting the editor posts nothing; only the gesture below should.
    ASSERT_TRUE(posted.empty());

    const MouseInputState plain{};
    const int32_t mixLeft = 3;
    Parameter* mix = au.client()->parameter(mixLeft);
    ASSERT_TRUE(window->mousePressed(124, 215, PointerButton::left, false, plain));
    // The y values are 216, 237, 258 and 279, so the last move ends where the release happens.
    for (int32_t step = 1; step <= 64; step += 21)
        window->mouseMoved(124, 215 + step, 0, 21, plain);
    window->mouseReleased(124, 279, PointerButton::left, plain);
    EXPECT_LT(mix->hostValue(), 0.5); // the knob went down from its 50 %

    // One begin, changes, one end, all naming the knob's parameter.
    ASSERT_GE(posted.size(), 3u);
    for (size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        // Event type 1 for the first record, 2 for the last and 0 for each one between them.
        const uint32_t type = i == 0 ? 1u : (i + 1 == posted.size() ? 2u : 0u);
        EXPECT_EQ(posted[i].listener, nullptr);
        EXPECT_EQ(posted[i].object, nullptr);
        EXPECT_EQ(posted[i].event.mEventType, type);
        EXPECT_EQ(posted[i].event.mArgument.mAudioUnit, &unit);
        EXPECT_EQ(posted[i].event.mArgument.mParameterID, uint32_t(mixLeft));
        EXPECT_EQ(posted[i].event.mArgument.mScope, 0u);
        EXPECT_EQ(posted[i].event.mArgument.mElement, 0u);
    }
    editor->closeEditor();

    // askHostResize answers false here, both for the current size and for zero.
    EXPECT_FALSE(command->askHostResize(600, 300));
    EXPECT_FALSE(command->askHostResize(0, 0));
    EXPECT_EQ(command->hostKind(), DawKind::logic);
}

TEST_F(AuClient, EventsNameTheSecondInstanceWhenTheFirstIsMissing)
{
    int second = 0;
    // A null first instance, so events must fall back to the one set on the next line.
    AUClient au(createObject<plugkit_test::TestClient>(), nullptr, DawKind::unknown);
    au.setSecondInstance(&second);
    au.beginEdit(0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event.mArgument.mAudioUnit, &second);
    EXPECT_EQ(posted[0].event.mArgument.mParameterID, 0u);
}

TEST_F(AuClient, NothingIsPostedWhileNotifyIsUnbound)
{
    // Unbound after SetUp bound it; begin, automate and end must then skip posting.
    platformlib::AUEventListenerNotify = nullptr;
    int unit = 0;
    AUClient au(createObject<plugkit_test::TestClient>(), &unit, DawKind::unknown);
    au.beginEdit(0);
    au.automate(0, 0.5f);
    au.endEdit(0);
    EXPECT_TRUE(posted.empty());
}

TEST_F(AuClient, DefaultConstructedDestroysCleanly)
{
    // With no arguments there is no client and the host kind is unknown; destroyObject must still
    // cope.
    auto* au = createObject<AUClient>();
    EXPECT_EQ(au->client(), nullptr);
    EXPECT_EQ(au->hostKind(), DawKind::unknown);
    destroyObject(au);
}
