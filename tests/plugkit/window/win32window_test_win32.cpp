// The Win32 window in a host window under wine: messages in, listener calls out.
#include "plugkit/window/win32window.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "tests/support/hostwindow_win32.h"

using namespace plugkit;

namespace {

std::string stateText(MouseInputState s)
{
    std::string text;
    const uint8_t* bytes = &s.left;
    for (int i = 0; i < 8; ++i)
        text += char('0' + bytes[i]);
    return text;
}

// Records every call with the floating-point state it ran in.
class RecordingListener : public IWindowListener {
public:
    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, MouseInputState s) override
    {
        record("pressed " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(int(button)) +
               (isDoubleClick ? " double " : " ") + stateText(s));
        return handles;
    }
    bool mouseReleased(int32_t x, int32_t y, PointerButton button, MouseInputState s) override
    {
        record("released " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(int(button)) + " " +
               stateText(s));
        return handles;
    }
    bool mouseWheeled(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState s) override
    {
        record("wheel " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dx) + " " +
               std::to_string(dy) + " " + stateText(s));
        return handles;
    }
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState s) override
    {
        record("moved " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dx) + "," +
               std::to_string(dy) + " " + stateText(s));
    }
    bool keyPressed(KeyCode key) override
    {
        record("key " + std::to_string(int(key)));
        return handles;
    }
    bool keyReleased(KeyCode key) override
    {
        record("keyUp " + std::to_string(int(key)));
        return handles;
    }
    void paint(WindowPixelLayout layout) override { record("paint " + std::to_string(int(layout))); }
    ImageView<ColorRGBA8> resized(int32_t width, int32_t height) override
    {
        record("resized " + std::to_string(width) + "," + std::to_string(height));
        pixels.assign(size_t(width) * size_t(height), ColorRGBA8{0, 0, 0, 0});
        return ImageView<ColorRGBA8>{width, height, intptr_t(width) * 4, pixels.data()};
    }
    void collectDirtyAreas() override { record("collect"); }
    IntRect dirtyBounds() override
    {
        record("bounds");
        return bounds;
    }
    void captureLost() override { record("captureLost"); }
    void windowDestroyed() override { record("windowDestroyed"); }
    void tick(double dt, double time) override
    {
        record("tick");
        lastDt = dt;
        lastTime = time;
    }

    void record(const std::string& what)
    {
        calls.push_back(what);
        mxcsrs.push_back(readMxcsr() & 0xFFC0u); // the control bits, not the sticky flags
        if (afterRecord)
            afterRecord(what);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    bool handles = true;
    IntRect bounds;
    double lastDt = -1, lastTime = -1;
    std::vector<ColorRGBA8> pixels;
    std::vector<std::string> calls;
    std::vector<uint32_t> mxcsrs;
    // Runs after each call is recorded.
    std::function<void(const std::string&)> afterRecord;
};

using Calls = std::vector<std::string>;

// Opens a 200 × 100 window in parent for listener, lets it make its first
// paint and clears what listener recorded of the opening; null when no window
// opens.
IWindow* openPainted(HWND parent, RecordingListener& listener)
{
    IWindow* window = openNativeWindow(parent, &listener, 200, 100, NativeWindowKind::platformDefault);
    if (window == nullptr)
        return nullptr;
    UpdateWindow(static_cast<HWND>(window->nativeHandle())); // the first paint
    hosttest::HostWindow::pump();
    listener.take();
    return window;
}

struct Win32WindowMessages : testing::Test {
    void SetUp() override
    {
        window = openPainted(host.hwnd, listener);
        ASSERT_NE(window, nullptr);
        hwnd = static_cast<HWND>(window->nativeHandle());
    }
    void TearDown() override { destroyObject(window); }

    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(hwnd, message, wParam, lParam); }

    hosttest::HostWindow host;
    RecordingListener listener;
    IWindow* window = nullptr;
    HWND hwnd = nullptr;
};

