/*
 * Tests the Mipmap template and the depth map's border fill against hand-worked cases and small
 * scalar models. Level sizes come from allocateLevels, setLevelCount or makeMipmapFromImage. Each
 * downsampleArea call filters one level from the level before it and returns the rectangle it
 * changed, and the tests pass that rectangle on to the next level, as a caller filling a chain
 * would. The models rebuild each destination pixel from its 2 × 2 or 4 × 4 source footprint with
 * the same integer rounding, so every comparison is exact. Random fixtures come from a fixed-seed
 * generator, so a failure repeats.
 */
#include "plugkit/graphics/mipmap.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace plugkit {
namespace {

// A linear congruential step with wrapping 32-bit arithmetic; returning the upper 24 bits drops
// the low bits, whose period is short for such a generator.
uint32_t nextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

bool sameRect(const IntRect& a, const IntRect& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

::testing::AssertionResult rectIs(const IntRect& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // On failure, prints the rectangle that was received; the expected one is left to the caller's
    // message.
    if (sameRect(r, IntRect{x1, y1, x2, y2}))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << r.minX << ", " << r.minY << ")-(" << r.maxX << ", " << r.maxY
                                         << ")";
}

// ---------------------------------------------------------------------------
// Levels

TEST(Mipmap, AllocateLevelsSizes)
{
    struct Case {
        int32_t maxLevel, width, height;
        std::vector<std::pair<int32_t, int32_t>> sizes;
    };
    // Each level halves the previous one with integer division (75 / 2 = 37, 37 / 2 = 18). Levels
    // stop when a side would reach 0 (2 × 1 is the last for 600 × 300) or after maxLevel + 1
    // levels. maxLevel −1 or a non-positive side gives no levels.
    const Case cases[] = {
        {5, 600, 300, {{600, 300}, {300, 150}, {150, 75}, {75, 37}, {37, 18}, {18, 9}}},
        {12, 600, 300, {{600, 300}, {300, 150}, {150, 75}, {75, 37}, {37, 18}, {18, 9}, {9, 4}, {4, 2}, {2, 1}}},
        {-1, 600, 300, {}},
        {0, 1, 1, {{1, 1}}},
        {7, 1, 1, {{1, 1}}},
        {3, 0, 5, {}},
        {3, -8, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.maxLevel << " " << c.width << "x" << c.height);
        Mipmap<ColorRGBA8> m;
        m.allocateLevels(c.maxLevel, c.width, c.height);
        ASSERT_EQ(m.levelCount(), int32_t(c.sizes.size()));
        for (int32_t k = 0; k < m.levelCount(); k++) {
            EXPECT_EQ(m.level(k).width, c.sizes[k].first);
            EXPECT_EQ(m.level(k).height, c.sizes[k].second);
            // Four bytes per RGBA8 pixel and no border, so the pitch is exactly width × 4.
            EXPECT_EQ(m.level(k).pitch, c.sizes[k].first * 4);
            EXPECT_EQ(m.level(k).border, 0);
        }
    }
}

TEST(Mipmap, SetLevelCountGrowsKeepsAndShrinks)
{
    Mipmap<ColorL16> m;
    m.setLevelCount(3);
    EXPECT_EQ(m.levelCount(), 3);
    // The test expects capacity 6 after the count first grows to 3.
    EXPECT_EQ(m.levels.capacity(), 6u);
    EXPECT_EQ(m.level(2).width, 0);
    // levels holds pointers, so getting the same pointer back after the repeated call shows that
    // existing levels are kept, not rebuilt.
    OwnedImage<ColorL16>* second = m.levels[1];
    m.level(1).setSize(4, 4);
    m.setLevelCount(3);
    EXPECT_EQ(m.levels[1], second);
    EXPECT_EQ(m.level(1).width, 4);
    m.setLevelCount(1); // the surplus levels are destroyed
    EXPECT_EQ(m.levelCount(), 1);
    // Level 1 was destroyed by the shrink, so growing again gives a fresh empty level.
    m.setLevelCount(2);
    EXPECT_EQ(m.level(1).width, 0);
}

TEST(Mipmap, MakeFromImageTakesTheImage)
{
    struct Case {
        int32_t width, height, maxLevel, levels;
    };
    // The given image becomes level 0 even with maxLevel −1 or a zero side, unlike allocateLevels.
    // 40 × 20 with maxLevel 12 gives 40 × 20, 20 × 10, 10 × 5, 5 × 2 and 2 × 1.
    const Case cases[] = {{40, 20, 12, 5}, {40, 20, 1, 2}, {40, 20, -1, 1}, {0, 0, 12, 1}, {0, 7, 3, 1}};
    for (const Case& c : cases) {
        OwnedImage<ColorRGBA8>* image = createObject<OwnedImage<ColorRGBA8>>();
        image->setSize(c.width, c.height);
        Mipmap<ColorRGBA8>* m = makeMipmapFromImage(image, c.maxLevel);
        ASSERT_EQ(m->levelCount(), c.levels);
        EXPECT_EQ(m->levels[0], image);
        if (c.levels > 1) {
            EXPECT_EQ(m->level(1).width, c.width / 2);
        }
        // An empty level neither samples nor filters into anything.
        const ColorRGBAf s = m->sampleLevelBilinear(0, 3.0f, 3.0f);
        if (c.width == 0) {
            EXPECT_TRUE(s.r == 0 && s.g == 0 && s.b == 0 && s.a == 0);
            EXPECT_TRUE(rectIs(m->downsampleArea(1, IntRect{0, 0, 4, 4}, DownsampleFilter::box), 0, 0, 0, 0));
        }
        // Only the mipmap is destroyed, and it is passed the image as level 0.
        destroyObject(m);
    }
    // A null image gives a mipmap with no levels.
    Mipmap<ColorRGBA8>* none = makeMipmapFromImage(nullptr, 3);
    EXPECT_EQ(none->levelCount(), 0);
    destroyObject(none);
}

// ---------------------------------------------------------------------------
// Areas

TEST(Mipmap, NextLevelArea)
{
    struct Case {
        int32_t w, h;
        IntRect area;
        DownsampleFilter filter;
        IntRect expected;
    };
    // Box-type filters halve the area, rounding min down and max up: {5, 7, 6, 8} gives {2, 3, 3,
    // 4}. Cubic also widens by one each side for its 4 × 4 footprint, and everything is clipped to
    // the next level's size.
    const Case cases[] = {
        {600, 300, {4, 6, 8, 10}, DownsampleFilter::box, {2, 3, 4, 5}},
        {600, 300, {4, 6, 8, 10}, DownsampleFilter::alphaWeightedBox, {2, 3, 4, 5}},
        {600, 300, {4, 6, 8, 10}, DownsampleFilter::premultipliedBox, {2, 3, 4, 5}},
        {600, 300, {4, 6, 8, 10}, DownsampleFilter::cubic, {1, 2, 5, 6}},
        {600, 300, {0, 0, 600, 300}, DownsampleFilter::cubic, {0, 0, 300, 150}},
        {600, 300, {5, 7, 6, 8}, DownsampleFilter::box, {2, 3, 3, 4}},
        {600, 300, {-3, -5, 2, 2}, DownsampleFilter::box, {0, 0, 1, 1}}, // (-3) / 2 = -1, clipped
        {600, 300, {590, 290, 700, 400}, DownsampleFilter::box, {295, 145, 300, 150}},
        {600, 300, {3, 3, 3, 9}, DownsampleFilter::box, {1, 1, 2, 5}},   // not empty at the next level
        {600, 300, {4, 4, 4, 9}, DownsampleFilter::box, {2, 2, 2, 5}},   // empty: returned unchanged
        {1, 300, {0, 0, 1, 300}, DownsampleFilter::box, {0, 0, 0, 150}}, // next level has no columns
        {0, 0, {0, 0, 4, 4}, DownsampleFilter::cubic, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const IntRect r = nextLevelArea(c.w, c.h, c.area, c.filter);
        EXPECT_TRUE(rectIs(r, c.expected.minX, c.expected.minY, c.expected.maxX, c.expected.maxY))
            << "area (" << c.area.minX << ", " << c.area.minY << ")-(" << c.area.maxX << ", " << c.area.maxY
            << ") filter " << int(c.filter);
    }
}

// ---------------------------------------------------------------------------
// Filters, against scalar models of each

const ColorRGBA8& px(const OwnedImage<ColorRGBA8>& img, int32_t x, int32_t y)
{
    return img.row(y)[x];
}

uint8_t ch(const ColorRGBA8& p, int c)
{
    return (&p.r)[c];
}

// Recomputes destination pixel (x, y) of the next level from the 2 × 2 quad at (2x, 2y), or, for
// cubic, the 4 × 4 around it.
ColorRGBA8 modelRGBA8(const OwnedImage<ColorRGBA8>& s, int32_t x, int32_t y, DownsampleFilter filter)
{
    const ColorRGBA8* q[4] = {&px(s, 2 * x, 2 * y), &px(s, 2 * x + 1, 2 * y), &px(s, 2 * x, 2 * y + 1),
                              &px(s, 2 * x + 1, 2 * y + 1)};
    uint8_t out[4] = {};
    switch (filter) {
    case DownsampleFilter::box:
        for (int c = 0; c < 4; c++)
            out[c] = uint8_t((ch(*q[0], c) + ch(*q[1], c) + ch(*q[2], c) + ch(*q[3], c) + 2) >> 2);
        break;
    // Colour is the alpha-weighted mean, rounded in float; alpha is the rounded plain mean. An
    // all-transparent quad leaves all four channels 0.
    case DownsampleFilter::alphaWeightedBox: {
        const uint32_t sa = uint32_t(q[0]->a) + q[1]->a + q[2]->a + q[3]->a;
        if (sa == 0)
            break;
        for (int c = 0; c < 3; c++) {
            uint32_t sca = 0;
            for (int i = 0; i < 4; i++)
                sca += uint32_t(ch(*q[i], c)) * q[i]->a;
            out[c] = uint8_t(int32_t(float(sca) / float(sa) + 0.5f));
        }
        out[3] = uint8_t((sa + 2) >> 2);
        break;
    }
    // Every channel, alpha included, is weighted by its pixel's alpha and divided by 1024. So four
    // white opaque pixels give (4 × 65025 + 512) >> 10 = 254, not 255.
    case DownsampleFilter::premultipliedBox:
        for (int c = 0; c < 4; c++) {
            uint32_t sum = 0;
            for (int i = 0; i < 4; i++)
                sum += uint32_t(ch(*q[i], c)) * q[i]->a;
            out[c] = uint8_t((sum + 512) >> 10);
        }
        break;
    case DownsampleFilter::cubic: {
        // Weights 1, 3, 3, 1 on each axis total 8 × 8 = 64. Rows and columns beyond the edge are
        // clamped, so at x = 0 column 0 is counted with weight 1 + 3 = 4.
        const int32_t rows[4] = {std::max(2 * y - 1, 0), 2 * y, 2 * y + 1, std::min(2 * y + 2, s.height - 1)};
        const int32_t cols[4] = {std::max(2 * x - 1, 0), 2 * x, 2 * x + 1, std::min(2 * x + 2, s.width - 1)};
        const uint32_t w[4] = {1, 3, 3, 1};
        for (int c = 0; c < 4; c++) {
            uint32_t sum = 0;
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++)
                    sum += w[j] * w[i] * ch(px(s, cols[i], rows[j]), c);
            out[c] = uint8_t((sum + 32) >> 6);
        }
        break;
    }
    }
    return ColorRGBA8{out[0], out[1], out[2], out[3]};
}

// Uses 64-bit sums for 16-bit values. Any filter other than box is modelled as cubic.
uint16_t modelL16(const OwnedImage<ColorL16>& s, int32_t x, int32_t y, DownsampleFilter filter)
{
    auto at = [&](int32_t i, int32_t j) { return uint64_t(s.row(j)[i].l); };
    if (filter == DownsampleFilter::box)
        return uint16_t(
            (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) >> 2);
    const int32_t rows[4] = {std::max(2 * y - 1, 0), 2 * y, 2 * y + 1, std::min(2 * y + 2, s.height - 1)};
    const int32_t cols[4] = {std::max(2 * x - 1, 0), 2 * x, 2 * x + 1, std::min(2 * x + 2, s.width - 1)};
    const uint64_t w[4] = {1, 3, 3, 1};
    uint64_t sum = 0;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            sum += w[j] * w[i] * at(cols[i], rows[j]);
    return uint16_t((sum + 32) >> 6);
}

// v picks the alpha: one pixel in five is made transparent and one in five opaque, and the
// top-left 4 × 4 is always transparent, so box and alpha-weighted levels 1 and 2 start on whole
// zero-alpha quads.
void fillRandom(OwnedImage<ColorRGBA8>& img, uint32_t seed)
{
    for (int32_t y = 0; y < img.height; y++)
        for (int32_t x = 0; x < img.width; x++) {
            const uint32_t v = nextRandom(seed);
            ColorRGBA8& p = img.row(y)[x];
            p = colorFromBits(nextRandom(seed) ^ (nextRandom(seed) << 16));
            // Many transparent and many opaque pixels, and whole transparent quads.
            if (v % 5 == 0 || (x < 4 && y < 4))
                p.a = 0;
            else if (v % 5 == 1)
                p.a = 255;
        }
}

void fillRandom(OwnedImage<ColorL16>& img, uint32_t seed)
{
    for (int32_t y = 0; y < img.height; y++)
        for (int32_t x = 0; x < img.width; x++) {
            const uint32_t v = nextRandom(seed);
            // A third of the pixels are within 6 of 65535, pushing sums toward the top of the
            // range; the rest take v's low 16 bits.
            img.row(y)[x].l = v % 3 == 0 ? uint16_t(65535 - v % 7) : uint16_t(v);
        }
}

// Odd and even sides down to 2 × 2, so the chains meet dropped last rows and columns as well as
// clamped cubic edges.
const std::pair<int32_t, int32_t> kFilterSizes[] = {{13, 10}, {16, 9}, {7, 7}, {2, 2}, {3, 5}, {37, 23}};

TEST(MipmapFilters, RGBA8EachFilterMatchesModelOnEveryLevel)
{
    const DownsampleFilter filters[] = {DownsampleFilter::box, DownsampleFilter::cubic,
                                        DownsampleFilter::alphaWeightedBox, DownsampleFilter::premultipliedBox};
    for (DownsampleFilter filter : filters) {
        for (const auto& size : kFilterSizes) {
            SCOPED_TRACE(::testing::Message() << "filter " << int(filter) << ", " << size.first << "x" << size.second);
            Mipmap<ColorRGBA8> m;
            m.allocateLevels(12, size.first, size.second);
            fillRandom(m.level(0), uint32_t(size.first * 131 + size.second));
            IntRect area{0, 0, size.first, size.second};
            for (int32_t k = 1; k < m.levelCount(); k++) {
                // Each returned rectangle is the area passed for the next level; starting from the
                // full image, it must stay the full level for every filter.
                area = m.downsampleArea(k, area, filter);
                EXPECT_TRUE(rectIs(area, 0, 0, m.level(k).width, m.level(k).height));
                for (int32_t y = 0; y < m.level(k).height; y++)
                    for (int32_t x = 0; x < m.level(k).width; x++) {
                        const ColorRGBA8 e = modelRGBA8(m.level(k - 1), x, y, filter);
                        ASSERT_EQ(colorBits(px(m.level(k), x, y)), colorBits(e))
                            << "level " << k << " (" << x << ", " << y << ")";
                    }
            }
        }
    }
}

TEST(MipmapFilters, L16BoxAndCubicMatchModel)
{
    for (DownsampleFilter filter : {DownsampleFilter::box, DownsampleFilter::cubic}) {
        for (const auto& size : kFilterSizes) {
            SCOPED_TRACE(::testing::Message() << "filter " << int(filter) << ", " << size.first << "x" << size.second);
            Mipmap<ColorL16> m;
            m.allocateLevels(12, size.first, size.second);
            // Level 0 with a border, as the depth map has.
            m.level(0).setSize(size.first, size.second, 1, 2);
            fillRandom(m.level(0), uint32_t(size.second * 977 + size.first));
            IntRect area{0, 0, size.first, size.second};
            for (int32_t k = 1; k < m.levelCount(); k++) {
                area = m.downsampleArea(k, area, filter);
                for (int32_t y = 0; y < m.level(k).height; y++)
                    for (int32_t x = 0; x < m.level(k).width; x++)
                        ASSERT_EQ(m.level(k).row(y)[x].l, modelL16(m.level(k - 1), x, y, filter))
                            << "level " << k << " (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(MipmapFilters, FullScaleValuesDoNotOverflow)
{
    Mipmap<ColorL16> depth;
    depth.allocateLevels(3, 16, 8);
    // Levels 1 to 3 start at 0, so any pixel left unwritten would fail the check. Level 3 is never
    // filtered or checked.
    for (int32_t k = 0; k < 4; k++)
        for (int32_t y = 0; y < depth.level(k).height; y++)
            for (int32_t x = 0; x < depth.level(k).width; x++)
                depth.level(k).row(y)[x].l = k == 0 ? 65535 : 0;
    IntRect area{0, 0, 16, 8};
    area = depth.downsampleArea(1, area, DownsampleFilter::box);
    area = depth.downsampleArea(2, area, DownsampleFilter::cubic);
    // Box gives (4 × 65535 + 2) >> 2 = 65535 and cubic (64 × 65535 + 32) >> 6 = 65535; both need
    // sums wider than 16 bits.
    for (int32_t k = 1; k < 3; k++)
        for (int32_t y = 0; y < depth.level(k).height; y++)
            for (int32_t x = 0; x < depth.level(k).width; x++)
                EXPECT_EQ(depth.level(k).row(y)[x].l, 65535);
}

TEST(MipmapFilters, SingleQuadValues)
{
    struct Case {
        DownsampleFilter filter;
        ColorRGBA8 quad[4];
        ColorRGBA8 expected;
    };
    // Box: (255 + 2) >> 2 = 64. Premultiplied white gives 254 (see modelRGBA8). Alpha-weighted
    // with every alpha 0 gives zero whatever the colours. A single opaque red keeps 200 × 255 /
    // 255 = 200, with alpha (255 + 2) >> 2 = 64.
    const Case cases[] = {
        {DownsampleFilter::box, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}}, {64, 64, 64, 64}},
        {DownsampleFilter::premultipliedBox,
         {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
         {254, 254, 254, 254}},
        {DownsampleFilter::alphaWeightedBox,
         {{9, 200, 3, 0}, {255, 1, 7, 0}, {40, 40, 40, 0}, {1, 2, 3, 0}},
         {0, 0, 0, 0}},
        {DownsampleFilter::alphaWeightedBox,
         {{200, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {200, 0, 0, 64}},
    };
    for (const Case& c : cases) {
        Mipmap<ColorRGBA8> m;
        // Levels 2 × 2 and 1 × 1.
        m.allocateLevels(1, 2, 2);
        m.level(0).row(0)[0] = c.quad[0];
        m.level(0).row(0)[1] = c.quad[1];
        m.level(0).row(1)[0] = c.quad[2];
        m.level(0).row(1)[1] = c.quad[3];
        m.downsampleArea(1, IntRect{0, 0, 2, 2}, c.filter);
        EXPECT_EQ(colorBits(m.level(1).row(0)[0]), colorBits(c.expected)) << "filter " << int(c.filter);
    }
}

// Cubic from a 4 × 4 source with one lit pixel: the footprint of destination
// column 0 is source columns 0, 0, 1, 2 (weights 4, 3, 1 for columns 0, 1, 2),
// that of column 1 is 1, 2, 3, 3 (weights 1, 3, 4 for columns 1, 2, 3); rows
// likewise. The result is (weight × value + 32) >> 6.
TEST(MipmapFilters, CubicSingleLitPixel)
{
    struct Case {
        int32_t sx, sy, dx, dy;
        uint8_t rgba;   // lit value 255
        uint16_t depth; // lit value 65535
    };
    const Case cases[] = {
        {0, 0, 0, 0, 64, 16384}, // weight 16
        {1, 0, 0, 0, 48, 12288}, // weight 12
        {2, 2, 0, 0, 4, 1024},   // weight 1
        {3, 3, 0, 0, 0, 0},      // outside the footprint
        {3, 3, 1, 1, 64, 16384}, // weight 16: the last row and column counted twice
        {1, 2, 1, 1, 12, 3072},  // weight 3
        {0, 1, 1, 0, 0, 0},      // column 0 is outside column 1's footprint
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "lit (" << c.sx << ", " << c.sy << "), destination (" << c.dx << ", " << c.dy << ")");
        Mipmap<ColorRGBA8> m;
        m.allocateLevels(1, 4, 4);
        Mipmap<ColorL16> d;
        d.allocateLevels(1, 4, 4);
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 4; x++) {
                const bool lit = x == c.sx && y == c.sy;
                // Green and alpha are 0 everywhere and expected 0, so red and blue are filtered on
                // their own, without an alpha weight.
                m.level(0).row(y)[x] = lit ? ColorRGBA8{255, 0, 255, 0} : ColorRGBA8{0, 0, 0, 0};
                d.level(0).row(y)[x].l = lit ? 65535 : 0;
            }
        m.downsampleArea(1, IntRect{0, 0, 4, 4}, DownsampleFilter::cubic);
        d.downsampleArea(1, IntRect{0, 0, 4, 4}, DownsampleFilter::cubic);
        const ColorRGBA8 p = m.level(1).row(c.dy)[c.dx];
        EXPECT_EQ(colorBits(p), colorBits(ColorRGBA8{c.rgba, 0, c.rgba, 0}));
        EXPECT_EQ(d.level(1).row(c.dy)[c.dx].l, c.depth);
    }
}

TEST(MipmapFilters, PartialAreaRecomputesOnlyItsRectangle)
{
    // Level 1 of 40 × 30 (20 × 15) is first filled with {1, 2, 3, 4}. Only the returned rectangle
    // may be recomputed; every pixel outside it must keep that value.
    for (DownsampleFilter filter : {DownsampleFilter::box, DownsampleFilter::cubic}) {
        Mipmap<ColorRGBA8> m;
        m.allocateLevels(1, 40, 30);
        fillRandom(m.level(0), 4);
        OwnedImage<ColorRGBA8>& dst = m.level(1);
        for (int32_t y = 0; y < dst.height; y++)
            for (int32_t x = 0; x < dst.width; x++)
                dst.row(y)[x] = ColorRGBA8{1, 2, 3, 4};
        const IntRect r = m.downsampleArea(1, IntRect{4, 6, 8, 10}, filter);
        if (filter == DownsampleFilter::box)
            EXPECT_TRUE(rectIs(r, 2, 3, 4, 5));
        else
            EXPECT_TRUE(rectIs(r, 1, 2, 5, 6));
        for (int32_t y = 0; y < dst.height; y++)
            for (int32_t x = 0; x < dst.width; x++) {
                const bool inside = x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY;
                const ColorRGBA8 e = inside ? modelRGBA8(m.level(0), x, y, filter) : ColorRGBA8{1, 2, 3, 4};
                ASSERT_EQ(colorBits(dst.row(y)[x]), colorBits(e)) << x << ", " << y;
            }
    }
}

TEST(MipmapFilters, RefusedRequestsChangeNothing)
{
    Mipmap<ColorL16> depth;
    depth.allocateLevels(2, 8, 8);
    fillRandom(depth.level(0), 1);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
            depth.level(1).row(y)[x].l = 7;
    // Filters a depth map does not have, and levels that do not exist.
    EXPECT_TRUE(rectIs(depth.downsampleArea(1, IntRect{0, 0, 8, 8}, DownsampleFilter::alphaWeightedBox), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(depth.downsampleArea(1, IntRect{0, 0, 8, 8}, DownsampleFilter::premultipliedBox), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(depth.downsampleArea(0, IntRect{0, 0, 8, 8}, DownsampleFilter::box), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(depth.downsampleArea(3, IntRect{0, 0, 8, 8}, DownsampleFilter::box), 0, 0, 0, 0));
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
            EXPECT_EQ(depth.level(1).row(y)[x].l, 7);

    // A level sized smaller than half its source is filled only where it has pixels.
    Mipmap<ColorRGBA8> odd;
    odd.allocateLevels(1, 20, 20);
    fillRandom(odd.level(0), 2);
    // Level 1 is 3 × 2 instead of 4 × 4; its last pixel (2, 1) must still match the model from
    // level 0.
    odd.level(1).setSize(3, 2);
    odd.downsampleArea(1, IntRect{0, 0, 20, 20}, DownsampleFilter::cubic);
    EXPECT_EQ(colorBits(odd.level(1).row(1)[2]), colorBits(modelRGBA8(odd.level(0), 2, 1, DownsampleFilter::cubic)));
}

// ---------------------------------------------------------------------------
// Bilinear sampling

TEST(MipmapSampling, IntegerPositionsGiveThePixels)
{
    Mipmap<ColorRGBA8> m;
    m.allocateLevels(3, 24, 16);
    for (int32_t k = 0; k < m.levelCount(); k++)
        fillRandom(m.level(k), uint32_t(k + 10));
    for (int32_t k = 0; k < m.levelCount(); k++) {
        const OwnedImage<ColorRGBA8>& level = m.level(k);
        // Level-0 pixels per level-k pixel: positions are given in level-0 units, and the centre
        // of level-k pixel x lies at (x + 0.5) × 2^k.
        const float size = float(1 << k);
        // The last row and column sit beyond the clamp (width - 1.001).
        for (int32_t y = 0; y + 1 < level.height; y++)
            for (int32_t x = 0; x + 1 < level.width; x++) {
                const ColorRGBAf s = m.sampleLevelBilinear(k, (float(x) + 0.5f) * size, (float(y) + 0.5f) * size);
                const ColorRGBA8 p = level.row(y)[x];
                ASSERT_TRUE(s.r == p.r && s.g == p.g && s.b == p.b && s.a == p.a) << k << ": " << x << ", " << y;
            }
        // (0, 0) lies half a pixel before the first centre and still yields pixel (0, 0).
        const ColorRGBAf origin = m.sampleLevelBilinear(k, 0.0f, 0.0f);
        EXPECT_EQ(origin.g, level.row(0)[0].g);
    }
}

TEST(MipmapSampling, BetweenPixelsAndOutsideTheLevels)
{
    Mipmap<ColorRGBA8> m;
    m.allocateLevels(2, 8, 8);
    for (int32_t k = 0; k < 3; k++)
        fillRandom(m.level(k), uint32_t(k + 20));
    // Level 1 at level-0 position (6, 4): pixel (2, 1) plus half a pixel each way.
    const ColorRGBAf s = m.sampleLevelBilinear(1, 6.0f, 4.0f);
    const OwnedImage<ColorRGBA8>& l1 = m.level(1);
    const float fx = 0.5f;
    const float top = float(l1.row(1)[2].b) * (1 - fx) + float(l1.row(1)[3].b) * fx;
    const float bottom = float(l1.row(2)[2].b) * (1 - fx) + float(l1.row(2)[3].b) * fx;
    EXPECT_FLOAT_EQ(s.b, top * 0.5f + bottom * 0.5f);

    // Above the top level: the top level; below 0: level 0.
    const ColorRGBAf a = m.sampleLevelBilinear(9, 6.0f, 6.0f);
    const ColorRGBAf b = m.sampleLevelBilinear(2, 6.0f, 6.0f);
    EXPECT_TRUE(a.r == b.r && a.a == b.a);
    const ColorRGBAf c = m.sampleLevelBilinear(-4, 2.5f, 1.5f);
    EXPECT_EQ(c.r, m.level(0).row(1)[2].r);
    // Far outside, or not a number: clamped into the level.
    const ColorRGBAf far = m.sampleLevelBilinear(0, -1.0e30f, NAN);
    EXPECT_TRUE(std::isfinite(far.r));

    // With no levels, every channel is 0.
    Mipmap<ColorRGBA8> empty;
    const ColorRGBAf e = empty.sampleLevelBilinear(0, 1.0f, 1.0f);
    EXPECT_TRUE(e.r == 0 && e.g == 0 && e.b == 0 && e.a == 0);
}

TEST(MipmapSampling, AnyDepthOfLevels)
{
    // Twenty levels of 2 × 2 (sized by hand): level k samples at a scale of 2^-k.
    Mipmap<ColorL16> m;
    // Levels are sized by hand and do not halve, so only the scale 2^k ties each level to the
    // positions; ldexp makes each scale an exact power of two.
    m.setLevelCount(20);
    for (int32_t k = 0; k < 20; k++) {
        m.level(k).setSize(2, 2);
        for (int32_t i = 0; i < 4; i++)
            m.level(k).row(i / 2)[i % 2].l = uint16_t(k * 100 + i);
    }
    for (int32_t k = 0; k < 20; k++) {
        const float scale = std::ldexp(1.0f, k);
        // Both coordinates map to 0 in level k, giving pixel (0, 0), whose value is k × 100.
        EXPECT_EQ(m.sampleLevelBilinear(k, 0.5f * scale, 0.5f * scale), float(k * 100)) << k;
        // y maps to 0.5, halfway between row 0 (k × 100) and row 1 (k × 100 + 2), which gives k ×
        // 100 + 1.
        EXPECT_EQ(m.sampleLevelBilinear(k, 0.5f * scale, 1.0f * scale), float(k * 100) + 1.0f) << k;
    }
}

// ---------------------------------------------------------------------------
// Border ring of the depth map

TEST(DepthBorder, ExtendEdgesIntoBorder)
{
    // Pixels are addressed from −B to H + B − 1 in rows and from −B to W + R − 1 in columns.
    // Inside pixels hold 100 + 10y + x and border pixels hold 1, so each filled border pixel shows
    // which edge pixel it copied.
    constexpr int32_t W = 6, H = 4, B = 1, R = 2;
    struct Case {
        const char* name;
        IntRect area;
    };
    const Case cases[] = {
        {"middle", {2, 1, 4, 3}},
        {"whole image", {0, 0, W, H}},
        {"top left", {0, 0, 2, 2}},
        {"top right", {3, 0, W, 1}},
        {"bottom middle", {2, 3, 4, H}},
        {"left edge", {0, 1, 1, 3}},
        {"reaching outside", {-5, -5, 2, 50}},
        {"empty", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedImage<ColorL16> img;
        img.setSize(W, H, B, R);
        for (int32_t y = -B; y < H + B; y++)
            for (int32_t x = -B; x < W + R; x++)
                img.row(y)[x].l = (x >= 0 && x < W && y >= 0 && y < H) ? uint16_t(100 + y * 10 + x) : 1;
        // The expected result clips the area to the image. A border pixel takes its nearest edge
        // pixel only next to a clipped area that reaches that edge: the top row over the area's
        // columns, plus corners where the area meets the left or right edge; the bottom row across
        // its whole width; and the side columns over the area's rows.
        img.extendEdgesIntoBorder(c.area);

        const int32_t x1 = std::max(c.area.minX, 0), x2 = std::min(c.area.maxX, W);
        const int32_t y1 = std::max(c.area.minY, 0), y2 = std::min(c.area.maxY, H);
        const bool any = x1 < x2 && y1 < y2;
        for (int32_t y = -B; y < H + B; y++)
            for (int32_t x = -B; x < W + R; x++) {
                const bool inside = x >= 0 && x < W && y >= 0 && y < H;
                const int32_t nx = std::clamp(x, 0, W - 1), ny = std::clamp(y, 0, H - 1);
                bool updated = false;
                if (any && !inside) {
                    const bool leftTouched = x1 == 0, rightTouched = x2 == W;
                    const bool inColumns = (x >= x1 && x < x2) || (x < 0 && leftTouched) || (x >= W && rightTouched);
                    if (y < 0)
                        updated = y1 == 0 && inColumns;
                    else if (y >= H)
                        updated = y2 == H && (inColumns || x < 0 || x >= W);
                    else if (x < 0)
                        updated = leftTouched && y >= y1 && y < y2;
                    else
                        updated = rightTouched && y >= y1 && y < y2;
                }
                const uint16_t expected = inside || updated ? uint16_t(100 + ny * 10 + nx) : 1;
                ASSERT_EQ(img.row(y)[x].l, expected) << x << ", " << y;
            }
    }
    // An image that was never sized keeps null pixels, and the call leaves it so.
    OwnedImage<ColorL16> none;
    none.extendEdgesIntoBorder(IntRect{0, 0, 4, 4});
    EXPECT_EQ(none.pixels, nullptr);
}

} // namespace
} // namespace plugkit
