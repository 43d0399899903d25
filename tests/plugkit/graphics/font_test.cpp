/*
 * Exercises the Font text engine end to end: UTF-8 decoding, refusal of malformed font data, glyph
 * cache key ordering, pen layout with eighth-pixel quantisation and kerning, bounding-box
 * measurement, cached glyph rasterisation, RGBA8 blending with clipping, and drawing from several
 * threads. Layout results are captured by handing layoutGlyphs a callback (collect) that appends
 * each glyph's index, code point, box, scale and shifts to a vector, so tests can compare where
 * different strings land. Expected numbers are recomputed from raw font tables read by the
 * fonttest helpers rather than taken from Font itself. Tests that read the glyph cache or blend
 * hold the font's mutex while doing so.
 */
#include "plugkit/graphics/font.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "tests/plugkit/graphics/fontdata.h"

using namespace plugkit;

namespace {

// Mirrors the arguments of one layoutGlyphs callback, so a whole layout can be stored and compared
// glyph by glyph; box is the integer pixel rectangle and xShift/yShift the sub-pixel remainder of
// the pen.
struct LaidGlyph {
    int32_t index;
    uint32_t codePoint;
    IntRect box;
    float scale, xShift, yShift;
};

// Callback for layoutGlyphs: context must point to a std::vector<LaidGlyph>, and each call appends
// one entry in the order the glyphs are reported.
void collect(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float scale, float xShift,
             float yShift)
{
    static_cast<std::vector<LaidGlyph>*>(context)->push_back({index, codePoint, box, scale, xShift, yShift});
}

// The length comes from strlen, so text passed here ends at its first zero byte.
std::vector<LaidGlyph> layout(const Font& font, const char* text, float size, float spacing, float x, float y)
{
    std::vector<LaidGlyph> glyphs;
    font.layoutGlyphs(text, std::strlen(text), size, spacing, x, y, collect, &glyphs);
    return glyphs;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT inside SetUp ends the test before any font is built, so no test body runs
        // against a null font when the test data is absent.
        ASSERT_FALSE(fonttest::testFontBytes().empty()) << "test font missing";
        font = Font::create(fonttest::testFontBytes().data(), fonttest::testFontBytes().size());
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override { destroyObject(font); }

    // Maps a code point to a glyph index through the stb_truetype info the Font holds, which is
    // the form the fonttest metric and kern readers take.
    uint32_t glyphOf(uint32_t codePoint) const
    {
        return static_cast<uint32_t>(stbtt_FindGlyphIndex(&font->info(), static_cast<int>(codePoint)));
    }
    // The scale layout should report: size divided by the font's full extent ascent − descent
    // (descent is negative), e.g. ascent 800 and descent −200 at size 10 give 0.01. Metrics are
    // re-read from the raw bytes so the expected value does not come from Font.
    float scaleFor(float size) const
    {
        const fonttest::Metrics m = fonttest::readMetrics(fonttest::testFontBytes());
        return size / static_cast<float>(m.ascent - m.descent);
    }

    Font* font = nullptr;
};

// A solid image of w × h pixels.
struct Canvas {
    // pixels holds w·h copies of fill in row-major order; at() indexes it as y·width + x with no
    // bounds check.
    Canvas(int32_t w, int32_t h, ColorRGBA8 fill) : width(w), height(h), pixels(size_t(w * h), fill) {}
    // The stride is width * 4, one ColorRGBA8 being four bytes; the view points into pixels, so
    // blends through it change the canvas directly.
    ImageView<ColorRGBA8> view() { return ImageView<ColorRGBA8>{width, height, width * 4, pixels.data()}; }
    ColorRGBA8& at(int32_t x, int32_t y) { return pixels[size_t(y * width + x)]; }
    int32_t width, height;
    std::vector<ColorRGBA8> pixels;
};

// Compares all four channels, alpha included, because blends are checked to set alpha as well as
// colour.
bool sameColour(ColorRGBA8 a, ColorRGBA8 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

// ---------------------------------------------------------------------------
// UTF-8

struct Utf8Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> codePoints;
};

// Each byte string is decoded one code point at a time until the position reaches its end. The
// table fixes how errors are counted: a lead byte that can never start a sequence (C0, F5, FF) or
// whose next byte is outside its allowed range (E0 80, ED A0, F4 90) yields one U+FFFD alone,
// after which each stray continuation byte yields its own; a valid prefix cut by the end or by an
// ASCII byte is swallowed as a single U+FFFD.
TEST(FontUtf8, DecodesValidAndReplacesInvalidSequences)
{
    const Utf8Case cases[] = {
        {"ascii", {'A', 'b', '0'}, {'A', 'b', '0'}},
        {"two bytes", {0xC3, 0xA9}, {0xE9}},
        {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
        {"four bytes", {0xF0, 0x9F, 0x8E, 0xB5}, {0x1F3B5}},
        {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, {0x10FFFF}},
        {"lone continuation", {0x80, 'A'}, {0xFFFD, 'A'}},
        {"overlong two bytes", {0xC0, 0xAF}, {0xFFFD, 0xFFFD}},
        {"overlong three bytes", {0xE0, 0x80, 0xAF}, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"surrogate", {0xED, 0xA0, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"invalid lead", {0xFF, 0xF5, 'z'}, {0xFFFD, 0xFFFD, 'z'}},
        {"cut two-byte at end", {'a', 0xC3}, {'a', 0xFFFD}},
        {"cut four-byte at end", {0xF0, 0x9F, 0x8E}, {0xFFFD}},
        {"broken by ascii", {0xE2, 0x82, 'x'}, {0xFFFD, 'x'}},
    };
    for (const Utf8Case& c : cases) {
        std::vector<uint32_t> decoded;
        size_t position = 0;
        // decodeUtf8 advances position by reference; this loop ends only because each call moves
        // it forward, which the next test checks.
        while (position < c.bytes.size())
            decoded.push_back(decodeUtf8(c.bytes.data(), c.bytes.size(), position));
        EXPECT_EQ(decoded, c.codePoints) << c.name;
        // No byte may be left over or skipped past the end.
        EXPECT_EQ(position, c.bytes.size()) << c.name;
    }
}

// Brute force over short strings: the decoder must never stall, never step past the given length
// and never yield a value outside Unicode's scalar range.
TEST(FontUtf8, EveryStepAdvancesAndStaysInsideTheText)
{
    // Every byte string of length 1 to 3 over a set of interesting bytes,
    // decoded from a heap block of exactly that size.
    const uint8_t interesting[] = {0x00, 'a',  0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x90, 0xA0};
    // n is 17 here, so the loops visit 17 + 289 + 4913 strings.
    const size_t n = sizeof interesting;
    for (size_t length = 1; length <= 3; ++length) {
        size_t combinations = 1;
        for (size_t i = 0; i < length; ++i)
            combinations *= n;
        for (size_t k = 0; k < combinations; ++k) {
            // Exactly length bytes on the heap, so a read past the end lands outside the
            // allocation where a memory checker can catch it.
            std::vector<uint8_t> text(length);
            // Writes k in base n, least significant digit first: with n = 17, k = 18 gives digits
            // 1, 1, that is "aa" for length 2.
            for (size_t i = 0, v = k; i < length; ++i, v /= n)
                text[i] = interesting[v % n];
            size_t position = 0;
            while (position < length) {
                const size_t before = position;
                const uint32_t cp = decodeUtf8(text.data(), length, position);
                // Checked before the value so a stalled or overrunning step stops the test at
                // once.
                ASSERT_GT(position, before);
                ASSERT_LE(position, length);
                ASSERT_LE(cp, 0x10FFFFu);
                // Surrogate code points must be replaced, never returned, even when spelled in
                // three bytes of the right shape.
                ASSERT_FALSE(cp >= 0xD800 && cp <= 0xDFFF);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Construction

TEST(FontConstruction, RefusesDataThatIsNotAReadableFont)
{
    // Every malformed case except the first three is a copy of the valid test font with one field
    // cut or overwritten, so each isolates a single check in the loader.
    const std::vector<uint8_t>& good = fonttest::testFontBytes();
    ASSERT_FALSE(good.empty());
    auto patched = [&](auto change) {
        std::vector<uint8_t> d = good;
        change(d);
        return d;
    };
    // Writes big-endian, as all OpenType fields are.
    auto put16 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
        d[at] = uint8_t(v >> 8);
        d[at + 1] = uint8_t(v);
    };
    auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    // hhea offsets follow the OpenType layout: ascender at +4, descender at +6, lineGap at +8,
    // numberOfHMetrics at +34. Table directory records start at byte 12 and are 16 bytes each
    // (tag, checksum, offset, length), so +8 in a record is its offset field.
    const size_t hhea = fonttest::tableOffset(good, "hhea");
    const int32_t glyfRecord = fonttest::tableRecord(good, "glyf");
    const int32_t cmapRecord = fonttest::tableRecord(good, "cmap");
    ASSERT_GE(glyfRecord, 0);
    ASSERT_GE(cmapRecord, 0);

    // Cases cover non-font bytes, truncation at three depths, a descender equal to the ascender so
    // that ascent − descent is zero, a table count the file cannot hold, a glyf record pointing at
    // the end of the data, a renamed glyf tag, a cmap header claiming 0x7FFF encoding records, and
    // zero long horizontal metrics.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } const cases[] = {
        {"empty", {}},
        {"zeros", std::vector<uint8_t>(64, 0)},
        {"text",
         std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'})},
        {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"cut inside the tables", std::vector<uint8_t>(good.begin(), good.begin() + 2000)},
        {"cut before the end", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"ascent equals descent",
         patched([&](std::vector<uint8_t>& d) { put16(d, hhea + 6, fonttest::u16(d, hhea + 4)); })},
        {"table count beyond the data", patched([&](std::vector<uint8_t>& d) { put16(d, 4, 0xFFFF); })},
        {"glyf beyond the data",
         patched([&](std::vector<uint8_t>& d) { put32(d, 12 + 16 * size_t(glyfRecord) + 8, uint32_t(d.size())); })},
        {"glyf tag missing", patched([&](std::vector<uint8_t>& d) { d[12 + 16 * size_t(glyfRecord)] = 'x'; })},
        {"cmap encoding beyond its table",
         patched([&](std::vector<uint8_t>& d) { put16(d, fonttest::tableOffset(d, "cmap") + 2, 0x7FFF); })},
        {"no long metrics", patched([&](std::vector<uint8_t>& d) { put16(d, hhea + 34, 0); })},
    };
    for (const Case& c : cases) {
        // Built directly rather than through create, so usable() can be asked of the failed
        // object; an empty vector passes nullptr rather than whatever data() returns.
        Font font(c.data.empty() ? nullptr : c.data.data(), c.data.size());
        EXPECT_FALSE(font.usable()) << c.name;
        // create returns nullptr for the same data, so callers of create never receive an unusable
        // font from these inputs.
        EXPECT_EQ(Font::create(c.data.data(), c.data.size()), nullptr) << c.name;
        // An unusable font lays out nothing.
        int32_t calls = 0;
        // A capture-free lambda converts to the plain function pointer layoutGlyphs takes; the
        // counter travels through the context pointer.
        font.layoutGlyphs(
            "abc", 3, 12.0f, 0.0f, 0.0f, 0.0f,
            [](void* n, int32_t, uint32_t, const IntRect&, float, float, float) { ++*static_cast<int32_t*>(n); },
            &calls);
        EXPECT_EQ(calls, 0) << c.name;
    }
    // The unpatched bytes must load, and the vertical metrics must equal the hhea values read
    // independently.
    Font font(good.data(), good.size());
    EXPECT_TRUE(font.usable());
    const fonttest::Metrics m = fonttest::readMetrics(good);
    EXPECT_EQ(font.ascent(), m.ascent);
    EXPECT_EQ(font.descent(), m.descent);
    EXPECT_EQ(font.lineGap(), fonttest::s16(good, hhea + 8));
}

// Cache keys order by scale, then yShift, then code point, then xShift.
TEST(FontGlyphKey, OrdersByScaleThenYShiftThenCodePointThenXShift)
{
    // GlyphKey is aggregate-initialised as code point, scale, xShift, yShift, the same order the
    // cache tests use. In each pair the later fields point the other way, e.g. in "scale first"
    // the lesser key has the larger code point and shifts, so only comparing scale first makes it
    // lesser.
    struct Case {
        const char* name;
        GlyphKey less, greater;
    } const cases[] = {
        {"scale first", {900, 0.01f, 1.0f, 1.0f}, {1, 0.02f, 0.0f, 0.0f}},
        {"then yShift", {900, 0.02f, 1.0f, 0.125f}, {1, 0.02f, 0.0f, 0.25f}},
        {"then code point", {1, 0.02f, 1.0f, 0.25f}, {900, 0.02f, 0.0f, 0.25f}},
        {"code point unsigned", {1, 0.02f, 0.5f, 0.25f}, {0x80000000u, 0.02f, 0.5f, 0.25f}},
        {"then xShift", {7, 0.02f, 0.375f, 0.25f}, {7, 0.02f, 0.5f, 0.25f}},
    };
    // 0x80000000 would be negative as a signed 32-bit value, so the "code point unsigned" case
    // requires an unsigned comparison.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.less < c.greater) << c.name;
        EXPECT_FALSE(c.greater < c.less) << c.name;
    }
    const GlyphKey same{7, 0.02f, 0.5f, 0.25f};
    // Irreflexive, as a strict weak ordering for ordered containers must be.
    EXPECT_FALSE(same < same);
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(FontTest, EmptyTextCallsNothingAndMeasureKeepsTheArea)
{
    // Empty text produces no callbacks, so measureGlyphBox never touches the area and its prior
    // contents survive, which is why the measuring tests zero the rectangle first.
    EXPECT_TRUE(layout(*font, "", 10.0f, 0.5f, 3.0f, 4.0f).empty());
    IntRect area{1, 2, 3, 4};
    font->layoutGlyphs("", 0, 10.0f, 0.5f, 3.0f, 4.0f, measureGlyphBox, &area);
    EXPECT_EQ(area.minX, 1);
    EXPECT_EQ(area.maxY, 4);
    // A null text pointer with a nonzero length also lays out nothing.
    font->layoutGlyphs(nullptr, 5, 10.0f, 0.5f, 3.0f, 4.0f, measureGlyphBox, &area);
    EXPECT_EQ(area.minX, 1);
}

TEST_F(FontTest, PenPositionsAreQuantisedToEighths)
{
    // A space has no outline, so its box is the pen point (ix, iy, ix, iy).
    struct Case {
        // Worked: 10.0625 floors to 10 with remainder 0.0625·8 = 0.5 eighths, rounded to 1, so
        // 0.125; 10.99 gives 7.92 → 8 → 1.0; 20.3 gives 2.4 → 2 → 0.25; −2.25 floors to −3,
        // remainder 0.75 → 6 eighths; −0.9375 floors to −1, remainder 0.0625 → 0.125.
        float x, y;
        int32_t ix, iy;
        float xShift, yShift;
    } const cases[] = {
        {10.0625f, 20.0f, 10, 20, 0.125f, 0.0f}, // 0.5 eighths round away from zero
        {10.99f, 20.5f, 10, 20, 1.0f, 0.5f},     // rounds up to a whole pixel of shift
        {10.0f, 20.3f, 10, 20, 0.0f, 0.25f},
        {-2.25f, -0.9375f, -3, -1, 0.75f, 0.125f}, // negative pens floor downwards
    };
    for (const Case& c : cases) {
        const std::vector<LaidGlyph> g = layout(*font, " ", 10.0f, 0.0f, c.x, c.y);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].box.minX, c.ix) << c.x;
        EXPECT_EQ(g[0].box.maxX, c.ix) << c.x;
        EXPECT_EQ(g[0].box.minY, c.iy) << c.y;
        EXPECT_EQ(g[0].box.maxY, c.iy) << c.y;
        EXPECT_EQ(g[0].xShift, c.xShift) << c.x;
        EXPECT_EQ(g[0].yShift, c.yShift) << c.y;
        // Compared exactly, so layout must compute its scale the same way scaleFor does.
        EXPECT_EQ(g[0].scale, scaleFor(10.0f));
    }
}

// Replays the pen arithmetic expected of layout: each box starts at the floor of the running pen
// x, its shift is the rounded eighths of the remainder, then the pen moves by scale × the glyph's
// advance plus the spacing, which is in pixels and not scaled.
TEST_F(FontTest, SpacesAdvanceByTheirWidthAndTheLetterSpacing)
{
    const fonttest::Metrics m = fonttest::readMetrics(fonttest::testFontBytes());
    const float size = 13.0f, spacing = 0.5f, scale = scaleFor(size);
    const std::vector<LaidGlyph> g = layout(*font, "   ", size, spacing, 2.0f, 7.0f);
    ASSERT_EQ(g.size(), 3u);
    float x = 2.0f;
    for (int32_t i = 0; i < 3; ++i) {
        // index is the glyph's position in the laid-out sequence, counted from 0.
        EXPECT_EQ(g[size_t(i)].index, i);
        EXPECT_EQ(g[size_t(i)].codePoint, uint32_t(' '));
        const int32_t ix = int32_t(std::floor(x));
        EXPECT_EQ(g[size_t(i)].box.minX, ix);
        EXPECT_EQ(g[size_t(i)].box.maxX, ix);
        EXPECT_EQ(g[size_t(i)].xShift, std::round((x - float(ix)) * 8.0f) * 0.125f);
        x += scale * float(m.advance(glyphOf(' ')));
        x += spacing;
    }
}

// Kerning is checked by equivalence: the V of "AV" must land where a lone V lands when started at
// the kerned pen, and not where it lands at the unkerned pen.
TEST_F(FontTest, KerningMovesTheSecondGlyphOfAPair)
{
    const std::vector<uint8_t>& data = fonttest::testFontBytes();
    const fonttest::Metrics m = fonttest::readMetrics(data);
    const int32_t kern = fonttest::kernValue(data, glyphOf('A'), glyphOf('V'));
    // With a zero kern entry the final check could not tell the two pens apart.
    ASSERT_NE(kern, 0) << "the test font kerns A and V";
    const float size = 31.0f, spacing = 0.25f, scale = scaleFor(size), x0 = 4.0f, y0 = 30.0f;

    const std::vector<LaidGlyph> pair = layout(*font, "AV", size, spacing, x0, y0);
    ASSERT_EQ(pair.size(), 2u);
    // The first glyph gets no kerning: it lands as "A" alone.
    const std::vector<LaidGlyph> a = layout(*font, "A", size, spacing, x0, y0);
    EXPECT_EQ(pair[0].box.minX, a[0].box.minX);
    EXPECT_EQ(pair[0].xShift, a[0].xShift);
    // V's pen: after A's advance and the spacing, moved by scale × the kern entry.
    float x = x0;
    x += scale * float(m.advance(glyphOf('A')));
    x += spacing;
    // The kern value is in font units and is scaled like the advance, then added after A's advance
    // and the spacing, e.g. −80 units at scale 0.031 pulls V about 2.5 px left.
    x += scale * float(kern);
    const std::vector<LaidGlyph> v = layout(*font, "V", size, spacing, x, y0);
    EXPECT_EQ(pair[1].box.minX, v[0].box.minX);
    EXPECT_EQ(pair[1].box.maxX, v[0].box.maxX);
    EXPECT_EQ(pair[1].xShift, v[0].xShift);
    // And without the kern entry it would land elsewhere.
    const std::vector<LaidGlyph> unkerned = layout(*font, "V", size, spacing, x - scale * float(kern), y0);
    // Only minX is compared, so the kern must move V by at least one whole pixel at size 31.
    EXPECT_NE(pair[1].box.minX, unkerned[0].box.minX);
}

// Kerning is read from the kern table only: a font whose pairs are kerned
// only through its GPOS table lays them out at their plain advances.
TEST(FontKerning, ComesFromTheKernTableAlone)
{
    // Edits a copy, so the shared test font bytes stay intact for other tests.
    std::vector<uint8_t> data = fonttest::testFontBytes();
    ASSERT_FALSE(data.empty());
    const int32_t kernRecord = fonttest::tableRecord(data, "kern");
    ASSERT_GE(kernRecord, 0);
    ASSERT_GE(fonttest::tableRecord(data, "GPOS"), 0);
    // Overwriting the first byte of the kern record's tag hides the table from a tag lookup while
    // its bytes stay in place; GPOS is untouched.
    data[12 + 16 * size_t(kernRecord)] = 'x'; // the kern table is gone, GPOS stays
    Font* font = Font::create(data.data(), data.size());
    ASSERT_NE(font, nullptr);
    stbtt_fontinfo info;
    // stb_truetype reads the same patched bytes and still finds an A–V adjustment, now from GPOS,
    // so the font does have kerning that Font must ignore.
    ASSERT_TRUE(stbtt_InitFont(&info, data.data(), 0));
    ASSERT_NE(stbtt_GetCodepointKernAdvance(&info, 'A', 'V'), 0) << "the GPOS table kerns A and V";

    const fonttest::Metrics m = fonttest::readMetrics(data);
    const float size = 31.0f, spacing = 0.25f, scale = size / float(m.ascent - m.descent), x0 = 4.0f, y0 = 30.0f;
    const std::vector<LaidGlyph> pair = layout(*font, "AV", size, spacing, x0, y0);
    ASSERT_EQ(pair.size(), 2u);
    // The expected V pen has A's advance and the spacing but no kern term.
    float x = x0;
    x += scale * float(m.advance(uint32_t(stbtt_FindGlyphIndex(&info, 'A'))));
    x += spacing;
    const std::vector<LaidGlyph> v = layout(*font, "V", size, spacing, x, y0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(pair[1].box.minX, v[0].box.minX);
    EXPECT_EQ(pair[1].box.maxX, v[0].box.maxX);
    EXPECT_EQ(pair[1].xShift, v[0].xShift);
    // Freed by hand because this test does not use the fixture.
    destroyObject(font);
}

// measureGlyphBox widens the rectangle to cover each glyph's box, so a glyph whose box is a single
// pen point still extends the area.
TEST_F(FontTest, MeasureTakesTheUnionOfBoxesAndPenPoints)
{
    const std::vector<LaidGlyph> g = layout(*font, "Ty ", 12.0f, 0.5f, 0.0f, 0.0f);
    ASSERT_EQ(g.size(), 3u);
    IntRect area{};
    font->layoutGlyphs("Ty ", 3, 12.0f, 0.5f, 0.0f, 0.0f, measureGlyphBox, &area);
    // The expected union takes the min and max over both corners of every later glyph.
    IntRect expected = g[0].box;
    for (size_t i = 1; i < g.size(); ++i) {
        expected.minX = std::min({expected.minX, g[i].box.minX, g[i].box.maxX});
        expected.minY = std::min({expected.minY, g[i].box.minY, g[i].box.maxY});
        expected.maxX = std::max({expected.maxX, g[i].box.minX, g[i].box.maxX});
        expected.maxY = std::max({expected.maxY, g[i].box.minY, g[i].box.maxY});
    }
    EXPECT_EQ(area.minX, expected.minX);
    EXPECT_EQ(area.minY, expected.minY);
    EXPECT_EQ(area.maxX, expected.maxX);
    EXPECT_EQ(area.maxY, expected.maxY);
    // The trailing space reaches further right than the y's ink: its pen point counts.
    EXPECT_EQ(area.maxX, g[2].box.minX);
    EXPECT_LT(area.minY, 0); // the T rises above the baseline
    EXPECT_GT(area.maxY, 0); // the y descends below it
}

// ---------------------------------------------------------------------------
// Glyph cache and blending

TEST_F(FontTest, GlyphBitmapsMatchThePrivateRasteriserAndAreCachedOnce)
{
    // Holds the font mutex across cache reads, as the thread test does around each label.
    std::lock_guard<FastMutex> lock(font->mutex());
    const std::vector<LaidGlyph> g = layout(*font, "g", 24.0f, 0.0f, 0.375f, 0.5f);
    ASSERT_EQ(g.size(), 1u);
    const int32_t w = g[0].box.maxX - g[0].box.minX, h = g[0].box.maxY - g[0].box.minY;
    const GlyphKey key{'g', g[0].scale, g[0].xShift, g[0].yShift};
    const ImageView<uint8_t> first = font->cachedGlyphBitmap(w, h, key);
    int32_t rw = 0, rh = 0;
    // The pen at 0.375, 0.5 lies exactly on eighths, so the laid shifts match the shifts the
    // reference render uses.
    const std::vector<uint8_t> reference = fonttest::renderWithPrivateRasteriser('g', 24.0f, 0.375f, 0.5f, rw, rh);
    ASSERT_EQ(first.width, rw);
    ASSERT_EQ(first.height, rh);
    EXPECT_EQ(std::memcmp(first.pixels, reference.data(), reference.size()), 0);
    const ImageView<uint8_t> second = font->cachedGlyphBitmap(w, h, key);
    // An equal key returns the same buffer pointer instead of rasterising again.
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(font->cachedGlyphCount(), 1u);
    // A key that differs only in xShift is another bitmap.
    font->cachedGlyphBitmap(w, h, GlyphKey{'g', g[0].scale, g[0].xShift + 0.125f, g[0].yShift});
    EXPECT_EQ(font->cachedGlyphCount(), 2u);
}

// Checks every pixel of a 120×120 canvas after blending a large "l" in white, mid grey and black.
TEST_F(FontTest, BlendFollowsTheCoverageFormulaAndSetsAlpha)
{
    std::lock_guard<FastMutex> lock(font->mutex());
    const float size = 90.0f;
    const std::vector<LaidGlyph> g = layout(*font, "l", size, 0.0f, 5.0f, 80.0f);
    ASSERT_EQ(g.size(), 1u);
    const IntRect box = g[0].box;
    const ImageView<uint8_t> cov = font->cachedGlyphBitmap(box.maxX - box.minX, box.maxY - box.minY,
                                                           GlyphKey{'l', g[0].scale, g[0].xShift, g[0].yShift});
    ASSERT_NE(cov.pixels, nullptr);

    for (const uint8_t channel : {uint8_t(255), uint8_t(128), uint8_t(0)}) {
        const ColorRGBA8 background{40, 90, 200, 17};
        const ColorRGBA8 colour{channel, channel, channel, 99};
        Canvas canvas(120, 120, background);
        const ImageView<ColorRGBA8> view = canvas.view();
        // Zero offsets draw at the laid position; the clip covers the whole canvas.
        GlyphDrawContext draw{0, 0, font, &view, IntRect{0, 0, 120, 120}, colour};
        font->layoutGlyphs("l", 1, size, 0.0f, 5.0f, 80.0f, blendGlyphRGBA8, &draw);
        bool sawFull = false;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                const bool inside = x >= box.minX && x < box.maxX && y >= box.minY && y < box.maxY;
                if (!inside) {
                    // Pixels outside the glyph box must be untouched.
                    ASSERT_TRUE(sameColour(canvas.at(x, y), background)) << x << "," << y;
                    continue;
                }
                const uint32_t c = cov.row(y - box.minY)[x - box.minX];
                // Expected channel: (background·(255 − c) + colour·c + 128) >> 8, dividing by 256.
                // At full coverage colour 255 gives (65025 + 128) >> 8 = 254, colour 128 gives
                // (32640 + 128) >> 8 = 128 and colour 0 gives 0, hence the 254 check below.
                auto model = [&](uint32_t p, uint32_t f) { return uint8_t((p * (255 - c) + f * c + 128) >> 8); };
                const ColorRGBA8 got = canvas.at(x, y);
                ASSERT_EQ(got.r, model(background.r, channel));
                ASSERT_EQ(got.g, model(background.g, channel));
                ASSERT_EQ(got.b, model(background.b, channel));
                // Alpha is replaced by the colour's alpha across the whole box rather than
                // blended, so zero-coverage pixels inside the box still go from 17 to 99.
                ASSERT_EQ(got.a, 99); // also where the coverage is 0
                if (c == 255) {
                    sawFull = true;
                    // Full coverage: the colour itself up to 128, one less above.
                    ASSERT_EQ(got.r, channel == 255 ? 254 : channel);
                }
            }
        EXPECT_TRUE(sawFull) << "the stem of a large l has fully covered pixels";
    }
    // Three draws of one key leave one cache entry.
    EXPECT_EQ(font->cachedGlyphCount(), 1u); // three blends, one rasterisation
}

// Counts changed pixels and requires each to lie inside the clip; background alpha 4 against
// colour alpha 255 means every pixel the blend writes differs from the background, even at zero
// coverage.
TEST_F(FontTest, BlendStaysInsideTheClipAndTheTarget)
{
    std::lock_guard<FastMutex> lock(font->mutex());
    const ColorRGBA8 background{1, 2, 3, 4}, colour{250, 250, 250, 255};
    const std::vector<LaidGlyph> g = layout(*font, "W", 20.0f, 0.0f, 0.0f, 20.0f);
    ASSERT_EQ(g.size(), 1u);
    const IntRect box = g[0].box;

    // Cases: a clip right of the glyph, a zero-width clip over it, offsets that push the glyph
    // wholly off the 40×40 canvas (one near the int32 limit, so the position arithmetic must not
    // land back on the canvas), and a clip covering the left half.
    struct Case {
        const char* name;
        IntRect clip;
        int32_t offsetX, offsetY;
    } const cases[] = {
        {"clip beside the glyph", IntRect{box.maxX + 5, 0, box.maxX + 9, 40}, 0, 0},
        {"empty clip over the glyph", IntRect{box.minX, box.minY, box.minX, box.maxY}, 0, 0},
        {"glyph moved off the target", IntRect{0, 0, 40, 40}, -1000, 0},
        {"glyph moved far below", IntRect{0, 0, 40, 40}, 0, 2000000000},
        {"half the glyph", IntRect{box.minX, box.minY, (box.minX + box.maxX) / 2, box.maxY}, 0, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 40, background);
        const ImageView<ColorRGBA8> view = canvas.view();
        GlyphDrawContext draw{c.offsetX, c.offsetY, font, &view, c.clip, colour};
        font->layoutGlyphs("W", 1, 20.0f, 0.0f, 0.0f, 20.0f, blendGlyphRGBA8, &draw);
        int32_t changed = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                if (sameColour(canvas.at(x, y), background))
                    continue;
                ++changed;
                const IntRect& k = c.clip;
                ASSERT_TRUE(x >= k.minX && x < k.maxX && y >= k.minY && y < k.maxY) << c.name << " " << x << "," << y;
            }
        // For the half clip the count is the width from max(box.minX, 0), since columns left of 0
        // are off the canvas, to the clip's right edge, times the box height, every pixel of the
        // clipped box being written.
        if (std::strcmp(c.name, "half the glyph") == 0)
            EXPECT_EQ(changed, ((box.minX + box.maxX) / 2 - std::max(box.minX, 0)) * (box.maxY - box.minY)) << c.name;
        else
            EXPECT_EQ(changed, 0) << c.name;
    }
}

// With the box shifted so its left three columns fall left of x = 0, canvas pixel x must show
// bitmap column x + 3, not column x.
TEST_F(FontTest, GlyphCutAtTheLeftEdgeReadsTheBitmapFromItsCutColumn)
{
    std::lock_guard<FastMutex> lock(font->mutex());
    const std::vector<LaidGlyph> g = layout(*font, "M", 30.0f, 0.0f, 0.0f, 30.0f);
    ASSERT_EQ(g.size(), 1u);
    const IntRect box = g[0].box;
    const int32_t w = box.maxX - box.minX, h = box.maxY - box.minY;
    ASSERT_GT(w, 5);
    const ImageView<uint8_t> cov = font->cachedGlyphBitmap(w, h, GlyphKey{'M', g[0].scale, g[0].xShift, g[0].yShift});
    // Move the box so that it starts 3 pixels left of the target.
    const int32_t offsetX = -3 - box.minX, offsetY = -box.minY;
    const ColorRGBA8 background{0, 0, 0, 0}, colour{255, 255, 255, 255};
    Canvas canvas(w, h, background);
    const ImageView<ColorRGBA8> view = canvas.view();
    GlyphDrawContext draw{offsetX, offsetY, font, &view, IntRect{0, 0, w, h}, colour};
    font->layoutGlyphs("M", 1, 30.0f, 0.0f, 0.0f, 30.0f, blendGlyphRGBA8, &draw);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The last three canvas columns lie beyond the glyph, so they get coverage 0 and keep
            // alpha 0; over black, red is (255·c + 128) >> 8.
            const uint32_t c = x + 3 < w ? cov.row(y)[x + 3] : 0;
            const bool drawn = x + 3 < w;
            EXPECT_EQ(canvas.at(x, y).r, uint8_t((255 * c + 128) >> 8)) << x << "," << y;
            EXPECT_EQ(canvas.at(x, y).a, drawn ? 255 : 0) << x << "," << y;
        }
}

// SubViewGlyphDrawContext carries the whole image, a sub-rectangle of it in image coordinates and
// a clip in sub-view coordinates; drawing there must equal drawing into a separate target of the
// sub-rectangle's size.
TEST_F(FontTest, SubViewBlendDrawsIntoItsRectangleOnly)
{
    std::lock_guard<FastMutex> lock(font->mutex());
    const ColorRGBA8 background{9, 9, 9, 9}, colour{200, 100, 50, 255};
    const std::vector<LaidGlyph> g = layout(*font, "H", 16.0f, 0.0f, 0.0f, 16.0f);
    const IntRect box = g[0].box;
    // Reference: the glyph drawn into a target of the sub-rectangle's size.
    Canvas reference(20, 20, background);
    const ImageView<ColorRGBA8> refView = reference.view();
    GlyphDrawContext refDraw{0, 0, font, &refView, IntRect{0, 0, 20, 20}, colour};
    font->layoutGlyphs("H", 1, 16.0f, 0.0f, 0.0f, 16.0f, blendGlyphRGBA8, &refDraw);

    // The reference from (30, 5) on, the background elsewhere.
    const auto holdsReferenceInSub = [&](Canvas& target) -> ::testing::AssertionResult {
        for (int32_t y = 0; y < target.height; ++y)
            for (int32_t x = 0; x < target.width; ++x) {
                const bool inSub = x >= 30 && y >= 5 && y < 25;
                const ColorRGBA8 expected = inSub ? reference.at(x - 30, y - 5) : background;
                if (!sameColour(target.at(x, y), expected))
                    return ::testing::AssertionFailure() << x << "," << y;
            }
        return ::testing::AssertionSuccess();
    };

    Canvas canvas(50, 40, background);
    SubViewGlyphDrawContext draw{0, 0, font, canvas.view(), IntRect{30, 5, 50, 25}, IntRect{0, 0, 20, 20}, colour};
    font->layoutGlyphs("H", 1, 16.0f, 0.0f, 0.0f, 16.0f, blendGlyphIntoSubView, &draw);
    ASSERT_TRUE(holdsReferenceInSub(canvas));
    ASSERT_GT(box.maxX, box.minX);

    // A sub-rectangle hanging over the image's right edge is cut there.
    Canvas small(36, 40, background);
    SubViewGlyphDrawContext over{0, 0, font, small.view(), IntRect{30, 5, 50, 25}, IntRect{0, 0, 20, 20}, colour};
    font->layoutGlyphs("H", 1, 16.0f, 0.0f, 0.0f, 16.0f, blendGlyphIntoSubView, &over);
    ASSERT_TRUE(holdsReferenceInSub(small));
}

// Labels on two threads share one Font, each holding its lock around measure
// and draw: the shared glyph cache gives both the pixels a lone thread draws.
TEST(FontThreads, LabelsSharingTheFontUnderItsLockDrawAsAlone)
{
    // Each label is measured then drawn under one lock, centred on x = 30 and y = 12 + 20·i inside
    // its own 20-row clip band, so the eight labels stack down a 60×160 canvas.
    const std::vector<uint8_t>& data = fonttest::testFontBytes();
    Font* font = Font::create(data.data(), data.size());
    ASSERT_NE(font, nullptr);
    const char* texts[] = {"250 ms", "1/8", "45 %", "8.5 kHz", "-1.5 dB", "\xC3\xA9t\xC3\xA9", "AV To", "Gain"};
    auto drawAll = [&](Canvas& canvas) {
        const ImageView<ColorRGBA8> view = canvas.view();
        for (int32_t i = 0; i < 8; ++i) {
            std::lock_guard<FastMutex> lock(font->mutex());
            IntRect box{};
            font->layoutGlyphs(texts[i], std::strlen(texts[i]), 10.0f + float(i), 0.5f, 0.0f, 0.0f, measureGlyphBox,
                               &box);
            // Centring subtracts the measured box's midpoint from the target centre, e.g. a box
            // from −1 to 41 on x gives an x offset of 30 − 20 = 10.
            GlyphDrawContext draw{
                30 - (box.minX + box.maxX) / 2,      12 + 20 * i - (box.minY + box.maxY) / 2, font, &view,
                IntRect{0, 20 * i, 60, 20 * i + 20}, ColorRGBA8{220, 220, 220, 255}};
            font->layoutGlyphs(texts[i], std::strlen(texts[i]), 10.0f + float(i), 0.5f, 0.0f, 0.0f, blendGlyphRGBA8,
                               &draw);
        }
    };
    Canvas alone(60, 160, ColorRGBA8{10, 20, 30, 255});
    // The single-thread drawing is the reference.
    drawAll(alone);
    destroyObject(font);
    // Rebuilt so the threads start with an empty glyph cache and fill it concurrently.
    font = Font::create(data.data(), data.size()); // a cold cache for the threads

    // Four copies of one canvas, one per thread; each thread writes only its own canvas but all
    // share the font.
    std::vector<Canvas> canvases(4, Canvas(60, 160, ColorRGBA8{10, 20, 30, 255}));
    std::vector<std::thread> threads;
    for (Canvas& canvas : canvases)
        threads.emplace_back([&drawAll, &canvas] { drawAll(canvas); });
    for (std::thread& t : threads)
        t.join();
    for (const Canvas& canvas : canvases)
        EXPECT_EQ(std::memcmp(canvas.pixels.data(), alone.pixels.data(), alone.pixels.size() * 4), 0);
    destroyObject(font);
}