TEST(Win32WindowCreation, ChildOfTheHostWithItsOwnClassAndAFirstPaint)
{
    hosttest::HostWindow host;
    RecordingListener listener;
    IWindow* first = openNativeWindow(host.hwnd, &listener, 200, 100, NativeWindowKind::win32Window);
    ASSERT_NE(first, nullptr);
    HWND hwnd = static_cast<HWND>(first->nativeHandle());
    EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), hwnd);
    EXPECT_EQ(GetParent(hwnd), host.hwnd);
    const std::wstring name = hosttest::className(hwnd);
    EXPECT_TRUE(hosttest::isEditorClassName(name));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);

    UpdateWindow(hwnd);
    const Calls calls = listener.take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "resized 200,100");
    EXPECT_EQ(calls[1], "paint 0");

    IWindow* second = openNativeWindow(host.hwnd, nullptr, 50, 50, NativeWindowKind::platformDefault);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(hosttest::className(static_cast<HWND>(second->nativeHandle())), name);
    EXPECT_EQ(openNativeWindow(host.hwnd, &listener, 10, 10, NativeWindowKind::cocoaView), nullptr);

    // Closing destroys the window and its class; destroying the object afterwards does nothing more.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    WNDCLASSW info;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleA(nullptr), name.c_str(), &info));
    destroyObject(first);
    destroyObject(second);
    EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), nullptr);
}

TEST_F(Win32WindowMessages, MouseMessagesReachTheListener)
{
    constexpr WPARAM kLeftShift = MK_LBUTTON | MK_SHIFT;
    send(WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
    send(WM_MOUSEMOVE, MK_CONTROL, MAKELPARAM(25, 45));
    send(WM_LBUTTONDOWN, kLeftShift, MAKELPARAM(25, 45));
    EXPECT_EQ(GetCapture(), hwnd);
    send(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(25, 45));
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(25, 45));
    send(WM_LBUTTONUP, 0, MAKELPARAM(25, 45));
    // A press reports its own position, not the last move's.
    send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(60, 70));
    send(WM_RBUTTONUP, 0, MAKELPARAM(61, 71));
    send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(1, 2));
    send(WM_MBUTTONUP, 0, MAKELPARAM(1, 2));
    send(WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(3, 4));
    send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(3, 4));
    send(WM_XBUTTONDBLCLK, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(5, 6));
    send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(5, 6));

    Calls calls = listener.take();
    // Releasing the capture also reports the lost capture; the release itself follows.
    Calls withoutCapture;
    for (const std::string& c : calls)
        if (c != "captureLost")
            withoutCapture.push_back(c);
    EXPECT_EQ(withoutCapture,
              (Calls{"moved 30,40 30,40 00000000", "moved 25,45 -5,5 00000100", "pressed 25,45 b0 10000010",
                     "released 25,45 b0 00000010", "pressed 25,45 b0 double 10000000", "released 25,45 b0 00000000",
                     "pressed 60,70 b1 01000000", "released 61,71 b1 00000000", "pressed 1,2 b2 00100000",
                     "released 1,2 b2 00000000", "pressed 3,4 b4 00001000", "released 3,4 b4 00000000",
                     "pressed 5,6 b3 double 00010000", "released 5,6 b3 00000000"}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "captureLost"), calls.end());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Win32WindowMessages, WheelNotchesAtClientPositions)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    const LPARAM at = MAKELPARAM(rect.left + 10, rect.top + 20);
    send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), at);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), at);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), at);
    EXPECT_EQ(listener.take(),
              (Calls{"wheel 10,20 0 1 00000100", "wheel 10,20 0 0 00000000", "wheel 10,20 0 -2 00000000"}));
}

