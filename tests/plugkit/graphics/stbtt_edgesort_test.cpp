// The generated stb_truetype header routes its edge sort through the hook
// STBTT_sort_edges: this file compiles a private copy of the rasteriser with a
// hook that records every sort and sorts with plugkit's stable sort, and checks
// what the rasteriser hands over and gets back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/sort.h"
#include "tests/plugkit/graphics/fontdata.h"

namespace {

struct SortRecord {
    int32_t calls = 0;
    int32_t edges = 0;
    bool sortedAndStable = true;
};
SortRecord g_record;

template <class Edge>
void recordingSort(Edge* edges, int count)
{
    ++g_record.calls;
    g_record.edges += count;
    // The independent model: std::stable_sort of the same edges by y0.
    std::vector<Edge> expected(edges, edges + count);
    std::stable_sort(expected.begin(), expected.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    plugkit::stableSortInPlace(edges, static_cast<int32_t>(count), [](const Edge& a, const Edge& b) -> int32_t {
        return a.y0 < b.y0 ? -1 : (a.y0 > b.y0 ? 1 : 0);
    });
    if (count > 0 && std::memcmp(expected.data(), edges, sizeof(Edge) * static_cast<size_t>(count)) != 0)
        g_record.sortedAndStable = false;
}

} // namespace

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_sort_edges(edges, count) recordingSort(edges, count)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include "stb_truetype_stable.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fonttest {

// Renders a glyph with this file's copy of the rasteriser (see fontdata.h).
std::vector<uint8_t> renderWithPrivateRasteriser(uint32_t codePoint, float size, float xShift, float yShift,
                                                 int32_t& width, int32_t& height)
{
    const std::vector<uint8_t>& data = testFontBytes();
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data.data(), 0))
        return {};
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(codePoint));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, xShift, yShift, &x0, &y0, &x1, &y1);
    width = x1 - x0;
    height = y1 - y0;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
    stbtt_MakeGlyphBitmapSubpixel(&info, pixels.data(), width, height, width, scale, scale, xShift, yShift, glyph);
    return pixels;
}

} // namespace fonttest

TEST(StbTrueTypeEdgeSort, RasteriserSortsItsEdgesThroughTheStableSortHook)
{
    g_record = SortRecord{};
    int32_t width = 0, height = 0;
    // Curved glyphs make many edges, several with equal y0.
    for (uint32_t c : {uint32_t('g'), uint32_t('O'), uint32_t('&'), uint32_t('W')}) {
        const std::vector<uint8_t> pixels =
            fonttest::renderWithPrivateRasteriser(c, 24.0f, 0.375f, 0.5f, width, height);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }));
    }
    EXPECT_EQ(g_record.calls, 4); // one sort per glyph bitmap
    EXPECT_GT(g_record.edges, 40);
    EXPECT_TRUE(g_record.sortedAndStable);
}
