#pragma once
// Rectangle helpers of the editor tests: comparison and printing, copies of
// area lists, and a pixel-grid model of the area a list of rectangles covers.
#include <cstdint>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/color.h"

namespace plugkit {

inline bool operator==(const IntRect& a, const IntRect& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

inline void PrintTo(const IntRect& r, std::ostream* os)
{
    *os << "(" << r.minX << "," << r.minY << "," << r.maxX << "," << r.maxY << ")";
}

} // namespace plugkit

namespace recttest {

using plugkit::IntRect;

inline std::vector<IntRect> toVector(const plugkit::Vec<IntRect>& list)
{
    return std::vector<IntRect>(list.begin(), list.end());
}

inline void fill(plugkit::Vec<IntRect>& list, const std::vector<IntRect>& rects)
{
    list.clear();
    for (const IntRect& r : rects)
        list.append(r);
}

// The pixels the rectangles cover (rectangles with minX < maxX and minY < maxY only).
inline std::set<std::pair<int32_t, int32_t>> coveredPixels(const std::vector<IntRect>& rects)
{
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (const IntRect& r : rects)
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                pixels.insert({x, y});
    return pixels;
}

// Total pixel count when every rectangle is counted separately.
inline int64_t summedArea(const std::vector<IntRect>& rects)
{
    int64_t sum = 0;
    for (const IntRect& r : rects)
        sum += int64_t(r.maxX - r.minX) * (r.maxY - r.minY);
    return sum;
}

// Non-empty and pairwise disjoint: every rectangle has pixels and their areas add up to the union's.
inline bool disjointAndNonEmpty(const std::vector<IntRect>& rects)
{
    for (const IntRect& r : rects)
        if (r.minX >= r.maxX || r.minY >= r.maxY)
            return false;
    return summedArea(rects) == int64_t(coveredPixels(rects).size());
}

} // namespace recttest
