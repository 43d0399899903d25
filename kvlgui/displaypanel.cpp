#include "kvlgui/displaypanel.h"

#include "plugkit/pbrwidgets/litdraw.h"

using namespace plugkit;

namespace kvlgui {

DisplayPanel::DisplayPanel(UIContext* context, const IntRect& place, ColorRGBA8 colour)
    : UIElement(context, kLayerRaw), colour(colour)
{
    position = place;
}

void DisplayPanel::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    for (size_t i = 0; i < rectCount; ++i) {
        const IntRect& r = dirtyRects[i];
        fillRectClipped(rawImage, r.minX, r.minY, r.maxX, r.maxY, colour);
    }
}

} // namespace kvlgui
