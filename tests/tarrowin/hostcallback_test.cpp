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

std::vector<std::string> runSession(ActingHostCommand& host, bool reopen)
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
            editor->closeEditor();
            if (reopen)
                editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::otherPlatform);
        };
    for (const auto& step : kSession) {
        step(*root->windowListener());
        if (host.acted && !reopen) {
            // The window is gone: no event follows, and no gesture stays open.
            EXPECT_TRUE(pairedGestures(host.events));
            break;
        }
    }
    editor->closeEditor();
    return host.events;
}

TEST(ProductEditorHostCallbacks, HostClosesTheEditorInsideAnyReportOfTheKnobs)
{
    ActingHostCommand listening;
    const std::vector<std::string> undisturbed = runSession(listening, false);
    ASSERT_TRUE(pairedGestures(undisturbed));
    // Both delay parameters (the time and its note), then the feedback
    // parameter's reset and drag.
    ASSERT_GE(undisturbed.size(), 8u);
    EXPECT_EQ(undisturbed.front(), "b0");
    EXPECT_EQ(undisturbed.back(), "e2");
    for (size_t report = 0; report < undisturbed.size(); ++report) {
        for (const bool reopen : {false, true}) {
            SCOPED_TRACE(testing::Message() << "the host closes the editor" << (reopen ? " and opens it again" : "")
                                            << " inside report " << report << " (" << undisturbed[report] << ")");
            ActingHostCommand host;
            host.actAt = int32_t(report);
            const std::vector<std::string> events = runSession(host, reopen);
            EXPECT_TRUE(host.acted);
            EXPECT_TRUE(pairedGestures(events));
        }
    }
}

} // namespace
