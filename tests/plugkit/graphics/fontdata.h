#pragma once
// The test font (DejaVu Sans ExtraLight, tests/data/fonts/, licence beside it)
// and a reader of the few TrueType tables that the font tests model on their own.
#include "tests/support/readfile.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fonttest {

inline const std::vector<uint8_t>& testFontBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data;
        testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", data);
        return data;
    }();
    return bytes;
}

inline uint32_t u16(const std::vector<uint8_t>& d, size_t at)
{
    return (uint32_t(d[at]) << 8) | d[at + 1];
}
inline int32_t s16(const std::vector<uint8_t>& d, size_t at)
{
    return int16_t(u16(d, at));
}
inline uint32_t u32(const std::vector<uint8_t>& d, size_t at)
{
    return (u16(d, at) << 16) | u16(d, at + 2);
}

// Offset of a table of a plain (non-collection) font, 0 when absent.
inline size_t tableOffset(const std::vector<uint8_t>& d, const char* tag)
{
    const uint32_t count = u16(d, 4);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(&d[12 + 16 * i], tag, 4) == 0)
            return u32(d, 12 + 16 * i + 8);
    return 0;
}

// Index of the directory record of a table, or -1.
inline int32_t tableRecord(const std::vector<uint8_t>& d, const char* tag)
{
    const uint32_t count = u16(d, 4);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(&d[12 + 16 * i], tag, 4) == 0)
            return int32_t(i);
    return -1;
}

// The horizontal metrics straight from hhea and hmtx.
struct Metrics {
    int32_t ascent, descent;
    int32_t advance(uint32_t glyph) const
    {
        const uint32_t index = glyph < longMetrics ? glyph : longMetrics - 1;
        return s16(*data, hmtx + 4 * index);
    }
    const std::vector<uint8_t>* data;
    size_t hmtx;
    uint32_t longMetrics;
};

inline Metrics readMetrics(const std::vector<uint8_t>& d)
{
    const size_t hhea = tableOffset(d, "hhea");
    return Metrics{s16(d, hhea + 4), s16(d, hhea + 6), &d, tableOffset(d, "hmtx"), u16(d, hhea + 34)};
}

// The value of a glyph pair in the first format-0 subtable of the kern table (0 when absent).
inline int32_t kernValue(const std::vector<uint8_t>& d, uint32_t left, uint32_t right)
{
    const size_t kern = tableOffset(d, "kern");
    if (!kern || u16(d, kern + 2) == 0)
        return 0;
    const size_t sub = kern + 4;
    const uint32_t pairs = u16(d, sub + 6);
    for (uint32_t i = 0; i < pairs; ++i) {
        const size_t at = sub + 14 + 6 * i;
        if (u16(d, at) == left && u16(d, at + 2) == right)
            return s16(d, at + 4);
    }
    return 0;
}

// Renders a glyph with the private rasteriser copy of stbtt_edgesort_test.cpp.
std::vector<uint8_t> renderWithPrivateRasteriser(uint32_t codePoint, float size, float xShift, float yShift,
                                                 int32_t& width, int32_t& height);

} // namespace fonttest
