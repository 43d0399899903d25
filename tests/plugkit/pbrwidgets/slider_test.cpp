/*
 * Draws UISlider and UIOnOffSwitch into lighting buffers framed by sentinel guard rings, then
 * checks every pixel against a model built from the widget's settings and checks that no guard
 * pixel changed. For the slider, SliderBuffers holds the three lighting maps plus three 8-bit
 * opacity planes, which drawBufferedPBR fills together. The switch draws through LitMaps::draw
 * with a list of dirty rectangles. Further tests drive the widgets through presses, drags, ticks
 * and host changes, and check parameter values, the edit log, drag remainders and stops, and the
 * dirty list. WidgetTest fixtures provide the context, test client and log shared by these tests.
 */
#include "plugkit/pbrwidgets/knob.h"
#include "plugkit/pbrwidgets/onoffswitch.h"
#include "plugkit/pbrwidgets/slider.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "litmaps.h"
#include "tests/support/gesturehost.h"
#include "tests/support/owngestureclicks.h"
#include "widgettest.h"

using namespace plugkit;
using namespace littest;

namespace {

// What the buffered element clears its buffers to before drawing.
constexpr ColorRGBA8 kClearDiffuse{128, 128, 128, 0};
constexpr uint16_t kClearDepth = 15000;
constexpr ColorRGBA8 kClearMaterial{128, 255, 128, 255};

// An 8-bit plane of a given size inside a guard ring of sentinels.
struct Plane {
    // Guard pixels start at 77 and view pixels at 0, so a 0 left in the view means nothing was
    // drawn there, and any guard byte other than 77 means a write out of bounds.
    Plane(int32_t w, int32_t h, int32_t guard = 4)
        : width(w), height(h), guard(guard), stride(w + 2 * guard), bytes(size_t(stride * (h + 2 * guard)), 77)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                at(x, y) = 0;
    }
    // Coordinates are relative to the view, so -guard..-1 and width..width+guard-1 address the
    // ring.
    uint8_t& at(int32_t x, int32_t y) { return bytes[size_t((y + guard) * stride + x + guard)]; }
    ImageView<uint8_t> view() { return {width, height, stride, &at(0, 0)}; }
    // Walks the whole block, skips the view, and counts ring bytes that are no longer 77.
    int32_t guardChanges() const
    {
        int32_t n = 0;
        for (int32_t y = -guard; y < height + guard; ++y)
            for (int32_t x = -guard; x < width + guard; ++x)
                if (x < 0 || y < 0 || x >= width || y >= height)
                    n += bytes[size_t((y + guard) * stride + x + guard)] != 77;
        return n;
    }
    int32_t width, height, guard, stride;
    std::vector<uint8_t> bytes;
};

// The maps start at the slider's own clear values, so a pixel the slider leaves unpainted matches
// kClear* and needs no special case in the models.
struct SliderBuffers {
    SliderBuffers(int32_t w, int32_t h) : maps(w, h), diffuseOpacity(w, h), depthOpacity(w, h), materialOpacity(w, h)
    {
        maps.clearViews(kClearDiffuse, kClearDepth, kClearMaterial);
    }
    // A single call fills all six buffers, so a single guardChanges sum covers the whole draw.
    void draw(UISlider& s)
    {
        s.drawBufferedPBR(maps.diffuse(), maps.depth(), maps.material(), diffuseOpacity.view(), depthOpacity.view(),
                          materialOpacity.view());
    }
    int32_t guardChanges() const
    {
        return maps.guardChanges() + diffuseOpacity.guardChanges() + depthOpacity.guardChanges() +
               materialOpacity.guardChanges();
    }
    LitMaps maps;
    Plane diffuseOpacity, depthOpacity, materialOpacity;
};

// floor((bottom × t + top × (65535 − t)) / 65535) at row y of the band y0..y1.
uint16_t gradientModel(int32_t y, int32_t y0, int32_t y1, uint16_t top, uint16_t bottom)
{
    // t runs from 0 at y0 to 65535 at y1, rounded to the nearest step, and the mix is floored. For
    // example, with y=44 in 38..50, t = 0.5·65535+0.5 → 32768, and (50000·32768 + 20000·32767) /
    // 65535 floors to 35000.
    const uint32_t t = uint32_t(float(y - y0) / float(y1 - y0) * 65535.0f + 0.5f);
    return uint16_t((uint64_t(bottom) * t + uint64_t(top) * (65535 - t)) / 65535);
}

