// The editor's Win32 window (user32 and gdi32).
#include "plugkit/window/win32window.h"

#include <windows.h>
#include <windowsx.h>

#include <atomic>

#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"

namespace plugkit {

namespace {

constexpr UINT_PTR kTimerId = 144;
constexpr UINT kTimerMs = 15;
constexpr DWORD kLongPathUnits = 32768;

// The AAX deliverable reads Alt from the asynchronous key state.
std::atomic<bool> altFromAsyncState{false};

LRESULT CALLBACK win32WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool altKeyDown()
{
    const SHORT state =
        altFromAsyncState.load(std::memory_order_relaxed) ? GetAsyncKeyState(VK_MENU) : GetKeyState(VK_MENU);
    return (state & 0x8000) != 0;
}

// Whether the host process's executable file name ends with "ilbridge.exe" (exact case).
bool hostIsIlBridge()
{
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module)
        return false;
    Vec<wchar_t> path;
    path.resize(kLongPathUnits);
    const DWORD length = GetModuleFileNameW(module, path.ptr(), kLongPathUnits);
    static const wchar_t suffix[] = L"ilbridge.exe";
    constexpr DWORD suffixLength = DWORD(sizeof(suffix) / sizeof(suffix[0]) - 1);
    if (length < suffixLength || length >= kLongPathUnits)
        return false;
    for (DWORD i = 0; i < suffixLength; ++i) {
        if (path[length - suffixLength + i] != suffix[i])
            return false;
    }
    return true;
}

class Win32Window final : public IWindow {
public:
    Win32Window(HWND parent, IWindowListener* listener, int32_t width, int32_t height);
    ~Win32Window() override
    {
        // A message handler on the stack learns that the object is gone.
        if (destroyedFlag_)
            *destroyedFlag_ = true;
        destroy();
    }

    void pumpOneMessage() override;
    bool isClosed() override { return closed_; }
    int64_t clockMilliseconds() override;
    void* nativeHandle() override { return hwnd_; }

    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // A listener call may end with this object destroyed (a host may close
    // the editor from inside it): after each such call the handlers test the
    // flag of the message in progress before they use a member again, and
    // call the listener no more once the window is gone (stopped).
    LRESULT dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const bool& destroyed);
    // The object destroyed, or the window destroyed by someone else; destroyed
    // is read first, so nothing of a destroyed object is touched.
    bool stopped(const bool& destroyed) const { return destroyed || windowGone_; }
    // The window went without closeEditor (with its parent, or by WM_CLOSE):
    // the listener hears it once and nothing afterwards.
    void windowGone();
    // Destroys the window and its class and frees the paint storage; does
    // nothing the second time.
    void destroy();
    void paint(const bool& destroyed);
    void timerTick(const bool& destroyed);
    LRESULT buttonPressed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PointerButton button,
                          bool isDoubleClick, const bool& destroyed);
    LRESULT buttonReleased(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PointerButton button,
                           const bool& destroyed);
    LRESULT key(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const bool& destroyed);

    HWND hwnd_ = nullptr;
    WNDCLASSW windowClass_{};
    HRGN updateRegion_ = nullptr;
    HRGN clipRegion_ = nullptr;
    bool fromIlBridge_ = false;
    Vec<uint8_t> regionData_;
    Vec<IntRect> paintRects_;
    int64_t counterFrequency_ = 1;
    int64_t creationMs_ = 0;
    int64_t lastTickMs_ = 0;
    IWindowListener* listener_;
    ImageView<ColorRGBA8> surface_;
    bool closed_ = false;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t lastMouseX_ = 0;
    int32_t lastMouseY_ = 0;
    wchar_t className_[kWindowClassNameUnits] = {};
    bool* destroyedFlag_ = nullptr; // of the innermost message in progress
    bool windowGone_ = false;       // destroyed by someone else: no more listener calls
};

static_assert(sizeof(wchar_t) == sizeof(char16_t));

