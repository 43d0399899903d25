/*
 * Tests the kvlgui widgets by drawing them into LitMaps views and rebuilding the expected colours
 * from blend formulas: bitmaps and the parameter linker, panels and boxes, float labels, bar
 * displays, the single meter, the compressor curve and the debug window. The MakersWidgets fixture
 * makes one UI context per test; raw() fills a view with kStart so that changed() counts the
 * pixels a widget touched, and guardChanges() confirms nothing was written outside the view.
 * Widgets that follow parameters are checked to add a listener when built and remove it when
 * destroyed, and checkDirtyRectangles compares whole, split and repeated draws.
 */
#include "kvlgui/bitmap.h"
#include "kvlgui/box.h"
#include "kvlgui/brakkendisplay.h"
#include "kvlgui/debugwindow.h"
#include "kvlgui/displaypanel.h"
#include "kvlgui/fftdisplay.h"
#include "kvlgui/floatlabel.h"
#include "kvlgui/paramlinker.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "tests/plugkit/pbrwidgets/litmaps.h"
#include "tests/support/readfile.h"

using namespace plugkit;
using namespace kvlgui;
using littest::LitMaps;
using littest::sameColour;

namespace {

// Opaque starting colour of every raw view; changed() counts pixels that differ from it, and the
// blend expectations below use its channels 10, 20, 30 as the destination.
constexpr ColorRGBA8 kStart{10, 20, 30, 255};

class MakersWidgets : public ::testing::Test {
protected:
    void SetUp() override { context = makeUIContext(); }
    void TearDown() override { destroyObject(context); }

    // A raw view of w × h at kStart inside a guard ring (the diffuse map of LitMaps).
    static LitMaps raw(int32_t w, int32_t h)
    {
        LitMaps maps(w, h);
        maps.clearViews(kStart, 0, kStart);
        return maps;
    }
    // Only the view's own pixels are counted; writes into the guard ring show up in guardChanges()
    // instead.
    static int32_t changed(const LitMaps& maps)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < maps.height; ++y)
            for (int32_t x = 0; x < maps.width; ++x)
                n += !sameColour(maps.d(x, y), kStart);
        return n;
    }

    UIContext* context = nullptr;
    Vec<IntRect> dirty;
};

// Every pixel gets its own channels and an alpha of 40x + 20y + 15, so on a 4 × 3 picture alpha
// runs from 15 at (0, 0) to 175 at (3, 2) and never wraps past 255.
OwnedImage<ColorRGBA8>* picture(int32_t w, int32_t h)
{
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->row(y)[x] = ColorRGBA8{uint8_t(100 + x), uint8_t(50 + y), 7, uint8_t(40 * x + 20 * y + 15)};
    return image;
}

// Integer source-over for one channel, truncating: for f = 100, b = 10, a = 15 it gives (1500 +
// 2400) / 255 = 15.
uint8_t blendModel(uint32_t f, uint32_t b, uint32_t a)
{
    return uint8_t((f * a + b * (255 - a)) / 255);
}

TEST_F(MakersWidgets, PicturesBlendOnlyWhereTheyHavePixels)
{
    OwnedImage<ColorRGBA8>* image = picture(4, 3);
    UIBitmap bitmap(context, image);
    bitmap.position = IntRect{0, 0, 6, 5};
    EXPECT_EQ(bitmap.layerFlags, kLayerRaw);
    LitMaps maps = raw(6, 5);
    // The two rectangles do not overlap and cover the whole 6 × 5 view except the top row right of
    // column 2, which is why that strip is expected to stay at kStart.
    const IntRect rects[2] = {IntRect{0, 0, 2, 5}, IntRect{2, 1, 6, 5}};
    bitmap.drawRawLayer(maps.diffuse(), rects, 2);
    EXPECT_EQ(maps.guardChanges(), 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Only pixels both inside the 4 × 3 picture and inside a dirty rectangle change; the
            // rest of the 6 × 5 position has no picture pixels to blend.
            const bool in = x < 4 && y < 3 && !(x >= 2 && y < 1);
            ColorRGBA8 expect = kStart;
            if (in) {
                const ColorRGBA8 s = image->row(y)[x];
                // Alpha is blended like the colour channels, with the picture's alpha drawn over
                // the view's alpha of 255.
                expect = ColorRGBA8{blendModel(s.r, 10, s.a), blendModel(s.g, 20, s.a), blendModel(s.b, 30, s.a),
                                    blendModel(s.a, 255, s.a)};
            }
            EXPECT_TRUE(sameColour(maps.d(x, y), expect)) << x << "," << y;
        }

    // The linker draws the same picture and flips its flag on every click.
    ParamLinker linker(context, image);
    linker.position = IntRect{0, 0, 6, 5};
    LitMaps again = raw(6, 5);
    linker.drawRawLayer(again.diffuse(), rects, 2);
    // The linker must reproduce the bitmap's pixels exactly, the two views having been drawn from
    // the same kStart.
    EXPECT_EQ(littest::differences(maps, again), 0);
    MouseInputState none{};
    EXPECT_FALSE(linker.linked());
    // Each press returns true and toggles the flag whatever the button or point: right at (5, 4)
    // links, left at (0, 0) unlinks, and the image stays the same one throughout.
    EXPECT_TRUE(linker.mousePressed(5, 4, PointerButton::right, false, none));
    EXPECT_TRUE(linker.linked());
    EXPECT_TRUE(linker.mousePressed(0, 0, PointerButton::left, true, none));
    EXPECT_FALSE(linker.linked());
    EXPECT_EQ(linker.currentImage(), image);

    destroyObject(image);
}

