/*
 * Pixel-level tests of three lit widgets: the bar graph, the parameter hint and the colour
 * correction layer. Bar graphs are drawn into LitMaps prefilled with known diffuse, depth and
 * material values. Untouched pixels therefore keep the start values, and drawn ones are compared
 * with colours worked out by hand; every such draw is also expected to report no guardChanges. The
 * hint tests step fade and hold with fixed tick lengths and read back its text and the three
 * opacity planes it fills. The colour correction test checks its per-channel lookup tables and
 * that drawing applies them only inside the dirty rectangles.
 */
#include "plugkit/pbrwidgets/bargraph.h"
#include "plugkit/pbrwidgets/colorcorrection.h"
#include "plugkit/pbrwidgets/paramhint.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "litmaps.h"
#include "tests/support/testclient.h"
#include "tests/support/readfile.h"

using namespace plugkit;
using namespace littest;
using plugkit_test::TestClient;

namespace {

// Start values differ from anything the widgets draw (cells use depth 16000), so an undrawn pixel
// is recognisable.
constexpr ColorRGBA8 kStartDiffuse{100, 110, 120, 5};
constexpr uint16_t kStartDepth = 20000;
constexpr ColorRGBA8 kStartMaterial{40, 50, 60, 255};
constexpr ColorRGBA8 kWhite{255, 255, 255, 255};

class LitBargraph : public ::testing::Test {
protected:
    void SetUp() override { context = makeUIContext(); }
    void TearDown() override { destroyObject(context); }

    // Fresh maps per call, with the whole widget area as the single dirty rectangle.
    LitMaps drawn(UIElement& e, int32_t w, int32_t h)
    {
        LitMaps maps(w, h);
        maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
        maps.draw(e, {IntRect{0, 0, w, h}});
        return maps;
    }

