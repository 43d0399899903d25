// The editor in a real window under wine, with a host that closes the editor,
// destroys the window holding it or destroys the editor from inside the
// gestures the editor reports: every begin the host hears is matched by
// exactly one end, and the process goes on.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gestureeditor.h"
#include "plugkit/core/memory.h"
#include "tests/support/hostwindow_win32.h"

using namespace plugkit;
using gesturetest::Host;
using gesturetest::KnobEditor;
using gesturetest::pairedGestures;

namespace {

void setAlt(bool down)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_MENU] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

struct Step {
    const char* name;
    bool destroyable; // see the native table: only a release's reports
    std::function<void(HWND)> send;
};

// An Alt-click on knob 0 (a reset, then its drag), a move, a click on knob 1
// (ending knob 0's drag), a move and the release, whose lost capture ends the
// drag.
std::vector<Step> session()
{
    auto message = [](UINT m, WPARAM w, int32_t x, int32_t y) {
        return [=](HWND hwnd) { SendMessageW(hwnd, m, w, MAKELPARAM(x, y)); };
    };
    return {
        {"Alt-click on knob 0", false,
         [](HWND hwnd) {
             setAlt(true);
             SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
             setAlt(false);
         }},
        {"move", false, message(WM_MOUSEMOVE, MK_LBUTTON, 20, 15)},
        {"click on knob 1", false, message(WM_LBUTTONDOWN, MK_LBUTTON, 120, 20)},
        {"move", false, message(WM_MOUSEMOVE, MK_LBUTTON, 120, 15)},
        {"release", true, message(WM_LBUTTONUP, 0, 120, 15)},
    };
}

const std::vector<std::string> kUndisturbed = {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "a1", "e1"};

using Action = gesturetest::HostAction;

// Some of the table's rows written out, with "[closed]" where the host acted:
// a close inside the reset's begin lets neither its value nor a drag follow,
// a close inside the drag's end that the second press makes lets no new drag
// begin.
struct Written {
    size_t report;
    Action action;
    std::vector<std::string> heard;
};
const std::vector<Written> kWritten = {
    {0, Action::closeEditor, {"b0", "[closed]", "e0"}},
    {0, Action::destroyWindow, {"b0", "[closed]", "e0"}},
    {2, Action::closeEditor, {"b0", "a0", "e0", "[closed]"}},
    {2, Action::destroyWindow, {"b0", "a0", "e0", "[closed]"}},
    {5, Action::closeEditor, {"b0", "a0", "e0", "b0", "a0", "e0", "[closed]"}},
    {5, Action::destroyWindow, {"b0", "a0", "e0", "b0", "a0", "e0", "[closed]"}},
    {6, Action::destroyWindow, {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "[closed]", "e1"}},
    {8, Action::destroyEditor, {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "a1", "e1", "[closed]"}},
};

TEST(HostCallbacksInAWindow, HostClosesTheEditorDestroysItsWindowOrTheEditorInsideAnyReport)
{
    hosttest::HostWindow host;
    {
        SCOPED_TRACE("undisturbed");
        Host listening;
        KnobEditor* editor = createObject<KnobEditor>(listening);
        HWND hwnd =
            static_cast<HWND>(editor->openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::platformDefault));
        ASSERT_NE(hwnd, nullptr);
        KillTimer(hwnd, 144);
        for (const Step& step : session())
            step.send(hwnd);
        destroyObject(editor);
        EXPECT_EQ(listening.events, kUndisturbed);
    }
    const std::vector<Step> steps = session();
    size_t stepOfReport[9] = {0, 0, 0, 0, 1, 2, 2, 3, 4};
    for (size_t report = 0; report < kUndisturbed.size(); ++report) {
        for (const Action action : {Action::closeEditor, Action::destroyWindow, Action::destroyEditor}) {
            const Step& acting = steps[stepOfReport[report]];
            if (action == Action::destroyEditor && !acting.destroyable)
                continue;
            SCOPED_TRACE(testing::Message() << "the host "
                                            << (action == Action::closeEditor     ? "closes the editor"
                                                : action == Action::destroyWindow ? "destroys the window holding it"
                                                                                  : "destroys the editor")
                                            << " inside report " << report << " (" << kUndisturbed[report]
                                            << ", during the " << acting.name << ")");
            // The window the host gives the editor.
            HWND frame = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 700, 400, host.hwnd,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
            ASSERT_NE(frame, nullptr);
            Host recording;
            KnobEditor* editor = createObject<KnobEditor>(recording);
            HWND hwnd =
                static_cast<HWND>(editor->openEditor(frame, nullptr, DawKind{}, NativeWindowKind::platformDefault));
            ASSERT_NE(hwnd, nullptr);
            KillTimer(hwnd, 144); // only the messages the session sends
            recording.actAt = int32_t(report);
            recording.action = [&] {
                switch (action) {
                case Action::closeEditor:
                    editor->closeEditor();
                    break;
                case Action::destroyWindow:
                    DestroyWindow(frame);
                    break;
                case Action::destroyEditor:
                    destroyObject(editor);
                    editor = nullptr;
                    break;
                case Action::closeAndOpenAgain: // not one of this table's actions
                    break;
                }
            };
            for (const Step& step : steps) {
                step.send(hwnd);
                if (recording.acted)
                    break; // the window is gone: no further message comes
            }
            EXPECT_TRUE(recording.acted);
            EXPECT_FALSE(IsWindow(hwnd));
            // A host that destroyed the window closes the editor afterwards.
            if (action == Action::destroyWindow && editor != nullptr)
                editor->closeEditor();
            EXPECT_TRUE(pairedGestures(recording.events));
            hosttest::HostWindow::pump();
            if (editor != nullptr)
                destroyObject(editor);
            if (IsWindow(frame))
                DestroyWindow(frame);
            EXPECT_TRUE(pairedGestures(recording.events));
            // Once closed, the editor reports nothing but the ends of the
            // gestures whose begins the host heard.
            EXPECT_TRUE(gesturetest::onlyEndsAfterTheClose(recording.events, recording.heardBeforeAction,
                                                           recording.events.size()));
            for (const Written& w : kWritten) {
                if (w.report == report && w.action == action) {
                    EXPECT_EQ(gesturetest::markClose(recording.events, recording.heardBeforeAction), w.heard);
                }
            }
        }
    }
    setAlt(false);
}

} // namespace
