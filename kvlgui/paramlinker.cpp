/*
 * A clickable picture whose linked flag flips on each press; drawing goes through the virtual
 * currentImage and blendImage, so a subclass can choose the picture or how it is blended.
 */
#include "kvlgui/paramlinker.h"

using namespace plugkit;

namespace kvlgui {

ParamLinker::ParamLinker(UIContext* context, OwnedImage<ColorRGBA8>* image)
    : UIElement(context, kLayerRaw), image_(image)
{}

bool ParamLinker::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    linked_ = !linked_;
    // The mark asks for a redraw after the flag changes.
    markDirtyWhole(DirtyLayer::own);
    return true;
}

void ParamLinker::blendImage(const OwnedImage<ColorRGBA8>* image, const IntRect* dirtyRects, size_t rectCount,
                             const ImageView<ColorRGBA8>& view)
{
    blendImageOver(image, view, dirtyRects, rectCount);
}

void ParamLinker::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    blendImage(currentImage(), dirtyRects, rectCount, rawImage);
}

} // namespace kvlgui
