/*
 * Tests the drawing and decoding helpers. It covers OwnedImage layout with borders and aligned
 * rows, and antialiased rectangle fills in RGBA8 and 16-bit depth, checked against a per-pixel
 * coverage model. It also covers the clipped L16 block blend, the checkerboard base written into
 * the lighting maps, and PNG and JPEG decoding through decodeImageBytes and loadImageRGBA8.
 * Canvases are seeded with bytes from nextRandom, so any stray write differs from the saved copy.
 * Failed decodes are expected to give zero sizes and null pixels; loadImageRGBA8 still returns an
 * object that each test destroys.
 */
#include "plugkit/graphics/drawex.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/jpegload.h"
#include "tests/plugkit/graphics/pngwriter.h"
#include "tests/support/readfile.h"

namespace plugkit {
namespace {

uint32_t nextRandom(uint32_t& state)
{
    // A 32-bit linear congruential step; the low 8 bits, which repeat in short cycles, are
    // dropped.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// ---------------------------------------------------------------------------
// OwnedImage layout

TEST(OwnedImage, NewImageIsEmpty)
{
    OwnedImage<ColorRGBA8> image;
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.allocation, nullptr);
    EXPECT_EQ(image.border, 0);
    EXPECT_EQ(image.borderRight, 0);
}

// Writes every pixel of the image and its border ring (AddressSanitizer checks
// the block holds them) and returns the offset of pixel (0, 0) in the block.
template <class T>
intptr_t touchWholeBlock(OwnedImage<T>& image)
{
    // Rows run from -border to height + border, and columns from -border to width + borderRight,
    // so the block must hold the whole ring.
    for (int32_t y = -image.border; y < image.height + image.border; y++)
        for (int32_t x = -image.border; x < image.width + image.borderRight; x++)
            std::memset(&image.row(y)[x], 0x5A, sizeof(T));
    // The offset of pixel (0, 0) from the block start shows where the top and left borders were
    // placed.
    return reinterpret_cast<uint8_t*>(image.pixels) - static_cast<uint8_t*>(image.allocation);
}

TEST(OwnedImage, LayoutOfEachPixelType)
{
    OwnedImage<ColorRGBA8> rgba;
    // Three RGBA pixels of 4 bytes give a 12-byte pitch with no padding.
    rgba.setSize(3, 2, 0, 0);
    EXPECT_EQ(rgba.pitch, 12);
    EXPECT_EQ(touchWholeBlock(rgba), 0);

    // The depth map's level 0 of a 600 × 300 window.
    OwnedImage<ColorL16> depth;
    // 600 pixels plus 1 on the left and 2 on the right, 2 bytes each: (1 + 600 + 2) × 2 = 1206.
    // Pixel (0, 0) follows one border row and one left pixel, at offset 1206 + 2.
    depth.setSize(600, 300, 1, 2);
    EXPECT_EQ(depth.pitch, 1206);
    EXPECT_EQ(depth.border, 1);
    EXPECT_EQ(depth.borderRight, 2);
    EXPECT_EQ(touchWholeBlock(depth), 1206 + 2);

    OwnedImage<ColorRGBf> normals;
    normals.setSize(5, 3, 0, 0);
    // ColorRGBf is 12 bytes, and 5 × 12 = 60.
    EXPECT_EQ(normals.pitch, 60);
    EXPECT_EQ(touchWholeBlock(normals), 0);

    // Accumulation rows start 16-byte aligned, with or without a border.
    for (int32_t b : {0, 1, 3}) {
        OwnedImage<ColorRGBAf> accumulation;
        accumulation.setSize(7, 5, b, b);
        // ColorRGBAf is 16 bytes, so the pitch is (7 + 2b) × 16. The start may lie up to 15 bytes
        // past b rows and b pixels to reach 16-byte alignment.
        EXPECT_EQ(accumulation.pitch, (7 + 2 * b) * 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(accumulation.pixels) % 16, 0u);
        const intptr_t offset = touchWholeBlock(accumulation);
        EXPECT_GE(offset, intptr_t(b) * accumulation.pitch + b * 16);
        EXPECT_LT(offset, intptr_t(b) * accumulation.pitch + b * 16 + 16);
    }
}

TEST(OwnedImage, ResizingKeepsLayoutAndEmptySizeReleases)
{
    OwnedImage<ColorL16> image;
    const int32_t sizes[][4] = {{10, 10, 1, 2}, {1000, 3, 0, 0}, {2, 700, 2, 1}, {1, 1, 0, 0}};
    for (const auto& s : sizes) {
        // The sizes grow, shrink and change shape; after each resize the block must still hold the
        // new border ring.
        image.setSize(s[0], s[1], s[2], s[3]);
        EXPECT_EQ(image.pitch, (s[2] + s[0] + s[3]) * 2);
        touchWholeBlock(image);
    }
    // A 0 × 0 size frees the block and clears both pointers.
    image.setSize(0, 0, 0, 0);
    EXPECT_EQ(image.allocation, nullptr);
    EXPECT_EQ(image.pixels, nullptr);
    image.setSize(-4, 5, 0, 0); // a negative size is taken as 0
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pitch, 0);
}

// ---------------------------------------------------------------------------
// Antialiased fills, against a model that computes each pixel's coverage as
// the overlap of the pixel square with the rectangle.

float overlap(int32_t p, float lo, float hi)
{
    // The length of [p, p + 1] inside [lo, hi]: p = 3 with [3.1, 3.9] gives 0.8, and disjoint
    // ranges give 0.
    const float a = std::fmax(float(p), lo);
    const float b = std::fmin(float(p + 1), hi);
    return b > a ? b - a : 0.0f;
}

struct FillCase {
    const char* name;
    float x1, y1, x2, y2;
    float alpha;
};

// "Alpha below one step" weighs 255 × 0.001 + 0.5 = 0.755, truncated to 0, so RGBA8 leaves the
// canvas alone. For L16, 65535 × 0.001 + 0.5 gives 66, so that case does draw.
const FillCase kFillCases[] = {
    {"integer corners", 2, 3, 5, 6, 1.0f},
    {"corners in reverse order", 5, 6, 2, 3, 1.0f},
    {"fractional edges, alpha 0.8", 1.25f, 2.5f, 6.75f, 7.2f, 0.8f},
    {"fractional edges, alpha 1", 0.5f, 0.5f, 4.5f, 3.25f, 1.0f},
    {"one column", 2.2f, 1.5f, 2.7f, 6.5f, 1.0f},
    {"one row", 0.3f, 4.25f, 7.6f, 4.75f, 0.7f},
    {"one pixel", 3.1f, 3.1f, 3.9f, 3.4f, 0.9f},
    {"whole view", 0, 0, 8, 8, 0.6f},
    {"whole view opaque", 0, 0, 8, 8, 1.0f},
    {"alpha 0", 1, 1, 6, 6, 0.0f},
    {"alpha below one step", 1.5f, 1.5f, 6, 6, 0.001f},
    {"not a number", NAN, 1, 6, 6, 1.0f},
};

constexpr int32_t kCanvas = 12; // the view is the 8 × 8 middle of a 12 × 12 canvas
// The 2-pixel ring around the view must come through unchanged, so it catches writes past the
// view's edges.
constexpr int32_t kMargin = 2;

template <class Pixel, class Value, class Blend>
void checkFillAgainstModel(const FillCase& c, Value value, uint32_t full, float scale,
                           void (*fill)(const ImageView<Pixel>&, float, float, float, float, Value, float),
                           Blend blendModel)
{
    SCOPED_TRACE(c.name);
    std::vector<Pixel> canvas(kCanvas * kCanvas);
    uint32_t seed = 1234;
    for (Pixel& p : canvas)
        for (size_t i = 0; i < sizeof(Pixel); i++)
            reinterpret_cast<uint8_t*>(&p)[i] = uint8_t(nextRandom(seed));
    const std::vector<Pixel> before = canvas;
    const ImageView<Pixel> whole{kCanvas, kCanvas, intptr_t(kCanvas * sizeof(Pixel)), canvas.data()};
    // The fill runs on a subView, so its rows lie inside the wider canvas rows.
    fill(whole.subView(kMargin, kMargin, kCanvas - kMargin, kCanvas - kMargin), c.x1, c.y1, c.x2, c.y2, value, c.alpha);

    // A NaN corner or alpha 0 must draw nothing.
    const bool draws = c.alpha > 0 && !std::isnan(c.x1);
    const float xlo = std::fmin(c.x1, c.x2), xhi = std::fmax(c.x1, c.x2);
    const float ylo = std::fmin(c.y1, c.y2), yhi = std::fmax(c.y1, c.y2);
    for (int32_t cy = 0; cy < kCanvas; cy++) {
        for (int32_t cx = 0; cx < kCanvas; cx++) {
            const int32_t vx = cx - kMargin, vy = cy - kMargin;
            const Pixel& old = before[cy * kCanvas + cx];
            Pixel expected = old;
            if (draws) {
                // The weight is the overlap area times alpha, scaled and then truncated after
                // adding 0.5. For "one pixel" at (3, 3): 0.8 × 0.3 × 0.9 = 0.216, and 255 × 0.216
                // + 0.5 = 55.58 gives weight 55. Weight 0 keeps the old pixel.
                const float factor = overlap(vx, xlo, xhi) * overlap(vy, ylo, yhi) * c.alpha;
                const uint32_t w = uint32_t(int32_t(scale * factor + 0.5f));
                if (w != 0)
                    expected = blendModel(value, old, w == full ? full : w);
            }
            // Compared byte for byte over the whole canvas, margin included.
            ASSERT_EQ(std::memcmp(&expected, &canvas[cy * kCanvas + cx], sizeof(Pixel)), 0)
                << "pixel (" << vx << ", " << vy << ")";
        }
    }
}

TEST(FillRectAntialiased, MatchesCoverageModel)
{
    const ColorRGBA8 colour{200, 30, 90, 240};
    auto model = [](ColorRGBA8 v, ColorRGBA8 p, uint32_t w) {
        // Every channel, alpha included, is the floored blend with weight w.
        auto ch = [w](uint32_t f, uint32_t b) { return uint8_t((f * w + b * (255 - w)) / 255); };
        return ColorRGBA8{ch(v.r, p.r), ch(v.g, p.g), ch(v.b, p.b), ch(v.a, p.a)};
    };
    for (const FillCase& c : kFillCases)
        checkFillAgainstModel<ColorRGBA8, ColorRGBA8>(c, colour, 255, 255.0f, &fillRectAntialiased, model);
}

TEST(FillRectAntialiased, L16MatchesCoverageModel)
{
    auto model = [](uint16_t v, ColorL16 p, uint32_t w) {
        return ColorL16{uint16_t((uint64_t(v) * w + uint64_t(p.l) * (65535 - w)) / 65535)};
    };
    for (const FillCase& c : kFillCases)
        checkFillAgainstModel<ColorL16, uint16_t>(c, uint16_t(52000), 65535, 65535.0f, &fillRectAntialiasedL16, model);
}

TEST(FillRectAntialiased, IntegerCornersFillExactlyTheirPixels)
{
    std::vector<ColorRGBA8> pixels(8 * 8, ColorRGBA8{1, 2, 3, 4});
    const ImageView<ColorRGBA8> view{8, 8, 32, pixels.data()};
    fillRectAntialiased(view, 2, 3, 5, 6, ColorRGBA8{9, 9, 9, 9}, 1.0f);
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++) {
            // Integer corners (2, 3) and (5, 6) fill columns 2 to 4 and rows 3 to 5, with no
            // partly covered edge pixels.
            const bool inside = x >= 2 && x <= 4 && y >= 3 && y <= 5;
            EXPECT_EQ(view.at(x, y).r, inside ? 9 : 1) << x << ", " << y;
        }
}

