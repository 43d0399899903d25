#pragma once
// The maker's plain panel: one colour stored over its dirty area.
#include <cstddef>

#include "plugkit/gui/element.h"

namespace kvlgui {

// Fills its dirty rectangles with colour (all four bytes stored, no blend). Raw layer.
class DisplayPanel : public plugkit::UIElement {
public:
    DisplayPanel(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::ColorRGBA8 colour);

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;

    plugkit::ColorRGBA8 colour;
};

} // namespace kvlgui
