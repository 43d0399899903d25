// libFuzzer target: decodeJpegStream over arbitrary bytes.
#include "plugkit/graphics/jpegload.h"

#include <cstdlib>

using namespace plugkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Headers may declare up to 16384 x 16384 pixels, which a real decode
    // would allocate; keep the fuzzer to pictures of up to 4 million pixels.
    {
        JpegMemorySource source{data, size, 0};
        JpegDecoder decoder;
        decoder.readHeader(&JpegMemorySource::read, &source);
        if (decoder.errorCode() == 0 &&
            static_cast<int64_t>(decoder.imageWidth()) * decoder.imageHeight() > (int64_t{1} << 22))
            return 0;
    }
    static const int32_t requests[4] = {-1, 1, 3, 4};
    const int32_t requested = size > 0 ? requests[data[size - 1] & 3] : -1;
    JpegMemorySource source{data, size, 0};
    int32_t width = 0, height = 0, components = 0;
    uint8_t* pixels = decodeJpegStream(&JpegMemorySource::read, &source, &width, &height, &components, requested);
    if (pixels) {
        // Touch every byte so that a short allocation shows.
        const size_t per = static_cast<size_t>(requested == -1 ? components : requested);
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(width) * height * per; i++)
            sum = static_cast<uint8_t>(sum + pixels[i]);
        std::free(pixels);
    } else if (width != 0 || height != 0 || components != 0) {
        std::abort(); // no pixels must mean no size
    }
    return 0;
}
