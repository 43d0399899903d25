/*
 * Draws an unowned picture into the raw layer: UIBitmap hands its picture and the dirty rectangles
 * to blendImageOver, which skips a null picture and otherwise blends the whole picture, from its
 * top-left corner, over those rectangles.
 */
#include "kvlgui/bitmap.h"

#include "plugkit/flatwidgets/flatknob.h"

using namespace plugkit;

namespace kvlgui {

void blendImageOver(const OwnedImage<ColorRGBA8>* image, const ImageView<ColorRGBA8>& view, const IntRect* dirtyRects,
                    size_t rectCount)
{
    if (image != nullptr)
        blendPictureAreas(view, dirtyRects, rectCount, *image, IntRect{0, 0, image->width, image->height});
}

UIBitmap::UIBitmap(UIContext* context, OwnedImage<ColorRGBA8>* image) : UIElement(context, kLayerRaw), image_(image)
{}

void UIBitmap::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    blendImageOver(image_, rawImage, dirtyRects, rectCount);
}

} // namespace kvlgui
