#pragma once
// CocoaWindow: the editor's window on macOS, an NSView (placed in a host's
// window, or the content of an application's own NSWindow) driven through the
// Objective-C functions that CocoaLoader binds.
#include <cstdint>

#include "plugkit/window/window.h"

namespace plugkit {

class CocoaWindow final : public IWindow {
public:
    // topLevel: the window is an application's own NSWindow rather than a
    // view inside a host's window. The objects are the caller's, handed over.
    CocoaWindow(void* nsWindow, void* nsApplication, void* nsView, void* timer, bool topLevel);
    // A top-level window stops its timer and forgets its NSWindow. A view
    // marks itself closed, stops its timer, leaves its superview and is
    // released.
    ~CocoaWindow() override;
    CocoaWindow(const CocoaWindow&) = delete;
    CocoaWindow& operator=(const CocoaWindow&) = delete;

    // Top-level windows only: takes the next event of any kind and hands it to
    // the application. Does nothing for a view.
    void pumpOneMessage() override;
    bool isClosed() override { return terminated_ != 0; }
    // Milliseconds since the platform's reference date, modulo 2^32.
    int64_t clockMilliseconds() override;
    // The NSWindow's content view for a top-level window, else the view.
    void* nativeHandle() override;

private:
    void stopTimer();

    void* nsWindow_ = nullptr;
    void* nsApplication_ = nullptr;
    void* nsView_ = nullptr;
    void* timer_ = nullptr;
    uint8_t terminated_ = 0;
    uint8_t topLevel_ = 0;
};

// Milliseconds of `seconds`, truncated toward zero and taken modulo 2^32
// (0 for a value that is not a number).
int64_t wrappedMilliseconds(double seconds);

} // namespace plugkit
