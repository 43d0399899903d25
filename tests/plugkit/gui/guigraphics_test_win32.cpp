// The editor opened in a host window under wine: the pixels on the screen are
// the editor's final buffer, also after closing and opening again.
#include "plugkit/gui/guigraphics.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "testeditor.h"
#include "tests/support/hostwindow_win32.h"

using namespace plugkit;

namespace {

// One deterministic frame: a timer tick, then the paint it asked for.
void tickAndPaint(HWND window)
{
    SendMessageW(window, WM_TIMER, 144, 0);
    UpdateWindow(window);
}

// The final buffer's B, G, R bytes as the screen shows them.
std::vector<uint32_t> finalPixels(const GUIGraphics& editor)
{
    const ImageView<ColorRGBA8> image = editor.finalImage();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const ColorRGBA8 p = image.at(x, y); // B, G, R, 255 after the conversion
            out.push_back(uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16);
        }
    return out;
}

size_t childCount(HWND host)
{
    size_t n = 0;
    for (HWND child = GetWindow(host, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++n;
    return n;
}

TEST(EditorWindow, ScreenShowsTheFinalBufferAndReopenRepaintsFully)
{
    hosttest::HostWindow host;
    edtest::TestEditor editor;
    edtest::buildScene(editor);

    void* handle = editor.openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::platformDefault);
    ASSERT_NE(handle, nullptr);
    HWND window = GetWindow(host.hwnd, GW_CHILD);
    EXPECT_EQ(window, static_cast<HWND>(handle));
    EXPECT_TRUE(hosttest::isEditorClassName(hosttest::className(window)));

    UpdateWindow(window); // the first paint sizes the surfaces: black until the first tick
    const std::vector<uint32_t> black = hosttest::capturePixels(window, 600, 300);
    for (uint32_t p : black)
        ASSERT_EQ(p, 0u);

    tickAndPaint(window);
    const std::vector<uint32_t> first = hosttest::capturePixels(window, 600, 300);
    EXPECT_TRUE(first == finalPixels(editor));
    EXPECT_NE(first, black);

    // A badge changes: only its area is drawn, and the screen follows.
    editor.badges[0]->colour = ColorRGBA8{0, 0, 255, 255};
    editor.badges[0]->markDirtyWhole(DirtyLayer::own);
    tickAndPaint(window);
    const std::vector<uint32_t> changed = hosttest::capturePixels(window, 600, 300);
    EXPECT_TRUE(changed == finalPixels(editor));
    EXPECT_NE(changed, first);

    // Opening again while open replaces the window: never two.
    editor.openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::win32Window);
    EXPECT_EQ(childCount(host.hwnd), 1u);
    editor.closeEditor();
    EXPECT_EQ(childCount(host.hwnd), 0u);
    editor.closeEditor(); // closing twice does nothing

    HWND reopened =
        static_cast<HWND>(editor.openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::platformDefault));
    ASSERT_NE(reopened, nullptr);
    UpdateWindow(reopened);
    tickAndPaint(reopened);
    const std::vector<uint32_t> again = hosttest::capturePixels(reopened, 600, 300);
    EXPECT_TRUE(again == finalPixels(editor));
    EXPECT_TRUE(again == changed);
    editor.closeEditor();
}

TEST(EditorWindow, DestroyedWithItsWindowOpenLeavesNoTimerBehind)
{
    hosttest::HostWindow host;
    edtest::TestEditor* editor = createObject<edtest::TestEditor>();
    edtest::buildScene(*editor);
    HWND window =
        static_cast<HWND>(editor->openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::platformDefault));
    ASSERT_NE(window, nullptr);
    tickAndPaint(window);
    destroyObject(editor);
    EXPECT_FALSE(IsWindow(window));
    // Let timers that might still be queued arrive: a timer of the test's own,
    // set now for twice the editor's interval (15 ms), expires after any timer
    // of the editor's, and the messages are handled until it arrives.
    const UINT_PTR probe = SetTimer(nullptr, 0, 30, nullptr);
    ASSERT_NE(probe, 0u);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == probe)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, probe);
    EXPECT_EQ(childCount(host.hwnd), 0u);
}

} // namespace
