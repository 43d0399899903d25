#pragma once
// The editor root of editors made of pre-rendered pictures: its raw layer is
// an opaque copy of one background picture.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/drawex.h"
#include "plugkit/gui/guigraphics.h"

namespace plugkit {

// An editor whose background is one picture, decoded from bytes built into
// the program. Its widgets keep the places their creator gave them: placing
// the editor does not move its children.
class FlatBackgroundGUI : public GUIGraphics {
public:
    // An editor of width × height pixels in the raw layer with no composite
    // margin, its background decoded from the PNG or JPEG bytes (an empty
    // picture when they do not decode).
    FlatBackgroundGUI(int32_t width, int32_t height, const uint8_t* backgroundBytes, size_t backgroundLength);
    ~FlatBackgroundGUI() override;

    void place(const IntRect& rect) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;

    const OwnedImage<ColorRGBA8>& background() const { return *background_; }

private:
    OwnedImage<ColorRGBA8>* background_ = nullptr;
    IntRect sourceArea_;
    IntRect destinationArea_;
    int32_t backgroundOffsetX_ = 0;
    int32_t backgroundOffsetY_ = 0;
};

} // namespace plugkit
