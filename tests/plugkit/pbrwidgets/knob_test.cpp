/*
 * Tests the lit knob and the image knob by drawing them into LitMaps and comparing the diffuse,
 * depth and material maps pixel by pixel. knobModel recomputes each pixel from the knob's public
 * fields and a KnobState, going through trail, body depth, body colour and material, and dots in
 * that order. modelMismatches counts the pixels where the model and the maps differ. The other
 * tests cover split and partial dirty rectangles, a knob past the editor's edge, hover and the
 * press animation, hit-testing and resets, drag sensitivity and stops, and listener lifetime. They
 * also cover the image knob's turned face and its blending by coverage. The WidgetTest fixture
 * supplies context, client and log.
 */
#include "plugkit/pbrwidgets/imageknob.h"
#include "plugkit/pbrwidgets/knob.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "litmaps.h"
#include "widgettest.h"

using namespace plugkit;
using namespace littest;

namespace {

// Every map is cleared to these values and the model starts every pixel from them. Untouched
// pixels therefore compare equal, and any stray write shows up as a difference.
constexpr ColorRGBA8 kStartDiffuse{100, 110, 120, 5};
constexpr uint16_t kStartDepth = 20000;
constexpr ColorRGBA8 kStartMaterial{40, 50, 60, 255};

// ---------------------------------------------------------------------------
// A model of the lit knob, written pixel by pixel: every shape's formula is
// evaluated at each pixel in drawing order.

uint8_t blendByte(uint32_t fg, uint32_t bg, uint32_t a)
{
    // A truncating blend: a = 255 gives fg and a = 0 gives bg. For example, fg 200 over bg 100 at
    // a = 128 gives (25600 + 12700) / 255 = 150.
    return uint8_t((fg * a + bg * (255 - a)) / 255);
}

// The same weight applies to all four channels, alpha included.
ColorRGBA8 blendModel(ColorRGBA8 fg, ColorRGBA8 bg, uint32_t a)
{
    return {blendByte(fg.r, bg.r, a), blendByte(fg.g, bg.g, a), blendByte(fg.b, bg.b, a), blendByte(fg.a, bg.a, a)};
}

uint16_t heightModel(uint16_t old, uint16_t value, uint32_t weight)
{
    // The weight is on a 16-bit scale and the result truncates. For example, 65535 over 0 at
    // weight 32768 gives exactly 32768.
    return uint16_t((uint64_t(value) * weight + uint64_t(old) * (65535 - weight)) / 65535);
}

// One pixel of the three maps: diffuse colour, 16-bit depth and material.
struct Pixel {
    ColorRGBA8 d;
    uint16_t z;
    ColorRGBA8 m;
};

// The coverage of a trail sector at a pixel, or -1 when it is not drawn.
int32_t sectorModel(float px, float py, float x, float y, float rIn, float rOut, float a0, float a1)
{
    const float twoPi = 6.28318530717958647692f;
    // An empty angular range draws nothing.
    if (a0 == a1)
        return -1;
    // A range that wraps past the end of the turn is extended by a full turn, so that a0 < a1
    // holds from here on.
    if (a0 > a1)
        a1 += twoPi;
    // Ranges reaching below −π are moved up a turn, so that they overlap the atan2 results in (−π,
    // π] once at most one more turn is added below.
    if (a0 < -3.14159265358979323846f || a1 < -3.14159265358979323846f) {
        a0 += twoPi;
        a1 += twoPi;
    }
    const float dx = px - x, dy = py - y;
    const float d2 = dx * dx + dy * dy;
    // Rejects on the squared distance, with a one-pixel margin on both sides, before the square
    // root is taken.
    const float skip = rIn - 1.0f > 0.0f ? rIn - 1.0f : 0.0f;
    if (d2 < skip * skip || d2 > (rOut + 1.0f) * (rOut + 1.0f))
        return -1;
    const float d = std::sqrt(d2);
    // The sector is half-open in radius: a pixel at rIn is drawn, one at rOut is not.
    if (d < rIn || d >= rOut)
        return -1;
    // Radial edges are softened. Within one pixel of the outer radius, coverage is rOut − d;
    // within one pixel of the inner radius, it is d − rIn. For example, rOut = 20 and d = 19.25
    // give 0.75.
    float c = 1.0f;
    if (d + 1.0f > rOut)
        c = rOut - d;
    else if (d < rIn + 1.0f)
        c = d - rIn;
    // atan2 returns a value in (−π, π]; one added turn reaches ranges that were shifted or
    // extended past π.
    float theta = std::atan2(dy, dx);
    if (theta < a0 || theta > a1)
        theta += twoPi;
    if (theta < a0 || theta > a1)
        return -1;
    // w is the angle one pixel of arc spans at distance d, so the angular ends fade over about one
    // pixel: at d = 10, w = 0.1 rad.
    const float w = 1.0f / d;
    if (a0 + w > theta)
        c *= (theta - a0) / w;
    else if (theta + w > a1)
        c *= (a1 - theta) / w;
    // Rounded to a byte, so full coverage of 1.0 gives 255.
    return int32_t(c * 255.0f + 0.5f) & 0xFF;
}

// A disc's weight at squared distance d2, or -1 outside it.
int32_t discModel(float d2, float rIn, float rOut, bool power)
{
    // Inside rIn the weight is full; between the radii it falls with the squared distance. For
    // example, rIn = 0, rOut = 10 and d2 = 50 give t = 0.5 and a weight of trunc(0.5 × 65535 +
    // 0.5) = 32768. With power set, the fall follows t^1.2 instead.
    if (d2 < rIn * rIn)
        return 65535;
    if (d2 < rOut * rOut) {
        const float t = (d2 - rIn * rIn) / (rOut * rOut - rIn * rIn);
        return int32_t((1.0f - (power ? std::pow(t, 1.2f) : t)) * 65535.0f + 0.5f);
    }
    return -1;
}

// The state the model takes as given rather than reading it from the widget: value in 0..1, the
// press amount, hover and drag.
struct KnobState {
    float value; // normalized
    float press;
    bool hovered;
    bool dragged;
};

// The knob k (its fields) drawn over one pixel (element coordinates).
Pixel knobModel(const UIKnob& k, int32_t w, int32_t h, KnobState s, int32_t px, int32_t py, Pixel p)
{
    const int32_t side = w < h ? w : h;
    // The body sits in the largest centred square, and a wide element's horizontal margin is
    // rounded down to whole pixels. For example, w = 100 and h = 64 give cx = (36 + 63) / 2 =
    // 49.5, while w = 41 and h = 40 give 19.5 rather than 20.
    const float cx = w > h ? float((w - h) / 2 * 2 + h - 1) / 2.0f : float(w - 1) / 2.0f;
    const float cy = h > w ? float((h - w) / 2 * 2 + w - 1) / 2.0f : float(h - 1) / 2.0f;
    const float half = float(side) / 2.0f;
    const float R = k.bodyRadius * half;
    const float fx = float(px), fy = float(py);
    // Every angle is shifted by 3π/2 before use, and the dot positions below add a further quarter
    // turn.
    const double turn = 4.71238898038469;
    const float lo = float(k.angleMin + turn), hi = float(k.angleMax + turn), org = float(k.angleOrigin + turn);
    // The current angle is interpolated in double between the shifted ends and then rounded to
    // float; the test requires the widget to match this exactly.
    const float cur = float(double(lo) * (1.0 - s.value) + double(hi) * s.value);

    if (k.trailEnabled) {
        // When the origin lies above the current angle, the lit part runs from the current angle
        // up to the origin, and the separate below colour applies if it is enabled.
        const bool below = org > cur;
        ColorRGBA8 lit = below && k.useTrailColourBelow ? k.trailLitColourBelow : k.trailLitColour;
        // While dragged, the lit alpha doubles and is capped at 255: 100 becomes 200, and 200
        // becomes 255.
        if (s.dragged)
            lit.a = uint8_t(std::min(2 * int(lit.a), 255));
        const float tx = cx + k.trailOffsetX * R, ty = cy + k.trailOffsetY * R;
        const float rIn = k.trailInnerRadius * half, rOut = k.trailOuterRadius * half;
        // Three sectors in order: unlit from the low end to the nearer of origin and current, lit
        // between those two, and unlit up to the high end. The trail touches only diffuse.
        const float a[4] = {lo, below ? cur : org, below ? org : cur, hi};
        const ColorRGBA8 colours[3] = {k.trailUnlitColour, lit, k.trailUnlitColour};
        for (int i = 0; i < 3; ++i) {
            const int32_t c = sectorModel(fx, fy, tx, ty, rIn, rOut, a[i], a[i + 1]);
            if (c >= 0)
                p.d = blendModel(colours[i], p.d, uint32_t(c));
        }
    }

    const float dx = cx - fx, dy = cy - fy;
    const float d2 = dx * dx + dy * dy;
    const float bump = 3.0f * R / 5.0f;
    // The depth target for styles 1 to 3 is 65535 at rest and 45000 fully pressed; at press 0.5 it
    // is 32767.5 + 22500 + 0.5 = 55268.
    const uint16_t sunk = uint16_t((1.0f - s.press) * 65535.0f + s.press * 45000.0f + 0.5f);
    const float rim = R - 5.0f > 0.0f ? R - 5.0f : 0.0f;
    int32_t weight = -1;
    uint16_t height = 0;
    // Style 0 first raises a bump from 0.6 R out to R, then blends a dimple inside 0.6 R toward
    // 38400. Styles 1, 2 and 3 blend toward the sunk height as a rim ring, a full linear disc and
    // a power-curve disc respectively. Any other style leaves depth unchanged.
    switch (k.bodyStyle) {
    case 0:
        weight = discModel(d2, bump, R, true);
        if (weight >= 0)
            p.z = heightModel(p.z, 65535, uint32_t(weight));
        weight = discModel(d2, 0.0f, bump, false);
        height = 38400;
        break;
    case 1:
        weight = discModel(d2, rim, R, false);
        height = sunk;
        break;
    case 2:
        weight = discModel(d2, 0.0f, R, false);
        height = sunk;
        break;
    case 3:
        weight = discModel(d2, 2.0f, R, true);
        height = sunk;
        break;
    default:
        break;
    }
    if (weight >= 0)
        p.z = heightModel(p.z, height, uint32_t(weight));

    // The body colour has alpha 30 only while hovered and not dragged. Its last pixel inside R is
    // blended by where d2 falls between (R − 1)² and R².
    const ColorRGBA8 body{k.bodyDiffuse.r, k.bodyDiffuse.g, k.bodyDiffuse.b, uint8_t(s.hovered && !s.dragged ? 30 : 0)};
    const float edge = R - 1.0f > 0.0f ? R - 1.0f : 0.0f;
    if (d2 < edge * edge)
        p.d = body;
    else if (d2 < R * R)
        p.d = blendModel(body, p.d, uint32_t((1.0f - (d2 - edge * edge) / (R * R - edge * edge)) * 255.0f + 0.5f));
    // Material is solid inside R − 5 and fades to the map's own value at R, a wider band than the
    // one-pixel diffuse edge.
    if (d2 < rim * rim)
        p.m = k.bodyMaterial;
    else if (d2 < R * R)
        p.m =
            blendModel(k.bodyMaterial, p.m, uint32_t((1.0f - (d2 - rim * rim) / (R * R - rim * rim)) * 255.0f + 0.5f));

    // The press amount moves the dots between dotDistance and dotDistancePressed and shifts their
    // colour from unlit to lit, with each channel truncated.
    const float dist = (1.0f - s.press) * k.dotDistance + s.press * k.dotDistancePressed;
    ColorRGBA8 dot;
    dot.r = uint8_t(float(k.dotDiffuseLit.r) * s.press + float(k.dotDiffuseUnlit.r) * (1.0f - s.press));
    dot.g = uint8_t(float(k.dotDiffuseLit.g) * s.press + float(k.dotDiffuseUnlit.g) * (1.0f - s.press));
    dot.b = uint8_t(float(k.dotDiffuseLit.b) * s.press + float(k.dotDiffuseUnlit.b) * (1.0f - s.press));
    dot.a = uint8_t(float(k.dotDiffuseLit.a) * s.press + float(k.dotDiffuseUnlit.a) * (1.0f - s.press));
    const float pi = 3.14159265358979323846f;
    // When dotCount is zero or negative the loop body never runs, so the division by dotCount is
    // never reached.
    for (int32_t i = 0; i < k.dotCount; ++i) {
        const float share = 2.0f * pi * float(i) / float(k.dotCount);
        // Dot i sits at the current angle plus a quarter turn plus its share of a full turn.
        // Because y uses −cos, angles are measured clockwise from straight up.
        const float phi = cur + pi / 2.0f + share;
        const float x = cx + std::sin(phi) * R * dist, y = cy - std::cos(phi) * R * dist;
        // t is 1 for the first dot (share 0), 0 at a quarter and three quarters of the way round,
        // and −1 opposite. So the first dot gets dotRadiusMax, the quarter dots get dotRadiusMin,
        // and the opposite dot gets 2·min − max, clamped at 0.
        const float t = 2.0f * std::fabs(share - pi) / pi - 1.0f;
        float r = (1.0f - t) * k.dotRadiusMin + t * k.dotRadiusMax;
        r = (r > 0.0f ? r : 0.0f) * R;
        const float ex = x - fx, ey = y - fy;
        const float e2 = ex * ex + ey * ey;
        // Each dot blends depth toward dotDepth with a linear weight and diffuse with a weight of
        // 1 − e2/r². Its material is solid within 0.714 r and fades out to r.
        const int32_t wz = discModel(e2, 0.0f, r, false);
        if (wz >= 0)
            p.z = heightModel(p.z, k.dotDepth, uint32_t(wz));
        if (e2 < r * r) {
            p.d = blendModel(dot, p.d, uint32_t((1.0f - e2 / (r * r)) * 255.0f + 0.5f));
            const float core = 0.714f * r;
            if (e2 < core * core)
                p.m = k.dotMaterial;
            else
                p.m = blendModel(k.dotMaterial, p.m,
                                 uint32_t((1.0f - (e2 - core * core) / (r * r - core * core)) * 255.0f + 0.5f));
        }
    }
    return p;
}

// Pixels of the maps (element at the maps' origin, shifted by sx, sy) that
// differ from the model.
int32_t modelMismatches(const LitMaps& maps, const UIKnob& k, int32_t w, int32_t h, KnobState s, int32_t sx = 0,
                        int32_t sy = 0)
{
    // Element coordinates are map coordinates minus the shift. Only the first five failing pixels
    // are reported in detail, but every mismatch is counted.
    int32_t n = 0;
    for (int32_t y = 0; y < maps.height; ++y)
        for (int32_t x = 0; x < maps.width; ++x) {
            const Pixel p = knobModel(k, w, h, s, x - sx, y - sy, Pixel{kStartDiffuse, kStartDepth, kStartMaterial});
            const bool same = sameColour(p.d, maps.d(x, y)) && p.z == maps.z(x, y) && sameColour(p.m, maps.m(x, y));
            if (!same && n < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": depth " << maps.z(x, y) << " model " << p.z
                              << ", diffuse " << int(maps.d(x, y).r) << "/" << int(maps.d(x, y).a) << " model "
                              << int(p.d.r) << "/" << int(p.d.a);
            n += !same;
        }
    return n;
}

class LitKnob : public WidgetTest {
protected:
    // Fresh maps the size of the knob, cleared to the start values, then drawn through only the
    // given dirty rectangles.
    LitMaps drawn(UIKnob& knob, const std::vector<IntRect>& rects)
    {
        LitMaps maps(knob.width(), knob.height());
        maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
        maps.draw(knob, rects);
        return maps;
    }
};

TEST_F(LitKnob, CentreOfTheDefaultKnobAtHalfValue)
{
    // Guards the expected numbers below, which assume a normalized value of exactly 0.5.
    UIKnob knob(context, IntRect{0, 0, 64, 64}, client.delay());
    ASSERT_EQ(client.delay()->normalizedValue(), 0.5);
    const LitMaps maps = drawn(knob, {IntRect{0, 0, 64, 64}});
    // Centre (31.5, 31.5), R = 24: (31, 31) lies inside the body's core.
    EXPECT_TRUE(sameColour(maps.d(31, 31), ColorRGBA8{233, 235, 236, 0}));
    EXPECT_TRUE(sameColour(maps.m(31, 31), ColorRGBA8{0, 255, 128, 255}));
    // Style 0: the bump stores 65535, then the dimple of radius 14.4 blends
    // toward 38400 with weight trunc((1 - 0.5 / 207.36) × 65535 + 0.5) = 65377:
    // (38400 × 65377 + 65535 × 158) / 65535 = 38465.
    EXPECT_EQ(maps.z(31, 31), 38465);
    // The corner is outside the trail and the body.
    EXPECT_TRUE(sameColour(maps.d(0, 0), kStartDiffuse));
    EXPECT_EQ(maps.z(0, 0), kStartDepth);
    EXPECT_EQ(maps.guardChanges(), 0);
}

TEST_F(LitKnob, EveryStyleMatchesTheModel)
{
    // Styles 4 and −1 are outside the four shapes the model knows, and for them the model leaves
    // depth unchanged.
    const int32_t styles[] = {0, 1, 2, 3, 4, -1};
    for (int32_t style : styles) {
        SCOPED_TRACE("style " + std::to_string(style));
        UIKnob knob(context, IntRect{0, 0, 64, 64}, client.delay());
        knob.bodyStyle = style;
        const LitMaps maps = drawn(knob, {IntRect{0, 0, 64, 64}});
        EXPECT_EQ(modelMismatches(maps, knob, 64, 64, KnobState{0.5f, 0.0f, false, false}), 0);
        EXPECT_EQ(maps.guardChanges(), 0);
    }
}

TEST_F(LitKnob, SettingsAndValuesMatchTheModel)
{
    // Each case sets the value, origin, below colour, dot count, largest dot radius and trail
    // offset, with body style 1 throughout. The wide and tall cases exercise the centring of the
    // body square, and the negative count exercises the empty dot loop.
    struct Case {
        const char* name;
        int32_t w, h;
        double value; // normalized
        float origin;
        bool useBelow;
        int32_t dots;
        float dotMax;
        float offsetX;
    } cases[] = {
        {"value 0", 64, 64, 0.0, -2.35619449f, false, 7, 0.127f, 0.0f},
        {"value 1", 64, 64, 1.0, -2.35619449f, false, 7, 0.127f, 0.0f},
        {"below a centred origin", 64, 64, 0.2, 0.0f, true, 7, 0.127f, 0.0f},
        {"above a centred origin", 64, 64, 0.8, 0.0f, true, 7, 0.127f, 0.0f},
        {"no dots", 64, 64, 0.3, -2.35619449f, false, 0, 0.127f, 0.0f},
        {"negative dot count", 64, 64, 0.3, -2.35619449f, false, -3, 0.127f, 0.0f},
        {"dots of two sizes", 64, 64, 0.7, -2.35619449f, false, 12, 0.3f, 0.0f},
        {"wide element", 90, 50, 0.4, -2.35619449f, false, 7, 0.127f, 0.0f},
        {"tall element", 40, 70, 0.6, -2.35619449f, false, 7, 0.127f, 0.0f},
        {"trail moved past the edge", 48, 48, 0.6, -2.35619449f, false, 7, 0.127f, 0.5f},
        {"small knob", 9, 9, 0.5, -2.35619449f, false, 5, 0.127f, 0.0f},
        {"tiny knob", 2, 3, 0.5, -2.35619449f, false, 3, 0.127f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is set before the knob is built, and the same value is handed to the model.
        client.delay()->setFromEditorNormalized(c.value);
        UIKnob knob(context, IntRect{0, 0, c.w, c.h}, client.delay());
        knob.angleOrigin = c.origin;
        knob.useTrailColourBelow = c.useBelow;
        knob.dotCount = c.dots;
        knob.dotRadiusMax = c.dotMax;
        knob.trailOffsetX = c.offsetX;
        knob.bodyStyle = 1;
        const LitMaps maps = drawn(knob, {IntRect{0, 0, c.w, c.h}});
        EXPECT_EQ(modelMismatches(maps, knob, c.w, c.h, KnobState{float(c.value), 0.0f, false, false}), 0);
        EXPECT_EQ(maps.guardChanges(), 0);
    }
}

TEST_F(LitKnob, DirtyRectanglesBoundTheDrawingAndSplittingChangesNothing)
{
    UIKnob knob(context, IntRect{0, 0, 64, 64}, client.delay());
    const LitMaps whole = drawn(knob, {IntRect{0, 0, 64, 64}});
    struct Split {
        int32_t x, y;
    } splits[] = {{31, 31}, {32, 32}, {10, 50}, {1, 63}};
    for (const Split& s : splits) {
        SCOPED_TRACE(::testing::Message() << "split at " << s.x << "," << s.y);
        const LitMaps split = drawn(knob, quarters(IntRect{0, 0, 64, 64}, s.x, s.y));
        EXPECT_EQ(differences(whole, split), 0);
    }
    // Two disjoint rectangles: nothing outside them may change, and every pixel inside them must
    // equal the whole drawing.
    const std::vector<IntRect> parts = {IntRect{5, 7, 29, 40}, IntRect{40, 0, 64, 12}};
    const LitMaps some = drawn(knob, parts);
    EXPECT_EQ(changesOutside(some, parts, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    EXPECT_EQ(some.guardChanges(), 0);
    for (const IntRect& r : parts)
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                ASSERT_TRUE(sameColour(some.d(x, y), whole.d(x, y)));
                ASSERT_EQ(some.z(x, y), whole.z(x, y));
                ASSERT_TRUE(sameColour(some.m(x, y), whole.m(x, y)));
            }
}

TEST_F(LitKnob, AKnobPastTheEditorsEdgeDrawsItsVisiblePart)
{
    UIKnob full(context, IntRect{0, 0, 64, 64}, client.delay());
    const LitMaps whole = drawn(full, {IntRect{0, 0, 64, 64}});
    // Its views start at the part inside the window: 10 columns and 6 rows cut.
    UIKnob cut(context, IntRect{-10, -6, 54, 58}, client.delay());
    LitMaps maps(54, 58);
    maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
    maps.draw(cut, {IntRect{0, 0, 54, 58}});
    EXPECT_EQ(maps.guardChanges(), 0);
    // Map pixel (x, y) corresponds to pixel (x + 10, y + 6) of the uncut knob.
    int32_t n = 0;
    for (int32_t y = 0; y < 58; ++y)
        for (int32_t x = 0; x < 54; ++x)
            n += !sameColour(maps.d(x, y), whole.d(x + 10, y + 6)) || maps.z(x, y) != whole.z(x + 10, y + 6) ||
                 !sameColour(maps.m(x, y), whole.m(x + 10, y + 6));
    EXPECT_EQ(n, 0);
}

TEST_F(LitKnob, PressHoverAndDragChangeTheLookAsTheModelSays)
{
    // A root element lets the click go through routeMouseClick, which sets context->dragged.
    UIElement root(context, 0);
    root.position = IntRect{0, 0, 64, 64};
    auto* knob = createObject<UIKnob>(context, IntRect{0, 0, 64, 64}, client.delay());
    root.attachChild(knob);
    knob->bodyStyle = 2;
    MouseInputState none{};
    // A move to the centre hovers the knob. Style 2 makes the pressed depth, the sunk height,
    // cover the whole disc.
    knob->mouseMoved(31, 31, 0, 0, none);
    ASSERT_TRUE(knob->hovered());
    {
        SCOPED_TRACE("hovered");
        const LitMaps maps = drawn(*knob, {IntRect{0, 0, 64, 64}});
        EXPECT_EQ(maps.d(31, 31).a, 30);
        EXPECT_EQ(modelMismatches(maps, *knob, 64, 64, KnobState{0.5f, 0.0f, true, false}), 0);
    }
    ASSERT_TRUE(root.routeMouseClick(31, 31, PointerButton::left, false, none));
    ASSERT_EQ(context->dragged, knob);
    // Three 0.01 s ticks while dragged raise the press amount. With the 1/40 s time constant the
    // next test measures, 0.03 s gives about 1 − e^−1.2 ≈ 0.70.
    for (int i = 0; i < 3; ++i)
        knob->tick(0.01, 0.0);
    {
        SCOPED_TRACE("pressed");
        const float press = knob->pressAmount();
        EXPECT_GT(press, 0.5f);
        const LitMaps maps = drawn(*knob, {IntRect{0, 0, 64, 64}});
        EXPECT_EQ(maps.d(31, 31).a, 0); // no glow while dragged
        EXPECT_EQ(modelMismatches(maps, *knob, 64, 64, KnobState{0.5f, press, true, true}), 0);
    }
    knob->pointerLeft();
    EXPECT_FALSE(knob->hovered());
    // (0, 0) lies outside the circle, so moving there does not hover the knob again.
    knob->mouseMoved(0, 0, 0, 0, none);
    EXPECT_FALSE(knob->hovered());
}

TEST_F(LitKnob, PressAnimationClosesOneMinusOneOverEEveryTimeConstant)
{
    UIKnob knob(context, IntRect{0, 0, 64, 64}, client.delay());
    Vec<IntRect> dirty;
    // Drains whatever construction queued, so later drains see only what the ticks mark.
    context->dirtyListPBR.drainInto(dirty);
    // The knob counts as pressed while context->dragged points to it.
    context->dragged = &knob;
    // A tick of 1/40 s, one time constant, closes 1 − 1/e of the gap to 1.
    knob.tick(1.0 / 40.0, 0.0);
    EXPECT_NEAR(knob.pressAmount(), 1.0 - std::exp(-1.0), 1e-6);
    dirty.clear();
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 1u);
    knob.tick(1.0 / 40.0, 0.0);
    EXPECT_NEAR(knob.pressAmount(), 1.0 - std::exp(-2.0), 1e-6);
    // Released: back toward 0 from where it was.
    context->dragged = nullptr;
    const float before = knob.pressAmount();
    knob.tick(1.0 / 40.0, 0.0);
    EXPECT_NEAR(knob.pressAmount(), before * std::exp(-1.0), 1e-6);
    // A change of 0.001 or less neither stores nor marks dirty.
    for (int i = 0; i < 400; ++i)
        knob.tick(1.0 / 40.0, 0.0);
    const float settled = knob.pressAmount();
    // The update is skipped once a step would be 0.001 or smaller. A step from p toward 0 is p(1 −
    // e^−1), so the value settles at or below 0.001 / 0.632 ≈ 0.00158.
    EXPECT_LE(settled, 0.001f / (1.0f - std::exp(-1.0f)) + 1e-6f);
    dirty.clear();
    context->dirtyListPBR.drainInto(dirty);
    knob.tick(1.0 / 40.0, 0.0);
    EXPECT_EQ(knob.pressAmount(), settled);
    dirty.clear();
    context->dirtyListPBR.drainInto(dirty);
    EXPECT_EQ(dirty.length(), 0u);
}

TEST_F(LitKnob, ClicksOnlyInsideTheCircleAndResetsInOneGesture)
{
    UIElement root(context, 0);
    root.position = IntRect{0, 0, 100, 64};
    // On a wide element the circle lies in the centred 64-pixel square, so a click at x = 10
    // misses it.
    auto* knob = createObject<UIKnob>(context, IntRect{0, 0, 100, 64}, client.delay());
    root.attachChild(knob);
    MouseInputState none{};
    // The circle is centred in the middle square: columns 18..81.
    EXPECT_FALSE(root.routeMouseClick(10, 32, PointerButton::left, false, none));
    EXPECT_EQ(context->dragged, nullptr);
    client.delay()->setFromEditor(300.0);
    log.clear();
    // With the fourth argument true, the press resets the value to 1000 in one complete
    // begin/automate/end edit. It then starts a drag whose own beginEdit follows, and that drag is
    // ended by hand afterwards.
    ASSERT_TRUE(root.routeMouseClick(50, 32, PointerButton::left, true, none));
    EXPECT_EQ(client.delay()->value(), 1000.0);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 0", "automate 0", "endEdit 0", "beginEdit 0"}));
    EXPECT_EQ(context->dragged, knob);
    knob->dragEnded();
    context->dragged = nullptr;
    client.delay()->setFromEditor(300.0);
    log.clear();
    MouseInputState alt{};
    alt.alt = 1;
    // An Alt press gives the same reset but starts no drag, so the log ends with endEdit.
    ASSERT_TRUE(knob->mousePressed(50, 32, PointerButton::left, false, alt));
    EXPECT_EQ(client.delay()->value(), 1000.0);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"beginEdit 0", "automate 0", "endEdit 0"}));
}

