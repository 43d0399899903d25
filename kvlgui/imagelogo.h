#pragma once
// The maker's picture link: a picture that opens a web address when clicked.
#include <cstddef>
#include <cstdint>

#include "kvlgui/bitmap.h"

namespace kvlgui {

// A picture that opens its address in the browser when clicked (any button).
class UIImageLogo : public UIBitmap {
public:
    UIImageLogo(plugkit::UIContext* context, plugkit::OwnedImage<plugkit::ColorRGBA8>* image, const char* url,
                size_t length);

    bool mousePressed(int32_t x, int32_t y, plugkit::PointerButton button, bool isDoubleClick,
                      plugkit::MouseInputState mouseState) override;

private:
    plugkit::Vec<char> url_; // a copy
};

} // namespace kvlgui