TEST_F(MakersWidgets, PanelStoresAndBoxShowsAtItsAlpha)
{
    DisplayPanel panel(context, IntRect{0, 0, 8, 8}, ColorRGBA8{1, 2, 3, 4});
    LitMaps maps = raw(8, 8);
    // Clipped to the 8-wide view, the rectangle covers columns 2 to 7 and rows 3 to 4, six columns
    // by two rows, hence 12 changed pixels.
    const IntRect r{2, 3, 20, 5}; // reaches past the view
    panel.drawRawLayer(maps.diffuse(), &r, 1);
    EXPECT_EQ(maps.guardChanges(), 0);
    EXPECT_EQ(changed(maps), 6 * 2);
    // The pixel equals the panel colour exactly, alpha 4 included, so the panel writes its colour
    // instead of blending it.
    EXPECT_TRUE(sameColour(maps.d(7, 4), ColorRGBA8{1, 2, 3, 4}));

    UIBox box(context, IntRect{0, 0, 8, 8}, ColorRGBA8{200, 100, 0, 128});
    OwnedImage<ColorRGBA8> colour;
    OwnedImage<uint8_t> opacity;
    colour.setSize(8, 8);
    opacity.setSize(8, 8);
    // Into separate buffers the box writes its colour into colour and its alpha, 128, into
    // opacity.
    box.drawBufferedRaw(colour.view(), opacity.view());
    EXPECT_EQ(opacity.row(7)[7], 128);
    EXPECT_TRUE(sameColour(colour.row(0)[0], ColorRGBA8{200, 100, 0, 128}));
    // Through the element's own buffers: half of the colour shows.
    LitMaps shown = raw(8, 8);
    const IntRect whole{0, 0, 8, 8};
    box.drawRawLayer(shown.diffuse(), &whole, 1);
    // Blended through drawRawLayer at 128: (200 × 128 + 10 × 127 + 127) / 255 = 26997 / 255, which
    // is 105; the added 127 rounds the division to nearest.
    EXPECT_EQ(shown.d(3, 3).r, (200 * 128 + 10 * 127 + 127) / 255);
}

TEST_F(MakersWidgets, FloatLabelFormatsWithinNineCharacters)
{
    std::vector<uint8_t> fontData;
    ASSERT_TRUE(testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData));
    Font* font = Font::create(fontData.data(), fontData.size());
    ASSERT_NE(font, nullptr);
    FloatLabel label(context, IntRect{0, 0, 80, 20}, font, 12.0f, 0.5f, ColorRGBA8{255, 255, 255, 255}, "dB");
    struct Case {
        float v;
        const char* text;
    } cases[] = {{12.5f, "12.50 dB"},
                 {-120.0f, " inf dB"},
                 {12345.678f, "12345.68 "},
                 {-3.0f, "-3.00 dB"},
                 {1.0e30f, "100000001"}};
    // 12345.678 fills the nine characters with the separator, so the unit is dropped, and 1e30 is
    // cut to the first nine of its digits 1000000015...; -120 is shown as "inf".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label.setValue(c.v);
        EXPECT_EQ(std::string(label.text(), label.textLength()), c.text);
    }
    label.setValue(12.5f);
    LitMaps maps = raw(80, 20);
    const IntRect whole{0, 0, 80, 20};
    label.drawRawLayer(maps.diffuse(), &whole, 1);
    EXPECT_EQ(maps.guardChanges(), 0);
    // More than 20 changed pixels shows that text was actually drawn, and guardChanges shows it
    // stayed inside the 80 × 20 view.
    EXPECT_GT(changed(maps), 20);
    destroyObject(font);
}

