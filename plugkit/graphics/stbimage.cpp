// stb_image, compiled here with only its PNG loader, reading from memory.
#include <climits>
#include <cstdlib>

#include "plugkit/graphics/drawex.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>

namespace plugkit {

DecodedImage decodePngBytes(const uint8_t* bytes, size_t length, int32_t components)
{
    DecodedImage image;
    image.components = components;
    if (!bytes || length > static_cast<size_t>(INT_MAX) || components < 1 || components > 4)
        return image;
    int width = 0, height = 0, inFile = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &width, &height, &inFile, components);
    if (!pixels)
        return image;
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        return image;
    }
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    image.length = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components);
    return image;
}

} // namespace plugkit
