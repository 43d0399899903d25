#pragma once
// The lit logo: a picture in the diffuse map that glows while the pointer is
// over it and opens a web page when clicked.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/drawex.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A picture drawn unscaled from the element's top-left corner into the
// diffuse map (blended by its alpha), its emission raised while the pointer
// is over it or presses it. Only the part of the element the picture covers
// is drawn; without a picture nothing is.
class UILogo : public UIElement {
public:
    // The logo owns image (destroyObject in its destructor); it may be null.
    UILogo(UIContext* context, const IntRect& place, OwnedImage<ColorRGBA8>* image);
    ~UILogo() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;
    void tick(double dt, double time) override;

    // Copies the link that a click opens.
    void setLink(const char* url, size_t length);
    float glowAmount() const { return glowAmount_; }

    float glowRate = 30.0f;
    uint8_t emissionBase = 0;
    uint8_t emissionLit = 40;
    uint8_t emissionRest = 0;

private:
    Vec<char> link_;
    float glowAmount_ = 0.0f;
    OwnedImage<ColorRGBA8>* image_;
};

} // namespace plugkit