TEST_F(LitKnob, DragsWithSensitivityModifiersAndStops)
{
    UIKnob knob(context, IntRect{0, 0, 64, 64}, client.delay());
    FloatParameter* p = client.delay();
    MouseInputState none{}, control{}, shift{}, alt{};
    control.control = 1;
    shift.shift = 1;
    alt.alt = 1;
    knob.dragStarted();
    // One element height down lowers the value by a quarter of the range.
    knob.dragMoved(0, 96, 0, 64, none);
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.25);
    // Control and Shift each scale the motion to a tenth: 64 pixels up raises the value by 0.025,
    // from 0.25 to 0.275 and then to 0.3.
    knob.dragMoved(0, 96, 0, -64, control);
    EXPECT_NEAR(p->normalizedValue(), 0.275, 1e-6);
    knob.dragMoved(0, 96, 0, -64, shift);
    EXPECT_NEAR(p->normalizedValue(), 0.3, 1e-6);
    // With sensitivity 1, 32 pixels are half the range. That pushes 0.3 below 0, so the value is
    // pinned and the pointer's y of 96 is recorded as the low stop.
    knob.setDragSensitivity(1.0f);
    EXPECT_EQ(knob.dragSensitivity(), 1.0f);
    knob.dragMoved(0, 96, 0, 32, none);
    EXPECT_NEAR(p->normalizedValue(), 0.0, 1e-9); // 0.3 - 0.5 pinned at 0
    EXPECT_EQ(knob.dragStops().low, 96.0f);
    // Further travel below the stop is ignored, even upward travel reported there.
    knob.dragMoved(0, 120, 0, -10, none);
    EXPECT_EQ(p->normalizedValue(), 0.0);
    // Back above it: the value follows at once.
    knob.dragMoved(0, 90, 0, -16, none);
    EXPECT_NEAR(p->normalizedValue(), 0.25, 1e-6);
    EXPECT_EQ(knob.dragStops().low, std::numeric_limits<float>::infinity());
    // 200 pixels up overshoots 1, so the value is pinned and y = 10 becomes the high stop. At y =
    // 5, beyond it, a downward move of 3 changes nothing.
    knob.dragMoved(0, 10, 0, -200, none);
    EXPECT_EQ(p->normalizedValue(), 1.0);
    EXPECT_EQ(knob.dragStops().high, 10.0f);
    knob.dragMoved(0, 5, 0, 3, none);
    EXPECT_EQ(p->normalizedValue(), 1.0);
    knob.dragMoved(0, 5, 0, 0, alt); // Alt goes to the default, but the stop still blocks
    EXPECT_EQ(p->normalizedValue(), 1.0);
    // At y = 20, back inside the high stop, Alt sets the default, which is normalized 0.5.
    knob.dragMoved(0, 20, 0, 0, alt);
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.5);
    log.clear();
    // Ending the drag logs only endEdit and reopens both stops, to +∞ for low and −∞ for high.
    knob.dragEnded();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"endEdit 0"}));
    EXPECT_EQ(knob.dragStops().low, std::numeric_limits<float>::infinity());
    EXPECT_EQ(knob.dragStops().high, -std::numeric_limits<float>::infinity());
}

