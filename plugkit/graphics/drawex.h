#pragma once
// Images that own their pixels, the rectangle fills, the base drawing into the
// lighting maps, and the loading of embedded PNG and JPEG images.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/color.h"

namespace plugkit {

// An image that owns its pixel block. A border ring of `border` pixels on the
// left, top and bottom and `borderRight` on the right lies outside
// (0, 0)-(width, height) but inside the block. A new image is empty.
template <class T>
class OwnedImage {
public:
    int32_t width = 0;
    int32_t height = 0;
    T* pixels = nullptr;        // pixel (0, 0), inside the allocation
    int32_t pitch = 0;          // bytes per row, border columns included
    void* allocation = nullptr; // the block that holds all rows
    int32_t border = 0;         // pixels on the left, top and bottom
    int32_t borderRight = 0;    // pixels on the right

    OwnedImage() = default;
    ~OwnedImage();
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    // New size and border; the block is reallocated (in place when the heap
    // allows) and its contents are undefined afterwards. Negative sizes are
    // taken as 0. A layout larger than the address space is fatal.
    void setSize(int32_t newWidth, int32_t newHeight, int32_t newBorder = 0, int32_t newBorderRight = 0);

    ImageView<T> view() const { return ImageView<T>{width, height, pitch, pixels}; }
    T* row(int32_t y) const { return view().row(y); }

    // Depth images only: after the pixels of area changed, copies the edge
    // pixels that area touches into the border ring. Defined with the mipmaps.
    void extendEdgesIntoBorder(const IntRect& area);
};

template <>
void OwnedImage<ColorL16>::extendEdgesIntoBorder(const IntRect& area);

extern template class OwnedImage<uint8_t>;
extern template class OwnedImage<ColorRGBA8>;
extern template class OwnedImage<ColorL16>;
extern template class OwnedImage<ColorRGBf>;
extern template class OwnedImage<ColorRGBAf>;

// The result of decoding: rows top to bottom, each width × components bytes,
// on the C heap (the receiver frees pixels with free). A failed decode is
// 0 × 0 with no pixels.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    size_t length = 0; // bytes in pixels
    uint8_t* pixels = nullptr;
    int32_t components = 0; // the component count asked for
};

// Decodes a PNG (by its 8-byte signature) or JPEG (FF D8) stream held in
// memory into components 8-bit components per pixel (1 to 4). Anything else,
// and any failure, gives the empty result.
DecodedImage decodeImageBytes(const uint8_t* bytes, size_t length, int32_t components);

// Decodes with 4 components into a new image without border (the caller owns
// it and releases it with destroyObject); a stream that does not decode gives
// an empty 0 × 0 image.
OwnedImage<ColorRGBA8>* loadImageRGBA8(const uint8_t* bytes, size_t length);

// The PNG path of decodeImageBytes (stb_image; compiled in its own file).
DecodedImage decodePngBytes(const uint8_t* bytes, size_t length, int32_t components);

// Fills the rectangle (x1, y1)-(x2, y2) with fractional edges, blending colour
// over partly covered edge pixels at alpha (0..1). The corners may come in any
// order. Pixels whose coverage is 0 are not touched; every pixel with coverage
// must lie inside the view (no clipping).
void fillRectAntialiased(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2, ColorRGBA8 colour,
                         float alpha);

// The same on a depth view, with 16-bit weights.
void fillRectAntialiasedL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2, uint16_t value,
                            float alpha);

// Fills the half-open rectangle, clipped to the view, with value blended at opacity (0..1).
void blendFillL16(const ImageView<ColorL16>& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value,
                  float opacity);

// The drawing of an element into the lighting maps when it has none of its
// own: in every dirty rectangle (view coordinates, clipped to each view) a
// checkerboard of 8 × 8 grey squares in diffuse (alpha 0, the square at the
// origin light), depth 15000 and material (128, 25, 128, 255).
void drawBasePBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount);

} // namespace plugkit
