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

enum class Action { closeEditor, closeAndOpenAgain, destroyEditor };

const char* actionName(Action a)
{
    switch (a) {
    case Action::closeEditor:
        return "closes the editor";
    case Action::closeAndOpenAgain:
        return "closes and opens the editor again";
    case Action::destroyEditor:
        return "destroys the editor";
    }
    return "?";
}

KnobEditor* openKnobEditor(Host& host)
{
    KnobEditor* editor = createObject<KnobEditor>(host);
    editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
    return editor;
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
    // Each report of the session × what the host does there.
    const std::vector<Step> steps = session();
    for (size_t report = 0; report < kUndisturbed.size(); ++report) {
        for (const Action action : {Action::closeEditor, Action::closeAndOpenAgain, Action::destroyEditor}) {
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
                }
            };
            // Which step makes the report: counted on the undisturbed run.
            size_t stepOfReport = 0;
            {
                Host counter;
                KnobEditor* e = openKnobEditor(counter);
                for (size_t s = 0; s < steps.size(); ++s) {
                    steps[s].run(*e->windowListener());
                    if (counter.events.size() > report) {
                        stepOfReport = s;
                        break;
                    }
                }
                destroyObject(e);
            }
            if (action == Action::destroyEditor && !steps[stepOfReport].destroyable) {
                destroyObject(editor);
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << "the host " << actionName(action) << " inside report " << report << " ("
                         << kUndisturbed[report] << ", during the " << steps[stepOfReport].name << ")");
            for (const Step& step : steps) {
                step.run(*editor->windowListener());
                if (host.acted && action != Action::closeAndOpenAgain) {
                    // The window is gone: no further event comes, and no
                    // gesture may stay open behind it.
                    EXPECT_TRUE(pairedGestures(host.events));
                    break;
                }
            }
            EXPECT_TRUE(host.acted);
            if (editor != nullptr)
                destroyObject(editor);
            EXPECT_TRUE(pairedGestures(host.events));
        }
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

} // namespace
