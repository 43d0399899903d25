#pragma once
// The native window as the editor sees it: the interface of the window, the
// interface through which the window drives the editor, the mouse, key and
// pixel-layout values that cross them, the translation of Windows message
// values into them, and the opening of the platform's window.
#include <cstdint>

#include "plugkit/client/graphics.h"
#include "plugkit/graphics/color.h"

namespace plugkit {

// The mouse and modifier state handed to every mouse operation: one byte per
// flag, each 0 or 1. Seen as one little-endian 64-bit word, the flag of byte n
// is bit 8 × n.
struct MouseInputState {
    uint8_t left = 0;
    uint8_t right = 0;
    uint8_t middle = 0;
    uint8_t extra1 = 0;
    uint8_t extra2 = 0;
    uint8_t control = 0;
    uint8_t shift = 0;
    uint8_t alt = 0;
};
static_assert(sizeof(MouseInputState) == 8);

enum class PointerButton : int32_t {
    left = 0,
    right = 1,
    middle = 2,
    extra1 = 3,
    extra2 = 4,
};

// Keys: the digits 0..9 are digit0 + n, the letters a..z lowerA + n and A..Z upperA + n.
enum class KeyCode : int32_t {
    space = 0,
    up = 1,
    down = 2,
    left = 3,
    right = 4,
    digit0 = 5,
    digit9 = 14,
    lowerA = 15,
    lowerZ = 40,
    upperA = 41,
    upperZ = 66,
    backspace = 67,
    enter = 68,
    escape = 69,
    other = 70,
};

// Byte order of the pixels the window shows; alpha is always forced to 255.
enum class WindowPixelLayout : int32_t {
    bgra = 0, // B, G, R, A (what the Win32 window asks for)
    argb = 1, // A, R, G, B
    rgba = 2, // R, G, B, A
};

// The events a window sends to its editor. Coordinates, deltas and sizes are
// client pixels.
class IWindowListener {
public:
    virtual ~IWindowListener() = default;

    virtual bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                              MouseInputState mouseState) = 0;
    virtual bool mouseReleased(int32_t x, int32_t y, PointerButton button, MouseInputState mouseState) = 0;
    virtual bool mouseWheeled(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                              MouseInputState mouseState) = 0;
    virtual void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) = 0;
    virtual bool keyPressed(KeyCode key) = 0;
    virtual bool keyReleased(KeyCode key) = 0;
    // Renders the pending areas into the image last returned by resized.
    virtual void paint(WindowPixelLayout layout) = 0;
    // The client area is now width × height; returns the image the window shows from now on.
    virtual ImageView<ColorRGBA8> resized(int32_t width, int32_t height) = 0;
    // Gathers what was marked dirty since the last call.
    virtual void collectDirtyAreas() = 0;
    // What must be repainted; empty when nothing.
    virtual IntRect dirtyBounds() = 0;
    virtual void captureLost() = 0;
    // dt: seconds since the previous tick; time: seconds since the window was created.
    virtual void tick(double dt, double time) = 0;
    // The window was destroyed by someone other than its owner (with the host's
    // window that holds it, or by a close message): no further event comes
    // from it. It may come from inside another of these calls.
    virtual void windowDestroyed() = 0;
};

// A native window. Released with destroyObject by its owner.
class IWindow {
public:
    virtual ~IWindow() = default;

    // Waits for, translates and dispatches one message of this window.
    virtual void pumpOneMessage() = 0;
    virtual bool isClosed() = 0;
    // Milliseconds of the window's monotonic clock.
    virtual int64_t clockMilliseconds() = 0;
    // The platform's handle of the window (an HWND on Windows).
    virtual void* nativeHandle() = 0;
};

// Opens the platform's window of width × height as a child of parentHandle
// (the desktop when null), sending its events to listener (not owned; a null
// listener gets a window that only does the platform's default handling).
// Gives null when the platform or the kind has no window (on Windows the
// kinds platformDefault and win32Window open one; other platforms open none)
// and when the parent handle is not a window.
IWindow* openNativeWindow(void* parentHandle, IWindowListener* listener, int32_t width, int32_t height,
                          NativeWindowKind kind);

// Translation of Windows message values, kept free of Windows calls so that
// every build can check it.

// The key of a virtual-key code; shiftDown picks the upper-case letters.
KeyCode keyFromVirtualKey(uint32_t virtualKey, bool shiftDown);

// The mouse state from the key-state bits of a mouse message's wParam (the low
// word of WM_MOUSEWHEEL's) and the Alt key's state.
MouseInputState mouseStateFromKeyBits(uint32_t keyBits, bool altDown);

// Whole wheel notches of a WM_MOUSEWHEEL's signed delta (120 per notch),
// truncated toward zero.
int32_t wheelNotches(int16_t wheelDelta);

} // namespace plugkit
