/*
 * Draws a compressor transfer curve into the raw layer. The three parameters are read afresh on
 * every draw; a change to any of them, like setLevel, only marks the element dirty. drawRawLayer
 * first works out the curve's row for each column into curve_. Then, for each dirty rectangle, it
 * shades under the curve left of the level column and draws the curve as a joined line, green
 * inside the knee.
 */
#include "kvlgui/brakkendisplay.h"

#include <algorithm>
#include <cmath>

#include "plugkit/pbrwidgets/litdraw.h"

using namespace plugkit;

namespace kvlgui {

namespace {

// Nearest integer, halves away from zero, kept far inside the int range.
int32_t nearest(double v)
{
    // NaN fails this test too, so it maps to -1000000 instead of reaching lround.
    if (!(v > -1.0e6))
        return -1000000;
    if (v > 1.0e6)
        return 1000000;
    return static_cast<int32_t>(std::lround(v));
}

void plot(const ImageView<ColorRGBA8>& view, int32_t x, int32_t y, ColorRGBA8 colour)
{
    // Points outside the view are dropped, so callers may pass rows above or below it.
    if (x >= 0 && y >= 0 && x < view.width && y < view.height)
        view.row(y)[x] = colour;
}

} // namespace

BrakkenDisplay::BrakkenDisplay(UIContext* context, const IntRect& place, FloatParameter* threshold, Parameter* knee,
                               FloatParameter* ratio)
    : UIElement(context, kLayerRaw), thresholdParameter_(threshold), kneeParameter_(knee), ratioParameter_(ratio)
{
    position = place;
    // A zero or negative width leaves curve_ empty; drawRawLayer resizes it before use.
    if (width() > 0)
        curve_.resize(size_t(width()));
    // Only non-null parameters are listened to, and the destructor unregisters the same ones.
    if (thresholdParameter_ != nullptr)
        thresholdParameter_->registerListener(this);
    if (kneeParameter_ != nullptr)
        kneeParameter_->registerListener(this);
    if (ratioParameter_ != nullptr)
        ratioParameter_->registerListener(this);
}

BrakkenDisplay::~BrakkenDisplay()
{
    if (thresholdParameter_ != nullptr)
        thresholdParameter_->unregisterListener(this);
    if (kneeParameter_ != nullptr)
        kneeParameter_->unregisterListener(this);
    if (ratioParameter_ != nullptr)
        ratioParameter_->unregisterListener(this);
}

void BrakkenDisplay::setLevel(float level)
{
    level_ = level;
    markDirtyWhole(DirtyLayer::own);
}

void BrakkenDisplay::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void BrakkenDisplay::drawRawLayer(const ImageView<ColorRGBA8>& view, const IntRect* dirtyRects, size_t rectCount)
{
    const IntRect all{0, 0, view.width, view.height};
    if (dirtyRects == nullptr || rectCount == 0) {
        dirtyRects = &all;
        rectCount = 1;
    }
    const int32_t w = width();
    const int32_t h = height();
    if (w < 2 || h < 2)
        return;
    const double thresholdDb = thresholdParameter_ != nullptr ? thresholdParameter_->value() : 0.0;
    // Threshold decibels become an amplitude fraction of the width: 0 dB gives 1 (the top-right
    // corner) and -20 dB gives 0.1; anything above 0 dB is held at 1.
    const double t = std::clamp(std::pow(10.0, thresholdDb / 20.0), 0.0, 1.0);
    const double kneeAmount = kneeParameter_ != nullptr ? kneeParameter_->normalizedValue() : 0.0;
    double ratio = ratioParameter_ != nullptr ? ratioParameter_->value() : 1.0;
    // A ratio that is not above 0 draws the flattest curve: nothing rises past the knee.
    const double slope = ratio > 0.0 ? 1.0 / ratio : 0.0;
    const double wx = double(w - 1), hy = double(h - 1);
    const int32_t px = nearest(wx * t);
    const int32_t py = nearest(hy - t * hy);
    // The knee spans a fraction of the width centred on the threshold column. With w 101,
    // threshold -6 dB (px 50) and knee 0.2, knee is 20, kneeStart 40 and kneeEnd 60.
    const int32_t knee = static_cast<int32_t>(double(w) * std::clamp(kneeAmount, 0.0, 1.0));
    const int32_t kneeStart = px - knee / 2;
    const int32_t kneeEnd = px + (knee - knee / 2);
    // Heights along the curve in pixels: slope 1 below the knee, 1 / ratio above.
    auto unity = [&](double x) { return hy - x * hy / wx; };
    auto above = [&](double x) { return double(py) - (x - double(px)) * hy / wx * slope; };
    // The knee's ends lie on the two lines, so the quadratic meets each line where that line
    // stops.
    const double ax = kneeStart, ay = unity(kneeStart);
    const double bx = kneeEnd, by = above(kneeEnd);

    // The curve's row in every column.
    curve_.resize(size_t(w));
    Vec<double>& curve = curve_;
    for (int32_t x = 0; x < w; ++x) {
        if (x <= kneeStart) {
            curve[size_t(x)] = unity(x);
        } else if (x >= kneeEnd) {
            curve[size_t(x)] = above(x);
        } else {
            // The quadratic through the threshold point as its control:
            // solve x(s) = x for s, then take y(s).
            const double a = ax - 2.0 * px + bx, b = 2.0 * (px - ax), c = ax - double(x);
            double s = 0.0;
            // When px lies midway between the ends, a vanishes and x(s) is linear in s.
            if (std::fabs(a) < 1e-9)
                s = b != 0.0 ? -c / b : 0.0;
            else
                s = (-b + std::sqrt(std::max(0.0, b * b - 4.0 * a * c))) / (2.0 * a);
            // Rounding can put s just outside 0..1; clamping keeps the point on the segment.
            s = std::clamp(s, 0.0, 1.0);
            curve[size_t(x)] = (1 - s) * (1 - s) * ay + 2 * s * (1 - s) * double(py) + s * s * by;
        }
    }

    // Shading under the curve, left of the level, then the curve joined
    // column to column; inside the dirty rectangles only, since the shading
    // blends with what the window holds.
    const int32_t levelColumn = std::min(nearest(wx * double(level_)), w);
    const uint32_t shade[4] = {66, 134, 244, 150};
    const ColorRGBA8 white{255, 255, 255, 255}, green{50, 255, 105, 255};
    for (size_t k = 0; k < rectCount; ++k) {
        IntRect r = dirtyRects[k];
        // The rectangle is held within w and h first, so curve_ is indexed only inside the width.
        r.maxX = std::min(r.maxX, w);
        r.maxY = std::min(r.maxY, h);
        if (!clipRectTo(r, view.width, view.height))
            continue;
        for (int32_t x = r.minX; x < std::min(levelColumn, r.maxX); ++x) {
            // Shading starts at the curve's row and runs down to the rectangle's bottom.
            for (int32_t y = std::max(r.minY, nearest(curve[size_t(x)])); y < r.maxY; ++y) {
                uint8_t* p = &view.row(y)[x].r;
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<uint8_t>((uint32_t(p[c]) * 150u + shade[c] * 105u) / 255u);
            }
        }
        // part's origin is the rectangle's corner, so plot gets shifted coordinates and drops what
        // falls outside the rectangle.
        const ImageView<ColorRGBA8> part = rectView(view, r);
        for (int32_t x = r.minX; x < r.maxX; ++x) {
            const ColorRGBA8 colour = x > kneeStart && x < kneeEnd ? green : white;
            const int32_t y = nearest(curve[size_t(x)]);
            // Column 0 has no neighbour, so it is joined to itself.
            const int32_t previous = x > 0 ? nearest(curve[size_t(x - 1)]) : y;
            // Fills the rows between the previous column's row and this one, so steep stretches
            // have no gaps. Previous 10 and y 15 fill rows 11 to 15; equal rows give one pixel.
            for (int32_t yy = std::min(y, previous + 1); yy <= std::max(y, previous - 1); ++yy)
                plot(part, x - r.minX, yy - r.minY, colour);
            plot(part, x - r.minX, y - r.minY, colour);
        }
    }
}

} // namespace kvlgui