TEST_F(Win32WindowMessages, KeyCodesAndUnhandledKeysToTheHost)
{
    struct Case {
        WPARAM virtualKey;
        bool shift;
        int key;
    };
    const Case cases[] = {{'A', false, 15},     {'A', true, 41},      {'7', false, 12},      {VK_NUMPAD7, false, 12},
                          {VK_F1, false, 70},   {VK_UP, false, 1},    {VK_DOWN, false, 2},   {VK_LEFT, false, 3},
                          {VK_RIGHT, false, 4}, {VK_SPACE, false, 0}, {VK_ESCAPE, false, 69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.virtualKey << " shift " << c.shift);
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        EXPECT_EQ(send(WM_KEYDOWN, c.virtualKey, 0), 0);
        send(WM_KEYUP, c.virtualKey, 0);
        EXPECT_EQ(listener.take(), (Calls{"key " + std::to_string(c.key), "keyUp " + std::to_string(c.key)}));
    }
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(host.keys.empty()); // handled keys go nowhere else

    listener.handles = false;
    send(WM_KEYDOWN, 'Q', 0);
    send(WM_KEYUP, 'Q', 0);
    EXPECT_EQ(host.keys, (std::vector<std::string>{"down 81", "up 81"}));
}

TEST(Win32WindowCreation, ATopLevelWindowKeepsUnhandledKeysToItself)
{
    // Without a parent the window is its own root: an unhandled key must not
    // be sent back to it.
    RecordingListener listener;
    listener.handles = false;
    IWindow* window = openNativeWindow(nullptr, &listener, 120, 80, NativeWindowKind::platformDefault);
    ASSERT_NE(window, nullptr);
    HWND hwnd = static_cast<HWND>(window->nativeHandle());
    EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), hwnd);
    listener.take();
    SendMessageW(hwnd, WM_KEYDOWN, 'Q', 0);
    EXPECT_EQ(listener.take(), (Calls{"key 31"}));
    destroyObject(window);
}

TEST(Win32WindowCreation, AParentThatIsNoLongerAWindowGivesNoWindow)
{
    // A host may hand over the handle of a window it has already destroyed:
    // no window opens, and the process goes on.
    RecordingListener listener;
    HWND stale;
    {
        hosttest::HostWindow host;
        stale = host.hwnd;
    }
    ASSERT_FALSE(IsWindow(stale));
    EXPECT_EQ(openNativeWindow(stale, &listener, 200, 100, NativeWindowKind::platformDefault), nullptr);
    EXPECT_TRUE(listener.take().empty());

    // A valid parent still gets its window afterwards.
    hosttest::HostWindow host;
    IWindow* window = openNativeWindow(host.hwnd, &listener, 200, 100, NativeWindowKind::platformDefault);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), static_cast<HWND>(window->nativeHandle()));
    destroyObject(window);
}

