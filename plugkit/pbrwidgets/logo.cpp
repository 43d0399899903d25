/*
 * Draws the owned picture into the diffuse map inside each dirty rectangle, blending by the
 * picture's alpha, then rewrites the diffuse alpha as emission. tick eases glowAmount_ toward 1
 * while the element is hovered or dragged and toward 0 otherwise, marking it dirty while the
 * amount moves, and drawPBRLayer uses that amount to pick the emission between emissionRest and
 * emissionLit. A click opens the stored link, which starts as the placeholder until setLink
 * replaces it.
 */
#include "plugkit/pbrwidgets/logo.h"

#include <algorithm>

#include "plugkit/pbrwidgets/label.h"
#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

UILogo::UILogo(UIContext* context, const IntRect& place, OwnedImage<ColorRGBA8>* image)
    : UIElement(context, kLayerPBR | kLayerAnimated), image_(image)
{
    position = place;
    // sizeof counts the array's terminating zero, so minus one copies the text alone.
    copyText(link_, kPlaceholderLink, sizeof(kPlaceholderLink) - 1);
}

UILogo::~UILogo()
{
    destroyObject(image_);
}

void UILogo::setLink(const char* url, size_t length)
{
    copyText(link_, url, length);
}

bool UILogo::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    // Any button opens the link, and the press is always reported as handled.
    openInBrowser(link_.ptr(), link_.length());
    return true;
}

void UILogo::tick(double dt, double)
{
    const bool lit = context != nullptr && (context->hovered == this || context->dragged == this);
    // With glowRate 30 and dt 1/60, f = exp(−0.5) ≈ 0.607, so the first tick from 0 moves the glow
    // to about 0.393.
    if (animateToward(glowAmount_, lit ? 1.0f : 0.0f, glowRate, dt))
        markDirtyWhole(DirtyLayer::own);
}

void UILogo::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>&,
                          const ImageView<ColorRGBA8>&, const IntRect* dirtyRects, size_t rectCount)
{
    if (image_ == nullptr || image_->pixels == nullptr)
        return;
    const float g = glowAmount_;
    // Rounded mix of the two emission levels: lit 40, rest 0, g 0.5 gives 20.5 + 0.5, truncated to
    // 21.
    const uint32_t e =
        static_cast<uint32_t>(static_cast<int32_t>(float(emissionLit) * g + float(emissionRest) * (1.0f - g) + 0.5f)) &
        0xFFu;
    const int32_t sx = viewShiftX(*this);
    const int32_t sy = viewShiftY(*this);
    for (size_t i = 0; i < rectCount; ++i) {
        IntRect r = dirtyRects[i];
        // View pixel (x, y) shows picture pixel (x - sx, y - sy).
        IntRect picture{sx, sy, sx + image_->width, sy + image_->height};
        r = intersectRects(r, picture);
        if (!clipRectTo(r, diffuse.width, diffuse.height))
            continue;
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            // Shifting the row pointer by −sx makes from[x] the picture's column x − sx.
            const ColorRGBA8* from = image_->row(y - sy) - sx;
            ColorRGBA8* to = diffuse.row(y);
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                const ColorRGBA8 s = from[x];
                ColorRGBA8 out = blendColor(s, to[x], s.a);
                // Scales the blended alpha by e/256 with rounding, then adds emissionBase: alpha
                // 255 and e 40 give (10200 + 128) >> 8 = 40.
                const uint32_t a = (uint32_t(out.a) * e + uint32_t(emissionBase) * 256u + 128u) >> 8;
                out.a = static_cast<uint8_t>(std::min(a, 255u));
                to[x] = out;
            }
        }
    }
}

} // namespace plugkit
