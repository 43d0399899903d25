// The listener that ignores every window event.
#include "plugkit/host/window.h"

#include <gtest/gtest.h>

using namespace plugkit;

TEST(NullWindowListener, IgnoresEverythingAndSizesAnEmptyImage)
{
    // Every event method that returns a value returns false, meaning not handled. The void ones
    // are only required to return.
    NullWindowListener listener;
    MouseInputState state;
    // A left button is set so the calls receive a non-default input state.
    state.left = 1;
    EXPECT_FALSE(listener.mousePressed(1, 2, PointerButton::left, true, state));
    EXPECT_FALSE(listener.mouseReleased(1, 2, PointerButton::right, state));
    EXPECT_FALSE(listener.mouseWheeled(1, 2, 0, -1, state));
    EXPECT_FALSE(listener.keyPressed(KeyCode::enter));
    EXPECT_FALSE(listener.keyReleased(KeyCode::space));
    listener.mouseMoved(3, 4, 1, 1, state);
    listener.paint(WindowPixelLayout::bgra);
    listener.collectDirtyAreas();
    listener.captureLost();
    listener.tick(0.015, 1.0);

    // resized reports the requested dimensions but no pixel storage. The pitch is 300 pixels × 4
    // bytes of ColorRGBA8 = 1200.
    ImageView<ColorRGBA8> image = listener.resized(300, 200);
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.pitch, 1200);
    EXPECT_EQ(image.pixels, nullptr);
    // The dirty rectangle is all zero, an empty area, because this listener never paints anything.
    IntRect dirty = listener.dirtyBounds();
    EXPECT_EQ(dirty.minX, 0);
    EXPECT_EQ(dirty.minY, 0);
    EXPECT_EQ(dirty.maxX, 0);
    EXPECT_EQ(dirty.maxY, 0);
}