// Pixels without coverage are not touched: a fill of a whole view whose rows
// end where its block ends (AddressSanitizer watches the bytes after it).
TEST(FillRectAntialiased, WholeViewTouchesNothingBeyondIt)
{
    for (float alpha : {1.0f, 0.5f}) {
        std::vector<ColorRGBA8> rgba(6 * 5, ColorRGBA8{0, 0, 0, 0});
        // The pitch is exactly 6 × 4 bytes, so the last row ends where the vector ends.
        fillRectAntialiased(ImageView<ColorRGBA8>{6, 5, 24, rgba.data()}, 0, 0, 6, 5, ColorRGBA8{255, 255, 255, 255},
                            alpha);
        // Half alpha gives weight 127.5 + 0.5 = 128 and 255 × 128 / 255 = 128; for depth, 32767.5
        // + 0.5 gives 32768 and 65535 × 32768 / 65535 = 32768.
        EXPECT_EQ(rgba.back().r, alpha == 1.0f ? 255 : 128);
        std::vector<ColorL16> depth(6 * 5, ColorL16{0});
        // The corners are given in reverse, (6, 5) to (0, 0).
        fillRectAntialiasedL16(ImageView<ColorL16>{6, 5, 12, depth.data()}, 6, 5, 0, 0, 65535, alpha);
        EXPECT_EQ(depth.back().l, alpha == 1.0f ? 65535 : 32768);
    }
}

