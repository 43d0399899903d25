#pragma once
// The lit label: one line of text centred in the element, drawn into the
// diffuse map, that may open a web page when clicked.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A line of UTF-8 text centred in the element, in the diffuse map only (its
// colour's alpha is the glyphs' emission). A clickable label glows while the
// pointer is over it or presses it and opens its link when clicked; one that
// is not clickable lets clicks through. Without a font it draws nothing.
class UILabel : public UIElement {
public:
    // The font is not owned.
    UILabel(UIContext* context, const IntRect& place, Font* font);

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void dragStarted() override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;

    // Each setter marks the label dirty, then stores.
    virtual Font* font() const { return font_; }
    virtual void setFont(Font* font);
    // The label's own copy of its text (length bytes, not zero-terminated).
    virtual const char* text() const { return text_.ptr(); }
    virtual size_t textLength() const { return text_.length(); }
    // Copies length bytes of text.
    virtual void setText(const char* text, size_t length);
    virtual float textSize() const { return textSize_; }
    virtual void setTextSize(float size);
    virtual float letterSpacing() const { return letterSpacing_; }
    virtual void setLetterSpacing(float spacing);
    virtual ColorRGBA8 textColour() const { return textColour_; }
    virtual void setTextColour(ColorRGBA8 colour);
    // Places the label directly (no dirty mark, children not placed) on the
    // text's box around (x, y), one pixel larger on every side.
    virtual void fitAround(int32_t x, int32_t y);

    // Copies the link that a click opens.
    void setLink(const char* url, size_t length);
    const char* link() const { return link_.ptr(); }
    size_t linkLength() const { return link_.length(); }

    bool clickable = false;

private:
    Vec<char> link_;
    Font* font_;
    Vec<char> text_;
    float textSize_ = 16.0f;
    float letterSpacing_ = 0.0f;
    ColorRGBA8 textColour_{0, 0, 0, 0};
};

// The link a new label or logo opens until its creator sets one.
inline constexpr char kPlaceholderLink[] = "http://example.com";

// Replaces the bytes of list by length bytes of text.
void copyText(Vec<char>& list, const char* text, size_t length);

} // namespace plugkit
