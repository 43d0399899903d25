// The product's editor under a host that closes it from inside the gestures
// its knobs report (some hosts close a plug-in's window when a gesture ends):
// every beginEdit the host hears is matched by exactly one endEdit, for the
// delay knobs' two parameters too.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "tests/support/gesturehost.h"
#include "tarrowin/gui.h"
#include "tarrowin/main.h"

using namespace plugkit;

namespace {

using gesturetest::ActingHostCommand;
using gesturetest::pairedGestures;

MouseInputState held(bool alt = false)
{
    MouseInputState state{};
    state.left = 1;
    state.alt = alt ? 1 : 0;
    return state;
}

// The left delay knob (41..105 × 99..163) dragged up and released, then the
// left feedback knob (141..205 × 99..163) Alt-clicked (a reset, then its
// drag), moved, and its capture lost.
const std::vector<std::function<void(IWindowListener&)>> kSession = {
    [](IWindowListener& l) { l.mouseMoved(73, 131, 0, 0, MouseInputState{}); },
    [](IWindowListener& l) { l.mousePressed(73, 131, PointerButton::left, false, held()); },
    [](IWindowListener& l) { l.mouseMoved(73, 121, 0, -10, held()); },
    [](IWindowListener& l) { l.mouseReleased(73, 121, PointerButton::left, MouseInputState{}); },
    [](IWindowListener& l) { l.mouseMoved(173, 131, 100, 10, MouseInputState{}); },
    [](IWindowListener& l) { l.mousePressed(173, 131, PointerButton::left, false, held(true)); },
    [](IWindowListener& l) { l.mouseMoved(173, 121, 0, -10, held()); },
    [](IWindowListener& l) { l.captureLost(); },
};

using Action = gesturetest::HostAction;

// Runs session on the product's editor with a host that acts as action says
// inside the report host.actAt. Without a new window no event comes after the
// step that acted; a host that destroyed the window closes the editor then.
// untilStepEnded receives how many reports the host had heard when the acting
// step ended.
std::vector<std::string> runSession(ActingHostCommand& host, Action action,
                                    const std::vector<std::function<void(IWindowListener&)>>& session = kSession,
                                    size_t* untilStepEnded = nullptr)
{
    tarrowin::Tarrowin client;
    client.setHostCommand(&host);
    IGraphics* editor = client.ensureEditor();
    EXPECT_NE(editor, nullptr);
    if (editor == nullptr)
        return {};
    auto* root = static_cast<GUIGraphics*>(editor);
    editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::otherPlatform);
    root->windowListener()->resized(600, 300);
    if (host.actAt >= 0)
        host.action = [&] {
            if (action == Action::destroyWindow) {
                // What the window tells its listener when the host destroys it.
                root->windowListener()->windowDestroyed();
                return;
            }
            editor->closeEditor();
            if (action == Action::closeAndOpenAgain)
                editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::otherPlatform);
        };
    bool stepEnded = false;
    for (const auto& step : session) {
        step(*root->windowListener());
        if (!host.acted)
            continue;
        if (!stepEnded && untilStepEnded != nullptr)
            *untilStepEnded = host.events.size();
        stepEnded = true;
        if (action != Action::closeAndOpenAgain) {
            // The window is gone: no event follows.
            if (action == Action::closeEditor) {
                EXPECT_TRUE(pairedGestures(host.events)); // and no gesture stays open
            }
            break;
        }
    }
    editor->closeEditor();
    return host.events;
}

TEST(ProductEditorHostCallbacks, HostClosesTheEditorInsideAnyReportOfTheKnobs)
{
    ActingHostCommand listening;
    const std::vector<std::string> undisturbed = runSession(listening, Action::closeEditor);
    ASSERT_TRUE(pairedGestures(undisturbed));
    // Both delay parameters (the time and its note), then the feedback
    // parameter's reset and drag.
    ASSERT_GE(undisturbed.size(), 8u);
    EXPECT_EQ(undisturbed.front(), "b0");
    EXPECT_EQ(undisturbed.back(), "e2");
    for (size_t report = 0; report < undisturbed.size(); ++report) {
        for (const Action action : {Action::closeEditor, Action::closeAndOpenAgain, Action::destroyWindow}) {
            SCOPED_TRACE(testing::Message() << "the host " << gesturetest::hostActionName(action) << " inside report "
                                            << report << " (" << undisturbed[report] << ")");
            ActingHostCommand host;
            host.actAt = int32_t(report);
            size_t untilStepEnded = 0;
            const std::vector<std::string> events = runSession(host, action, kSession, &untilStepEnded);
            EXPECT_TRUE(host.acted);
            EXPECT_TRUE(pairedGestures(events));
            // Once the editor is closed only the ends of gestures the host
            // heard begin: all that follows, or with a new window what the
            // step in progress still reported.
            const size_t until = action == Action::closeAndOpenAgain ? untilStepEnded : events.size();
            EXPECT_TRUE(gesturetest::onlyEndsAfterTheClose(events, host.heardBeforeAction, until));
        }
    }
}

