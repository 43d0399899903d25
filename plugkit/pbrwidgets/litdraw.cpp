/*
 * Low-level drawing for the lit widgets, writing straight into diffuse (RGBA8) and depth (L16)
 * image views. Every routine first clips its work to the view, and usually to a dirty rectangle,
 * so callers may pass shapes that stick out. Depth discs and gradients shape the height map.
 * Antialiased ring sectors and centred text colour the diffuse map. animateToward eases a value
 * from tick to tick, and fontXHeight measures a font for layout.
 */
#include "plugkit/pbrwidgets/litdraw.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "plugkit/graphics/drawex.h"

namespace plugkit {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Truncation toward zero into a range an int32 holds (coordinates far
// outside any map, or not numbers, end up outside every view).
int32_t truncClamped(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return static_cast<int32_t>(v);
}

int32_t floorClamped(float v)
{
    return truncClamped(std::floor(v));
}

int32_t ceilClamped(float v)
{
    return truncClamped(std::ceil(v));
}

// atan2(y, x) within 2e-5 radians: a polynomial on the octant (error below
// 1e-5) and the octant's reflections.
float roughAngle(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    // t is the smaller coordinate over the larger, in [0, 1]; e.g. y = 1, x = -1 gives t = 1, a ≈
    // pi/4, then pi - a = 3pi/4 for x < 0.
    const float t = steep ? ax / ay : ay / ax;
    const float t2 = t * t;
    float a = t * (0.9998660f + t2 * (-0.3302995f + t2 * (0.1801410f + t2 * (-0.0851330f + t2 * 0.0208351f))));
    if (steep)
        a = 1.57079632679489662f - a;
    if (x < 0.0f)
        a = 3.14159265358979323846f - a;
    return y < 0.0f ? -a : a;
}

// Whether the rough angle of a pixel (w: its angular antialiasing width)
// decides every sector alone: covered[i] is set where sector i covers the
// pixel with no angular fade, cleared where it misses it. False when the
// pixel lies close to a sector's edge, to its fade, or to the angle's wrap
// at ±pi: there only the exact angle tells.
bool sectorsAwayFromEdges(const AnnulusSector* sectors, size_t count, float rough, float w, bool* covered)
{
    // Far beyond the rough angle's error and the rounding of the sums below.
    constexpr float kMargin = 1.0e-3f;
    // Near ±pi the exact atan2 may land on the other side of the wrap from the rough one; a NaN
    // angle fails here too.
    if (!(std::fabs(rough) < 3.14159265358979323846f - kMargin))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const AnnulusSector& s = sectors[i];
        // 0: outside the sector, 1: inside, clear of both fades, -1: undecided.
        auto place = [&](float theta) {
            if (theta < s.a0 - kMargin || theta > s.a1 + kMargin)
                return 0;
            return theta >= s.a0 + w + kMargin && theta + w <= s.a1 - kMargin ? 1 : -1;
        };
        int32_t p = place(rough);
        // drawAnnulusSectors may shift a sector up by a full turn, so the angle is also tried one
        // turn higher.
        if (p == 0)
            p = place(rough + kTwoPi);
        // One undecided sector sends the whole pixel down the exact path, so covered is only
        // trusted when true is returned.
        if (p < 0)
            return false;
        covered[i] = p == 1;
    }
    return true;
}

} // namespace

bool clipRectTo(IntRect& r, int32_t width, int32_t height)
{
    // r is narrowed even when the result is empty; the return tells whether any pixel is left.
    r.minX = std::max(r.minX, 0);
    r.minY = std::max(r.minY, 0);
    r.maxX = std::min(r.maxX, width);
    r.maxY = std::min(r.maxY, height);
    return r.minX < r.maxX && r.minY < r.maxY;
}

IntRect shapeBox(float x, float y, float reach, const IntRect& clip)
{
    // The box may come out empty (min not below max), and then the callers' loops do not run.
    IntRect box{truncClamped(x - reach), truncClamped(y - reach), truncClamped(x + reach), truncClamped(y + reach)};
    box.minX = std::max(box.minX, clip.minX);
    box.minY = std::max(box.minY, clip.minY);
    box.maxX = std::min(box.maxX, clip.maxX);
    box.maxY = std::min(box.maxY, clip.maxY);
    return box;
}

