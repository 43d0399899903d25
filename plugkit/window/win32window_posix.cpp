// The native build has no window system: no window is created, and the editor
// is driven through its listener directly.
#include "plugkit/window/win32window.h"

namespace plugkit {

IWindow* createWin32Window(void*, IWindowListener*, int32_t, int32_t)
{
    return nullptr;
}

void readAltFromAsyncKeyState(bool)
{}

} // namespace plugkit
