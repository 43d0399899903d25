// Image loading over arbitrary bytes: PNG, JPEG or neither. Every result is
// either an empty image or one whose every row can be read in full.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/drawex.h"

using namespace plugkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OwnedImage<ColorRGBA8>* image = loadImageRGBA8(data, size);
    if (image->width < 0 || image->height < 0 || ((image->width == 0 || image->height == 0) != !image->pixels))
        std::abort();
    if (image->pixels && image->pitch != image->width * 4)
        std::abort();
    uint32_t sum = 0;
    for (int32_t y = 0; y < image->height; y++)
        for (int32_t x = 0; x < image->width; x++)
            sum += colorBits(image->row(y)[x]);
    destroyObject(image);

    // Decoding with fewer components goes the same way.
    DecodedImage grey = decodeImageBytes(data, size, 1 + static_cast<int32_t>(sum % 3));
    if (grey.pixels && grey.length != size_t(grey.width) * size_t(grey.height) * size_t(grey.components))
        std::abort();
    std::free(grey.pixels);
    return 0;
}
