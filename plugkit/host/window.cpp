/*
 * Answers a resize with a pixel-less image whose rows are width × 4 bytes apart.
 */
#include "plugkit/host/window.h"

namespace plugkit {

ImageView<ColorRGBA8> NullWindowListener::resized(int32_t width, int32_t height)
{
    return ImageView<ColorRGBA8>{width, height, intptr_t(width) * 4, nullptr};
}

} // namespace plugkit