TEST_F(MakersWidgets, FFTDisplayBarsOnItsGrid)
{
    LinearFloatParameter followed(0, "Level", "", 0.0f, 1.0f, 0.5f);
    const size_t listeners = followed.listenerCount();
    {
        FFTDisplay fft(context, IntRect{0, 0, 16, 10}, &followed);
        EXPECT_EQ(followed.listenerCount(), listeners + 1);
        const ColorRGBA8 bar{40, 224, 59, 255};
        // A 16 × 10 grid on a 16 × 10 view gives each of the display's eight starting values two
        // columns (c / 2). Column 0 uses 0.1, a height of 1, so only row 9 is lit; column 15 uses
        // 1.0, lit from row 0.
        fft.setGrid(16, 10, bar);
        fft.backgroundColour = ColorRGBA8{0, 0, 0, 0};
        LitMaps maps = raw(16, 10);
        fft.drawRawLayer(maps.diffuse(), nullptr, 0);
        const float values[8] = {0.1f, 0.3f, 0.4f, 0.2f, 0.5f, 0.9f, 0.8f, 1.0f};
        int32_t wrong = 0;
        for (int32_t r = 0; r < 10; ++r)
            for (int32_t c = 0; c < 16; ++c) {
                const int32_t height = int32_t(10.0f * values[c / 2]);
                wrong += !sameColour(maps.d(c, r), r >= 10 - height ? bar : ColorRGBA8{0, 0, 0, 0});
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(sameColour(maps.d(0, 9), bar));
        EXPECT_TRUE(sameColour(maps.d(1, 8), ColorRGBA8{0, 0, 0, 0}));
        EXPECT_TRUE(sameColour(maps.d(15, 0), bar));

        // Out-of-range indexes change nothing; a grid larger than the view is clipped.
        fft.setValue(8, 0.0f);
        fft.setValue(-1, 0.0f);
        EXPECT_EQ(fft.value(7), 1.0f);
        fft.setValue(3, 2.5f); // beyond full height: full height
        // The 40 × 30 grid is larger than the 16 × 10 view; the guard check below confirms it is
        // clipped.
        fft.setGrid(40, 30, bar);
        LitMaps small = raw(16, 10);
        fft.drawRawLayer(small.diffuse(), nullptr, 0);
        EXPECT_EQ(small.guardChanges(), 0);

        // Following: the first bar takes the parameter's value when drawn.
        fft.followParameter = true;
        followed.applyHostValue(0.75);
        fft.drawRawLayer(small.diffuse(), nullptr, 0);
        EXPECT_EQ(fft.value(0), 0.75f);
    }
    // Destroying the display removes the listener it added, restoring the count taken before it
    // was built.
    EXPECT_EQ(followed.listenerCount(), listeners);
}

TEST_F(MakersWidgets, SingleDisplayMeterMaskAndMarker)
{
    // picture() only provides a 2 × 2 image, which is then painted solid red to serve as the mask.
    OwnedImage<ColorRGBA8>* mask = picture(2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            mask->row(y)[x] = ColorRGBA8{255, 0, 0, 255};
    SingleDisplay meter(context, IntRect{0, 0, 4, 10}, mask, nullptr);
    EXPECT_STREQ(meter.text(), "test");
    meter.setup(4, 10, ColorRGBA8{40, 224, 59, 255});
    EXPECT_TRUE(sameColour(meter.dimColour(), ColorRGBA8{0, 124, 0, 255}));
    // 0.9 on the scale from 0.00001 to 1: 10^(-5 + 5 × 0.9 / 0.99999) ≈ 0.316, 3 rows.
    meter.setLevels(0.9f, 1.0f);
    EXPECT_NEAR(meter.level(), 0.3162f, 0.001f);
    OwnedImage<ColorRGBA8> colour;
    OwnedImage<uint8_t> opacity;
    colour.setSize(4, 10);
    opacity.setSize(4, 10);
    // Filling with kStart and opacity 9, values the draw never produces, makes every pixel the
    // draw fails to rewrite show up, since each expected opacity is 0 or 255.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            colour.row(y)[x] = kStart;
            opacity.row(y)[x] = 9;
        }
    meter.drawBufferedRaw(colour.view(), opacity.view());
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(::testing::Message() << c << "," << r);
            ColorRGBA8 expect{0, 0, 0, 0};
            if (r >= 7) {
                // Rows from the top (7) to 7 × 1 + 7 are dim, shaded by |c - 2|.
                const int32_t s = c > 2 ? c - 2 : 2 - c;
                expect = ColorRGBA8{0, uint8_t(124 - s), 0, 255};
            }
            // Marker at row 10 (value 0): its ticks reach row 9 at both edges.
            if (r == 9 && (c == 0 || c == 3))
                expect = ColorRGBA8{0, 255, 242, 255};
            // The mask is checked last because it overrides the empty, bar and marker colours in
            // the top-left 2 × 2.
            if (r < 2 && c < 2)
                expect = ColorRGBA8{255, 0, 0, 255};
            EXPECT_TRUE(sameColour(colour.row(r)[c], expect));
            EXPECT_EQ(opacity.row(r)[c], expect.a);
        }
    // A grid larger than the buffer stays inside it.
    meter.setup(50, 60, ColorRGBA8{40, 224, 59, 255});
    meter.drawBufferedRaw(colour.view(), opacity.view());
    destroyObject(mask);
}

