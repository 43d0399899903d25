#pragma once
// The maker's box: one colour at the opacity of its alpha, through the raw
// layer's buffers.
#include "plugkit/gui/element.h"

namespace kvlgui {

// A rectangle of one colour blended over the raw layer at the colour's alpha.
class UIBox : public plugkit::UIBufferedElementRaw {
public:
    UIBox(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::ColorRGBA8 colour);

    // The colour buffer gets the colour, the opacity buffer its alpha.
    void drawBufferedRaw(const plugkit::ImageView<plugkit::ColorRGBA8>& colorImage,
                         const plugkit::ImageView<uint8_t>& opacityImage) override;

    plugkit::ColorRGBA8 colour;
};

} // namespace kvlgui