    UIContext* context = nullptr;
};

// The diffuse colour of a fully covered white cell with emission a.
ColorRGBA8 whiteCell(uint32_t a)
{
    // Rounded (a + 255) / 2: a = 160 gives (255 × 415 + 255) / 510 = 208, and a = 0 gives 65280 /
    // 510 = 128, matching the two checks below.
    const uint8_t c = uint8_t((255 * (a + 255) + 255) / 510);
    return ColorRGBA8{c, c, c, uint8_t(a)};
}

TEST_F(LitBargraph, CellsLightUpToTheLevelAndTheTopCellNever)
{
    // 100 × 50, margin 6: columns 44 wide, cells 7.6 high; column 0 cells
    // span x 12.6..43.4, column 1 x 56.6..87.4; cell j from (j + 0.1) × 7.6 + 6.
    const ColorRGBA8 colours[5] = {kWhite, kWhite, kWhite, kWhite, kWhite};
    // Two columns of five cells each, value range 0 to 1.
    UIBargraph graph(context, IntRect{0, 0, 100, 50}, 2, colours, 5, 0.0f, 1.0f);
    struct Case {
        float v;
        uint32_t alphas[5]; // emission of cells top to bottom (levels 1, .75, .5, .25, 0)
    } cases[] = {
        {1.0f, {0, 160, 160, 160, 160}},
        {0.0f, {0, 0, 0, 0, 0}},
        {0.5f, {0, 0, 0, 160, 160}},
        // Level 0.5 lies halfway into the 0.2 wide ramp below 0.6: s = 0.5, unlit 0.5, a = 80.
        {0.6f, {0, 0, 80, 160, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const float values[2] = {c.v, 0.0f};
        graph.setValues(values, 2);
        const LitMaps maps = drawn(graph, 100, 50);
        EXPECT_EQ(maps.guardChanges(), 0);
        for (int32_t j = 0; j < 5; ++j) {
            // Three pixels below the top of cell j. For j = 2: 2.1 × 7.6 + 6 = 21.96, truncated to
            // 21, so y = 24.
            const int32_t y = int32_t((float(j) + 0.1f) * 7.6f + 6.0f) + 3;
            EXPECT_TRUE(sameColour(maps.d(28, y), whiteCell(c.alphas[j]))) << "cell " << j;
            // Column 1 is always pushed 0, so all its cells stay unlit.
            EXPECT_TRUE(sameColour(maps.d(72, y), whiteCell(0))) << "cell " << j;
            EXPECT_EQ(maps.z(28, y), 16000);
            EXPECT_TRUE(sameColour(maps.m(72, y), ColorRGBA8{0, 128, 255, 255}));
        }
        EXPECT_TRUE(sameColour(whiteCell(160), ColorRGBA8{208, 208, 208, 160}));
        EXPECT_TRUE(sameColour(whiteCell(0), ColorRGBA8{128, 128, 128, 0}));
        // Between the columns and in the margin nothing is drawn.
        EXPECT_TRUE(sameColour(maps.d(50, 25), kStartDiffuse));
        // (3, 3) lies inside the 6-pixel margin.
        EXPECT_EQ(maps.z(3, 3), kStartDepth);
    }
}

TEST_F(LitBargraph, ElevenCellsAtHalfAndASingleCell)
{
    std::vector<ColorRGBA8> colours(11, kWhite);
    UIBargraph graph(context, IntRect{0, 0, 40, 200}, 1, colours.data(), 11, 0.0f, 1.0f);
    const float half = 0.5f;
    graph.setValues(&half, 1);
    const LitMaps maps = drawn(graph, 40, 200);
    // Cell heights (200 - 4.8) / 11; cell j has level 1 - j / 10.
    const float cellHeight = (200.0f - 2.0f * 0.06f * 40.0f) / 11.0f;
    // The centre row of cell j: j = 5 gives 5.5 × 17.745 + 2.4 = 100.
    auto cellRow = [&](int32_t j) { return int32_t((float(j) + 0.5f) * cellHeight + 2.4f); };
    EXPECT_TRUE(sameColour(maps.d(20, cellRow(5)), whiteCell(0)));   // level 0.5
    EXPECT_TRUE(sameColour(maps.d(20, cellRow(6)), whiteCell(160))); // level 0.4
    EXPECT_TRUE(sameColour(maps.d(20, cellRow(10)), whiteCell(160)));

    // One cell per column: its level is 0.
    UIBargraph single(context, IntRect{0, 0, 40, 40}, 1, colours.data(), 1, 0.0f, 1.0f);
    struct Case {
        float v;
        uint32_t a;
    } cases[] = {{1.0f, 160}, {0.5f, 80}, {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        single.setValues(&c.v, 1);
        const LitMaps m = drawn(single, 40, 40);
        EXPECT_TRUE(sameColour(m.d(20, 20), whiteCell(c.a)));
    }
}

TEST_F(LitBargraph, AGraphPastTheEditorEdgeDrawsItsVisiblePart)
{
    const ColorRGBA8 colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, kWhite};
    const float values[3] = {0.3f, 0.9f, 0.55f};
    UIBargraph whole(context, IntRect{0, 0, 90, 60}, 3, colours, 4, 0.0f, 1.0f);
    whole.setValues(values, 3);
    const LitMaps full = drawn(whole, 90, 60);
    // Shifted by (-25, -17) with the same size, so its visible pixel (x, y) must equal pixel (x +
    // 25, y + 17) of the unshifted graph; 65 × 43 is exactly the part left inside the maps.
    UIBargraph cut(context, IntRect{-25, -17, 65, 43}, 3, colours, 4, 0.0f, 1.0f);
    cut.setValues(values, 3);
    const LitMaps part = drawn(cut, 65, 43);
    EXPECT_EQ(part.guardChanges(), 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 43; ++y)
        for (int32_t x = 0; x < 65; ++x) {
            const bool bad = !sameColour(part.d(x, y), full.d(x + 25, y + 17)) ||
                             part.z(x, y) != full.z(x + 25, y + 17) ||
                             !sameColour(part.m(x, y), full.m(x + 25, y + 17));
            // Only the first four mismatches are reported, to keep the output short; all are
            // counted.
            if (bad && wrong < 4)
                ADD_FAILURE() << x << "," << y << " d " << int(part.d(x, y).r) << "/" << int(full.d(x + 25, y + 17).r)
                              << " z " << part.z(x, y) << "/" << full.z(x + 25, y + 17);
            wrong += bad;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(LitBargraph, DrawsOnlyInsideItsDirtyRectanglesTheSamePixels)
{
    const ColorRGBA8 colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, kWhite};
    const float values[3] = {0.3f, 0.9f, 0.55f};
    UIBargraph graph(context, IntRect{0, 0, 90, 60}, 3, colours, 4, 0.0f, 1.0f);
    graph.setValues(values, 3);
    const LitMaps whole = drawn(graph, 90, 60);
    struct Split {
        int32_t x, y;
    } splits[] = {{45, 30}, {17, 9}, {61, 50}};
    for (const Split& s : splits) {
        SCOPED_TRACE(::testing::Message() << s.x << "," << s.y);
        LitMaps split(90, 60);
        split.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
        // The same graph drawn through the four rectangles quarters gives for each split point
        // must match the single whole-rectangle draw pixel for pixel.
        split.draw(graph, quarters(IntRect{0, 0, 90, 60}, s.x, s.y));
        EXPECT_EQ(differences(whole, split), 0);
    }
    // A part: the cells crossing it are cut at its edges, nothing outside changes.
    const std::vector<IntRect> part = {IntRect{20, 13, 50, 33}};
    LitMaps some(90, 60);
    some.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
    some.draw(graph, part);
    // No pixel outside the dirty rectangle may differ from the start values.
    EXPECT_EQ(changesOutside(some, part, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    int32_t wrong = 0;
    for (int32_t y = 13; y < 33; ++y)
        for (int32_t x = 20; x < 50; ++x)
            wrong += !sameColour(some.d(x, y), whole.d(x, y)) || some.z(x, y) != whole.z(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(LitBargraph, PushesAreBoundedScaledAndRedrawnOnce)
{
    const ColorRGBA8 colours[2] = {kWhite, kWhite};
    // Range -60 to 0, so -30 normalises to 0.5.
    UIBargraph graph(context, IntRect{0, 0, 50, 50}, 2, colours, 2, -60.0f, 0.0f);
    Vec<IntRect> dirty;
    // The first tick of a new graph queues exactly one dirty rectangle.
    graph.tick(0.01, 0.0); // a new graph draws once
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 1u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pushed[5] = {-30.0f, 12.0f, -6.0f, -6.0f, -6.0f};
    graph.setValues(pushed, 5); // only two columns are taken
    const float again[2] = {-90.0f, nan};
    // Count 1 updates only column 0: -90 clamps to 0, while column 1 keeps 1 from the earlier 12,
    // which was clamped from above the range.
    graph.setValues(again, 1);
    EXPECT_EQ(graph.value(0), 0.0f);
    EXPECT_EQ(graph.value(1), 1.0f);
    graph.setValues(pushed, 1);
    EXPECT_FLOAT_EQ(graph.value(0), 0.5f);
    // A NaN push reads back as 0.
    graph.setValues(again + 1, 1);
    EXPECT_EQ(graph.value(0), 0.0f);
    // Indices outside 0..barCount-1 read 0.
    EXPECT_EQ(graph.value(-1), 0.0f);
    EXPECT_EQ(graph.value(2), 0.0f);
    dirty.clear();
    // Several pushes followed by two ticks still queue one rectangle: the first tick redraws and
    // the second finds nothing new.
    graph.tick(0.01, 0.0);
    graph.tick(0.01, 0.0);
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 1u);

    // An empty range is taken as 0..1; no columns draws nothing.
    UIBargraph flat(context, IntRect{0, 0, 50, 50}, 1, colours, 2, 3.0f, 3.0f);
    const float third = 0.25f;
    flat.setValues(&third, 1);
    EXPECT_EQ(flat.value(0), 0.25f);
    // A negative column count gives no columns.
    UIBargraph none(context, IntRect{0, 0, 50, 50}, -4, colours, 2, 0.0f, 1.0f);
    EXPECT_EQ(none.barCount(), 0);
    none.setValues(&third, 1);
    const LitMaps maps = drawn(none, 50, 50);
    // An empty allowed list means no pixel anywhere may change.
    EXPECT_EQ(changesOutside(maps, {}, kStartDiffuse, kStartDepth, kStartMaterial), 0);
}

// ---------------------------------------------------------------------------
// The parameter hint

class LitParamHint : public LitBargraph {
protected:
    void SetUp() override
    {
        LitBargraph::SetUp();
        // ASSERT inside SetUp stops the test when the font file cannot be read.
        ASSERT_TRUE(testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData));
        font = Font::create(fontData.data(), fontData.size());
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        destroyObject(font);
        LitBargraph::TearDown();
    }
    std::vector<uint8_t> fontData;
    Font* font = nullptr;
    TestClient client;
};

TEST_F(LitParamHint, FadesInDuringAGestureHoldsAndFadesOut)
{
    UIParamHint hint(context, IntRect{0, 0, 60, 20}, client.delay(), font);
    const double dt = 0.0625;
    Vec<IntRect> dirty;
    // A host change outside a gesture neither shows the hint nor builds its text.
    client.delay()->applyHostValue(0.25);
    hint.tick(dt, 0.0);
    EXPECT_EQ(hint.visibility(), 0.0f);
    EXPECT_EQ(hint.textLength(), 0u);
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 0u);

    client.delay()->beginGesture();
    client.delay()->setFromEditor(1234.5);
    hint.tick(dt, 0.0);
    // With a fade-in of 0.15 s, one tick of 0.0625 s gives visibility 0.0625 / 0.15 ≈ 0.417.
    EXPECT_FLOAT_EQ(hint.visibility(), float(dt / 0.15));
    char expected[128];
    client.delay()->valueText(expected, sizeof expected);
    EXPECT_EQ(std::string(hint.text(), hint.textLength()), std::string(expected) + " ms");
    hint.tick(dt, 0.0);
    hint.tick(dt, 0.0);
    // Three ticks add up to 0.1875 s, past 0.15 s, so visibility clamps at 1.
    EXPECT_EQ(hint.visibility(), 1.0f);
    // Still editing: new values refresh the text and mark the hint dirty.
    client.delay()->setFromEditor(10.0);
    // Drains and discards earlier entries, so the next drain holds only what this tick queued.
    context->dirtyListPBR.drainInto(dirty);
    dirty.clear();
    hint.tick(dt, 0.0);
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 1u);
    client.delay()->valueText(expected, sizeof expected);
    EXPECT_EQ(std::string(hint.text(), hint.textLength()), std::string(expected) + " ms");
    client.delay()->endGesture();
    // Held while the time since the last edit stays below 0.85 s: 13 more
    // ticks of 1/16 s (13/16 = 0.8125), then 5 ticks to fade out over 0.3 s.
    int32_t held = 0;
    while (hint.visibility() == 1.0f && held < 100) {
        hint.tick(dt, 0.0);
        ++held;
    }
    // The loop also counts the tick on which visibility first drops below 1, so 13 held ticks plus
    // that one give 14.
    EXPECT_EQ(held, 14);
    // That first fading tick leaves 1 − 0.0625 / 0.3 ≈ 0.79.
    EXPECT_FLOAT_EQ(hint.visibility(), float(1.0 - dt / 0.3));
    int32_t fading = 1;
    while (hint.visibility() > 0.0f && fading < 100) {
        hint.tick(dt, 0.0);
        ++fading;
    }
    // fading starts at 1 for the tick already taken; 0.3 / 0.0625 = 4.8 rounds up to 5 ticks in
    // all.
    EXPECT_EQ(fading, 5);
    // Hidden: the change outside a gesture leaves the old text.
    client.delay()->applyHostValue(0.9);
    hint.tick(dt, 0.0);
    EXPECT_EQ(hint.visibility(), 0.0f);
    // expected still holds the text for the edit value of 10.
    EXPECT_EQ(std::string(hint.text(), hint.textLength()), std::string(expected) + " ms");
}

TEST_F(LitParamHint, TextStaysInsideItsBuffer)
{
    const std::string unit(300, 'u');
    LinearFloatParameter p(0, "Long", unit, 0.0f, 1.0f, 0.5f);
    UIParamHint hint(context, IntRect{0, 0, 60, 20}, &p, font);
    // The 300-character unit cannot fit, so the text is cut at kTextCapacity − 1 characters and a
    // terminating 0 follows.
    const size_t n = hint.buildText();
    EXPECT_EQ(n, UIParamHint::kTextCapacity - 1);
    EXPECT_EQ(hint.text()[n], 0);
    // The value 0.5 is shown as "0.50", then a space and the unit.
    EXPECT_EQ(std::string(hint.text(), 5), "0.50 ");
    EXPECT_EQ(std::string(hint.text() + 5, n - 5), std::string(n - 5, 'u'));
}

// The hint's buffers, drawn directly.
struct HintBuffers {
    // Three zeroed opacity planes of w × h bytes, plus maps cleared to values the hint does not
    // write.
    HintBuffers(int32_t w, int32_t h) : maps(w, h), opacity(3, std::vector<uint8_t>(size_t(w * h), 0)), w(w), h(h)
    {
        maps.clearViews({128, 128, 128, 0}, 15000, {128, 255, 128, 255});
    }
    void draw(UIParamHint& hint)
    {
        ImageView<uint8_t> o[3];
        for (int i = 0; i < 3; ++i)
            o[i] = ImageView<uint8_t>{w, h, w, opacity[size_t(i)].data()};
        hint.drawBufferedPBR(maps.diffuse(), maps.depth(), maps.material(), o[0], o[1], o[2]);
    }
    LitMaps maps;
    std::vector<std::vector<uint8_t>> opacity;
    int32_t w, h;
};

TEST_F(LitParamHint, AQuarterShownCoversTheLowerHalfAtHalfOpacity)
{
    UIParamHint hint(context, IntRect{0, 0, 40, 20}, client.delay(), nullptr);
    // A 1 s fade-in makes a 0.25 s tick give visibility exactly 0.25.
    hint.fadeInTime = 1.0;
    client.delay()->beginGesture();
    hint.tick(0.25, 0.0);
    ASSERT_EQ(hint.visibility(), 0.25f);
    HintBuffers b(40, 20);
    b.draw(hint);
    EXPECT_EQ(b.maps.guardChanges(), 0);
    // Panel from row 10; inner box at 80 %: (4, 2)-(36, 18), clipped to rows 10..17.
    const uint32_t w = uint32_t(0.05f * 255.0f + 0.5f); // 13
    // Blends f over b with weight w / 255: mix(155, 128) = (2015 + 30976) / 255 = 129.
    auto mix = [w](uint32_t f, uint32_t b) { return uint8_t((f * w + b * (255 - w)) / 255); };
    const ColorRGBA8 above{mix(155, 128), mix(240, 255), mix(69, 128), 255};
    int32_t wrong = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // At visibility 0.25 the panel covers only the lower half, rows 10 to 19.
            const bool panel = y >= 10;
            const bool box = panel && x >= 4 && x < 36 && y < 18;
            ColorRGBA8 d{128, 128, 128, 0}, m{128, 255, 128, 255};
            uint16_t z = 15000;
            if (!panel)
                m = above;
            if (panel) {
                d = ColorRGBA8{90, 90, 90, 0};
                z = 0;
            }
            if (box)
                m = ColorRGBA8{0, 255, 192, 255};
            wrong += !sameColour(b.maps.d(x, y), d) || b.maps.z(x, y) != z || !sameColour(b.maps.m(x, y), m);
            for (int i = 0; i < 3; ++i)
                wrong += b.opacity[size_t(i)][size_t(y * 40 + x)] != 128;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(LitParamHint, HiddenLeavesTheOpacitiesClearedAndTheTextIsCentredWhileGrowing)
{
    UIParamHint hint(context, IntRect{0, 0, 80, 24}, client.delay(), font);
    {
        HintBuffers b(80, 24);
        b.draw(hint);
        for (int i = 0; i < 3; ++i)
            for (uint8_t o : b.opacity[size_t(i)])
                ASSERT_EQ(o, 0);
    }
    hint.fadeInTime = 1.0;
    hint.textSize = 14.0f;
    // A transparent black start colour keeps text pixels darker than the inner box.
    hint.textColourStart = ColorRGBA8{0, 0, 0, 0};
    client.delay()->beginGesture();
    // Half shown: the panel is up and the inner box is at 80 %; fully shown: 100 %.
    const double steps[] = {0.5, 0.25, 0.25};
    for (double dt : steps) {
        hint.tick(dt, 0.0);
        SCOPED_TRACE(hint.visibility());
        HintBuffers b(80, 24);
        b.draw(hint);
        EXPECT_EQ(b.maps.guardChanges(), 0);
        // Text pixels: darker than the inner box's colour.
        const float k = std::max(0.0f, 2.0f * hint.visibility() - 1.0f);
        const int32_t boxRed = int32_t(90.0f * (1.0f - k) + 245.0f * k + 0.5f);
        int32_t minX = 1000, maxX = -1, count = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (b.maps.d(x, y).r < boxRed - 8) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    ++count;
                }
        ASSERT_GT(count, 10);
        // minX + maxX + 1 − 80 is the difference between the left and right gaps, which must be at
        // most 3 pixels.
        EXPECT_LE(std::abs(minX + maxX + 1 - 80), 3);
    }
}

// ---------------------------------------------------------------------------
// The colour correction

TEST(ColorCorrection, TablesFromLiftGammaGainAndContrast)
{
    UIContext* context = makeUIContext();
    UIColorCorrection cc(context, IntRect{0, 0, 4, 2});
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(cc.redTable()[i], i); // identity before any setter
    // The layer takes no hits.
    EXPECT_FALSE(cc.hitTest(1, 1));
    EXPECT_EQ(cc.layerFlags, kLayerRaw);

    cc.setLevels(0.0f, 1.0f, 1.0f, 1.0f);
    // smoothstep(64 / 255) × 255 = 40.1, of 128: 128.0, of 192: 216.0.
    EXPECT_EQ(cc.redTable()[64], 40);
    EXPECT_EQ(cc.greenTable()[128], 128);
    EXPECT_EQ(cc.blueTable()[192], 216);
    // Contrast 0 leaves the table at identity.
    cc.setLevels(0.0f, 1.0f, 1.0f, 0.0f);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(cc.blueTable()[i], i);

    // Contrast 2 stays inside the byte range: bright stays bright.
    cc.setLevels(0.0f, 1.0f, 1.0f, 2.0f);
    // Contrast 2 pushes values near the ends to 255 and 0 instead of wrapping.
    EXPECT_EQ(cc.redTable()[250], 255);
    EXPECT_EQ(cc.redTable()[255], 255);
    EXPECT_EQ(cc.redTable()[5], 0);

    struct Case {
        float lift, gamma, gain;
        int32_t in, out;
    } cases[] = {
        {0.5f, 1.0f, 1.0f, 0, 128},   // lift raises black to half
        {0.0f, 2.0f, 1.0f, 64, 128},  // sqrt(0.251) = 0.501
        {0.0f, 1.0f, 2.0f, 100, 200}, // gain doubles
        {0.0f, 1.0f, 2.0f, 200, 255}, // and clips
        {0.0f, 0.5f, 1.0f, 128, 64},  // square: 0.502^2 × 255 = 64.25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lift << " " << c.gamma << " " << c.gain << " at " << c.in);
        // Red and blue get the case's levels while green gets neutral ones, so green must stay at
        // identity.
        cc.setChannelLevels(c.lift, c.gamma, c.gain, 0.0f, 1.0f, 1.0f, c.lift, c.gamma, c.gain);
        EXPECT_EQ(cc.redTable()[c.in], c.out);
        EXPECT_EQ(cc.greenTable()[c.in], c.in);
        EXPECT_EQ(cc.blueTable()[c.in], c.out);
    }

    // Read per channel as lift, gamma, gain, contrast, the checks match: red contrast 1 gives 40,
    // green is neutral, and blue gain 2 doubles 64 to 128.
    const ColorLevels levels{0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 0.0f};
    cc.setLevelsRecord(levels);
    EXPECT_EQ(cc.redTable()[64], 40);
    EXPECT_EQ(cc.greenTable()[64], 64);
    EXPECT_EQ(cc.blueTable()[64], 128);

    // Drawing maps red, green and blue of the dirty pixels and keeps alpha.
    std::vector<ColorRGBA8> pixels(8, ColorRGBA8{64, 64, 64, 9});
    const ImageView<ColorRGBA8> view{4, 2, 16, pixels.data()};
    // Covers x 1 and 2 of row 0 only, which are the two pixels expected to change below.
    const IntRect rect{1, 0, 3, 1};
    cc.drawRawLayer(view, &rect, 1);
    for (int32_t i = 0; i < 8; ++i) {
        const bool in = i == 1 || i == 2;
        EXPECT_TRUE(sameColour(pixels[size_t(i)], in ? ColorRGBA8{40, 64, 128, 9} : ColorRGBA8{64, 64, 64, 9}));
    }
    // A plain TEST has no fixture TearDown, so the context is destroyed here.
    destroyObject(context);
}

} // namespace