TEST_F(Win32WindowMessages, TimerTicksGathersAndInvalidatesTheBounds)
{
    send(WM_TIMER, 7, 0); // not the editor's timer
    EXPECT_TRUE(listener.take().empty());

    listener.bounds = IntRect{};
    send(WM_TIMER, 144, 0);
    EXPECT_EQ(listener.take(), (Calls{"tick", "collect", "bounds"}));
    EXPECT_GE(listener.lastDt, 0.0);
    EXPECT_GE(listener.lastTime, listener.lastDt - 1e-9);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE)); // nothing invalidated

    listener.bounds = IntRect{10, 20, 30, 45};
    send(WM_TIMER, 144, 0);
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 20);
    EXPECT_EQ(update.right, 30);
    EXPECT_EQ(update.bottom, 45);
    listener.take();
    UpdateWindow(hwnd);
    EXPECT_EQ(listener.take(), (Calls{"paint 0"})); // same size: no resize
    EXPECT_EQ(send(WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(Win32WindowMessages, EveryListenerCallRunsInTheGuardedFloatingPointState)
{
    const uint32_t before = readMxcsr();
    writeMxcsr(0x1F80); // what a host may run with
    listener.bounds = IntRect{0, 0, 5, 5};
    send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    send(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    send(WM_KEYDOWN, 'B', 0);
    send(WM_TIMER, 144, 0);
    UpdateWindow(hwnd);
    EXPECT_EQ(readMxcsr() & 0xFFC0u, 0x1F80u); // the host's state is given back
    writeMxcsr(before);
    ASSERT_GE(listener.mxcsrs.size(), 8u);
    for (uint32_t m : listener.mxcsrs)
        EXPECT_EQ(m, kGuardedMxcsr & 0xFFC0u);
}

// Blocks of every size up to a few kilobytes, each filled with the address of
// a decoy listener: handed out right after the window is freed, they take its
// place in the heap, so that a window that reads its listener from its freed
// self calls the decoy (and one that still finds its old contents calls the
// real listener after the window's end).
struct FreedMemoryDecoy {
    // Made before the window is freed, so that none of its own storage takes
    // the window's place.
    FreedMemoryDecoy() { blocks.reserve(1024); }
    void spread()
    {
        IWindowListener* const address = &decoy;
        for (size_t size = 16; size <= 4096; size += 8) {
            void* block = std::malloc(size);
            for (size_t offset = 0; offset + sizeof(address) <= size; offset += sizeof(address))
                std::memcpy(static_cast<char*>(block) + offset, &address, sizeof(address));
            blocks.push_back(block);
        }
    }
    ~FreedMemoryDecoy()
    {
        for (void* block : blocks)
            std::free(block);
    }
    RecordingListener decoy;
    std::vector<void*> blocks;
};

TEST(Win32WindowLifetime, ListenerDestroysTheWindowInsideACall)
{
    // A host may close the editor, and with it the window, from inside any
    // call the window makes (some close it when a drag's gesture ends, which
    // the lost capture of a button release reports). The window then uses
    // nothing of itself: no call follows on the listener or on freed memory.
    struct Case {
        const char* destroyIn; // the call, as the listener records it
        std::function<void(HWND)> provoke;
        bool answers; // the call answers handled or not: both are tried
    };
    auto press = [](HWND hwnd) { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); };
    auto pressAndRelease = [press](HWND hwnd) {
        press(hwnd);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    };
    auto tick = [](HWND hwnd) { SendMessageW(hwnd, WM_TIMER, 144, 0); };
    auto repaint = [](HWND hwnd) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    };
    const Case cases[] = {
        {"captureLost", pressAndRelease, true},
        // A second press while the window holds the capture: taking it again
        // reports the capture lost first.
        {"captureLost",
         [press](HWND hwnd) {
             press(hwnd);
             press(hwnd);
         },
         true},
        {"released", pressAndRelease, true},
        {"pressed", press, true},
        {"tick", tick, false},
        {"collect", tick, false},
        {"bounds", tick, false},
        {"resized",
         [repaint](HWND hwnd) {
             SetWindowPos(hwnd, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
             repaint(hwnd);
         },
         false},
        {"paint", repaint, false},
        {"key", [](HWND hwnd) { SendMessageW(hwnd, WM_KEYDOWN, 'Q', 0); }, true},
        {"wheel", [](HWND hwnd) { SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }, true},
        {"moved", [](HWND hwnd) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9)); }, false},
    };
    hosttest::HostWindow host;
    for (const Case& c : cases) {
        for (const bool handles : {true, false}) {
            if (!handles && !c.answers)
                continue;
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ": " << c.destroyIn
                                            << (handles ? ", handled" : ", not handled"));
            RecordingListener listener;
            listener.handles = handles;
            listener.bounds = IntRect{0, 0, 20, 20};
            IWindow* window = openPainted(host.hwnd, listener);
            ASSERT_NE(window, nullptr);
            HWND hwnd = static_cast<HWND>(window->nativeHandle());
            KillTimer(hwnd, 144); // only the ticks the case sends

            FreedMemoryDecoy* decoy = createObject<FreedMemoryDecoy>();
            std::vector<std::string> callsAfter;
            callsAfter.reserve(16);
            listener.afterRecord = [&](const std::string& what) {
                if (window == nullptr) {
                    callsAfter.push_back(what);
                    return;
                }
                if (what.rfind(c.destroyIn, 0) != 0)
                    return;
                destroyObject(window);
                window = nullptr;
                decoy->spread();
            };
            c.provoke(hwnd);
            hosttest::HostWindow::pump();
            EXPECT_EQ(window, nullptr) << "the call never came";
            EXPECT_FALSE(IsWindow(hwnd));
            EXPECT_EQ(callsAfter, Calls{});
            EXPECT_EQ(decoy->decoy.calls, Calls{});
            destroyObject(decoy);
            listener.afterRecord = nullptr;
            if (window != nullptr)
                destroyObject(window);
        }
    }
}