void drawDepthDisc(const ImageView<ColorL16>& depth, const IntRect& clip, float x, float y, float rIn, float rOut,
                   uint16_t value, DiscFalloff falloff)
{
    IntRect area = clip;
    if (!clipRectTo(area, depth.width, depth.height))
        return;
    const IntRect box = shapeBox(x, y, rOut + 1.0f, area);
    const int32_t y0 = box.minY, y1 = box.maxY, x0 = box.minX, x1 = box.maxX;
    const float in2 = rIn * rIn;
    const float out2 = rOut * rOut;
    for (int32_t py = y0; py < y1; ++py) {
        ColorL16* row = depth.row(py);
        const float dy = y - static_cast<float>(py);
        for (int32_t px = x0; px < x1; ++px) {
            const float dx = x - static_cast<float>(px);
            const float d2 = dx * dx + dy * dy;
            uint32_t weight;
            // Inside rIn the full weight is applied, and outside rOut nothing. Between them the
            // weight falls from 65535 to 0: at t = 0.5 it is 32768 linear, or about 37000 with the
            // power curve (0.5^1.2 ≈ 0.435).
            if (d2 < in2) {
                weight = 65535u;
            } else if (d2 < out2) {
                const float t = (d2 - in2) / (out2 - in2);
                const float fall = falloff == DiscFalloff::power ? std::pow(t, 1.2f) : t;
                weight = static_cast<uint32_t>((1.0f - fall) * 65535.0f + 0.5f);
            } else {
                continue;
            }
            // Pixel centres are taken at integer coordinates, and the existing height is blended
            // toward value by the weight.
            row[px].l = heightBlend(row[px].l, value, weight);
        }
    }
}

void drawAnnulusSectors(const ImageView<ColorRGBA8>& diffuse, const IntRect& clip, float x, float y, float rIn,
                        float rOut, const AnnulusSector* sectors, size_t count)
{
    constexpr size_t kMaxSectors = 8;
    AnnulusSector drawn[kMaxSectors];
    size_t n = 0;
    // At most eight sectors are kept and later ones are ignored. Each is normalised so that a0 <
    // a1 and a0 is not below -pi: e.g. a0 = 2.5, a1 = -2.5 crosses the wrap and becomes 2.5 to
    // 3.78.
    for (size_t i = 0; i < count && n < kMaxSectors; ++i) {
        float a0 = sectors[i].a0;
        float a1 = sectors[i].a1;
        if (a0 == a1)
            continue;
        if (a0 > a1)
            a1 += kTwoPi;
        if (a0 < -3.14159265358979323846f || a1 < -3.14159265358979323846f) {
            a0 += kTwoPi;
            a1 += kTwoPi;
        }
        drawn[n++] = AnnulusSector{a0, a1, sectors[i].colour};
    }
    // A NaN or non-positive outer radius draws nothing.
    if (n == 0 || !(rOut > 0.0f))
        return;
    IntRect area = clip;
    if (!clipRectTo(area, diffuse.width, diffuse.height))
        return;
    const int32_t x0 = std::max(area.minX, floorClamped(x - rOut - 1.0f));
    const int32_t x1 = std::min(area.maxX, ceilClamped(x + rOut + 1.0f) + 1);
    const int32_t y0 = std::max(area.minY, floorClamped(y - rOut - 1.0f));
    const int32_t y1 = std::min(area.maxY, ceilClamped(y + rOut + 1.0f) + 1);
    // The skipped hole and the outer bound are one pixel looser than the ring, so pixels in the
    // antialiasing fringe are never skipped.
    const float innerSkip = std::max(0.0f, rIn - 1.0f);
    const float inner2 = innerSkip * innerSkip;
    const float outer2 = (rOut + 1.0f) * (rOut + 1.0f);
    // Margins of the row spans below: far beyond the rounding of the distances.
    const float outerMargin = 2.0f + 1.0e-3f * (rOut + 1.0f);
    const float innerMargin = 2.0f + 1.0e-3f * innerSkip;
    for (int32_t py = y0; py < y1; ++py) {
        ColorRGBA8* row = diffuse.row(py);
        const float dy = static_cast<float>(py) - y;
        const float dy2 = dy * dy;
        if (!(dy2 <= outer2))
            continue; // the whole row lies outside the ring
        // Only the columns within reach of the outer circle are looked at, and
        // none of those well inside the inner one.
        const float reach = std::sqrt(outer2 - dy2) + outerMargin;
        const int32_t from = std::max(x0, floorClamped(x - reach));
        const int32_t to = std::min(x1, ceilClamped(x + reach) + 1);
        int32_t holeFrom = to, holeTo = to;
        const float hole = dy2 < inner2 ? std::sqrt(inner2 - dy2) - innerMargin : 0.0f;
        if (hole > 0.0f) {
            holeFrom = std::max(from, ceilClamped(x - hole));
            holeTo = std::max(holeFrom, std::min(to, floorClamped(x + hole) + 1));
        }
        for (int32_t px = from; px < to; ++px) {
            // Jumping over the hole in one step avoids testing the columns well inside the inner
            // circle.
            if (px == holeFrom)
                px = holeTo;
            if (px >= to)
                break;
            const float dx = static_cast<float>(px) - x;
            const float d2 = dx * dx + dy2;
            if (d2 < inner2 || d2 > outer2)
                continue;
            const float d = std::sqrt(d2);
            if (!(d >= rIn && d < rOut))
                continue;
            float radial = 1.0f;
            // The radial coverage ramps over one pixel at each rim. For example, with rIn = 10,
            // rOut = 20 and d = 19.3, radial is 0.7 and alpha is 179.
            if (d + 1.0f > rOut)
                radial = rOut - d;
            else if (d < rIn + 1.0f)
                radial = d - rIn;
            // The angular fade spans w = 1/d radians, about one pixel of arc at this radius.
            const float w = 1.0f / d;
            // Away from the sectors' edges the coverage is the radial one: the
            // exact angle is only needed near them.
            bool covered[kMaxSectors];
            if (sectorsAwayFromEdges(drawn, n, roughAngle(dy, dx), w, covered)) {
                // Sectors are blended in order, so a later one lies over an earlier one on shared
                // pixels.
                const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(radial * 255.0f + 0.5f)) & 0xFFu;
                for (size_t i = 0; i < n; ++i)
                    if (covered[i])
                        coverageBlend(row[px], drawn[i].colour, a);
                continue;
            }
            const float angle = std::atan2(dy, dx);
            for (size_t i = 0; i < n; ++i) {
                const AnnulusSector& s = drawn[i];
                float theta = angle;
                // A pixel's angle is in (-pi, pi], while a normalised sector may reach past pi, so
                // a turn is added when the plain angle misses.
                if (theta < s.a0 || theta > s.a1)
                    theta += kTwoPi;
                if (theta < s.a0 || theta > s.a1)
                    continue;
                float c = radial;
                // Within w of either edge the coverage fades linearly to zero at that edge.
                if (s.a0 + w > theta)
                    c *= (theta - s.a0) / w;
                else if (theta + w > s.a1)
                    c *= (s.a1 - theta) / w;
                const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f + 0.5f)) & 0xFFu;
                coverageBlend(row[px], s.colour, a);
            }
        }
    }
}

