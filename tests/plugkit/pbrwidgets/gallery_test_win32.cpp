// The gallery opened in a host window under wine: mouse messages reach the
// lit knob, slider and switch through the window and the element routing,
// and the screen shows the editor's final buffer.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gallery.h"
#include "tests/support/hostwindow_win32.h"

using namespace plugkit;
using namespace gallerytest;

namespace {

LPARAM at(int32_t x, int32_t y)
{
    return MAKELPARAM(x, y);
}

void tickAndPaint(HWND window)
{
    SendMessageW(window, WM_TIMER, 144, 0);
    UpdateWindow(window);
}

// A left-button drag from (x0, y0) to (x1, y1) in one move.
void drag(HWND window, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    SendMessageW(window, WM_MOUSEMOVE, 0, at(x0, y0));
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(x0, y0));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, at(x1, y1));
    SendMessageW(window, WM_LBUTTONUP, 0, at(x1, y1));
}

std::vector<uint32_t> finalPixels(const GUIGraphics& editor)
{
    const ImageView<ColorRGBA8> image = editor.finalImage();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const ColorRGBA8 p = image.at(x, y);
            out.push_back(uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16);
        }
    return out;
}

TEST(GalleryWindow, MouseMessagesReachTheLitControls)
{
    hosttest::HostWindow host;
    Gallery gallery;
    plugkit_test::EventLog log;
    plugkit_test::RecordingHostCommand command(log);
    gallery.client.setHostCommand(&command);

    HWND window =
        static_cast<HWND>(gallery.openEditor(host.hwnd, nullptr, DawKind{}, NativeWindowKind::platformDefault));
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
    tickAndPaint(window);

    // The knob: 32 pixels up on a 64-pixel knob raises the value by an eighth.
    drag(window, 42, 42, 42, 10);
    EXPECT_NEAR(gallery.client.delay()->normalizedValue(), 0.625, 1e-6);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 0", "automate 0", "endEdit 0"}));
    EXPECT_EQ(gallery.uiContext()->dragged, nullptr);

    // The slider: one element height down takes the note from 3 to 0.
    log.clear();
    drag(window, 170, 60, 170, 160);
    EXPECT_EQ(gallery.client.note()->value(), 0);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 2", "automate 2", "endEdit 2"}));

    // The switch: a click toggles it.
    log.clear();
    ASSERT_TRUE(gallery.client.sync()->value());
    drag(window, 210, 22, 210, 22);
    EXPECT_FALSE(gallery.client.sync()->value());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 3", "automate 3", "endEdit 3"}));

    // A click outside the knob's circle (its corner) leaves it alone.
    log.clear();
    drag(window, 11, 11, 11, 0);
    EXPECT_TRUE(log.events().empty());

    for (int i = 0; i < 5; ++i)
        tickAndPaint(window);
    const std::vector<uint32_t> screen = hosttest::capturePixels(window, kWidth, kHeight);
    EXPECT_TRUE(screen == finalPixels(gallery));
    gallery.closeEditor();
    gallery.client.setHostCommand(nullptr);
}

} // namespace