TEST_F(MakersWidgets, CompressorCurveAndShading)
{
    // Ratio's minimum is 0 so that a ratio of 0 can be applied below; the defaults, 0 dB, knee 0
    // and ratio 1, give the straight diagonal.
    LinearFloatParameter threshold(0, "Threshold", "dB", -60.0f, 0.0f, 0.0f);
    LinearFloatParameter knee(1, "Knee", "", 0.0f, 1.0f, 0.0f);
    LinearFloatParameter ratio(2, "Ratio", "", 0.0f, 20.0f, 1.0f);
    {
        BrakkenDisplay curve(context, IntRect{0, 0, 20, 20}, &threshold, &knee, &ratio);
        EXPECT_EQ(threshold.listenerCount(), 1u);
        EXPECT_EQ(ratio.listenerCount(), 1u);
        curve.setLevel(0.5f);
        LitMaps maps = raw(20, 20);
        curve.drawRawLayer(maps.diffuse(), nullptr, 0);
        EXPECT_EQ(maps.guardChanges(), 0);
        // 0 dB, no knee, ratio 1: the diagonal from the bottom-left corner.
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_TRUE(sameColour(maps.d(x, 19 - x), ColorRGBA8{255, 255, 255, 255})) << x;
        // Below it, left of column round(19 × 0.5) = 10: shaded.
        const ColorRGBA8 shaded{uint8_t((10 * 150 + 66 * 105) / 255), uint8_t((20 * 150 + 134 * 105) / 255),
                                uint8_t((30 * 150 + 244 * 105) / 255), uint8_t((255 * 150 + 150 * 105) / 255)};
        EXPECT_TRUE(sameColour(maps.d(2, 19), shaded));
        EXPECT_TRUE(sameColour(maps.d(9, 15), shaded));
        // (10, 19) is right of the shaded columns and (2, 5) is above the curve, so both keep
        // kStart.
        EXPECT_TRUE(sameColour(maps.d(10, 19), kStart));
        EXPECT_TRUE(sameColour(maps.d(2, 5), kStart));

        // A ratio of 0 and a soft knee: drawn, nothing outside the view.
        ratio.applyHostValue(0.0);
        knee.applyHostValue(0.5);
        threshold.setFromEditor(-12.0);
        LitMaps other = raw(20, 20);
        curve.drawRawLayer(other.diffuse(), nullptr, 0);
        EXPECT_EQ(other.guardChanges(), 0);
        EXPECT_GT(changed(other), 15);
        // Right of the knee the line stays flat at the threshold's row.
        const int32_t row = int32_t(std::lround(19.0 - std::pow(10.0, -12.0 / 20.0) * 19.0));
        EXPECT_TRUE(sameColour(other.d(19, row), ColorRGBA8{255, 255, 255, 255}));
    }
    EXPECT_EQ(threshold.listenerCount(), 0u);
    EXPECT_EQ(knee.listenerCount(), 0u);
    EXPECT_EQ(ratio.listenerCount(), 0u);
}

