// The opening of the platform's window and the translation of Windows message values.
#include "plugkit/window/window.h"

#include "plugkit/window/win32window.h"

namespace plugkit {

// Only the kinds platformDefault and win32Window reach createWin32Window. Any other kind returns
// null before anything is opened, so callers must check the result.
IWindow* openNativeWindow(void* parentHandle, IWindowListener* listener, int32_t width, int32_t height,
                          NativeWindowKind kind)
{
    if (kind != NativeWindowKind::platformDefault && kind != NativeWindowKind::win32Window)
        return nullptr;
    return createWin32Window(parentHandle, listener, width, height);
}

namespace {

// Windows' virtual-key codes and mouse key-state bits.
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkNumpad0 = 0x60;

constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;
constexpr uint32_t kMkXButton1 = 0x0020;
constexpr uint32_t kMkXButton2 = 0x0040;

// Relies on KeyCode's runs being contiguous. For example, digit0 + 9 = 5 + 9 = 14 = digit9, and
// lowerA + 25 = 15 + 25 = 40 = lowerZ.
KeyCode offsetKey(KeyCode base, uint32_t offset)
{
    return KeyCode(int32_t(base) + int32_t(offset));
}

// Collapses a masked flag to 0 or 1 so each MouseInputState byte stays 0 or 1. For example, bits
// 0x0009 with mask 0x0008 gives 1, not 8.
uint8_t bit(uint32_t bits, uint32_t mask)
{
    return (bits & mask) != 0 ? 1 : 0;
}

} // namespace

// The named keys are tried first by the switch, then the digit and letter ranges, and anything
// else falls through to other.
KeyCode keyFromVirtualKey(uint32_t virtualKey, bool shiftDown)
{
    switch (virtualKey) {
    case kVkSpace:
        return KeyCode::space;
    case kVkUp:
        return KeyCode::up;
    case kVkDown:
        return KeyCode::down;
    case kVkLeft:
        return KeyCode::left;
    case kVkRight:
        return KeyCode::right;
    case kVkBack:
        return KeyCode::backspace;
    case kVkReturn:
        return KeyCode::enter;
    case kVkEscape:
        return KeyCode::escape;
    default:
        break;
    }
    // Top-row digit codes are compared as the ASCII characters 0x30..0x39. For example, '7' (0x37)
    // gives digit0 + 7 = 12.
    if (virtualKey >= '0' && virtualKey <= '9')
        return offsetKey(KeyCode::digit0, virtualKey - '0');
    // Numpad codes 0x60..0x69 map to the same digit keys as the top row.
    if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9)
        return offsetKey(KeyCode::digit0, virtualKey - kVkNumpad0);
    // Letter codes are the upper-case ASCII values whatever the shift state, and shiftDown picks
    // the run. For example, 'C' (0x43) gives upperA + 2 = 43 with shift and lowerA + 2 = 17
    // without.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return offsetKey(shiftDown ? KeyCode::upperA : KeyCode::lowerA, virtualKey - 'A');
    return KeyCode::other;
}

// None of the masks above covers Alt, so its byte comes only from altDown.
MouseInputState mouseStateFromKeyBits(uint32_t keyBits, bool altDown)
{
    MouseInputState state;
    state.left = bit(keyBits, kMkLButton);
    state.right = bit(keyBits, kMkRButton);
    state.middle = bit(keyBits, kMkMButton);
    state.extra1 = bit(keyBits, kMkXButton1);
    state.extra2 = bit(keyBits, kMkXButton2);
    state.control = bit(keyBits, kMkControl);
    state.shift = bit(keyBits, kMkShift);
    state.alt = altDown ? 1 : 0;
    return state;
}

int32_t wheelNotches(int16_t wheelDelta)
{
    // Integer division truncates toward zero and drops any remainder. For example, -119 gives 0,
    // -240 gives -2 and 360 gives 3.
    return int32_t(wheelDelta) / 120;
}

} // namespace plugkit
