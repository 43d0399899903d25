#pragma once
// Lighting maps for the lit widget tests: diffuse, depth and material views
// of a given size placed inside larger blocks whose guard ring holds sentinel
// values, so that any write outside the views shows.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/graphics/color.h"
#include "plugkit/gui/element.h"

namespace littest {

using namespace plugkit;

inline constexpr ColorRGBA8 kDiffuseSentinel{11, 22, 33, 44};
inline constexpr uint16_t kDepthSentinel = 12345;
inline constexpr ColorRGBA8 kMaterialSentinel{55, 66, 77, 88};

inline bool sameColour(ColorRGBA8 a, ColorRGBA8 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

struct LitMaps {
    LitMaps(int32_t w, int32_t h, int32_t guard = 8)
        : width(w), height(h), guard(guard), stride(w + 2 * guard),
          diffusePixels(size_t(stride * (h + 2 * guard)), kDiffuseSentinel),
          depthPixels(size_t(stride * (h + 2 * guard)), ColorL16{kDepthSentinel}),
          materialPixels(size_t(stride * (h + 2 * guard)), kMaterialSentinel)
    {}

    // Every pixel of the views (not the guard) set to these values.
    void clearViews(ColorRGBA8 d, uint16_t z, ColorRGBA8 m)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                diffuse().at(x, y) = d;
                depth().at(x, y) = ColorL16{z};
                material().at(x, y) = m;
            }
    }

    size_t index(int32_t x, int32_t y) const { return size_t((y + guard) * stride + x + guard); }
    ImageView<ColorRGBA8> diffuse() { return {width, height, stride * 4, &diffusePixels[index(0, 0)]}; }
    ImageView<ColorL16> depth() { return {width, height, stride * 2, &depthPixels[index(0, 0)]}; }
    ImageView<ColorRGBA8> material() { return {width, height, stride * 4, &materialPixels[index(0, 0)]}; }

    void draw(UIElement& e, const std::vector<IntRect>& rects)
    {
        e.drawPBRLayer(diffuse(), depth(), material(), rects.data(), rects.size());
    }

    // Count of guard pixels that lost their sentinel.
    int32_t guardChanges() const
    {
        int32_t n = 0;
        for (int32_t y = -guard; y < height + guard; ++y)
            for (int32_t x = -guard; x < width + guard; ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height)
                    continue;
                const size_t i = index(x, y);
                n += !sameColour(diffusePixels[i], kDiffuseSentinel);
                n += depthPixels[i].l != kDepthSentinel;
                n += !sameColour(materialPixels[i], kMaterialSentinel);
            }
        return n;
    }

    ColorRGBA8 d(int32_t x, int32_t y) const { return diffusePixels[index(x, y)]; }
    uint16_t z(int32_t x, int32_t y) const { return depthPixels[index(x, y)].l; }
    ColorRGBA8 m(int32_t x, int32_t y) const { return materialPixels[index(x, y)]; }

    int32_t width, height, guard, stride;
    std::vector<ColorRGBA8> diffusePixels;
    std::vector<ColorL16> depthPixels;
    std::vector<ColorRGBA8> materialPixels;
};

// Pixels of the views that differ between two map sets of the same size.
inline int32_t differences(const LitMaps& a, const LitMaps& b)
{
    int32_t n = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            n += !sameColour(a.d(x, y), b.d(x, y)) + (a.z(x, y) != b.z(x, y)) + !sameColour(a.m(x, y), b.m(x, y));
    return n;
}

// Pixels outside every rectangle that differ from the start values.
inline int32_t changesOutside(const LitMaps& maps, const std::vector<IntRect>& rects, ColorRGBA8 d, uint16_t z,
                              ColorRGBA8 m)
{
    int32_t n = 0;
    for (int32_t y = 0; y < maps.height; ++y)
        for (int32_t x = 0; x < maps.width; ++x) {
            bool inside = false;
            for (const IntRect& r : rects)
                inside = inside || (x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY);
            if (!inside)
                n += !sameColour(maps.d(x, y), d) + (maps.z(x, y) != z) + !sameColour(maps.m(x, y), m);
        }
    return n;
}

// The rectangle split into four quarters around (x, y).
inline std::vector<IntRect> quarters(const IntRect& r, int32_t x, int32_t y)
{
    return {IntRect{r.minX, r.minY, x, y}, IntRect{x, r.minY, r.maxX, y}, IntRect{r.minX, y, x, r.maxY},
            IntRect{x, y, r.maxX, r.maxY}};
}

} // namespace littest