TEST(Win32WindowLifetime, HostDestroysTheWindowHoldingItInsideACall)
{
    // A host may destroy its own window, and with it the editor's, from
    // inside any call the window makes (it closes the editor afterwards). The
    // listener then hears once that the window was destroyed, and nothing
    // else from it: no press after the lost capture of a second press, no
    // release after the lost capture of a release, no gathering after a tick.
    struct Case {
        const char* destroyIn; // the call, as the listener records it
        std::function<void(HWND)> provoke;
    };
    auto press = [](HWND hwnd) { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); };
    auto tick = [](HWND hwnd) { SendMessageW(hwnd, WM_TIMER, 144, 0); };
    auto repaint = [](HWND hwnd) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    };
    const Case cases[] = {
        {"captureLost",
         [press](HWND hwnd) {
             press(hwnd);
             press(hwnd);
         }},
        {"captureLost",
         [press](HWND hwnd) {
             press(hwnd);
             SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         }},
        {"pressed", press},
        {"released", [](HWND hwnd) { SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); }},
        {"tick", tick},
        {"collect", tick},
        {"bounds", tick},
        {"resized",
         [repaint](HWND hwnd) {
             SetWindowPos(hwnd, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
             repaint(hwnd);
         }},
        {"paint", repaint},
        {"key", [](HWND hwnd) { SendMessageW(hwnd, WM_KEYDOWN, 'Q', 0); }},
        {"wheel", [](HWND hwnd) { SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }},
        {"moved", [](HWND hwnd) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9)); }},
    };
    hosttest::HostWindow host;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ": " << c.destroyIn);
        HWND frame = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host.hwnd, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame, nullptr);
        RecordingListener listener;
        listener.bounds = IntRect{0, 0, 20, 20};
        IWindow* window = openPainted(frame, listener);
        ASSERT_NE(window, nullptr);
        HWND hwnd = static_cast<HWND>(window->nativeHandle());
        KillTimer(hwnd, 144); // only the ticks the case sends

        bool destroyed = false;
        std::vector<std::string> callsAfter;
        listener.afterRecord = [&](const std::string& what) {
            if (destroyed) {
                callsAfter.push_back(what);
                return;
            }
            if (what.rfind(c.destroyIn, 0) != 0)
                return;
            destroyed = true;
            DestroyWindow(frame);
        };
        c.provoke(hwnd);
        hosttest::HostWindow::pump();
        EXPECT_TRUE(destroyed) << "the call never came";
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(callsAfter, Calls{"windowDestroyed"});
        // The host closes the editor afterwards: the object goes quietly.
        destroyObject(window);
        EXPECT_EQ(callsAfter, Calls{"windowDestroyed"});
        listener.afterRecord = nullptr;
    }
}

TEST_F(Win32WindowMessages, ACloseMessageDestroysTheWindowAndTellsTheListenerOnce)
{
    EXPECT_EQ(send(WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(send(WM_CLOSE, 0, 0), 0); // no window: nothing more
    destroyObject(window);
    window = nullptr;
    EXPECT_EQ(listener.take(), Calls{"windowDestroyed"});
}

} // namespace