TEST_F(MakersWidgets, DebugWindowCollapsesWatchesAndLetsGo)
{
    LinearFloatParameter a(0, "A", "ms", 0.0f, 10.0f, 5.0f);
    // b's value text, "0.50" followed by 300 unit characters, exceeds the window's text buffer, so
    // valueText reports the cut length of 255.
    const std::string unit(300, 'u'); // the parameter keeps a view of its unit
    LinearFloatParameter b(1, "B", unit, 0.0f, 1.0f, 0.5f);
    {
        DebugWindow window(context, IntRect{0, 0, 200, 60}, nullptr);
        window.watch(&a, "Alpha", 5);
        window.watch(&b, "Beta", 4);
        EXPECT_EQ(window.watchedCount(), 2u);
        EXPECT_EQ(a.listenerCount(), 1u);
        // valueText formats into the window's own buffer, read back through textBuffer(), and
        // returns its length: 7 for "5.00 ms".
        EXPECT_EQ(window.valueText(&a), std::strlen("5.00 ms"));
        EXPECT_STREQ(window.textBuffer(), "5.00 ms");
        EXPECT_EQ(window.valueText(&b), 255u);

        MouseInputState none{};
        context->dirtyListRaw.drainInto(dirty);
        // A press at (190, 5) toggles collapse each time; one at (180, 5) leaves it expanded but
        // still returns true and queues one dirty rectangle.
        EXPECT_TRUE(window.mousePressed(190, 5, PointerButton::left, false, none));
        EXPECT_TRUE(window.collapsed());
        EXPECT_TRUE(window.mousePressed(190, 5, PointerButton::left, false, none));
        EXPECT_FALSE(window.collapsed());
        dirty.clear();
        EXPECT_TRUE(window.mousePressed(180, 5, PointerButton::left, false, none));
        EXPECT_FALSE(window.collapsed());
        context->dirtyListRaw.drainInto(dirty);
        EXPECT_EQ(dirty.length(), 1u);

        LitMaps maps = raw(200, 60);
        window.drawRawLayer(maps.diffuse(), nullptr, 0);
        EXPECT_EQ(maps.guardChanges(), 0);
        // The panel at about half strength (weight 130) over (10, 20, 30, 255),
        // the box at the same strength over the panel.
        auto mix = [](uint32_t f, uint32_t b) { return uint8_t((f * 130 + b * 125) / 255); };
        // mix weights the foreground 130 and the destination 125, so the panel's red over kStart
        // is 1250 / 255 = 4, the value the row scan in the last test treats as panel.
        const ColorRGBA8 panel{mix(0, 10), mix(0, 20), mix(0, 30), mix(130, 255)};
        EXPECT_TRUE(sameColour(maps.d(0, 59), panel));
        EXPECT_TRUE(sameColour(maps.d(199, 0),
                               ColorRGBA8{mix(200, panel.r), mix(200, panel.g), mix(200, panel.b), mix(130, panel.a)}));
        // This press at (199, 1) collapses the window, which then draws only a 15 × 15 box, 225
        // pixels, straight over kStart with no panel beneath.
        window.mousePressed(199, 1, PointerButton::left, false, none);
        LitMaps small = raw(200, 60);
        window.drawRawLayer(small.diffuse(), nullptr, 0);
        EXPECT_EQ(changed(small), 15 * 15);
        EXPECT_TRUE(sameColour(small.d(199, 0), ColorRGBA8{mix(200, 10), mix(200, 20), mix(200, 30), mix(130, 255)}));
    }
    EXPECT_EQ(a.listenerCount(), 0u);
    EXPECT_EQ(b.listenerCount(), 0u);
}

