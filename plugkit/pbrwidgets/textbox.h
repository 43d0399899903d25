#pragma once
// The lit text box: a filled box that takes typed letters, digits and spaces
// while it has been clicked and the pointer stays over it.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A box in the diffuse map with the typed text centred in it. A click starts
// typing, the pointer leaving the box ends it; while typing every key is
// consumed: letters, digits and space are appended, backspace erases the last
// byte, other keys change nothing. Without a font the text is not drawn.
class UITextBox : public UIElement {
public:
    // The font is not owned.
    UITextBox(UIContext* context, const IntRect& place, Font* font, int32_t textSize);

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void pointerEntered() override;
    void pointerLeft() override;
    bool keyPressed(KeyCode key) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;

    // The typed text: length bytes in the box's own buffer.
    virtual const char* text() const { return text_.ptr(); }
    size_t textLength() const { return text_.length(); }
    bool typing() const { return typing_; }

    ColorRGBA8 textColour{0, 0, 0, 0};
    ColorRGBA8 backgroundColour{0, 0, 0, 0};

private:
    Font* font_;
    int32_t textSize_;
    bool typing_ = false;
    Vec<char> text_;
};

// The character a key types into a text box: space, digits and letters; 9 for
// backspace (the erase mark); 0 for every other key.
char textBoxCharacter(KeyCode key);

} // namespace plugkit