void fillVerticalGradient(const ImageView<ColorL16>& depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          uint16_t top, uint16_t bottom)
{
    if (x0 >= x1 || y0 >= y1)
        return;
    IntRect r{x0, y0, x1, y1};
    if (!clipRectTo(r, depth.width, depth.height))
        return;
    // t is measured from the unclipped y0, so clipping does not shift the gradient.
    const float span = static_cast<float>(y1 - y0);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const uint32_t t = static_cast<uint32_t>(static_cast<float>(y - y0) / span * 65535.0f + 0.5f);
        // The two weights sum to 65535, so the products fit in uint32. With y0 = 0, y1 = 4, top 0
        // and bottom 65535, the rows get 0, 16384, 32768 and 49151; the last row never reaches
        // bottom.
        const uint16_t v = static_cast<uint16_t>((uint32_t(bottom) * t + uint32_t(top) * (65535u - t)) / 65535u);
        ColorL16* row = depth.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x)
            row[x].l = v;
    }
}

void fillHorizontalGradient(const ImageView<ColorL16>& depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            uint16_t left, uint16_t right)
{
    if (x0 >= x1 || y0 >= y1)
        return;
    IntRect r{x0, y0, x1, y1};
    if (!clipRectTo(r, depth.width, depth.height))
        return;
    // This is the same ramp by column: left at x0, nearing right at x1 - 1.
    const float span = static_cast<float>(x1 - x0);
    for (int32_t x = r.minX; x < r.maxX; ++x) {
        const uint32_t t = static_cast<uint32_t>(static_cast<float>(x - x0) / span * 65535.0f + 0.5f);
        const uint16_t v = static_cast<uint16_t>((uint32_t(right) * t + uint32_t(left) * (65535u - t)) / 65535u);
        for (int32_t y = r.minY; y < r.maxY; ++y)
            depth.row(y)[x].l = v;
    }
}

