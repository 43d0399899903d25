#pragma once
// The maker's link toggle: a picture that flips a link flag when clicked.
#include <cstddef>
#include <cstdint>

#include "kvlgui/bitmap.h"
#include "plugkit/client/params.h"

namespace kvlgui {

// A picture that flips its linked flag on every click (the picture stays the
// same). It listens to nothing itself; its listener operations do nothing.
class ParamLinker : public plugkit::UIElement, public plugkit::IParameterListener {
public:
    ParamLinker(plugkit::UIContext* context, plugkit::OwnedImage<plugkit::ColorRGBA8>* image);

    bool mousePressed(int32_t x, int32_t y, plugkit::PointerButton button, bool isDoubleClick,
                      plugkit::MouseInputState mouseState) override;
    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;

    virtual void blendImage(const plugkit::OwnedImage<plugkit::ColorRGBA8>* image, const plugkit::IntRect* dirtyRects,
                            size_t rectCount, const plugkit::ImageView<plugkit::ColorRGBA8>& view);
    void parameterChanged(plugkit::Parameter*) override {}
    void parameterEditBegan(plugkit::Parameter*) override {}
    void parameterEditEnded(plugkit::Parameter*) override {}
    virtual const plugkit::OwnedImage<plugkit::ColorRGBA8>* currentImage() const { return image_; }

    bool linked() const { return linked_; }

private:
    plugkit::OwnedImage<plugkit::ColorRGBA8>* image_;
    bool linked_ = false;
};

} // namespace kvlgui
