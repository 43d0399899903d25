#pragma once
// The maker's number label: a float with two decimals and a unit, centred in
// the element.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace kvlgui {

// Shows the last value given to setValue as "%4.2f %s" with its unit, cut to
// 9 characters, centred in the raw layer. Values below -96 show as infinity.
class FloatLabel : public plugkit::UIElement {
public:
    // The font is not owned; unit is a zero-terminated text that must outlive the label.
    FloatLabel(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::Font* font, float fontSize,
               float letterSpacing, plugkit::ColorRGBA8 colour, const char* unit);

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;
    virtual void setValue(float value);

    const char* text() const { return textBuffer_; }
    size_t textLength() const { return textLength_; }

    // The text is cut to this many bytes with its terminating zero.
    static constexpr size_t kTextLimit = 10;

private:
    plugkit::Font* font_;
    float fontSize_;
    float letterSpacing_;
    plugkit::ColorRGBA8 colour_;
    const char* unit_;
    size_t textLength_ = 0;
    char textBuffer_[256] = {};
};

} // namespace kvlgui
