#pragma once
// IGraphics, what an adapter asks of the product's editor (open its window in
// a host parent, close it, report its size), and the kinds of native parent
// window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "plugkit/client/daw.h"
#include "plugkit/core/memory.h"

namespace plugkit {

// The kind of native parent window handed to IGraphics::openEditor.
// 0 lets the editor pick its platform's default; 1 is a Win32 HWND; 2, 3
// (an NSView) and 4 (an X11 embed window id) belong to other platforms, for
// which no window is created.
enum class NativeWindowKind : int32_t {
    platformDefault = 0,
    win32Window = 1,
    otherPlatform = 2,
    cocoaView = 3,
    x11EmbedWindow = 4,
};

// What an adapter asks of an editor. The client holds its editor through this
// interface and owns it from the moment an adapter stores it.
class IGraphics {
public:
    virtual ~IGraphics() = default;

    // Creates the editor's window as a child of parentWindow and returns its
    // native handle. controlInfo is passed as null by every adapter.
    virtual void* openEditor(void* parentWindow, void* controlInfo, DawKind dawKind, NativeWindowKind windowKind) = 0;
    // Destroys the editor's window; the editor object stays.
    virtual void closeEditor() = 0;
    // The editor's size in pixels.
    virtual void getEditorSize(int32_t& width, int32_t& height) = 0;

    // The client releases its editor with a delete through this interface:
    // the editor's own deleting destructor runs the whole destructor chain and
    // hands the complete object, with its class's alignment when that exceeds
    // the default, to these, which free it the way createObject allocated it.
    // (On 32-bit x86 the C heap gives 8 bytes, the compiler's default is 16:
    // an editor class there must not need exactly 16.)
    static void operator delete(void* block) { std::free(block); }
    static void operator delete(void* block, std::align_val_t alignment)
    {
        freeAlignedBlock(static_cast<size_t>(alignment), block);
    }
};

} // namespace plugkit
