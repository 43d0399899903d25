#pragma once
// Mipmaps: chains of images, each half the size of the one before, rebuilt
// area by area with a choice of downsampling filters and read by bilinear
// sampling.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/color.h"
#include "plugkit/graphics/drawex.h"

namespace plugkit {

// The filter that builds a pixel of level k from level k - 1.
enum class DownsampleFilter : int32_t {
    box = 0,              // RGBA8 and L16: mean of 2 × 2
    cubic = 1,            // RGBA8 and L16: 4 × 4 footprint, weights 1 3 3 1
    alphaWeightedBox = 2, // RGBA8: colour weighted by alpha
    premultipliedBox = 3, // RGBA8: colour multiplied by alpha
};

// The rectangle of level k that must be recomputed when area of level k - 1
// (of the given size) changed, clipped to level k.
IntRect nextLevelArea(int32_t previousWidth, int32_t previousHeight, IntRect area, DownsampleFilter filter);

// One class for ColorRGBA8 and one for ColorL16.
template <class T>
class Mipmap {
    static_assert(std::is_same_v<T, ColorRGBA8> || std::is_same_v<T, ColorL16>);

public:
    // What a bilinear sample gives: four floats for RGBA8, one for L16.
    using Sample = std::conditional_t<std::is_same_v<T, ColorRGBA8>, ColorRGBAf, float>;

    // Owned levels, level 0 first.
    Vec<OwnedImage<T>*> levels;

    Mipmap() = default;
    ~Mipmap();
    Mipmap(const Mipmap&) = delete;
    Mipmap& operator=(const Mipmap&) = delete;

    int32_t levelCount() const { return static_cast<int32_t>(levels.length()); }
    OwnedImage<T>& level(int32_t k) const { return *levels[static_cast<size_t>(k)]; }

    // Makes the list n long: new levels are empty images; levels beyond n are
    // destroyed, so no reader sees more levels than the owner asked for.
    void setLevelCount(int32_t n);

    // Level count = the number of levels k with both width >> k and height >> k
    // non-zero, at most maxLevel + 1 (none when maxLevel is negative); level k
    // is sized (width >> k) × (height >> k) without border.
    void allocateLevels(int32_t maxLevel, int32_t width, int32_t height);

    // Recomputes the part of level k (1 … count - 1) that depends on area of
    // level k - 1 and returns it (at level k), clipped to level k. A level out
    // of range, or a filter the colour type does not have, does nothing and
    // returns the empty rectangle.
    IntRect downsampleArea(int32_t k, IntRect area, DownsampleFilter filter);

    // Bilinear sample of a level (clamped to the levels there are) at a
    // position in level-0 pixel coordinates. No level, or an empty one, gives 0.
    Sample sampleLevelBilinear(int32_t level, float x, float y) const;
};

extern template class Mipmap<ColorRGBA8>;
extern template class Mipmap<ColorL16>;

// A new mipmap whose level 0 is image (the mipmap owns it from now on) and
// whose higher levels, up to maxLevel, are allocated but not computed. An
// image with no pixels, or a negative maxLevel, gives a mipmap of that one level.
Mipmap<ColorRGBA8>* makeMipmapFromImage(OwnedImage<ColorRGBA8>* image, int32_t maxLevel);

} // namespace plugkit
