/*
 * Tests the window layer's pure conversions: a virtual key plus shift to a key number, mouse key
 * bits plus alt to a mouse state, and a wheel delta to notches. It also checks that opening a
 * window of any kind listed returns null. Each table loops with SCOPED_TRACE so that a failure
 * names its input.
 */
#include "plugkit/window/window.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

using namespace plugkit;

namespace {

TEST(WindowValues, KeysFromVirtualKeys)
{
    struct Case {
        uint32_t virtualKey;
        bool shift;
        int32_t key;
    };
    // Expected numbers: space 0, arrows 1..4, digits 5..14 from the top row or numpad, letters
    // 15..40 and shifted 41..66, backspace, enter and escape 67..69, and 70 for anything else. For
    // example 'M' gives 15 + 12 = 27.
    const Case cases[] = {
        {0x20, false, 0},                                                                // space
        {0x26, false, 1},  {0x28, false, 2},        {0x25, false, 3},  {0x27, false, 4}, // up, down, left, right
        {'0', false, 5},   {'7', false, 12},        {'9', true, 14},   {0x60, false, 5},
        {0x67, false, 12}, {0x69, false, 14}, // numpad 0, 7, 9
        {'A', false, 15},  {'A', true, 41},         {'Z', false, 40},  {'Z', true, 66},
        {'M', false, 27},  {0x08, false, 67},       {0x0D, false, 68}, {0x1B, true, 69}, // backspace, enter, escape
        {0x70, false, 70}, {0xBA, false, 70},       {0x61, false, 6},  {0x6A, false, 70},
        {0, false, 70},    {0xFFFFFFFFu, true, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.virtualKey << " shift " << c.shift);
        EXPECT_EQ(int32_t(keyFromVirtualKey(c.virtualKey, c.shift)), c.key);
    }
}

TEST(WindowValues, MouseStateBytes)
{
    // MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8, MK_MBUTTON 0x10, MK_XBUTTON1 0x20, MK_XBUTTON2 0x40.
    struct Case {
        uint32_t bits;
        bool alt;
        uint64_t word; // byte n is flag n
    };
    const Case cases[] = {
        {0, false, 0},
        {0x01, false, 1ull << 0},
        {0x02, false, 1ull << 8},
        {0x10, false, 1ull << 16},
        {0x20, false, 1ull << 24},
        {0x40, false, 1ull << 32},
        {0x08, false, 1ull << 40},
        {0x04, false, 1ull << 48},
        {0, true, 1ull << 56},
        {0x7F, true, 0x0101010101010101ull},
        {0xFF80, false, 0}, // other bits mean nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " alt " << c.alt);
        const MouseInputState state = mouseStateFromKeyBits(c.bits, c.alt);
        uint64_t word;
        // Reading the state as one word makes the expected values assume that its first eight
        // bytes are one flag each, in the order of the cases, on a little-endian host.
        std::memcpy(&word, &state, 8);
        EXPECT_EQ(word, c.word);
    }
}

TEST(WindowValues, WheelNotches)
{
    // These values match division by 120 truncated toward zero: ±60 give 0, and -32768 / 120 gives
    // -273.
    EXPECT_EQ(wheelNotches(120), 1);
    EXPECT_EQ(wheelNotches(60), 0);
    EXPECT_EQ(wheelNotches(-60), 0);
    EXPECT_EQ(wheelNotches(-240), -2);
    EXPECT_EQ(wheelNotches(-32768), -273);
    EXPECT_EQ(wheelNotches(32767), 273);
}

TEST(WindowValues, KindsOfOtherPlatformsOpenNothing)
{
    // The kind 9 is an unnamed value outside the named kinds.
    for (NativeWindowKind kind : {NativeWindowKind::otherPlatform, NativeWindowKind::cocoaView,
                                  NativeWindowKind::x11EmbedWindow, NativeWindowKind(9)}) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(openNativeWindow(nullptr, nullptr, 600, 300, kind), nullptr);
    }
}

} // namespace
