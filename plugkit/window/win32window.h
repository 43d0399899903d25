#pragma once
// The editor's Win32 window: a child of the host's window that ticks a 15 ms
// timer, paints the editor's pixels and turns mouse and key messages into
// listener calls. Built on Windows only; elsewhere no window is created.
#include <cstdint>

#include "plugkit/window/window.h"

namespace plugkit {

// A new Win32 window (released with destroyObject), or null where Windows is
// not the platform or the parent handle is not a window.
IWindow* createWin32Window(void* parentHandle, IWindowListener* listener, int32_t width, int32_t height);

// Process-wide: the windows read the Alt key from the asynchronous key state
// instead of the state of the current message (what the AAX deliverable sets).
void readAltFromAsyncKeyState(bool enabled);

} // namespace plugkit