// Draws the element over a fresh raw view: all of it, in four pieces, and
// twice over one part; the pieces give the same pixels, and a part drawn
// twice differs from the whole only inside that part (its blends applied
// again there, nowhere else).
template <class Element>
void checkDirtyRectangles(Element& e, int32_t w, int32_t h)
{
    // For 120 × 60 the split rectangles meet at column 40 and row 30, and the part drawn twice
    // spans columns 30 to 59 and rows 15 to 29.
    LitMaps whole(w, h), pieces(w, h), twice(w, h);
    whole.clearViews(kStart, 0, kStart);
    pieces.clearViews(kStart, 0, kStart);
    twice.clearViews(kStart, 0, kStart);
    const IntRect all{0, 0, w, h};
    e.drawRawLayer(whole.diffuse(), &all, 1);
    const IntRect split[4] = {IntRect{0, 0, w / 3, h / 2}, IntRect{w / 3, 0, w, h / 2}, IntRect{0, h / 2, w / 3, h},
                              IntRect{w / 3, h / 2, w, h}};
    e.drawRawLayer(pieces.diffuse(), split, 4);
    // The four pieces must give exactly the pixels of one whole draw, so nothing is lost or
    // blended twice along their edges.
    EXPECT_EQ(littest::differences(whole, pieces), 0);
    e.drawRawLayer(twice.diffuse(), &all, 1);
    const IntRect part{w / 4, h / 4, w / 2, h / 2};
    e.drawRawLayer(twice.diffuse(), &part, 1);
    int32_t outside = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (x < part.minX || x >= part.maxX || y < part.minY || y >= part.maxY)
                outside += !sameColour(twice.d(x, y), whole.d(x, y));
    // Blending the part a second time may change pixels inside it, but none outside it may differ
    // from the single whole draw.
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(whole.guardChanges() + pieces.guardChanges() + twice.guardChanges(), 0);
}

TEST_F(MakersWidgets, BlendingDisplaysDrawOnlyInsideTheirDirtyRectangles)
{
    std::vector<uint8_t> fontData;
    ASSERT_TRUE(testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData));
    Font* font = Font::create(fontData.data(), fontData.size());
    ASSERT_NE(font, nullptr);
    LinearFloatParameter threshold(0, "Threshold", "dB", -60.0f, 0.0f, -20.0f);
    LinearFloatParameter knee(1, "Knee", "", 0.0f, 1.0f, 0.4f);
    LinearFloatParameter ratio(2, "Ratio", "", 1.0f, 20.0f, 4.0f);
    {
        SCOPED_TRACE("console");
        // With a font and a watched parameter, the window's text drawing is also held to the dirty
        // rectangles.
        DebugWindow window(context, IntRect{0, 0, 120, 60}, font);
        window.watch(&ratio, "Ratio", 5);
        checkDirtyRectangles(window, 120, 60);
    }
    {
        SCOPED_TRACE("curve");
        BrakkenDisplay curve(context, IntRect{0, 0, 60, 40}, &threshold, &knee, &ratio);
        curve.setLevel(0.8f);
        checkDirtyRectangles(curve, 60, 40);
    }
    {
        SCOPED_TRACE("bars");
        // A null parameter is allowed; the bars come from the display's own values.
        FFTDisplay fft(context, IntRect{0, 0, 40, 30}, nullptr);
        fft.setGrid(40, 30, ColorRGBA8{40, 224, 59, 255});
        checkDirtyRectangles(fft, 40, 30);
    }
    destroyObject(font);
}

TEST_F(MakersWidgets, DebugWindowWritesItsRowsInsideItsView)
{
    std::vector<uint8_t> fontData;
    ASSERT_TRUE(testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData));
    Font* font = Font::create(fontData.data(), fontData.size());
    ASSERT_NE(font, nullptr);
    LinearFloatParameter a(0, "A", "ms", 0.0f, 10.0f, 5.0f);
    {
        DebugWindow window(context, IntRect{0, 0, 160, 50}, font);
        window.watch(&a, "Alpha", 5);
        LitMaps maps = raw(160, 50);
        window.drawRawLayer(maps.diffuse(), nullptr, 0);
        EXPECT_EQ(maps.guardChanges(), 0);
        // Text is drawn in light grey over the dark panel: the title around
        // row 15 and the first row around row 45, left and right halves.
        int32_t title = 0, left = 0, right = 0;
        // x stops at 145, leaving out the rightmost 15 columns, where the collapse test found the
        // window's box at the top right.
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 145; ++x) {
                // Red of 10 or less is taken as the panel, whose red is 4 over kStart; light grey
                // text is far brighter.
                if (maps.d(x, y).r <= 10) // the panel: 4
                    continue;
                if (y < 25)
                    ++title;
                else if (x < 80)
                    ++left;
                else
                    ++right;
            }
        EXPECT_GT(title, 20);
        EXPECT_GT(left, 5);
        EXPECT_GT(right, 5);
    }
    destroyObject(font);
}

} // namespace