TEST_F(LitKnob, ListensUntilDestroyedAndAHostChangeMarksItDirty)
{
    // The knob adds one listener to the parameter while it exists and removes it when it leaves
    // scope.
    const size_t before = client.delay()->listenerCount();
    {
        UIKnob knob(context, IntRect{3, 4, 67, 68}, client.delay());
        EXPECT_EQ(client.delay()->listenerCount(), before + 1);
        Vec<IntRect> dirty;
        context->dirtyListPBR.drainInto(dirty);
        dirty.clear();
        // A host-side change marks exactly one dirty rectangle, the knob's own position {3, 4, 67,
        // 68}.
        client.delay()->applyHostValue(0.9);
        context->dirtyListPBR.drainInto(dirty);
        ASSERT_EQ(dirty.length(), 1u);
        EXPECT_EQ(dirty[0].minX, 3);
        EXPECT_EQ(dirty[0].maxY, 68);
        EXPECT_EQ(knob.layerFlags, kLayerPBR | kLayerAnimated);
    }
    EXPECT_EQ(client.delay()->listenerCount(), before);
}

// A face of side 16 with uniform frames: coverage c, colour, height grey, material.
Mipmap<ColorRGBA8>* uniformFace(uint8_t coverage)
{
    // Four 16-pixel frames laid side by side: x / 16 selects the frame, and the coverage sits in
    // the red byte of the first.
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(64, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const ColorRGBA8 frames[4] = {{coverage, 0, 0, 255}, {10, 20, 30, 40}, {90, 90, 90, 255}, {1, 2, 3, 4}};
            image->row(y)[x] = frames[x / 16];
        }
    return makeMipmapFromImage(image, 0);
}