Win32Window::Win32Window(HWND parent, IWindowListener* listener, int32_t width, int32_t height) : listener_(listener)
{
    if (!makeWindowClassName(u"plugkit_", reinterpret_cast<char16_t*>(className_), kWindowClassNameUnits))
        fatalError("window class name");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    windowClass_.style = CS_OWNDC | CS_DBLCLKS;
    windowClass_.lpfnWndProc = win32WindowProc;
    windowClass_.hInstance = instance;
    windowClass_.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass_.lpszClassName = className_;
    if (!RegisterClassW(&windowClass_))
        fatalError("RegisterClassW");

    DWORD style = WS_VISIBLE;
    if (parent)
        style |= WS_CHILD;
    else
        parent = GetDesktopWindow();
    hwnd_ = CreateWindowExW(0, className_, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, width, height, parent, nullptr,
                            instance, this);
    if (!hwnd_) {
        // A parent handle that is no window (a stale one a host kept) gives
        // no window at all: the host is told the editor did not open.
        UnregisterClassW(className_, instance);
        return;
    }

    updateRegion_ = CreateRectRgn(0, 0, 0, 0);
    clipRegion_ = CreateRectRgn(0, 0, 0, 0);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (listener_)
        SetTimer(hwnd_, kTimerId, kTimerMs, nullptr);
    SetFocus(hwnd_);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    counterFrequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    creationMs_ = lastTickMs_ = clockMilliseconds();
    fromIlBridge_ = hostIsIlBridge();
}

void Win32Window::destroy()
{
    if (hwnd_) {
        HWND hwnd = hwnd_;
        hwnd_ = nullptr;
        // Messages sent while the window goes away no longer reach this object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
        UnregisterClassW(className_, GetModuleHandleA(nullptr));
    }
    if (updateRegion_)
        DeleteObject(updateRegion_);
    if (clipRegion_)
        DeleteObject(clipRegion_);
    updateRegion_ = nullptr;
    clipRegion_ = nullptr;
    paintRects_.release();
    regionData_.release();
}

void Win32Window::pumpOneMessage()
{
    MSG message;
    const BOOL result = GetMessageW(&message, hwnd_, 0, 0);
    if (result == -1)
        fatalError("GetMessageW");
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int64_t Win32Window::clockMilliseconds()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Rounded to the nearest millisecond, in 64 bits throughout.
    const int64_t c = counter.QuadPart;
    const int64_t f = counterFrequency_;
    return (c / f) * 1000 + ((c % f) * 1000 + f / 2) / f;
}

LRESULT Win32Window::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HostCallGuard guard;
    if (!listener_ || hwnd != hwnd_ || windowGone_)
        return DefWindowProcW(hwnd, message, wParam, lParam);

    // Messages nest (ReleaseCapture sends WM_CAPTURECHANGED from inside a
    // button release): each has its flag, and an inner one that ends with the
    // object destroyed passes that on to the one around it.
    bool destroyed = false;
    bool* const outer = destroyedFlag_;
    destroyedFlag_ = &destroyed;
    const LRESULT result = dispatch(hwnd, message, wParam, lParam, destroyed);
    if (!destroyed)
        destroyedFlag_ = outer;
    else if (outer)
        *outer = true;
    return result;
}

