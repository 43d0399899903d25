/*
 * Provides the round knob element. knobGeometry fits a centred square into the element, and the
 * angle helpers map the parameter's normalized value between two angles. Drawing paints an
 * optional value trail, then the knob body and dots, into the diffuse, depth and material maps.
 * The knob listens to its FloatParameter, so any value change marks it dirty, and drags open and
 * close gestures on that parameter. In tick, pressAmount_ animates toward 1 while the knob is
 * dragged and toward 0 otherwise; drawKnob uses it to interpolate depth, dot colour and dot
 * distance.
 */
#include "plugkit/pbrwidgets/knob.h"

#include <algorithm>
#include <cmath>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

namespace {

// This constant is added to every configured angle, so angleMin, angleMax and angleOrigin are
// offsets from three quarters of a turn.
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr float kPi = 3.14159265358979323846f;

// The blend of a shape's colour over one pixel: stored whole inside the inner
// radius, blended with a coverage falling linearly in the squared distance
// out to the outer radius.
void shadeRing(ColorRGBA8& pixel, ColorRGBA8 colour, float d2, float inner2, float outer2)
{
    if (d2 < inner2) {
        pixel = colour;
    } else if (d2 < outer2) {
        // Example: inner2 81, outer2 100 and d2 90.5 give (1 − 9.5 / 19) × 255 + 0.5 = 128, which
        // is half coverage.
        const float a = (1.0f - (d2 - inner2) / (outer2 - inner2)) * 255.0f + 0.5f;
        coverageBlend(pixel, colour, static_cast<uint32_t>(a));
    }
}

} // namespace

KnobGeometry knobGeometry(int32_t width, int32_t height)
{
    int32_t sx0 = 0, sy0 = 0, sx1 = width, sy1 = height;
    // The shorter side sets the square, which is centred along the longer side.
    if (width > height) {
        sx0 = (width - height) / 2;
        sx1 = sx0 + height;
    } else {
        sy0 = (height - width) / 2;
        sy1 = sy0 + width;
    }
    KnobGeometry g;
    // The centre lies between pixel indices. Width 60 and height 40 give the square 10..50 by
    // 0..40, the centre (29.5, 19.5) and half 20.
    g.cx = static_cast<float>(sx0 + sx1 - 1) / 2.0f;
    g.cy = static_cast<float>(sy0 + sy1 - 1) / 2.0f;
    g.half = static_cast<float>(std::min(width, height)) / 2.0f;
    return g;
}

UIKnob::UIKnob(UIContext* context, const IntRect& place, FloatParameter* parameter)
    : UIElement(context, kLayerPBR | kLayerAnimated), parameter_(parameter)
{
    position = place;
    // The knob is registered here and unregistered in the destructor, so parameterChanged marks it
    // dirty for as long as it lives.
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UIKnob::~UIKnob()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

float UIKnob::minimumAngle() const
{
    return static_cast<float>(angleMin + kThreeHalfPi);
}

float UIKnob::maximumAngle() const
{
    return static_cast<float>(angleMax + kThreeHalfPi);
}

float UIKnob::originAngle() const
{
    return static_cast<float>(angleOrigin + kThreeHalfPi);
}

float UIKnob::valueAngle() const
{
    // With no parameter the knob shows the minimum angle.
    const double v = parameter_ != nullptr ? parameter_->normalizedValue() : 0.0;
    // The angle is linear in the normalized value: 0 gives the minimum angle, 1 the maximum and
    // 0.5 their mean.
    return static_cast<float>(static_cast<double>(minimumAngle()) * (1.0 - v) +
                              static_cast<double>(maximumAngle()) * v);
}

bool UIKnob::mousePressed(int32_t x, int32_t y, PointerButton, bool isDoubleClick, MouseInputState mouseState)
{
    // A press outside the knob circle is refused. A press inside is taken, and alt or a double
    // click also resets the parameter to its default.
    if (!isInKnobCircle(*this, x, y))
        return false;
    if ((mouseState.alt || isDoubleClick) && parameter_ != nullptr)
        resetToDefault(context, *parameter_);
    return true;
}

void UIKnob::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, MouseInputState)
{
    // The knob is redrawn on every move, because hovering changes the body's diffuse alpha in
    // drawKnob.
    hovered_ = isInKnobCircle(*this, x, y);
    markDirtyWhole(DirtyLayer::own);
}

void UIKnob::dragStarted()
{
    // beginGesture here and endGesture in dragEnded bracket each drag on the parameter.
    if (parameter_ != nullptr)
        parameter_->beginGesture();
    markDirtyWhole(DirtyLayer::own);
}

