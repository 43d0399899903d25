#pragma once
// A recording host for the tests of an editor whose host acts from inside the
// editor's own gestures: elements that report begin, value and end of their
// gestures to it (as parameter-bound widgets do through the host command), a
// host that may close or destroy the editor inside one chosen report, and the
// check that every begin is matched by exactly one end.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"

namespace gesturetest {

using namespace plugkit;

// Records "b<id>", "a<id>" and "e<id>" (begin, automate, end) and runs
// action once, from inside the report numbered actAt (counted from 0).
struct Host {
    void report(char kind, int32_t id)
    {
        events.push_back(std::string(1, kind) + std::to_string(id));
        if (int32_t(events.size()) - 1 == actAt && action) {
            acted = true;
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    void begin(int32_t id) { report('b', id); }
    void automate(int32_t id) { report('a', id); }
    void end(int32_t id) { report('e', id); }

    std::vector<std::string> events;
    int32_t actAt = -1;
    std::function<void()> action;
    bool acted = false;
};

// Every "b" opens its id's gesture and every "e" closes it: no begin of an open
// gesture, no end or value of a closed one, and (when closed is true) none
// left open.
inline testing::AssertionResult pairedGestures(const std::vector<std::string>& events, bool closed = true)
{
    std::string text;
    for (const std::string& e : events)
        text += e + " ";
    std::map<std::string, bool> open;
    for (const std::string& e : events) {
        const std::string id = e.substr(1);
        const bool wasOpen = open[id];
        if ((e[0] == 'b' && wasOpen) || (e[0] != 'b' && !wasOpen))
            return testing::AssertionFailure() << "unpaired at " << e << " in: " << text;
        open[id] = e[0] != 'e';
    }
    if (closed)
        for (const auto& [id, isOpen] : open)
            if (isOpen)
                return testing::AssertionFailure() << "gesture " << id << " left open in: " << text;
    return testing::AssertionSuccess();
}

// A knob as far as its gestures go: a click takes the drag (an Alt-click first
// sets the default in a gesture of its own), moves set values, the drag's end
// ends the gesture. Each handler calls the host last, as a bound widget does.
class GestureKnob : public UIElement {
public:
    GestureKnob(UIContext* context, IntRect where, int32_t id, Host& host)
        : UIElement(context, kLayerRaw), id(id), host(host)
    {
        position = where;
    }
    bool mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState state) override
    {
        if (state.alt) {
            host.begin(id);
            host.automate(id);
            host.end(id);
        }
        return true;
    }
    void dragStarted() override { host.begin(id); }
    void dragMoved(int32_t, int32_t, int32_t, int32_t, MouseInputState) override { host.automate(id); }
    void dragEnded() override { host.end(id); }

    int32_t id;
    Host& host;
};

// 600 × 300, two knobs: 0 at (10, 10)-(60, 60), 1 at (110, 10)-(160, 60). Like
// the product's editor it owns something its knobs use and destroys its
// children first when it goes.
class KnobEditor : public GUIGraphics {
public:
    explicit KnobEditor(Host& host) : GUIGraphics(600, 300, kLayerPBR, 1), host(host)
    {
        attachChild(createObject<GestureKnob>(uiContext(), IntRect{10, 10, 60, 60}, 0, host));
        attachChild(createObject<GestureKnob>(uiContext(), IntRect{110, 10, 160, 60}, 1, host));
    }
    ~KnobEditor() override { destroyChildren(); }
    void place(const IntRect& rect) override { position = rect; }

    Host& host;
};

} // namespace gesturetest
