/*
 * A picture that keeps its own copy of an address and opens it in the browser on any press,
 * reporting the press as handled.
 */
#include "kvlgui/imagelogo.h"

#include "plugkit/pbrwidgets/label.h"

using namespace plugkit;

namespace kvlgui {

UIImageLogo::UIImageLogo(UIContext* context, OwnedImage<ColorRGBA8>* image, const char* url, size_t length)
    : UIBitmap(context, image)
{
    copyText(url_, url, length);
}

bool UIImageLogo::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    openInBrowser(url_.ptr(), url_.length());
    return true;
}

} // namespace kvlgui
