// The faults of the runner's test program that only Windows has: fatal
// exceptions in the places where the system (and wine like it) swallows them
// and lets the run go on, so that the test would pass if nothing reported the
// exception at once (tests/support/endofrun.h).

#include "tests/cmake/faultyrun/faults.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> timerEntered{false};

void CALLBACK crashingTimer(HWND, UINT, UINT_PTR, DWORD)
{
    timerEntered.store(true);
    faultyrun::accessViolation();
}

std::atomic<bool> captureChangedEntered{false};

LRESULT CALLBACK captureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONUP:
        // As a control ends a drag: ReleaseCapture sends WM_CAPTURECHANGED
        // inside this message.
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        captureChangedEntered.store(true);
        faultyrun::accessViolation();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

// An access violation in a timer procedure that DispatchMessage calls. When
// it is swallowed the loop ends and the test passes.
TEST(Fault, CrashInTimerProcedure)
{
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, crashingTimer);
    ASSERT_NE(timer, 0u);
    MSG message;
    while (!timerEntered.load() && GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(timerEntered.load());
}

// An access violation in WM_CAPTURECHANGED, sent by ReleaseCapture inside the
// window's WM_LBUTTONUP. When it is swallowed the test passes.
TEST(Fault, CrashInCaptureChanged)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = captureWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "faultyrunCapture";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowA("faultyrunCapture", "faultyrun", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetCapture(window);
    ASSERT_EQ(GetCapture(), window);
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(captureChangedEntered.load());
    DestroyWindow(window);
    UnregisterClassA("faultyrunCapture", windowClass.hInstance);
}