TEST(BlendFillL16, ClipsAndBlends)
{
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        float opacity;
    };
    // After the corners are ordered, the pixels changed are those with xlo ≤ x < xhi and ylo ≤ y <
    // yhi. Rectangles outside the 6 × 5 view, empty ones and opacity 0 change nothing.
    const Case cases[] = {
        {"inside, opaque", 1, 1, 4, 3, 1.0f},
        {"corners reversed, half", 4, 3, 1, 1, 0.5f},
        {"overhangs every edge", -3, -2, 20, 20, 0.25f},
        {"wholly left", -5, 0, 0, 4, 1.0f},
        {"wholly above", 0, -5, 4, 0, 1.0f},
        {"wholly right", 6, 0, 9, 4, 1.0f},
        {"empty", 2, 2, 2, 5, 1.0f},
        {"opacity 0", 0, 0, 6, 5, 0.0f},
    };
    constexpr int32_t W = 6, H = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ColorL16> pixels(W * H);
        uint32_t seed = 77;
        for (ColorL16& p : pixels)
            p.l = uint16_t(nextRandom(seed));
        const std::vector<ColorL16> before = pixels;
        const uint16_t value = 40000;
        blendFillL16(ImageView<ColorL16>{W, H, W * 2, pixels.data()}, c.x1, c.y1, c.x2, c.y2, value, c.opacity);
        const int32_t xlo = std::min(c.x1, c.x2), xhi = std::max(c.x1, c.x2);
        const int32_t ylo = std::min(c.y1, c.y2), yhi = std::max(c.y1, c.y2);
        // The weight on the 65535 scale, truncated after adding 0.5: 0.25 gives 16384.25, so
        // 16384. Opacity 1 writes the value exactly.
        const uint32_t m = uint32_t(int32_t(c.opacity * 65535.0f + 0.5f));
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++) {
                uint16_t expected = before[y * W + x].l;
                if (c.opacity > 0 && x >= xlo && x < xhi && y >= ylo && y < yhi)
                    expected = c.opacity == 1.0f
                                   ? value
                                   : uint16_t((uint64_t(value) * m + uint64_t(expected) * (65535 - m)) / 65535);
                ASSERT_EQ(pixels[y * W + x].l, expected) << x << ", " << y;
            }
    }
}