void UIKnob::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, MouseInputState mouseState)
{
    // The listener marks the knob dirty when the value changes.
    if (parameter_ != nullptr)
        dragFloatStep(*parameter_, dragStops_, parameter_->normalizedValue(), y, dy, height(), dragSensitivity_,
                      mouseState);
}

void UIKnob::dragEnded()
{
    if (parameter_ != nullptr)
        parameter_->endGesture();
    // Drag stops gathered by dragFloatStep during this drag are dropped, so the next drag starts
    // without them.
    clearDragStops();
    markDirtyWhole(DirtyLayer::own);
}

void UIKnob::pointerLeft()
{
    hovered_ = false;
    markDirtyWhole(DirtyLayer::own);
}

void UIKnob::tick(double dt, double)
{
    // pressAmount_ eases toward 1 while the knob is dragged and back to 0 otherwise. The knob is
    // redrawn whenever animateToward returns true.
    const float target = context != nullptr && context->dragged == this ? 1.0f : 0.0f;
    if (animateToward(pressAmount_, target, pressRate, dt))
        markDirtyWhole(DirtyLayer::own);
}

void UIKnob::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void UIKnob::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                          const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    // The trail is drawn first so that the knob is drawn over it.
    if (trailEnabled)
        drawTrail(diffuse, depth, material, dirtyRects, rectCount);
    drawKnob(diffuse, depth, material, dirtyRects, rectCount);
}

void UIKnob::drawTrail(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>&, const ImageView<ColorRGBA8>&,
                       const IntRect* dirtyRects, size_t rectCount)
{
    const KnobGeometry g = knobGeometry(width(), height());
    const float radius = bodyRadius * g.half;
    const float cur = valueAngle();
    const float org = originAngle();
    const float lo = minimumAngle();
    const float hi = maximumAngle();
    // below means the value lies before the origin. The lit sector then runs from the value up to
    // the origin instead of from the origin to the value.
    const bool below = org > cur;
    ColorRGBA8 lit = below && useTrailColourBelow ? trailLitColourBelow : trailLitColour;
    if (context != nullptr && context->dragged == this)
        lit.a = static_cast<uint8_t>(std::min(2 * int32_t(lit.a), 255));
    const float rIn = trailInnerRadius * g.half;
    const float rOut = trailOuterRadius * g.half;
    // The trail centre can be moved off the knob centre by offsets measured in units of the body
    // radius.
    const float x = g.cx + static_cast<float>(viewShiftX(*this)) + trailOffsetX * radius;
    const float y = g.cy + static_cast<float>(viewShiftY(*this)) + trailOffsetY * radius;
    // Unlit, lit, unlit: from the minimum to the lower of the value and the
    // origin, between them, and on to the maximum.
    const AnnulusSector sectors[3] = {{lo, below ? cur : org, trailUnlitColour},
                                      {below ? cur : org, below ? org : cur, lit},
                                      {below ? org : cur, hi, trailUnlitColour}};
    for (size_t i = 0; i < rectCount; ++i) {
        IntRect r = dirtyRects[i];
        if (!clipRectTo(r, diffuse.width, diffuse.height))
            continue;
        drawAnnulusSectors(diffuse, r, x, y, rIn, rOut, sectors, 3);
    }
}

