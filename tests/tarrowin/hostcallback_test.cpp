// The product's editor under a host that closes it from inside the gestures
// its knobs report (some hosts close a plug-in's window when a gesture ends):
// every beginEdit the host hears is matched by exactly one endEdit, for the
// delay knobs' two parameters too.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "tarrowin/gui.h"
#include "tarrowin/main.h"

using namespace plugkit;

namespace {

// Records "b<index>", "a<index>", "e<index>" and runs action once, inside the
// report numbered actAt.
class ActingHost : public IHostCommand {
public:
    void beginEdit(int32_t index) override { report('b', index); }
    void automate(int32_t index, float) override { report('a', index); }
    void endEdit(int32_t index) override { report('e', index); }
    bool askHostResize(int32_t, int32_t) override { return false; }
    DawKind hostKind() override { return DawKind::unknown; }

    void report(char kind, int32_t index)
    {
        events.push_back(std::string(1, kind) + std::to_string(index));
        if (int32_t(events.size()) - 1 == actAt && action) {
            auto run = std::move(action);
            action = nullptr;
            acted = true;
            run();
        }
    }

    std::vector<std::string> events;
    int32_t actAt = -1;
    std::function<void()> action;
    bool acted = false;
};

// No begin of an open gesture, no value or end of a closed one, none left open.
testing::AssertionResult paired(const std::vector<std::string>& events)
{
    std::string text;
    for (const std::string& e : events)
        text += e + " ";
    std::map<std::string, bool> open;
    for (const std::string& e : events) {
        const std::string index = e.substr(1);
        if ((e[0] == 'b') == open[index])
            return testing::AssertionFailure() << "unpaired at " << e << " in: " << text;
        open[index] = e[0] != 'e';
    }
    for (const auto& [index, isOpen] : open)
        if (isOpen)
            return testing::AssertionFailure() << "parameter " << index << " left open in: " << text;
    return testing::AssertionSuccess();
}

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

std::vector<std::string> runSession(ActingHost& host, bool reopen)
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
            EXPECT_TRUE(paired(host.events));
            break;
        }
    }
    editor->closeEditor();
    return host.events;
}

TEST(ProductEditorHostCallbacks, HostClosesTheEditorInsideAnyReportOfTheKnobs)
{
    ActingHost listening;
    const std::vector<std::string> undisturbed = runSession(listening, false);
    ASSERT_TRUE(paired(undisturbed));
    // Both delay parameters (the time and its note), then the feedback
    // parameter's reset and drag.
    ASSERT_GE(undisturbed.size(), 8u);
    EXPECT_EQ(undisturbed.front(), "b0");
    EXPECT_EQ(undisturbed.back(), "e2");
    for (size_t report = 0; report < undisturbed.size(); ++report) {
        for (const bool reopen : {false, true}) {
            SCOPED_TRACE(testing::Message() << "the host closes the editor" << (reopen ? " and opens it again" : "")
                                            << " inside report " << report << " (" << undisturbed[report] << ")");
            ActingHost host;
            host.actAt = int32_t(report);
            const std::vector<std::string> events = runSession(host, reopen);
            EXPECT_TRUE(host.acted);
            EXPECT_TRUE(paired(events));
        }
    }
}

} // namespace