TEST(BlendFillL16, FullValueOverFullValueDoesNotOverflow)
{
    std::vector<ColorL16> pixels(4, ColorL16{65535});
    // Weight 32768 gives (65535 × 32768 + 65535 × 32767) / 65535 = 65535, the top of the range.
    blendFillL16(ImageView<ColorL16>{2, 2, 4, pixels.data()}, 0, 0, 2, 2, 65535, 0.5f);
    for (const ColorL16& p : pixels)
        EXPECT_EQ(p.l, 65535);
}

// ---------------------------------------------------------------------------
// Base drawing into the lighting maps

TEST(BasePBRLayer, CheckerboardDepthAndMaterial)
{
    constexpr int32_t N = 16;
    std::vector<ColorRGBA8> diffuse(N * N, ColorRGBA8{1, 1, 1, 1});
    std::vector<ColorL16> depth(N * N, ColorL16{1});
    std::vector<ColorRGBA8> material(N * N, ColorRGBA8{1, 1, 1, 1});
    const ImageView<ColorRGBA8> dv{N, N, N * 4, diffuse.data()};
    const ImageView<ColorL16> zv{N, N, N * 2, depth.data()};
    const ImageView<ColorRGBA8> mv{N, N, N * 4, material.data()};
    // An empty rectangle and one reaching past the views (clipped).
    const IntRect rects[] = {{3, 3, 3, 9}, {0, 0, 12, 12}, {10, 10, 40, 40}};
    drawBasePBRLayer(dv, zv, mv, rects, 3);
    // Checker squares are 8 pixels wide: grey 150 where bit 3 of x ^ y is clear and 100 where it
    // is set, so (8, 0) is 100 and (8, 8) is 150.
    EXPECT_EQ(dv.at(0, 0).r, 150);
    EXPECT_EQ(dv.at(8, 0).r, 100);
    EXPECT_EQ(dv.at(8, 8).r, 150);
    for (int32_t y = 0; y < N; y++)
        for (int32_t x = 0; x < N; x++) {
            // Drawn pixels are the union of the 12 × 12 block and the block from (10, 10) clipped
            // to 16; all others keep their 1s in all three maps.
            const bool drawn = (x < 12 && y < 12) || (x >= 10 && y >= 10);
            const ColorRGBA8 d = dv.at(x, y);
            if (!drawn) {
                EXPECT_EQ(d.r, 1);
                EXPECT_EQ(zv.at(x, y).l, 1);
                EXPECT_EQ(mv.at(x, y).a, 1);
                continue;
            }
            const uint8_t grey = ((x ^ y) & 8) ? 100 : 150;
            EXPECT_TRUE(d.r == grey && d.g == grey && d.b == grey && d.a == 0) << x << ", " << y;
            EXPECT_EQ(zv.at(x, y).l, 15000);
            const ColorRGBA8 m = mv.at(x, y);
            EXPECT_TRUE(m.r == 128 && m.g == 25 && m.b == 128 && m.a == 255);
        }
}

