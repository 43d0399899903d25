// A host that closes or destroys the editor from inside the gestures the
// editor reports to it: nothing freed is used (run under AddressSanitizer), and
// every begin the host hears is matched by exactly one end.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gestureeditor.h"
#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"

using namespace plugkit;
using gesturetest::Host;
using gesturetest::KnobEditor;
using gesturetest::pairedGestures;

namespace {

MouseInputState held(bool alt = false)
{
    MouseInputState state{};
    state.left = 1;
    state.alt = alt ? 1 : 0;
    return state;
}

struct Step {
    const char* name;
    // Whether the host may destroy the editor from inside this step's reports.
    bool destroyable;
    std::function<void(IWindowListener&)> run;
};

// The window's events of one session with both knobs: an Alt-click on knob 0
// (a reset, then its drag), a move, a click on knob 1 (ending knob 0's drag),
// a move, the capture lost, a click on knob 0, a move and the release.
//
// An element's own handlers and the tree walks go on after a report returns,
// so the editor can be destroyed from inside the reports of a release or a
// lost capture only: there the drag's end is the last thing the editor does.
std::vector<Step> session()
{
    return {
        {"Alt-click on knob 0", false,
         [](IWindowListener& l) { l.mousePressed(20, 20, PointerButton::left, false, held(true)); }},
        {"move", false, [](IWindowListener& l) { l.mouseMoved(20, 15, 0, -5, held()); }},
        {"click on knob 1", false,
         [](IWindowListener& l) { l.mousePressed(120, 20, PointerButton::left, false, held()); }},
        {"move", false, [](IWindowListener& l) { l.mouseMoved(120, 15, 0, -5, held()); }},
        {"capture lost", true, [](IWindowListener& l) { l.captureLost(); }},
        {"click on knob 0", false,
         [](IWindowListener& l) { l.mousePressed(20, 20, PointerButton::left, false, held()); }},
        {"move", false, [](IWindowListener& l) { l.mouseMoved(20, 15, 0, -5, held()); }},
        {"release", true, [](IWindowListener& l) { l.mouseReleased(20, 15, PointerButton::left, MouseInputState{}); }},
    };
}

// What the session's reports are when the host only listens: the test's own
// expectation, written out.
const std::vector<std::string> kUndisturbed = {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "a1", "e1", "b0", "a0", "e0"};

using Action = gesturetest::HostAction;

KnobEditor* openKnobEditor(Host& host)
{
    KnobEditor* editor = createObject<KnobEditor>(host);
    editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
    return editor;
}

// Which step of the session makes the report numbered report: counted on the
// undisturbed run.
size_t stepOfReport(size_t report)
{
    const std::vector<Step> steps = session();
    Host counter;
    KnobEditor* e = openKnobEditor(counter);
    size_t found = steps.size();
    for (size_t s = 0; s < steps.size() && found == steps.size(); ++s) {
        steps[s].run(*e->windowListener());
        if (counter.events.size() > report)
            found = s;
    }
    destroyObject(e);
    return found;
}

// The session with a host that acts inside report: what it heard, how much of
// it before it acted, and how much until the step it acted in had ended.
// Without a new window no further event comes after that step; a host that
// destroyed the window closes the editor then.
struct Heard {
    std::vector<std::string> events;
    size_t beforeAction = 0;
    size_t untilStepEnded = 0;
    bool acted = false;
};

Heard runActingAt(size_t report, Action action)
{
    Host host;
    KnobEditor* editor = openKnobEditor(host);
    host.actAt = int32_t(report);
    host.action = [&] {
        switch (action) {
        case Action::closeEditor:
            editor->closeEditor();
            break;
        case Action::closeAndOpenAgain:
            editor->closeEditor();
            editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
            break;
        case Action::destroyEditor:
            destroyObject(editor);
            editor = nullptr;
            break;
        case Action::destroyWindow:
            // What the window tells its listener when the host destroys it.
            editor->windowListener()->windowDestroyed();
            break;
        }
    };
    Heard heard;
    for (const Step& step : session()) {
        step.run(*editor->windowListener());
        if (!host.acted)
            continue;
        if (!heard.acted) {
            heard.acted = true;
            heard.untilStepEnded = host.events.size();
        }
        if (action != Action::closeAndOpenAgain)
            break;
    }
    if (action == Action::destroyWindow)
        editor->closeEditor();
    if (editor != nullptr)
        destroyObject(editor);
    heard.events = host.events;
    heard.beforeAction = host.heardBeforeAction;
    return heard;
}

TEST(HostCallbacks, TheSessionAsTheHostHearsIt)
{
    Host host;
    KnobEditor* editor = openKnobEditor(host);
    for (const Step& step : session())
        step.run(*editor->windowListener());
    destroyObject(editor);
    EXPECT_EQ(host.events, kUndisturbed);
}

TEST(HostCallbacks, HostClosesOrDestroysTheEditorInsideAnyReport)
{
    // Each report of the session × what the host does there: every begin is
    // ended once, and once the editor is closed the host hears nothing from it
    // but the ends of the gestures it has heard begin.
    const std::vector<Step> steps = session();
    for (size_t report = 0; report < kUndisturbed.size(); ++report) {
        for (const Action action :
             {Action::closeEditor, Action::closeAndOpenAgain, Action::destroyEditor, Action::destroyWindow}) {
            const size_t step = stepOfReport(report);
            ASSERT_LT(step, steps.size());
            if (action == Action::destroyEditor && !steps[step].destroyable)
                continue;
            SCOPED_TRACE(testing::Message()
                         << "the host " << gesturetest::hostActionName(action) << " inside report " << report << " ("
                         << kUndisturbed[report] << ", during the " << steps[step].name << ")");
            const Heard heard = runActingAt(report, action);
            EXPECT_TRUE(heard.acted);
            EXPECT_TRUE(pairedGestures(heard.events));
            // Without a new window everything after the close counts; with
            // one, what the step in progress still reported.
            const size_t until = action == Action::closeAndOpenAgain ? heard.untilStepEnded : heard.events.size();
            EXPECT_TRUE(gesturetest::onlyEndsAfterTheClose(heard.events, heard.beforeAction, until));
        }
    }
}

TEST(HostCallbacks, AfterTheCloseTheHostHearsOnlyTheEndsOfGesturesItHeardBegin)
{
    // The reports written out, with the close marked where the host acted:
    // a close inside a reset's begin lets no value and no drag follow, a close
    // inside the end of the drag that a second press ends lets no new drag
    // begin, whether the host closes the editor or destroys its window.
    struct Case {
        size_t report;
        Action action;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {0, Action::closeEditor, {"b0", "[closed]", "e0"}},
        {1, Action::closeEditor, {"b0", "a0", "[closed]", "e0"}},
        {2, Action::closeEditor, {"b0", "a0", "e0", "[closed]"}},
        {3, Action::closeEditor, {"b0", "a0", "e0", "b0", "[closed]", "e0"}},
        {5, Action::closeEditor, {"b0", "a0", "e0", "b0", "a0", "e0", "[closed]"}},
        {6, Action::closeEditor, {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "[closed]", "e1"}},
        {0, Action::destroyWindow, {"b0", "[closed]", "e0"}},
        {2, Action::destroyWindow, {"b0", "a0", "e0", "[closed]"}},
        {5, Action::destroyWindow, {"b0", "a0", "e0", "b0", "a0", "e0", "[closed]"}},
        {6, Action::destroyWindow, {"b0", "a0", "e0", "b0", "a0", "e0", "b1", "[closed]", "e1"}},
        {0, Action::closeAndOpenAgain, {"b0", "[closed]", "e0", "b1", "a1", "e1", "b0", "a0", "e0"}},
        {5, Action::closeAndOpenAgain, {"b0", "a0", "e0", "b0", "a0", "e0", "[closed]", "b0", "a0", "e0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "the host " << gesturetest::hostActionName(c.action) << " inside report "
                                        << c.report << " (" << kUndisturbed[c.report] << ")");
        const Heard heard = runActingAt(c.report, c.action);
        EXPECT_EQ(gesturetest::markClose(heard.events, heard.beforeAction), c.heard);
    }
}

// destroyChildren made public, as a product editor calls it first in its destructor.
struct ExposedKnobEditor : KnobEditor {
    using KnobEditor::destroyChildren;
    using KnobEditor::KnobEditor;
};

TEST(HostCallbacks, ChildrenDestroyedFirstEndTheirDragAndLeaveNoReference)
{
    Host host;
    ExposedKnobEditor* editor = createObject<ExposedKnobEditor>(host);
    editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
    IWindowListener& window = *editor->windowListener();
    window.mousePressed(20, 20, PointerButton::left, false, held()); // knob 0: dragged and focused
    window.mouseMoved(120, 20, 100, 0, held());                      // knob 1 hovered
    UIContext* context = editor->uiContext();
    ASSERT_NE(context->dragged, nullptr);
    ASSERT_NE(context->focused, nullptr);
    ASSERT_NE(context->hovered, nullptr);
    editor->destroyChildren();
    EXPECT_EQ(host.events, (std::vector<std::string>{"b0", "a0", "e0"}));
    EXPECT_EQ(context->dragged, nullptr);
    EXPECT_EQ(context->focused, nullptr);
    EXPECT_EQ(context->hovered, nullptr);
    // Later events find no element, and closing ends nothing more.
    window.mouseMoved(20, 20, 0, 0, held());
    window.mouseReleased(20, 20, PointerButton::left, MouseInputState{});
    editor->closeEditor();
    destroyObject(editor);
    EXPECT_EQ(host.events.size(), 3u);
}

TEST(HostCallbacks, AnEditorThatDestroysItsChildrenFirstIsDestroyedDuringADrag)
{
    // The editor's own destructor destroys the knobs before the root's closes
    // the editor: the drag ends once, while the knob still exists.
    Host host;
    KnobEditor* editor = openKnobEditor(host);
    editor->windowListener()->mousePressed(120, 20, PointerButton::left, false, held());
    editor->windowListener()->mouseMoved(120, 10, 0, -10, held());
    destroyObject(editor);
    EXPECT_EQ(host.events, (std::vector<std::string>{"b1", "a1", "e1"}));
}

TEST(HostCallbacks, HostClosesTheEditorInsideTheEndOfADragWhoseKnobIsDestroyed)
{
    // The drag of knob 1 ends because the editor destroys its children (on
    // its own, or first in its destructor), and the host closes the editor
    // (and may open it again) inside that end: the close finds no drag left
    // to end, so the host hears one end for its one begin, and nothing freed
    // is used afterwards (run under AddressSanitizer).
    for (const bool wholeEditor : {false, true}) {
        for (const bool reopen : {false, true}) {
            SCOPED_TRACE(testing::Message() << (wholeEditor ? "the editor is destroyed" : "the children are destroyed")
                                            << ", the host closes the editor" << (reopen ? " and opens it again" : "")
                                            << " inside the drag's end");
            Host host;
            ExposedKnobEditor* editor = createObject<ExposedKnobEditor>(host);
            editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
            IWindowListener& window = *editor->windowListener();
            window.mousePressed(120, 20, PointerButton::left, false, held());
            window.mouseMoved(120, 10, 0, -10, held());
            host.actAt = 2; // e1
            host.action = [&] {
                editor->closeEditor();
                if (reopen)
                    editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
            };
            if (wholeEditor) {
                destroyObject(editor);
            } else {
                editor->destroyChildren();
                // Later events find no element, and closing ends nothing more.
                window.mousePressed(120, 20, PointerButton::left, false, held());
                window.mouseMoved(120, 10, 0, -10, held());
                window.mouseReleased(120, 10, PointerButton::left, MouseInputState{});
                editor->closeEditor();
                destroyObject(editor);
            }
            EXPECT_TRUE(host.acted);
            EXPECT_EQ(host.events, (std::vector<std::string>{"b1", "a1", "e1"}));
        }
    }
}

} // namespace