void UIKnob::drawKnob(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    const KnobGeometry g = knobGeometry(width(), height());
    const float radius = bodyRadius * g.half;
    // bump is three fifths of the body radius. Style 0 uses it as the inner radius of the body's
    // depth disc and as the dimple's radius.
    const float bump = std::max(0.0f, 3.0f * radius / 5.0f);
    const float p = pressAmount_;
    const bool dragged = context != nullptr && context->dragged == this;
    // The body's diffuse alpha is 30 only while the knob is hovered and not dragged, and 0
    // otherwise.
    const ColorRGBA8 body{bodyDiffuse.r, bodyDiffuse.g, bodyDiffuse.b, uint8_t(hovered_ && !dragged ? 30 : 0)};
    // Body depth for styles 1 to 3 moves from 65535 at rest to 45000 when fully pressed; half
    // pressed gives 55268.
    const uint16_t sunk = static_cast<uint16_t>((1.0f - p) * 65535.0f + p * 45000.0f + 0.5f);
    const float bodyEdge = std::max(0.0f, radius - 1.0f);
    const float bodyRim = std::max(0.0f, radius - 5.0f);
    ColorRGBA8 dotColour;
    const uint8_t* lit = &dotDiffuseLit.r;
    const uint8_t* unlit = &dotDiffuseUnlit.r;
    uint8_t* dc = &dotColour.r;
    // Each byte of r, g, b and a is blended the same way: the lit dot colour at full press and the
    // unlit one at rest.
    for (int k = 0; k < 4; ++k)
        dc[k] = static_cast<uint8_t>(static_cast<float>(lit[k]) * p + static_cast<float>(unlit[k]) * (1.0f - p));
    const float dist = (1.0f - p) * dotDistance + p * dotDistancePressed;

    const float x = g.cx + static_cast<float>(viewShiftX(*this));
    const float y = g.cy + static_cast<float>(viewShiftY(*this));
    for (size_t i = 0; i < rectCount; ++i) {
        IntRect r = dirtyRects[i];
        if (!clipRectTo(r, diffuse.width, diffuse.height))
            continue;
        const float cur = valueAngle();

        // bodyStyle 0 to 3 choose the depth profile of the body; any other value draws no body
        // depth.
        switch (static_cast<uint32_t>(bodyStyle)) {
        case 0:
            drawDepthDisc(depth, r, x, y, bump, radius, 65535, DiscFalloff::power);
            // The dimple: full at the centre, nothing at the bump's edge.
            drawDepthDisc(depth, r, x, y, 0.0f, bump, 38400, DiscFalloff::linear);
            break;
        case 1:
            drawDepthDisc(depth, r, x, y, bodyRim, radius, sunk, DiscFalloff::linear);
            break;
        case 2:
            drawDepthDisc(depth, r, x, y, 0.0f, radius, sunk, DiscFalloff::linear);
            break;
        case 3:
            drawDepthDisc(depth, r, x, y, 2.0f, radius, sunk, DiscFalloff::power);
            break;
        default:
            break;
        }

        // Only pixels within one pixel beyond the radius and inside r are visited.
        const IntRect box = shapeBox(x, y, radius + 1.0f, r);
        const float r2 = radius * radius;
        const float edge2 = bodyEdge * bodyEdge;
        const float rim2 = bodyRim * bodyRim;
        for (int32_t py = box.minY; py < box.maxY; ++py) {
            ColorRGBA8* drow = diffuse.row(py);
            ColorRGBA8* mrow = material.row(py);
            const float ddy = y - static_cast<float>(py);
            for (int32_t px = box.minX; px < box.maxX; ++px) {
                const float ddx = x - static_cast<float>(px);
                const float d2 = ddx * ddx + ddy * ddy;
                // Diffuse is solid up to one pixel inside the radius and material up to five
                // pixels inside it, and each fades out to the radius.
                shadeRing(drow[px], body, d2, edge2, r2);
                shadeRing(mrow[px], bodyMaterial, d2, rim2, r2);
            }
        }

        for (int32_t k = 0; k < dotCount; ++k) {
            // Dots are spaced evenly around the circle starting from the value angle, so they turn
            // with the value.
            const float share = 6.28318530717958647692f * static_cast<float>(k) / static_cast<float>(dotCount);
            const float phi = cur + kPi / 2.0f + share;
            const float dx = x + std::sin(phi) * radius * dist;
            const float dy = y - std::cos(phi) * radius * dist;
            // t runs from 1 at share 0, through 0 at a quarter turn, to −1 at a half turn, and
            // back. Example with dotRadiusMin 0.05 and dotRadiusMax 0.1: the radii are 0.1, 0.05
            // and 0 of the body radius.
            const float t = 2.0f * std::fabs(share - kPi) / kPi - 1.0f;
            const float dotR = std::max(0.0f, (1.0f - t) * dotRadiusMin + t * dotRadiusMax) * radius;
            drawDepthDisc(depth, r, dx, dy, 0.0f, dotR, dotDepth, DiscFalloff::linear);
            const IntRect dbox = shapeBox(dx, dy, dotR + 1.0f, r);
            const float o2 = dotR * dotR;
            const float core = 0.714f * dotR;
            const float core2 = core * core;
            for (int32_t py = dbox.minY; py < dbox.maxY; ++py) {
                ColorRGBA8* drow = diffuse.row(py);
                ColorRGBA8* mrow = material.row(py);
                const float ddy = dy - static_cast<float>(py);
                for (int32_t px = dbox.minX; px < dbox.maxX; ++px) {
                    const float ddx = dx - static_cast<float>(px);
                    const float d2 = ddx * ddx + ddy * ddy;
                    if (!(d2 < o2))
                        continue;
                    // Dot colour coverage falls linearly in squared distance, from 255 at the
                    // centre to 0 at the dot's edge. The material is solid inside 0.714 of the dot
                    // radius.
                    coverageBlend(drow[px], dotColour, static_cast<uint32_t>((1.0f - d2 / o2) * 255.0f + 0.5f));
                    shadeRing(mrow[px], dotMaterial, d2, core2, o2);
                }
            }
        }
    }
}

} // namespace plugkit
