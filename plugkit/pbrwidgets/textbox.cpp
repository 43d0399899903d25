/*
 * Turns key presses into text for a lit text box and draws it. A click turns typing on and the
 * pointer leaving turns it off. Each change marks the whole element dirty, so drawPBRLayer refills
 * every dirty rectangle with the background and redraws the centred text.
 */
#include "plugkit/pbrwidgets/textbox.h"

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

namespace {

// keyPressed compares against this mark before appending, so it is never stored in the text.
constexpr char kEraseMark = 9;

} // namespace

char textBoxCharacter(KeyCode key)
{
    const int32_t k = static_cast<int32_t>(key);
    if (key == KeyCode::space)
        return ' ';
    // Each range maps by adding one fixed offset to the key code.
    if (k >= int32_t(KeyCode::digit0) && k <= int32_t(KeyCode::digit9))
        return static_cast<char>(k + 43);
    if (k >= int32_t(KeyCode::lowerA) && k <= int32_t(KeyCode::lowerZ))
        return static_cast<char>(k + 82);
    if (k >= int32_t(KeyCode::upperA) && k <= int32_t(KeyCode::upperZ))
        return static_cast<char>(k + 24);
    if (key == KeyCode::backspace)
        return kEraseMark;
    // No character: keyPressed changes nothing but still consumes the key.
    return 0;
}

UITextBox::UITextBox(UIContext* context, const IntRect& place, Font* font, int32_t textSize)
    : UIElement(context, kLayerPBR), font_(font), textSize_(textSize)
{
    position = place;
}

bool UITextBox::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    typing_ = true;
    markDirtyWhole(DirtyLayer::own);
    return true;
}

void UITextBox::pointerEntered()
{
    markDirtyWhole(DirtyLayer::own);
}

void UITextBox::pointerLeft()
{
    typing_ = false;
    markDirtyWhole(DirtyLayer::own);
}

bool UITextBox::keyPressed(KeyCode key)
{
    if (!typing_)
        return false;
    const char c = textBoxCharacter(key);
    if (c == kEraseMark) {
        // Backspace on empty text does nothing.
        if (text_.length() > 0)
            text_.resize(text_.length() - 1);
    } else if (c != 0) {
        text_.append(c);
    }
    markDirtyWhole(DirtyLayer::own);
    // Every key is consumed while typing, even one that changes nothing.
    return true;
}

void UITextBox::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>&,
                             const ImageView<ColorRGBA8>&, const IntRect* dirtyRects, size_t rectCount)
{
    // The view shift is added so the text centres where the element currently appears.
    const float cx = static_cast<float>(width()) * 0.5f + static_cast<float>(viewShiftX(*this));
    const float cy = static_cast<float>(height()) * 0.5f + static_cast<float>(viewShiftY(*this));
    for (size_t i = 0; i < rectCount; ++i) {
        const IntRect& r = dirtyRects[i];
        // The background is refilled first so earlier text under this rectangle is cleared.
        fillRectClipped(diffuse, r.minX, r.minY, r.maxX, r.maxY, backgroundColour);
        if (font_ != nullptr)
            drawCentredText(*font_, diffuse, r, cx, cy, text_.ptr(), text_.length(), static_cast<float>(textSize_),
                            0.5f, textColour);
    }
}

} // namespace plugkit