LRESULT Win32Window::dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const bool& destroyed)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    case WM_PAINT:
        paint(destroyed);
        return 0;
    case WM_CLOSE:
        destroy();
        windowGone();
        return 0;
    case WM_DESTROY:
        // Only a destruction this object did not start reaches here: its own
        // detaches the object first.
        windowGone();
        if (destroyed)
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return key(hwnd, message, wParam, lParam, destroyed);
    case WM_TIMER:
        if (wParam == kTimerId)
            timerTick(destroyed);
        return 0;
    case WM_MOUSEMOVE: {
        const int32_t x = GET_X_LPARAM(lParam);
        const int32_t y = GET_Y_LPARAM(lParam);
        const int32_t dx = x - lastMouseX_;
        const int32_t dy = y - lastMouseY_;
        // Stored before the call: a host may close the editor from inside it.
        lastMouseX_ = x;
        lastMouseY_ = y;
        listener_->mouseMoved(x, y, dx, dy, mouseStateFromKeyBits(uint32_t(wParam), altKeyDown()));
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return buttonPressed(hwnd, message, wParam, lParam, PointerButton::left, message == WM_LBUTTONDBLCLK,
                             destroyed);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return buttonPressed(hwnd, message, wParam, lParam, PointerButton::right, message == WM_RBUTTONDBLCLK,
                             destroyed);
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return buttonPressed(hwnd, message, wParam, lParam, PointerButton::middle, message == WM_MBUTTONDBLCLK,
                             destroyed);
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        return buttonPressed(hwnd, message, wParam, lParam,
                             GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? PointerButton::extra1 : PointerButton::extra2,
                             message == WM_XBUTTONDBLCLK, destroyed);
    case WM_LBUTTONUP:
        return buttonReleased(hwnd, message, wParam, lParam, PointerButton::left, destroyed);
    case WM_RBUTTONUP:
        return buttonReleased(hwnd, message, wParam, lParam, PointerButton::right, destroyed);
    case WM_MBUTTONUP:
        return buttonReleased(hwnd, message, wParam, lParam, PointerButton::middle, destroyed);
    case WM_XBUTTONUP:
        return buttonReleased(hwnd, message, wParam, lParam,
                              GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? PointerButton::extra1 : PointerButton::extra2,
                              destroyed);
    case WM_MOUSEWHEEL: {
        // The wheel's position is in screen coordinates.
        RECT windowRect{};
        GetWindowRect(hwnd, &windowRect);
        const int32_t x = GET_X_LPARAM(lParam) - windowRect.left;
        const int32_t y = GET_Y_LPARAM(lParam) - windowRect.top;
        const int32_t notches = wheelNotches(int16_t(GET_WHEEL_DELTA_WPARAM(wParam)));
        const MouseInputState state = mouseStateFromKeyBits(GET_KEYSTATE_WPARAM(wParam), altKeyDown());
        if (listener_->mouseWheeled(x, y, 0, notches, state) || stopped(destroyed))
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_CAPTURECHANGED:
        listener_->captureLost();
        if (stopped(destroyed))
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT Win32Window::buttonPressed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PointerButton button,
                                   bool isDoubleClick, const bool& destroyed)
{
    SetFocus(hwnd);
    // Taking the capture reports a capture held until now as lost (also when
    // this window held it), which ends a drag: a host may close the editor on
    // that gesture's end.
    SetCapture(hwnd);
    // A window destroyed meanwhile (a host may destroy it on that gesture's
    // end) reports no press: no drag may begin behind it.
    if (stopped(destroyed))
        return 0;
    // The press is reported where it happened.
    const MouseInputState state = mouseStateFromKeyBits(GET_KEYSTATE_WPARAM(wParam), altKeyDown());
    if (listener_->mousePressed(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, isDoubleClick, state) ||
        stopped(destroyed))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32Window::buttonReleased(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PointerButton button,
                                    const bool& destroyed)
{
    // Releasing the capture reports the lost capture to the listener first,
    // which ends a drag: a host may close the editor on that gesture's end.
    ReleaseCapture();
    if (stopped(destroyed))
        return 0;
    const MouseInputState state = mouseStateFromKeyBits(GET_KEYSTATE_WPARAM(wParam), altKeyDown());
    if (listener_->mouseReleased(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, state) || stopped(destroyed))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32Window::key(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const bool& destroyed)
{
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const KeyCode code = keyFromVirtualKey(uint32_t(wParam), shift);
    const bool handled = message == WM_KEYDOWN ? listener_->keyPressed(code) : listener_->keyReleased(code);
    if (handled || stopped(destroyed))
        return 0;
    // The host's top-level window gets the keys the editor does not use; a
    // window that is its own root would only send them to itself again.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root && root != hwnd)
        SendMessageW(root, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Window::windowGone()
{
    if (windowGone_)
        return;
    windowGone_ = true;
    listener_->windowDestroyed();
}

void Win32Window::timerTick(const bool& destroyed)
{
    const int64_t now = clockMilliseconds();
    const double time = double(now - creationMs_) * 0.001;
    const double dt = double(now - lastTickMs_) * 0.001;
    lastTickMs_ = now;
    listener_->tick(dt, time);
    if (stopped(destroyed))
        return;
    listener_->collectDirtyAreas();
    if (stopped(destroyed))
        return;
    const IntRect bounds = listener_->dirtyBounds();
    if (stopped(destroyed))
        return;
    if (!bounds.isEmpty()) {
        const RECT rect{bounds.minX, bounds.minY, bounds.maxX, bounds.maxY};
        InvalidateRect(hwnd_, &rect, FALSE);
    }
}

void Win32Window::paint(const bool& destroyed)
{
    RECT client;
    if (!GetClientRect(hwnd_, &client))
        fatalError("GetClientRect");
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    if (width != clientWidth_ || height != clientHeight_) {
        clientWidth_ = width;
        clientHeight_ = height;
        const ImageView<ColorRGBA8> surface = listener_->resized(width, height);
        if (stopped(destroyed))
            return;
        surface_ = surface;
    }
    listener_->paint(WindowPixelLayout::bgra);
    if (stopped(destroyed))
        return;

    GetUpdateRgn(hwnd_, updateRegion_, FALSE);
    PAINTSTRUCT paintStruct;
    HDC dc = BeginPaint(hwnd_, &paintStruct);
    HRGN region = updateRegion_;
    if (fromIlBridge_ && GetClipRgn(dc, clipRegion_) == 1)
        region = clipRegion_;

    const DWORD size = GetRegionData(region, 0, nullptr);
    regionData_.resize(size);
    if (size < sizeof(RGNDATAHEADER) ||
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(regionData_.ptr())) != size)
        fatalError("GetRegionData");
    const RGNDATA* data = reinterpret_cast<const RGNDATA*>(regionData_.ptr());
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    paintRects_.clear();
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        paintRects_.append(IntRect{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});

    if (surface_.pixels && surface_.width > 0 && surface_.height > 0) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = surface_.width;
        info.bmiHeader.biHeight = -surface_.height; // rows top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = DWORD(surface_.height * surface_.pitch);
        info.bmiHeader.biXPelsPerMeter = 72;
        info.bmiHeader.biYPelsPerMeter = 72;
        for (const IntRect& r : paintRects_) {
            // Only what the surface holds is copied.
            const LONG left = r.minX > 0 ? r.minX : 0;
            const LONG top = r.minY > 0 ? r.minY : 0;
            const LONG right = r.maxX < surface_.width ? r.maxX : surface_.width;
            const LONG bottom = r.maxY < surface_.height ? r.maxY : surface_.height;
            if (right <= left || bottom <= top)
                continue;
            SetDIBitsToDevice(dc, left, top, DWORD(right - left), DWORD(bottom - top), left, surface_.height - bottom,
                              0, UINT(surface_.height), surface_.pixels, &info, DIB_RGB_COLORS);
        }
    }
    EndPaint(hwnd_, &paintStruct);
}

LRESULT CALLBACK win32WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return window->handleMessage(hwnd, message, wParam, lParam);
}

} // namespace

IWindow* createWin32Window(void* parentHandle, IWindowListener* listener, int32_t width, int32_t height)
{
    Win32Window* window = createObject<Win32Window>(static_cast<HWND>(parentHandle), listener, width, height);
    if (!window->nativeHandle()) {
        destroyObject(window);
        return nullptr;
    }
    return window;
}

void readAltFromAsyncKeyState(bool enabled)
{
    altFromAsyncState.store(enabled, std::memory_order_relaxed);
}

} // namespace plugkit
