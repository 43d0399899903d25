/*
 * Draws the knob face from a four-frame picture that is rotated about the knob centre by the value
 * angle, blending coverage-weighted colour, height and material into the lighting maps. Each pixel
 * of a clipped dirty rectangle is mapped back into frame 0. Where the coverage there is above 0,
 * the same spot is read from the next three frames. UIKnob::drawPBRLayer still draws the trail
 * before this method runs.
 */
#include "plugkit/pbrwidgets/imageknob.h"

#include <cmath>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

namespace {

uint8_t roundedByte(float v)
{
    // Adds 0.5 and truncates, which rounds non-negative values to the nearest byte.
    return static_cast<uint8_t>(static_cast<int32_t>(v + 0.5f));
}

} // namespace

UIImageKnob::UIImageKnob(UIContext* context, const IntRect& place, FloatParameter* parameter,
                         const Mipmap<ColorRGBA8>* image)
    : UIKnob(context, place, parameter), knobImage_(image)
{}

void UIImageKnob::drawKnob(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                           const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    if (knobImage_ == nullptr || knobImage_->levelCount() == 0)
        return;
    const OwnedImage<ColorRGBA8>& face = knobImage_->level(0);
    const int32_t side = face.height;
    // A picture without its four frames draws nothing.
    if (side <= 0 || face.width < 4 * side || face.pixels == nullptr)
        return;
    const float h = static_cast<float>(side);
    const KnobGeometry g = knobGeometry(width(), height());
    const float phi = valueAngle() + 3.14159265358979323846f / 2.0f;
    // The cosine and sine of phi rotate each pixel's offset from the knob centre into picture
    // coordinates.
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    const int32_t shiftX = viewShiftX(*this);
    const int32_t shiftY = viewShiftY(*this);
    for (size_t i = 0; i < rectCount; ++i) {
        IntRect r = dirtyRects[i];
        if (!clipRectTo(r, diffuse.width, diffuse.height))
            continue;
        for (int32_t py = r.minY; py < r.maxY; ++py) {
            ColorRGBA8* drow = diffuse.row(py);
            ColorL16* zrow = depth.row(py);
            ColorRGBA8* mrow = material.row(py);
            const float dy = static_cast<float>(py - shiftY) - g.cy;
            for (int32_t px = r.minX; px < r.maxX; ++px) {
                const float dx = static_cast<float>(px - shiftX) - g.cx;
                // Rotates the offset (dx, dy) by phi and moves the origin to the frame centre. The
                // knob centre therefore samples picture point (H/2, H/2), with no scaling.
                const float u = c * dx + s * dy + h / 2.0f;
                const float v = c * dy - s * dx + h / 2.0f;
                // Samples stay at least half a pixel inside frame 0, so the same u shifted by H,
                // 2H and 3H stays inside each of the other frames.
                if (!(u >= 0.5f && u < h - 0.5f && v >= 0.5f && v < h - 0.5f))
                    continue;
                const float a = knobImage_->sampleLevelBilinear(0, u, v).r;
                if (!(a > 0.0f))
                    continue;
                const ColorRGBAf colour = knobImage_->sampleLevelBilinear(0, u + h, v);
                const ColorRGBAf height = knobImage_->sampleLevelBilinear(0, u + 2.0f * h, v);
                const ColorRGBAf surface = knobImage_->sampleLevelBilinear(0, u + 3.0f * h, v);
                // The coverage is rounded to a 0..255 weight that all three blends share.
                const uint32_t weight = static_cast<uint32_t>(static_cast<int32_t>(a + 0.5f)) & 0xFFu;
                coverageBlend(drow[px],
                              ColorRGBA8{roundedByte(colour.r), roundedByte(colour.g), roundedByte(colour.b),
                                         roundedByte(colour.a)},
                              weight);
                coverageBlend(mrow[px],
                              ColorRGBA8{roundedByte(surface.r), roundedByte(surface.g), roundedByte(surface.b),
                                         roundedByte(surface.a)},
                              weight);
                // The mean of red, green and blue times 257 spans 0..65535; for example, 255, 255,
                // 255 gives 65535.
                const uint32_t value = static_cast<uint32_t>((height.r + height.g + height.b) * 257.0f / 3.0f + 0.5f);
                // This is a weighted blend with the existing depth, with rounding. Weight 128 with
                // value 65535 over an old depth of 0 gives 32896.
                zrow[px].l =
                    static_cast<uint16_t>((value * weight + uint32_t(zrow[px].l) * (255u - weight) + 128u) / 255u);
            }
        }
    }
}

} // namespace plugkit