bool inRect(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

using LitSlider = WidgetTest;

TEST_F(LitSlider, SlotLitPartAndHandleOfA20By100SliderAtHalf)
{
    UISlider slider(context, IntRect{0, 0, 20, 100}, client.delay());
    SliderBuffers b(20, 100);
    b.draw(slider);
    EXPECT_EQ(b.guardChanges(), 0);
    // Slot: width trunc(4.5) = 4 at column (20 - 4) / 2 = 8; rows 11..88
    // (handle 25 high, (25 - 4) / 2 rounded = 11 from each end).
    // Travel 79, half handle 12: rows of 1, 0.5, 0 are 10, 50, 89.
    // Handle: 14 × 25 at (3, 38); bands split at 44, 50, 57.
    const ColorRGBA8 hole{130, 90, 45, 5}, lit{240, 165, 102, 130}, handle{248, 245, 233, 16};
    // Only the first five bad pixels are reported one by one; the total is still checked at the
    // end.
    int32_t wrong = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inHandle = inRect(x, y, 3, 38, 17, 63);
            const bool inSlot = inRect(x, y, 8, 11, 12, 89);
            ColorRGBA8 d = kClearDiffuse;
            // The handle is checked first, then the lit trail, then the hole. The hole colour
            // covers the travel rows 10..88, but slot depth and opacity cover only 11..88, so row
            // 10 gets the hole colour with zero opacity.
            if (inHandle)
                d = handle;
            else if (inRect(x, y, 8, 50, 12, 89))
                d = lit;
            else if (inRect(x, y, 8, 10, 12, 89))
                d = hole;
            uint16_t z = inSlot ? 30000 : kClearDepth;
            if (inHandle) {
                // The handle depth has four bands: it rises from 15000 at row 38 to 65535 at 44,
                // dips to 51400 at 50, rises back to 65535 at 57, and falls toward 15000 at row
                // 63.
                if (y < 44)
                    z = gradientModel(y, 38, 44, 15000, 65535);
                else if (y < 50)
                    z = gradientModel(y, 44, 50, 65535, 51400);
                else if (y < 57)
                    z = gradientModel(y, 50, 57, 51400, 65535);
                else
                    z = gradientModel(y, 57, 63, 65535, 15000);
            }
            const ColorRGBA8 m = inHandle ? ColorRGBA8{0, 255, 128, 255} : kClearMaterial;
            // Diffuse and depth opacity cover both the slot and the handle; material opacity
            // covers the handle alone.
            const uint8_t shown = inHandle || inSlot ? 255 : 0;
            const bool ok = sameColour(b.maps.d(x, y), d) && b.maps.z(x, y) == z && sameColour(b.maps.m(x, y), m) &&
                            b.diffuseOpacity.at(x, y) == shown && b.depthOpacity.at(x, y) == shown &&
                            b.materialOpacity.at(x, y) == (inHandle ? 255 : 0);
            if (!ok && wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
            wrong += !ok;
        }
    EXPECT_EQ(wrong, 0);
    // At the first row of a band t is 0, so the band's top value comes through exactly.
    EXPECT_EQ(b.maps.z(5, 38), 15000);
    EXPECT_EQ(b.maps.z(5, 44), 65535);
    EXPECT_EQ(b.maps.z(5, 50), 51400);
}

// The slider drawn pixel by pixel from its settings, for any size and value.
struct SliderModel {
    // v is the normalized value, p is the press amount from 0 to 1, and dragged selects the
    // brighter trail.
    int32_t w, h;
    float v, p;
    const UISlider& s;
    bool dragged;

    void check(SliderBuffers& b) const
    {
        const float fw = float(w), fh = float(h);
        // For a width of 20 at ratio 0.2, 4 + 0.5 truncates to a slot width of 4.
        const int32_t sw = int32_t(fw * s.holeWidthRatio + 0.5f);
        // The slot is inset from each end by half of (handle height − slot width), rounded and
        // clamped at 0. With h=100: (25−4)·0.5+0.5 → 11.
        int32_t hy = int32_t(float(int32_t(fh * s.handleHeightRatio + 0.5f) - sw) * 0.5f + 0.5f);
        hy = hy > 0 ? hy : 0;
        // Integer division: width 21 with a slot of 4 starts the slot at column 8.
        const int32_t sx = (w - sw) / 2;
        const int32_t sh = h - 2 * hy;
        // At full press the handle shrinks by 12% in height and 6% in width.
        const int32_t hh = int32_t((1.0f - 0.12f * p) * fh * s.handleHeightRatio + 0.5f);
        const int32_t hw = int32_t((1.0f - 0.06f * p) * fw * s.handleWidthRatio + 0.5f);
        // Maps a value to a travel row. With h=100 and hh=25: u=1 → 10, u=0.5 → 50, u=0 → 89,
        // which matches the rows in the first test.
        auto row = [&](float u) { return int32_t((1.0f - u) * float(h - hh + 4) + 0.5f + float(hh / 2) - 2.0f); };
        const int32_t r1 = row(1.0f), r0 = row(0.0f), rv = row(v), ro = row(s.trailOrigin);
        // Handle origin: with w=20, hw=14 → x0=3; with h=100, hh=25, v=0.5 → y0=38.
        const int32_t x0 = int32_t(float(w - hw) * 0.5f + 0.5f), y0 = int32_t(float(h - hh) * (1.0f - v) + 0.5f);
        // A handle with no rows or no width is not drawn, so those pixels keep the slot or clear
        // values.
        const bool handle = hh >= 1 && hw > 0;
        // Below the origin the trail uses trailLitColourBelow; while dragged its alpha is
        // multiplied by 1.5 and capped at 255, so 130 becomes 195.
        ColorRGBA8 lit = v >= s.trailOrigin ? s.trailLitColour : s.trailLitColourBelow;
        if (dragged)
            lit.a = uint8_t(std::min(lit.a * 3 / 2, 255));
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inHandle = handle && inRect(x, y, x0, y0, x0 + hw, y0 + hh);
                const bool inSlot = sh > 0 && sw > 0 && inRect(x, y, sx, hy, sx + sw, hy + sh);
                ColorRGBA8 d = kClearDiffuse;
                if (inHandle)
                    d = s.handleDiffuse;
                else if (sw > 0 && inRect(x, y, sx, std::min(rv, ro), sx + sw, std::max(rv, ro)))
                    d = lit;
                else if (sw > 0 && inRect(x, y, sx, std::min(r1, r0), sx + sw, std::max(r1, r0)))
                    d = s.holeDiffuse;
                uint16_t z = inSlot ? s.holeDepth : kClearDepth;
                // Only style 3 gives a flat handle depth of 50000 that the model can predict. For
                // other styles the handle depth is skipped in the check below, as is material
                // opacity.
                if (inHandle && s.handleStyle == 3)
                    z = 50000;
                const uint8_t shown = inHandle || inSlot ? 255 : 0;
                const bool ok = sameColour(b.maps.d(x, y), d) &&
                                ((s.handleStyle != 3 && inHandle) || b.maps.z(x, y) == z) &&
                                sameColour(b.maps.m(x, y), inHandle ? s.handleMaterial : kClearMaterial) &&
                                b.diffuseOpacity.at(x, y) == shown && b.depthOpacity.at(x, y) == shown;
                wrong += !ok;
            }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(LitSlider, SizesRatiosAndValuesStayInsideTheBuffers)
{
    struct Case {
        const char* name;
        int32_t w, h;
        double value;
        float holeRatio, handleHeight, handleWidth, origin;
        int32_t style;
    } cases[] = {
        {"narrow: no slot", 2, 60, 0.3, 0.2f, 0.25f, 0.7f, 0.0f, 3},
        // (21 - 4) / 2: the slot starts at column 8, the halving an integer division.
        {"odd width", 21, 100, 0.4, 0.2f, 0.25f, 0.7f, 0.0f, 3},
        {"one-row handle reaches rows -1 and H", 10, 4, 0.0, 0.2f, 0.25f, 0.7f, 0.0f, 3},
        {"five-row handle at the bottom", 12, 20, 0.0, 0.2f, 0.25f, 0.7f, 0.0f, 3},
        {"six-row handle at the top", 12, 24, 1.0, 0.2f, 0.25f, 0.7f, 0.0f, 3},
        {"ratios above 1", 16, 40, 0.6, 1.5f, 1.3f, 2.0f, 0.0f, 3},
        {"value below the origin", 20, 100, 0.2, 0.2f, 0.25f, 0.7f, 0.5f, 3},
        {"value at the origin", 20, 100, 0.5, 0.2f, 0.25f, 0.7f, 0.5f, 3},
        {"style 7 keeps the cleared depth", 20, 100, 0.7, 0.2f, 0.25f, 0.7f, 0.0f, 7},
        {"style 1", 20, 100, 0.7, 0.2f, 0.25f, 0.7f, 0.0f, 1},
        {"style 2", 20, 100, 0.1, 0.2f, 0.25f, 0.7f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is set before construction, so the slider draws from it right away.
        client.delay()->setFromEditorNormalized(c.value);
        UISlider slider(context, IntRect{0, 0, c.w, c.h}, client.delay());
        slider.holeWidthRatio = c.holeRatio;
        slider.handleHeightRatio = c.handleHeight;
        slider.handleWidthRatio = c.handleWidth;
        slider.trailOrigin = c.origin;
        slider.handleStyle = c.style;
        // A colour unlike the default makes it visible which trail colour the below-origin case
        // used.
        slider.trailLitColourBelow = ColorRGBA8{1, 2, 3, 4};
        SliderBuffers b(c.w, c.h);
        b.draw(slider);
        EXPECT_EQ(b.guardChanges(), 0);
        SliderModel{c.w, c.h, float(c.value), 0.0f, slider, false}.check(b);
        // With width 21 the slot covers columns 8..11, so column 8 has hole depth and column 12
        // keeps the cleared depth.
        if (c.w == 21) {
            EXPECT_EQ(b.maps.z(8, 12), slider.holeDepth);
            EXPECT_EQ(b.maps.z(12, 12), kClearDepth);
        }
        // Style 7 must leave every pixel at either the cleared depth or the hole depth.
        if (c.style == 7) {
            int32_t changed = 0;
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    changed += b.maps.z(x, y) != kClearDepth && b.maps.z(x, y) != slider.holeDepth;
            EXPECT_EQ(changed, 0);
        }
    }
}

TEST_F(LitSlider, HandleBandsFollowTheirGradients)
{
    struct Case {
        int32_t style;
        uint16_t atTop, atMiddle;
    } cases[] = {{1, 20000, 50000}, {2, 50000, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        UISlider slider(context, IntRect{0, 0, 20, 100}, client.delay());
        slider.handleStyle = c.style;
        SliderBuffers b(20, 100);
        b.draw(slider);
        // Handle rows 38..62, the middle at 50.
        EXPECT_EQ(b.maps.z(3, 38), c.atTop);
        EXPECT_EQ(b.maps.z(3, 50), c.atMiddle);
        EXPECT_EQ(b.maps.z(3, 44), gradientModel(44, 38, 50, c.atTop, c.atMiddle));
        EXPECT_EQ(b.maps.z(3, 62), gradientModel(62, 50, 63, c.atMiddle, c.atTop));
    }
}

TEST_F(LitSlider, PressedHoveredAndDraggedLooks)
{
    UISlider slider(context, IntRect{0, 0, 20, 100}, client.delay());
    // Hovered but not dragged: the handle diffuse alpha of 16 gains a glow of 50.
    context->hovered = &slider;
    {
        SliderBuffers b(20, 100);
        b.draw(slider);
        EXPECT_EQ(b.maps.d(10, 45).a, 16 + 50);
    }
    context->dragged = &slider;
    slider.tick(1.0 / 30.0, 0.0);
    // One tick of 1/30 s is expected to move the press amount from 0 to 1 − e^−1.
    EXPECT_NEAR(slider.pressAmount(), 1.0 - std::exp(-1.0), 1e-6);
    slider.handleStyle = 3;
    SliderBuffers b(20, 100);
    b.draw(slider);
    EXPECT_EQ(b.guardChanges(), 0);
    // Drawn with the partial press, so the handle is shrunk and the trail alpha is raised.
    SliderModel{20, 100, 0.5f, slider.pressAmount(), slider, true}.check(b);
    EXPECT_EQ(b.maps.d(10, 45).a, 16); // no hover glow while dragged
}

TEST_F(LitSlider, RefusesParametersItCannotSet)
{
    const size_t before = client.sync()->listenerCount();
    // The slider refuses this parameter: it keeps none and adds no listener, yet still takes input
    // and draws within its buffers.
    UISlider slider(context, IntRect{0, 0, 20, 100}, client.sync());
    EXPECT_EQ(slider.parameter(), nullptr);
    EXPECT_EQ(client.sync()->listenerCount(), before);
    MouseInputState none{};
    EXPECT_TRUE(slider.mousePressed(1, 1, PointerButton::left, true, none));
    slider.dragStarted();
    slider.dragMoved(0, 50, 0, 30, none);
    slider.dragEnded();
    SliderBuffers b(20, 100);
    b.draw(slider);
    EXPECT_EQ(b.guardChanges(), 0);
}

TEST_F(LitSlider, IntegerDragsCarryTheirRemainder)
{
    IntegerParameter* note = client.note(); // 0..15, default 3
    UISlider slider(context, IntRect{0, 0, 20, 100}, note);
    MouseInputState none{};
    slider.dragStarted();
    // Each pixel up raises the normalized value by 0.25 / 100; the value 3
    // (0.2) rounds to 4 once 0.2 + k × 0.0025 passes 3.5 / 15, at k = 14.
    int32_t moves = 0;
    while (note->value() == 3 && moves < 50) {
        slider.dragMoved(0, 50 - moves, 0, -1, none);
        ++moves;
    }
    EXPECT_EQ(moves, 14);
    EXPECT_EQ(note->value(), 4);
    // The remainder is the accumulated normalized position minus the normalized value of 4, that
    // is 0.235 − 4/15.
    EXPECT_NEAR(slider.dragRemainder(), 0.2 + 14 * 0.0025 - 4.0 / 15.0, 1e-5);
    log.clear();
    slider.dragEnded();
    EXPECT_EQ(slider.dragRemainder(), 0.0f);
    // The log names the note parameter as 2; ending the drag closes its edit and clears the
    // remainder.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"endEdit 2"}));

    // A float parameter moves at once and keeps no remainder.
    UISlider floatSlider(context, IntRect{0, 0, 20, 100}, client.delay());
    floatSlider.dragMoved(0, 50, 0, -1, none);
    // The delay starts at 0.5 normalized (1000 of 0..2000), and one pixel up adds 0.0025.
    EXPECT_NEAR(client.delay()->normalizedValue(), 0.5025, 1e-6);
    EXPECT_EQ(floatSlider.dragRemainder(), 0.0f);
}

TEST_F(LitSlider, ClicksAnywhereAndResetsIntegerAndFloat)
{
    UIElement root(context, 0);
    root.position = IntRect{0, 0, 20, 100};
    auto* slider = createObject<UISlider>(context, IntRect{0, 0, 20, 100}, client.note());
    root.attachChild(slider);
    client.note()->setFromEditor(9);
    MouseInputState none{}, alt{};
    alt.alt = 1;
    log.clear();
    // The Alt-click resets the note to its default of 3 in a complete edit, then starts a drag
    // that opens a fresh edit, which is why the last beginEdit has no end yet.
    ASSERT_TRUE(root.routeMouseClick(0, 0, PointerButton::left, false, alt));
    EXPECT_EQ(client.note()->value(), 3);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 2", "automate 2", "endEdit 2", "beginEdit 2"}));
    EXPECT_EQ(context->dragged, slider);
    slider->dragEnded();
    // Clearing the drag keeps it from carrying over into the float part below.
    context->dragged = nullptr;

    UISlider floatSlider(context, IntRect{0, 0, 20, 100}, client.delay());
    client.delay()->setFromEditor(10.0);
    // A right-button double click resets the float delay to its default of 1000.
    EXPECT_TRUE(floatSlider.mousePressed(19, 99, PointerButton::right, true, none));
    EXPECT_EQ(client.delay()->value(), 1000.0);
    log.clear();
    // A plain left click on the float slider changes nothing and logs nothing.
    EXPECT_TRUE(floatSlider.mousePressed(5, 5, PointerButton::left, false, none));
    EXPECT_TRUE(log.events().empty());
}

TEST_F(LitSlider, DragStopsPinTheEnds)
{
    UISlider slider(context, IntRect{0, 0, 20, 100}, client.delay());
    MouseInputState none{};
    // 400 pixels up would add 1.0 to 0.5, so the value is pinned at 1 and a high stop is set.
    slider.dragMoved(0, 0, 0, -400, none);
    EXPECT_EQ(client.delay()->normalizedValue(), 1.0);
    EXPECT_EQ(slider.dragStops().high, 0.0f);
    slider.dragMoved(0, -5, 0, 10, none); // still above the stop: ignored
    EXPECT_EQ(client.delay()->normalizedValue(), 1.0);
    // Ten pixels down takes 0.025 off the pinned 1.
    slider.dragMoved(0, 10, 0, 10, none);
    EXPECT_NEAR(client.delay()->normalizedValue(), 0.975, 1e-6);
    slider.dragEnded();
    // The slider keeps its stops over the end of a drag; clearDragStops empties them.
    slider.clearDragStops();
    // An emptied low stop holds +infinity.
    EXPECT_EQ(slider.dragStops().low, std::numeric_limits<float>::infinity());
}

// ---------------------------------------------------------------------------
// The rocker switch

using LitSwitch = WidgetTest;

// The start values differ from every value the switch paints, so both painted and untouched pixels
// show.
constexpr ColorRGBA8 kStartDiffuse{100, 110, 120, 5};
constexpr uint16_t kStartDepth = 20000;
constexpr ColorRGBA8 kStartMaterial{40, 50, 60, 255};

TEST_F(LitSwitch, PaddleDepthsColoursAndTheWholeViewRedrawn)
{
    struct Case {
        const char* name;
        float on;
        int32_t orientation;
    } cases[] = {{"off", 0.0f, 0}, {"on", 1.0f, 0}, {"half, sideways", 0.5f, 1}, {"a third", 0.3f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.sync()->setFromEditor(c.on > 0.0f);
        UIOnOffSwitch sw(context, IntRect{0, 0, 40, 20}, client.sync());
        sw.orientation = c.orientation;
        // Bring the animation to the wanted amount through the public tick.
        if (c.on > 0.0f) {
            // dt is chosen so that 1 − e^(−10·dt) equals the wanted amount; for 0.5 that is about
            // 0.0693 s. Full on is reached by 200 ticks of 0.1 s instead.
            const double dt = -std::log(1.0 - double(c.on)) / 10.0;
            if (c.on < 1.0f)
                sw.tick(dt, 0.0);
            else
                for (int i = 0; i < 200; ++i)
                    sw.tick(0.1, 0.0);
        }
        const float p = sw.onAmount();
        EXPECT_NEAR(p, c.on, 0.002);
        LitMaps maps(40, 20);
        maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
        // Only a corner is dirty: the switch still draws everything.
        maps.draw(sw, {IntRect{0, 0, 3, 3}});
        EXPECT_EQ(maps.guardChanges(), 0);
        // Paddle depth runs from 30000·(1−p) to 30000·p, so the off paddle is high at its start
        // and the on paddle high at its end.
        const uint16_t first = uint16_t(30000.0f * (1.0f - p));
        const uint16_t second = uint16_t(30000.0f * p);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Paddle (4, 2)-(36, 18).
                const bool in = inRect(x, y, 4, 2, 36, 18);
                // Outside the paddle the depth is expected to be 0, while diffuse and material
                // keep their start values.
                uint16_t z = 0;
                if (in)
                    z = c.orientation == 0 ? gradientModel(y, 2, 18, first, second)
                                           : gradientModel(x, 4, 36, first, second);
                // The paddle's diffuse alpha grows with the on amount: 0 when off, 200 when fully
                // on.
                const ColorRGBA8 d = in ? ColorRGBA8{230, 80, 43, uint8_t(200.0f * p)} : kStartDiffuse;
                const ColorRGBA8 m = in ? ColorRGBA8{192, 10, 128, 255} : kStartMaterial;
                wrong += maps.z(x, y) != z || !sameColour(maps.d(x, y), d) || !sameColour(maps.m(x, y), m);
            }
        EXPECT_EQ(wrong, 0);
        if (c.orientation == 1) {
            // At half on both ends are 15000, so the sideways gradient is flat at the centre.
            EXPECT_EQ(maps.z(20, 10), 15000);
        }
    }
    // Off: high at the top; on: high at the bottom.
    EXPECT_EQ(gradientModel(2, 2, 18, 30000, 0), 30000);
}

TEST_F(LitSwitch, ClicksToggleAltSetsTheDefaultHoverGlows)
{
    UIOnOffSwitch sw(context, IntRect{0, 0, 40, 20}, client.sync()); // default true
    MouseInputState none{}, alt{};
    alt.alt = 1;
    log.clear();
    // The sync parameter is logged as 3; a single click toggles it in one complete edit.
    EXPECT_TRUE(sw.mousePressed(1, 1, PointerButton::left, false, none));
    EXPECT_FALSE(client.sync()->value());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 3", "automate 3", "endEdit 3"}));
    EXPECT_TRUE(sw.mousePressed(1, 1, PointerButton::left, true, none)); // a double click is one more toggle
    EXPECT_TRUE(client.sync()->value());
    client.sync()->setFromEditor(false);
    // Alt-click sets the default, which is on.
    EXPECT_TRUE(sw.mousePressed(1, 1, PointerButton::left, false, alt));
    EXPECT_TRUE(client.sync()->value());

    context->hovered = &sw;
    LitMaps maps(40, 20);
    maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
    maps.draw(sw, {IntRect{0, 0, 40, 20}});
    EXPECT_EQ(maps.d(20, 10).a, 40); // off look (the animation has not moved) plus the glow
}

TEST_F(LitSwitch, AHostChangeAnimatesThePaddle)
{
    client.sync()->setFromEditor(false);
    UIOnOffSwitch sw(context, IntRect{0, 0, 40, 20}, client.sync());
    sw.tick(0.1, 0.0);
    EXPECT_EQ(sw.onAmount(), 0.0f);
    Vec<IntRect> dirty;
    // Draining first empties the dirty list, so the count below holds only the mark made by the
    // host change.
    context->dirtyListPBR.drainInto(dirty);
    client.sync()->applyHostValue(1.0);
    dirty.clear();
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 1u); // the listener marks it
    sw.tick(0.1, 0.0);
    // A tick of 0.1 s moves the on amount toward 1 by the factor 1 − e^−1.
    EXPECT_NEAR(sw.onAmount(), 1.0 - std::exp(-1.0), 1e-6);
}

TEST(LitWidgetGestures, AHostThatClosesTheEditorInsideAClicksBeginHearsOnlyItsEnd)
{
    // The clicks that change a value in a gesture of their own, with a host
    // that listens and one that closes the editor inside the begin.
    using plugkit_test::TestClient;
    // Each factory builds a fresh widget on the context and client it is given, so each case
    // starts clean.
    auto knob = [](UIContext* c, TestClient& t) { return createObject<UIKnob>(c, IntRect{0, 0, 64, 64}, t.delay()); };
    // The slider factory takes a parameter index so that the float and integer cases can share it.
    auto slider = [](int32_t index) {
        return [index](UIContext* c, TestClient& t) {
            return createObject<UISlider>(c, IntRect{0, 0, 64, 64}, t.parameter(index));
        };
    };
    auto paddle = [](UIContext* c, TestClient& t) {
        return createObject<UIOnOffSwitch>(c, IntRect{0, 0, 64, 64}, t.sync());
    };
    // Delay: 0..2000, default 1000; note: 0..15, default 3; sync: default on.
    gesturetest::checkOwnGestureClicks({
        {"knob, Alt-click", knob, false, true, plugkit_test::kDelay, 0.005, 0.5},
        {"knob, double click", knob, true, false, plugkit_test::kDelay, 0.005, 0.5},
        {"slider on a float, Alt-click", slider(plugkit_test::kDelay), false, true, plugkit_test::kDelay, 0.005, 0.5},
        {"slider on an integer, Alt-click", slider(plugkit_test::kNote), false, true, plugkit_test::kNote, 0.6, 0.2},
        {"slider on an integer, double click", slider(plugkit_test::kNote), true, false, plugkit_test::kNote, 0.6, 0.2},
        {"switch, click", paddle, false, false, plugkit_test::kSync, 1.0, 0.0},
        {"switch, Alt-click", paddle, false, true, plugkit_test::kSync, 0.0, 1.0},
    });
}

} // namespace
