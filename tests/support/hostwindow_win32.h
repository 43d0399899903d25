#pragma once
// A host's top-level window for the window tests under wine: it records the
// key messages it receives, and captures the pixels of a child window; and
// the handling of queued messages that the console test hosts share.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

// Handles the messages of this thread that are queued, without waiting for
// more.
inline void pumpQueued()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

struct HostWindow {
    HostWindow(int32_t width = 800, int32_t height = 500)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostWindow::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"tarrowin_test_host";
        RegisterClassW(&wc); // a second registration fails harmlessly
        hwnd = CreateWindowExW(0, L"tarrowin_test_host", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        pump();
    }
    ~HostWindow()
    {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && (message == WM_KEYDOWN || message == WM_KEYUP))
            self->keys.push_back((message == WM_KEYDOWN ? "down " : "up ") + std::to_string(wParam));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Handles what is queued, without waiting.
    static void pump() { pumpQueued(); }

    HWND hwnd = nullptr;
    std::vector<std::string> keys;
};

// The B, G, R, x pixels of width × height of the window, read with BitBlt
// from the window's own device context into a 32-bit DIB section.
inline std::vector<uint32_t> capturePixels(HWND window, int32_t width, int32_t height)
{
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0);
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    if (bits)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<const uint32_t*>(bits)[i] & 0x00FFFFFFu;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return out;
}

// The window's class name.
inline std::wstring className(HWND window)
{
    wchar_t buffer[128] = {};
    const int length = GetClassNameW(window, buffer, 128);
    return std::wstring(buffer, size_t(length > 0 ? length : 0));
}

// "plugkit_" and the 36-character text of a version-4 UUID.
inline bool isEditorClassName(const std::wstring& name)
{
    if (name.size() != 44 || name.compare(0, 8, L"plugkit_") != 0)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        const wchar_t c = name[8 + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return false;
    }
    return name[8 + 14] == L'4';
}

} // namespace hosttest
