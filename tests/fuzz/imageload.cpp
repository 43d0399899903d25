// Image loading over arbitrary bytes: PNG, JPEG or neither. Every result is
// either an empty image or one whose every row can be read in full.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/drawex.h"

using namespace plugkit;

namespace {

// A JPEG decodes to its declared size even when its data end early, so a few
// hundred bytes can ask for gigabytes of pixels: legitimate, but beyond the
// fuzzer's memory limit. Inputs with anything that looks like a frame header
// of more than 4M pixels are skipped (PNG sizes are bounded by their data).
bool declaresHugeJpegFrame(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 <= size; i++) {
        if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xC0 || data[i + 1] == 0xC4 || data[i + 1] == 0xC8 ||
            data[i + 1] == 0xCC)
            continue;
        const uint64_t height = (uint64_t(data[i + 5]) << 8) | data[i + 6];
        const uint64_t width = (uint64_t(data[i + 7]) << 8) | data[i + 8];
        if (width * height > (uint64_t(1) << 22))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8 && declaresHugeJpegFrame(data, size))
        return 0;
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
