/*
 * Keeps a label's text, font, size, spacing, colour and link, and marks the whole element dirty
 * when any of them or its hover or drag state changes. Drawing centres the text in each dirty
 * rectangle of the diffuse map. A click on a clickable label hands its link to openInBrowser.
 */
#include "plugkit/pbrwidgets/label.h"

#include <algorithm>
#include <cstring>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

void copyText(Vec<char>& list, const char* text, size_t length)
{
    // A null text is stored as empty whatever length says, so nothing is ever copied from null.
    if (text == nullptr)
        length = 0;
    list.resize(length);
    if (length > 0)
        std::memcpy(list.ptr(), text, length);
}

UILabel::UILabel(UIContext* context, const IntRect& place, Font* font) : UIElement(context, kLayerPBR), font_(font)
{
    position = place;
    // sizeof counts the terminating zero, so one byte is dropped and the link is stored without
    // it.
    copyText(link_, kPlaceholderLink, sizeof(kPlaceholderLink) - 1);
}

void UILabel::setLink(const char* url, size_t length)
{
    copyText(link_, url, length);
}

bool UILabel::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    // Returning false leaves the press to whatever lies under the label.
    if (!clickable)
        return false;
    openInBrowser(link_.ptr(), link_.length());
    return true;
}

// The glow in drawPBRLayer depends on hover and drag state, so each of these four events redraws a
// clickable label.
void UILabel::dragStarted()
{
    if (clickable)
        markDirtyWhole(DirtyLayer::own);
}

void UILabel::dragEnded()
{
    if (clickable)
        markDirtyWhole(DirtyLayer::own);
}

void UILabel::pointerEntered()
{
    if (clickable)
        markDirtyWhole(DirtyLayer::own);
}

void UILabel::pointerLeft()
{
    if (clickable)
        markDirtyWhole(DirtyLayer::own);
}

void UILabel::setFont(Font* font)
{
    markDirtyWhole(DirtyLayer::own);
    font_ = font;
}

void UILabel::setText(const char* text, size_t length)
{
    markDirtyWhole(DirtyLayer::own);
    copyText(text_, text, length);
}

void UILabel::setTextSize(float size)
{
    markDirtyWhole(DirtyLayer::own);
    textSize_ = size;
}

void UILabel::setLetterSpacing(float spacing)
{
    markDirtyWhole(DirtyLayer::own);
    letterSpacing_ = spacing;
}

void UILabel::setTextColour(ColorRGBA8 colour)
{
    markDirtyWhole(DirtyLayer::own);
    textColour_ = colour;
}

void UILabel::fitAround(int32_t x, int32_t y)
{
    IntRect box;
    if (font_ != nullptr && text_.length() > 0)
        font_->layoutGlyphs(text_.ptr(), text_.length(), textSize_, letterSpacing_, 0.0f, 0.0f, measureGlyphBox, &box);
    // Halves round down: a box 31 wide gives d = 15 and an element 32 wide, from x - 16 to x + 16.
    const int32_t d = box.width() / 2;
    const int32_t e = box.height() / 2;
    position = IntRect{x - d - 1, y - e - 1, x + d + 1, y + e + 1};
}

void UILabel::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>&,
                           const ImageView<ColorRGBA8>&, const IntRect* dirtyRects, size_t rectCount)
{
    if (font_ == nullptr)
        return;
    ColorRGBA8 colour = textColour_;
    if (clickable && context != nullptr) {
        int32_t glow = 0;
        // Hover is tested first and wins when both hold; the sum is capped, so alpha 230 + 40
        // gives 255.
        if (context->hovered == this)
            glow = 40;
        else if (context->dragged == this)
            glow = 80;
        colour.a = static_cast<uint8_t>(std::min(int32_t(colour.a) + glow, 255));
    }
    const float cx = static_cast<float>(width()) * 0.5f + static_cast<float>(viewShiftX(*this));
    const float cy = static_cast<float>(height()) * 0.5f + static_cast<float>(viewShiftY(*this));
    for (size_t i = 0; i < rectCount; ++i)
        drawCentredText(*font_, diffuse, dirtyRects[i], cx, cy, text_.ptr(), text_.length(), textSize_, letterSpacing_,
                        colour);
}

} // namespace plugkit
