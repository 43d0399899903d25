/*
 * Fills a buffered raw element with one colour. Every pixel of the colour buffer gets the colour
 * and every pixel of the opacity buffer gets its alpha, so the box shows at that alpha.
 */
#include "kvlgui/box.h"

#include "plugkit/pbrwidgets/litdraw.h"

using namespace plugkit;

namespace kvlgui {

UIBox::UIBox(UIContext* context, const IntRect& place, ColorRGBA8 colour)
    : UIBufferedElementRaw(context, kLayerRaw), colour(colour)
{
    position = place;
}

void UIBox::drawBufferedRaw(const ImageView<ColorRGBA8>& colorImage, const ImageView<uint8_t>& opacityImage)
{
    fillRectClipped(colorImage, 0, 0, colorImage.width, colorImage.height, colour);
    fillRectClipped<uint8_t>(opacityImage, 0, 0, opacityImage.width, opacityImage.height, colour.a);
}

} // namespace kvlgui
