#pragma once
// The maker's picture widget: a picture blended into the raw layer.
#include <cstddef>
#include <cstdint>

#include "plugkit/gui/element.h"

namespace kvlgui {

// Blends image (unscaled, from the element's top-left corner) over the raw
// layer in the dirty rectangles; only where the picture has pixels.
void blendImageOver(const plugkit::OwnedImage<plugkit::ColorRGBA8>* image,
                    const plugkit::ImageView<plugkit::ColorRGBA8>& view, const plugkit::IntRect* dirtyRects,
                    size_t rectCount);

// A picture in the raw layer. The picture is not owned.
class UIBitmap : public plugkit::UIElement {
public:
    UIBitmap(plugkit::UIContext* context, plugkit::OwnedImage<plugkit::ColorRGBA8>* image);

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;

protected:
    plugkit::OwnedImage<plugkit::ColorRGBA8>* image_;
};

} // namespace kvlgui
