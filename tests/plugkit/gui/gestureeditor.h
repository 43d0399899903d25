#pragma once
// A small editor for the tests of a host that acts from inside the editor's
// own gestures: knob-like elements that report begin, value and end of their
// gestures to the recording host (as parameter-bound widgets do through the
// host command).
#include <cstdint>

#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"
#include "tests/support/gesturehost.h"

namespace gesturetest {

using namespace plugkit;

// A knob as far as its gestures go: a click takes the drag (an Alt-click first
// sets the default in a gesture of its own, by the framework's rule for such
// gestures), moves set values, the drag's end ends the gesture. Each handler
// calls the host last, as a bound widget does.
class GestureKnob : public UIElement {
public:
    GestureKnob(UIContext* context, IntRect where, int32_t id, Host& host)
        : UIElement(context, kLayerRaw), id(id), host(host)
    {
        position = where;
    }
    bool mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState state) override
    {
        if (state.alt)
            ownGesture(
                context, [this] { host.begin(id); }, [this] { host.automate(id); }, [this] { host.end(id); });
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
