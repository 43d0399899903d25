// stb_image, compiled here with only its PNG loader, reading from memory.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "plugkit/graphics/drawex.h"

// The loader copies zero bytes from or into a buffer that may not exist yet
// (an empty IDAT chunk before the first one with data); a copy of nothing must
// not hand a null pointer to memcpy.
static void* copyBytesOrNothing(void* to, const void* from, size_t count)
{
    return count != 0 ? std::memcpy(to, from, count) : to;
}
#define memcpy copyBytesOrNothing

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>
#undef memcpy

namespace plugkit {

namespace {

uint32_t readBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Every chunk up to IEND lies inside the stream. The loader sizes its buffers
// by the lengths that chunks declare before it reads them, so a few bytes that
// declare a chunk of a gigabyte would otherwise cost a gigabyte-sized buffer;
// a stream with such a chunk, or without IEND, cannot decode anyway.
bool pngChunksFitStream(const uint8_t* bytes, size_t length)
{
    size_t offset = 8; // after the signature
    while (length - offset >= 12) {
        const uint32_t chunkLength = readBE32(bytes + offset);
        if (chunkLength > length - offset - 12)
            return false;
        if (std::memcmp(bytes + offset + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + size_t(chunkLength);
    }
    return false;
}

} // namespace

DecodedImage decodePngBytes(const uint8_t* bytes, size_t length, int32_t components)
{
    DecodedImage image;
    image.components = components;
    if (!bytes || length < 8 || length > static_cast<size_t>(INT_MAX) || components < 1 || components > 4)
        return image;
    if (!pngChunksFitStream(bytes, length))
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