MouseInputState none()
{
    return MouseInputState{};
}

TEST(ProductEditorHostCallbacks, AfterTheCloseTheHostHearsOnlyTheEndsOfGesturesItHeardBegin)
{
    // Short sessions written out with what the host hears ("[closed]" where it
    // acted): a reset or a toggle whose begin closes the editor sets nothing,
    // a drag whose first begin closes it opens no gesture on the note, and a
    // second press whose ending of the held drag closes it begins no new drag.
    using Session = std::vector<std::function<void(IWindowListener&)>>;
    const Session altClickOnFeedback = {
        [](IWindowListener& l) { l.mouseMoved(173, 131, 0, 0, none()); },
        [](IWindowListener& l) { l.mousePressed(173, 131, PointerButton::left, false, held(true)); },
    };
    const Session clickOnSync = {
        [](IWindowListener& l) { l.mouseMoved(300, 80, 0, 0, none()); },
        [](IWindowListener& l) { l.mousePressed(300, 80, PointerButton::left, false, held()); },
    };
    const Session pressOnDelay = {
        [](IWindowListener& l) { l.mouseMoved(73, 131, 0, 0, none()); },
        [](IWindowListener& l) { l.mousePressed(73, 131, PointerButton::left, false, held()); },
    };
    const Session secondPressWhileDragging = {
        [](IWindowListener& l) { l.mouseMoved(73, 131, 0, 0, none()); },
        [](IWindowListener& l) { l.mousePressed(73, 131, PointerButton::left, false, held()); },
        [](IWindowListener& l) { l.mouseMoved(73, 121, 0, -10, held()); },
        [](IWindowListener& l) { l.mousePressed(173, 131, PointerButton::left, false, held()); },
    };
    struct Case {
        const char* name;
        const Session* session;
        int32_t actAt;
        Action action;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"Alt-click on the feedback knob", &altClickOnFeedback, 0, Action::closeEditor, {"b2", "[closed]", "e2"}},
        {"Alt-click on the feedback knob", &altClickOnFeedback, 0, Action::destroyWindow, {"b2", "[closed]", "e2"}},
        {"Alt-click on the feedback knob", &altClickOnFeedback, 2, Action::closeEditor, {"b2", "a2", "e2", "[closed]"}},
        {"click on the sync switch", &clickOnSync, 0, Action::closeEditor, {"b8", "[closed]", "e8"}},
        {"click on the sync switch", &clickOnSync, 0, Action::destroyWindow, {"b8", "[closed]", "e8"}},
        {"press on the delay knob", &pressOnDelay, 0, Action::closeEditor, {"b0", "[closed]", "e0"}},
        {"press on the delay knob", &pressOnDelay, 0, Action::destroyWindow, {"b0", "[closed]", "e0"}},
        {"second press while the delay knob is dragged",
         &secondPressWhileDragging,
         3,
         Action::closeEditor,
         {"b0", "b1", "a1", "e0", "[closed]", "e1"}},
        {"second press while the delay knob is dragged",
         &secondPressWhileDragging,
         3,
         Action::destroyWindow,
         {"b0", "b1", "a1", "e0", "[closed]", "e1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": the host " << gesturetest::hostActionName(c.action)
                                        << " inside report " << c.actAt);
        ActingHostCommand host;
        host.actAt = c.actAt;
        const std::vector<std::string> events = runSession(host, c.action, *c.session);
        EXPECT_EQ(gesturetest::markClose(events, host.heardBeforeAction), c.heard);
    }
}

} // namespace
