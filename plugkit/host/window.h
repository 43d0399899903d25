#pragma once
// NullWindowListener: a window listener that ignores every event, for a
// window that shows nothing of its own (a host's window around a plug-in's).
#include "plugkit/window/window.h"

namespace plugkit {

class NullWindowListener final : public IWindowListener {
public:
    bool mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState) override { return false; }
    bool mouseReleased(int32_t, int32_t, PointerButton, MouseInputState) override { return false; }
    bool mouseWheeled(int32_t, int32_t, int32_t, int32_t, MouseInputState) override { return false; }
    void mouseMoved(int32_t, int32_t, int32_t, int32_t, MouseInputState) override {}
    bool keyPressed(KeyCode) override { return false; }
    bool keyReleased(KeyCode) override { return false; }
    void paint(WindowPixelLayout) override {}
    // An image of that size with no pixels.
    ImageView<ColorRGBA8> resized(int32_t width, int32_t height) override;
    void collectDirtyAreas() override {}
    IntRect dirtyBounds() override { return IntRect{}; }
    void captureLost() override {}
    void tick(double, double) override {}
    void windowDestroyed() override {}
};

} // namespace plugkit