// ---------------------------------------------------------------------------
// Decoding

TEST(ImageLoading, ValidRGBAPng)
{
    const std::vector<uint8_t> rgba = {255, 0,  0,  255, 0,   255, 0,   128, 0,   0,   255, 0,
                                       10,  20, 30, 40,  250, 240, 230, 220, 128, 128, 128, 255};
    // The rows include transparent and half-alpha pixels, which must come back unchanged in a
    // packed 12-byte pitch with no border.
    const std::vector<uint8_t> png = pngtest::encodePng(3, 2, 6, rgba);
    OwnedImage<ColorRGBA8>* image = loadImageRGBA8(png.data(), png.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pitch, 12);
    EXPECT_EQ(image->border, 0);
    for (int32_t y = 0; y < 2; y++)
        EXPECT_EQ(std::memcmp(image->row(y), rgba.data() + y * 12, 12), 0) << "row " << y;
    destroyObject(image);
}

TEST(ImageLoading, PngColourTypesAndComponentCounts)
{
    // 2 × 2 grey and RGB images, asked for 4 components: alpha 255.
    const std::vector<uint8_t> grey = {0, 100, 200, 255};
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> greyPng = pngtest::encodePng(2, 2, 0, grey);
    // Grey (colour type 0) asked for 4 components: each grey byte is repeated into the colour
    // channels checked here, with alpha 255, giving 2 × 2 × 4 = 16 bytes. The caller frees the
    // pixels with std::free.
    DecodedImage g = decodeImageBytes(greyPng.data(), greyPng.size(), 4);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.length, 16u);
    EXPECT_EQ(g.components, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g.pixels[i * 4], grey[i]);
        EXPECT_EQ(g.pixels[i * 4 + 2], grey[i]);
        EXPECT_EQ(g.pixels[i * 4 + 3], 255);
    }
    std::free(g.pixels);

    const std::vector<uint8_t> rgbPng = pngtest::encodePng(2, 2, 2, rgb);
    // RGB (colour type 2) asked for 3 components comes back byte for byte, 12 bytes.
    DecodedImage c = decodeImageBytes(rgbPng.data(), rgbPng.size(), 3);
    ASSERT_NE(c.pixels, nullptr);
    EXPECT_EQ(c.length, 12u);
    EXPECT_EQ(std::memcmp(c.pixels, rgb.data(), 12), 0);
    std::free(c.pixels);
}