namespace {

// The rectangle's corners kept inside [0, width] × [0, height]; a pixel
// inside keeps its coverage, and a rectangle wholly outside collapses onto an
// edge and covers nothing.
void clampCorners(float& x1, float& y1, float& x2, float& y2, int32_t width, int32_t height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    x1 = std::clamp(x1, 0.0f, w);
    x2 = std::clamp(x2, 0.0f, w);
    y1 = std::clamp(y1, 0.0f, h);
    y2 = std::clamp(y2, 0.0f, h);
}

bool usableCorners(float x1, float y1, float x2, float y2)
{
    // std::clamp passes NaN through unchanged, so NaN corners are refused before clamping.
    return !(std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2));
}

} // namespace

void fillRectAntialiasedClipped(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                                ColorRGBA8 colour, float alpha)
{
    if (view.width <= 0 || view.height <= 0 || !usableCorners(x1, y1, x2, y2))
        return;
    clampCorners(x1, y1, x2, y2, view.width, view.height);
    // A rectangle that collapsed onto an edge is dropped before it reaches the antialiased fill.
    if (x1 == x2 || y1 == y2)
        return;
    fillRectAntialiased(view, x1, y1, x2, y2, colour, alpha);
}

void fillRectAntialiasedClippedL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2,
                                   uint16_t value, float alpha)
{
    if (view.width <= 0 || view.height <= 0 || !usableCorners(x1, y1, x2, y2))
        return;
    clampCorners(x1, y1, x2, y2, view.width, view.height);
    if (x1 == x2 || y1 == y2)
        return;
    fillRectAntialiasedL16(view, x1, y1, x2, y2, value, alpha);
}

bool animateToward(float& value, float target, double rate, double dt)
{
    // This is an exponential approach independent of frame rate. With rate 40 and dt = 1/60, f ≈
    // 0.513, so a value at 0 heading for 1 becomes about 0.487.
    const double f = std::exp(-rate * dt);
    const float next = static_cast<float>(static_cast<double>(value) * f + static_cast<double>(target) * (1.0 - f));
    // Steps of 0.001 or less, or NaN, leave value untouched and return false, so the value settles
    // within such a step of its target.
    if (!(std::fabs(next - value) > 0.001f))
        return false;
    value = next;
    return true;
}

float fontXHeight(const Font& font, float size)
{
    const int32_t span = font.ascent() - font.descent();
    if (!font.usable() || span == 0)
        return 0.0f;
    // This is pixels per font unit: the size spans the whole ascent-to-descent line.
    const float scale = size / static_cast<float>(span);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int glyph = stbtt_FindGlyphIndex(&font.info(), 'x');
    // The top of the glyph 'x' above the baseline gives the x-height; without that glyph, the
    // ascent is used.
    if (glyph != 0 && stbtt_GetGlyphBox(&font.info(), glyph, &x0, &y0, &x1, &y1) != 0)
        return static_cast<float>(y1) * scale;
    return static_cast<float>(font.ascent()) * scale;
}

void drawCentredText(Font& font, const ImageView<ColorRGBA8>& diffuse, const IntRect& r, float cx, float cy,
                     const char* text, size_t length, float size, float letterSpacing, ColorRGBA8 colour)
{
    if (text == nullptr || length == 0 || !font.usable())
        return;
    IntRect clipped = r;
    if (!clipRectTo(clipped, diffuse.width, diffuse.height))
        return;
    // The centre is taken relative to the clipped rectangle, because glyphs are drawn into a
    // sub-view whose origin is its corner.
    const float lx = cx - static_cast<float>(clipped.minX);
    const float ly = cy - static_cast<float>(clipped.minY);
    const float ix = std::floor(lx);
    const float iy = std::floor(ly);
    const ImageView<ColorRGBA8> target = rectView(diffuse, clipped);
    // The lock is held across both layout passes on the shared font.
    std::lock_guard<FastMutex> hold(font.mutex());
    IntRect box;
    font.layoutGlyphs(text, length, size, letterSpacing, 0.0f, 0.0f, measureGlyphBox, &box);
    GlyphDrawContext draw;
    // The measured box is centred on the integer part of the centre, and the fraction is passed to
    // the drawing pass as a subpixel shift. For example, cx = 50.6 with minX 32 gives lx = 18.6,
    // and a box from 0 to 40 gives offsetX = 18 - 20 = -2 with shift 0.6.
    draw.offsetX = truncClamped(ix) - (box.minX + box.maxX) / 2;
    draw.offsetY = truncClamped(iy) - (box.minY + box.maxY) / 2;
    draw.font = &font;
    draw.target = &target;
    draw.clip = IntRect{0, 0, target.width, target.height};
    draw.colour = colour;
    font.layoutGlyphs(text, length, size, letterSpacing, lx - ix, ly - iy, blendGlyphRGBA8, &draw);
}

} // namespace plugkit