// The 16-pixel face of a 32 x 32 image knob turned to value: the pixels that
// differ from face inside it or from the start maps outside it, and how many
// lie inside.
struct FaceCheck {
    int32_t wrong = 0;
    int32_t inside = 0;
};
FaceCheck checkTurnedFace(const LitMaps& maps, double value, const Pixel& face)
{
    // The same shifted angle range and current angle the knob model uses, with ends of
    // ±2.35619449, followed by the further quarter turn.
    const float lo = float(-2.35619449 + 4.71238898038469), hi = float(2.35619449 + 4.71238898038469);
    const float angle = float(double(lo) * (1.0 - value) + double(hi) * value);
    const float phi = angle + 3.14159265358979323846f / 2.0f;
    const float c = std::cos(phi), s = std::sin(phi);
    FaceCheck check;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            // Each pixel's offset from (15.5, 15.5) is rotated into face coordinates centred at 8.
            // Pixels whose centre maps inside [0.5, 15.5) on both axes must show the face; all
            // others must keep the start values.
            const float u = c * dx + s * dy + 8.0f, v = c * dy - s * dx + 8.0f;
            const bool in = u >= 0.5f && u < 15.5f && v >= 0.5f && v < 15.5f;
            check.inside += in;
            const Pixel expect = in ? face : Pixel{kStartDiffuse, kStartDepth, kStartMaterial};
            check.wrong +=
                !sameColour(maps.d(x, y), expect.d) || maps.z(x, y) != expect.z || !sameColour(maps.m(x, y), expect.m);
        }
    return check;
}

