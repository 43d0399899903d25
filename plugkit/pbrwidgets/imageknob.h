#pragma once
// The lit knob whose face is a picture turned with the value: four square
// frames side by side give coverage, colour, height and material.
#include "plugkit/graphics/mipmap.h"
#include "plugkit/pbrwidgets/knob.h"

namespace plugkit {

// A UIKnob whose body and dots are replaced by a picture of side H drawn at
// its own scale, turned about the knob centre. Level 0 of the picture is 4H
// wide and H high: coverage in the red channel of frame 0, then the diffuse
// colour, the height (the mean of red, green and blue) and the material. The
// trail is the knob's.
class UIImageKnob : public UIKnob {
public:
    // The picture is not owned; it must outlive the knob.
    UIImageKnob(UIContext* context, const IntRect& place, FloatParameter* parameter, const Mipmap<ColorRGBA8>* image);

    void drawKnob(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                  const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;

private:
    const Mipmap<ColorRGBA8>* knobImage_;
};

} // namespace plugkit
