/*
 * Checks the 8-bit alpha blend and ImageView addressing. blendChannel, blendColorScalar and the
 * packed blendColor are each compared with floor((fg × a + bg × (255 - a)) / 255) over every
 * foreground, background and alpha. The end alphas and the midpoint are then checked exactly.
 * Last, pixel lookup and sub-views are checked on a view whose pitch is wider than its rows.
 */
#include "plugkit/graphics/color.h"

#include <gtest/gtest.h>

namespace plugkit {
namespace {

uint32_t floorBlend(uint32_t fg, uint32_t bg, uint32_t alpha)
{
    // Plain unsigned integer division, which floors.
    return (fg * alpha + bg * (255 - alpha)) / 255;
}

// The shift form against floor(/255) for every (foreground, background, alpha).
TEST(BlendColor, ShiftFormEqualsFloorDivisionForEveryTriple)
{
    int scalarMismatches = 0;
    int packedMismatches = 0;
    for (uint32_t f = 0; f < 256; f++) {
        for (uint32_t b = 0; b < 256; b++) {
            // Each channel gets its own (fg, bg) pair, so the packed form is
            // checked on every lane.
            const ColorRGBA8 fg{uint8_t(f), uint8_t(b), uint8_t(f), uint8_t(255 - b)};
            const ColorRGBA8 bg{uint8_t(b), uint8_t(f), uint8_t(255 - b), uint8_t(f)};
            for (uint32_t a = 0; a < 256; a++) {
                const uint32_t expected[4] = {floorBlend(f, b, a), floorBlend(b, f, a), floorBlend(f, 255 - b, a),
                                              floorBlend(255 - b, f, a)};
                if (blendChannel(f, b, a) != expected[0])
                    scalarMismatches++;
                const ColorRGBA8 s = blendColorScalar(fg, bg, uint8_t(a));
                const ColorRGBA8 p = blendColor(fg, bg, uint8_t(a));
                if (s.r != expected[0] || s.g != expected[1] || s.b != expected[2] || s.a != expected[3])
                    scalarMismatches++;
                if (p.r != expected[0] || p.g != expected[1] || p.b != expected[2] || p.a != expected[3])
                    packedMismatches++;
            }
        }
    }
    EXPECT_EQ(scalarMismatches, 0);
    EXPECT_EQ(packedMismatches, 0);
}

TEST(BlendColor, EndsAndMiddle)
{
    const ColorRGBA8 fg{12, 200, 255, 7};
    const ColorRGBA8 bg{250, 3, 0, 99};
    EXPECT_EQ(colorBits(blendColor(fg, bg, 255)), colorBits(fg));
    EXPECT_EQ(colorBits(blendColor(fg, bg, 0)), colorBits(bg));
    // 255 × 128 / 255 = 128 on every channel, alpha included.
    const ColorRGBA8 half = blendColor(ColorRGBA8{255, 255, 255, 255}, ColorRGBA8{0, 0, 0, 0}, 128);
    EXPECT_EQ(half.r, 128);
    EXPECT_EQ(half.a, 128);
}

TEST(ImageView, PixelAddressingAndSubView)
{
    ColorL16 storage[5 * 4] = {};
    for (int i = 0; i < 20; i++)
        storage[i].l = uint16_t(i);
    // 3 × 4 pixels inside rows of 5 (pitch 10 bytes).
    const ImageView<ColorL16> view{3, 4, 10, storage};
    EXPECT_EQ(view.at(2, 3).l, 17);
    // subView(1, 2, 3, 4) takes columns 1 to 3 and rows 2 to 4 and keeps the parent's pitch, so
    // its (0, 0) is storage[2 × 5 + 1] = 11.
    const ImageView<ColorL16> sub = view.subView(1, 2, 3, 4);
    EXPECT_EQ(sub.width, 2);
    EXPECT_EQ(sub.height, 2);
    EXPECT_EQ(sub.pitch, 10);
    EXPECT_EQ(sub.at(0, 0).l, 11);
    EXPECT_EQ(sub.at(1, 1).l, 17);
}

} // namespace
} // namespace plugkit