TEST_F(LitKnob, ImageKnobDrawsItsFaceTurnedAtItsOwnScale)
{
    Mipmap<ColorRGBA8>* face = uniformFace(255);
    // The expected depth is the mean of the height frame's three channels, 270 / 3 = 90, scaled by
    // 257 to 16 bits, which gives 23130.
    const uint16_t grey = uint16_t(int32_t(270.0f * 257.0f / 3.0f + 0.5f));
    const double values[] = {0.0, 0.3, 0.5, 1.0};
    for (double value : values) {
        SCOPED_TRACE(::testing::Message() << "value " << value);
        client.delay()->setFromEditorNormalized(value);
        UIImageKnob knob(context, IntRect{0, 0, 32, 32}, client.delay(), face);
        knob.trailEnabled = false;
        const LitMaps maps = drawn(knob, {IntRect{0, 0, 32, 32}});
        EXPECT_EQ(maps.guardChanges(), 0);
        // The face of side 16 turned about (15.5, 15.5); every sample of a
        // uniform frame is that frame's colour.
        const auto [wrong, inside] = checkTurnedFace(maps, value, Pixel{{10, 20, 30, 40}, grey, {1, 2, 3, 4}});
        EXPECT_EQ(wrong, 0);
        // About 15 × 15 pixels of face.
        EXPECT_GT(inside, 180);
        EXPECT_LT(inside, 260);
    }
    destroyObject(face);

    // No coverage: nothing changes.
    Mipmap<ColorRGBA8>* empty = uniformFace(0);
    UIImageKnob bare(context, IntRect{0, 0, 32, 32}, client.delay(), empty);
    bare.trailEnabled = false;
    const LitMaps untouched = drawn(bare, {IntRect{0, 0, 32, 32}});
    EXPECT_EQ(changesOutside(untouched, {}, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    destroyObject(empty);
}

TEST_F(LitKnob, ImageKnobBlendsAPartlyCoveredFaceByItsCoverage)
{
    // A uniform face: every sample inside it is its frame's colour, so each
    // face pixel is one blend of known values over the start maps, weighted
    // by the coverage byte.
    const uint16_t grey = uint16_t(int32_t(270.0f * 257.0f / 3.0f + 0.5f));
    client.delay()->setFromEditorNormalized(0.3);
    for (const uint32_t coverage : {1u, 77u, 128u, 200u, 254u}) {
        SCOPED_TRACE(::testing::Message() << "coverage " << coverage);
        Mipmap<ColorRGBA8>* face = uniformFace(uint8_t(coverage));
        UIImageKnob knob(context, IntRect{0, 0, 32, 32}, client.delay(), face);
        knob.trailEnabled = false;
        const LitMaps maps = drawn(knob, {IntRect{0, 0, 32, 32}});
        EXPECT_EQ(maps.guardChanges(), 0);
        // Depth blends with rounding, (a + 128) / 255, while the colours use the truncating
        // blendModel. For example, coverage 128 gives (23130 × 128 + 20000 × 127 + 128) / 255 =
        // 21571.
        const Pixel covered{blendModel({10, 20, 30, 40}, kStartDiffuse, coverage),
                            uint16_t((grey * coverage + kStartDepth * (255 - coverage) + 128) / 255),
                            blendModel({1, 2, 3, 4}, kStartMaterial, coverage)};
        const auto [wrong, inside] = checkTurnedFace(maps, 0.3, covered);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 180);
        destroyObject(face);
    }
}

} // namespace
