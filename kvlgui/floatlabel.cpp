/*
 * Formats a float with its unit into a short fixed text and draws it centred on the raw layer;
 * setValue makes the text and marks the element dirty, and drawRawLayer only reads it.
 */
#include "kvlgui/floatlabel.h"

#include <cstdio>
#include <limits>

#include "plugkit/pbrwidgets/litdraw.h"

using namespace plugkit;

namespace kvlgui {

FloatLabel::FloatLabel(UIContext* context, const IntRect& place, Font* font, float fontSize, float letterSpacing,
                       ColorRGBA8 colour, const char* unit)
    : UIElement(context, kLayerRaw), font_(font), fontSize_(fontSize), letterSpacing_(letterSpacing), colour_(colour),
      unit_(unit != nullptr ? unit : "")
{
    position = place;
}

void FloatLabel::setValue(float value)
{
    // Below -96 the value becomes infinity, which printf writes as its infinity text instead of
    // digits.
    const double shown = value < -96.0f ? std::numeric_limits<double>::infinity() : static_cast<double>(value);
    const int written = std::snprintf(textBuffer_, kTextLimit, "%4.2f %s", shown, unit_);
    // snprintf returns the length it wanted, so the length is capped at 9: 1234.5 with unit dB
    // wants 10 characters and keeps "1234.50 d".
    textLength_ = written > 0 ? (size_t(written) < kTextLimit - 1 ? size_t(written) : kTextLimit - 1) : 0;
    textBuffer_[textLength_] = 0;
    markDirtyWhole(DirtyLayer::own);
}

void FloatLabel::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    if (font_ == nullptr || textLength_ == 0)
        return;
    const float cx = static_cast<float>(width()) * 0.5f;
    const float cy = static_cast<float>(height()) * 0.5f;
    for (size_t i = 0; i < rectCount; ++i)
        drawCentredText(*font_, rawImage, dirtyRects[i], cx, cy, textBuffer_, textLength_, fontSize_, letterSpacing_,
                        colour_);
}

} // namespace kvlgui