TEST(ImageLoading, LargerPngSpanningSeveralStoredBlocks)
{
    constexpr uint32_t W = 300, H = 200;
    // 300 × 200 × 4 = 240,000 pixel bytes, more than the 65,535 bytes a single stored deflate
    // block can hold.
    std::vector<uint8_t> rgba(W * H * 4);
    uint32_t seed = 5;
    for (uint8_t& v : rgba)
        v = uint8_t(nextRandom(seed));
    const std::vector<uint8_t> png = pngtest::encodePng(W, H, 6, rgba);
    OwnedImage<ColorRGBA8>* image = loadImageRGBA8(png.data(), png.size());
    ASSERT_EQ(image->width, int32_t(W));
    ASSERT_EQ(image->height, int32_t(H));
    EXPECT_EQ(std::memcmp(image->pixels, rgba.data(), rgba.size()), 0);
    destroyObject(image);
}

TEST(ImageLoading, StreamsThatDoNotDecodeGiveAnEmptyImage)
{
    const std::vector<uint8_t> valid = pngtest::encodePng(3, 2, 6, std::vector<uint8_t>(24, 7));
    // The valid 8-byte signature followed by 200 random bytes.
    std::vector<uint8_t> garbage(valid.begin(), valid.begin() + 8);
    uint32_t seed = 99;
    for (int i = 0; i < 200; i++)
        garbage.push_back(uint8_t(nextRandom(seed)));
    // The IDAT chunk (after the 8-byte signature and the 25-byte IHDR chunk)
    // declaring far more bytes than the stream holds.
    std::vector<uint8_t> oversized = valid;
    // Bytes 33 and 34 are the top of the IDAT chunk's 4-byte big-endian length, so the declared
    // length becomes at least 0x7FFF0000.
    oversized[33] = 0x7F;
    oversized[34] = 0xFF;
    // FF D8 opens a JPEG stream, so these bytes reach the JPEG decoder.
    std::vector<uint8_t> jpegStart = {0xFF, 0xD8};
    for (int i = 0; i < 100; i++)
        jpegStart.push_back(uint8_t(nextRandom(seed)));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t components;
    };
    // Component counts 0 and 5 must fail even on a valid PNG.
    const Case cases[] = {
        {"PNG signature and garbage", garbage, 4},
        {"PNG signature only", std::vector<uint8_t>(valid.begin(), valid.begin() + 8), 4},
        {"PNG cut in the middle", std::vector<uint8_t>(valid.begin(), valid.begin() + long(valid.size() / 2)), 4},
        {"PNG chunk longer than the stream", oversized, 4},
        {"JPEG marker and garbage", jpegStart, 4},
        {"JPEG marker only", {0xFF, 0xD8}, 4},
        {"neither PNG nor JPEG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, 4},
        {"one byte", {0xFF}, 4},
        {"no bytes", {}, 4},
        {"valid PNG, 0 components", valid, 0},
        {"valid PNG, 5 components", valid, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage d = decodeImageBytes(c.bytes.data(), c.bytes.size(), c.components);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        EXPECT_EQ(d.length, 0u);
        EXPECT_EQ(d.pixels, nullptr);
        // loadImageRGBA8 takes no component count, so it runs only on the 4-component cases. Its
        // result is an empty image rather than null and must still be destroyed.
        if (c.components == 4) {
            OwnedImage<ColorRGBA8>* image = loadImageRGBA8(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(image->width, 0);
            EXPECT_EQ(image->height, 0);
            EXPECT_EQ(image->pixels, nullptr);
            destroyObject(image);
        }
    }
    // A null pointer with a nonzero length also yields an empty image.
    OwnedImage<ColorRGBA8>* none = loadImageRGBA8(nullptr, 10);
    EXPECT_EQ(none->width, 0);
    destroyObject(none);
}

std::vector<uint8_t> readTestFile(const char* name)
{
    std::vector<uint8_t> bytes;
    // Reads from the jpeg folder of the test data; callers assert that the result is not empty.
    testsupport::readWholeFile(std::string(TARROWIN_TEST_DATA) + "/jpeg/" + name, bytes);
    return bytes;
}

TEST(ImageLoading, JpegStreamsGoToTheJpegDecoder)
{
    // loadImageRGBA8 hands FF D8 streams to the JPEG decoder and copies its
    // rows; the decoder's own accuracy is tested with the decoder.
    for (const char* name : {"baseline444.jpg", "grey.jpg", "progressive420.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = readTestFile(name);
        ASSERT_FALSE(stream.empty());
        // The memory source feeds the stream to decodeJpegStream through its read callback; asking
        // for 4 components gives rows of width × 4 bytes.
        JpegMemorySource source;
        source.data = stream.data();
        source.length = stream.size();
        int32_t width = 0, height = 0, actual = 0;
        uint8_t* direct = decodeJpegStream(&JpegMemorySource::read, &source, &width, &height, &actual, 4);
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(width, 45);
        EXPECT_EQ(height, 37);
        OwnedImage<ColorRGBA8>* image = loadImageRGBA8(stream.data(), stream.size());
        ASSERT_EQ(image->width, width);
        ASSERT_EQ(image->height, height);
        EXPECT_EQ(image->pitch, width * 4);
        for (int32_t y = 0; y < height; y++)
            ASSERT_EQ(std::memcmp(image->row(y), direct + size_t(y) * size_t(width) * 4, size_t(width) * 4), 0) << y;
        std::free(direct);
        destroyObject(image);
    }
}

TEST(ImageLoading, JpegThatFailsAfterItsHeaderGivesAnEmptyImage)
{
    // Cut the stream right after its frame header: the size is known, the
    // pixels never come.
    std::vector<uint8_t> stream = readTestFile("baseline444.jpg");
    ASSERT_GT(stream.size(), 4u);
    // Start after the FF D8 start marker and walk the segments. Each segment is FF, a marker byte,
    // and a big-endian length that counts its own 2 bytes, so the next segment begins at pos + 2 +
    // length.
    size_t pos = 2;
    size_t frameEnd = 0;
    while (pos + 4 <= stream.size() && stream[pos] == 0xFF) {
        const size_t length = (size_t(stream[pos + 2]) << 8) | stream[pos + 3];
        // C0 is the baseline start-of-frame marker, whose segment carries the image size.
        if (stream[pos + 1] == 0xC0) {
            frameEnd = pos + 2 + length;
            break;
        }
        pos += 2 + length;
    }
    // frameEnd stays 0 when a byte other than FF, or the end of the stream, comes before any C0
    // segment.
    ASSERT_NE(frameEnd, 0u);
    // The stream now ends right after the frame header and holds no scan data.
    stream.resize(frameEnd);
    const DecodedImage d = decodeImageBytes(stream.data(), stream.size(), 4);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    EXPECT_EQ(d.pixels, nullptr);
    OwnedImage<ColorRGBA8>* image = loadImageRGBA8(stream.data(), stream.size());
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    destroyObject(image);
}

} // namespace
} // namespace plugkit
