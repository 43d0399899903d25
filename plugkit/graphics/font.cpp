#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugkit/core/memory.h"
#include "plugkit/core/sort.h"

namespace plugkit {
namespace {

// The rasteriser's working memory: running out of it is fatal, as everywhere
// else in the system (a glyph is never drawn from memory that was not filled).
void* rasterAllocate(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        fatalError("out of memory (glyph rasteriser)");
    return block;
}

// The rasteriser's edges, by y0 ascending; equal edges (NaN compares equal)
// keep the order in which they were built.
template <class Edge>
void sortRasteriserEdges(Edge* edges, int count)
{
    stableSortInPlace(edges, static_cast<int32_t>(count), compareByY0);
}

} // namespace
} // namespace plugkit

// The one compiled copy of stb_truetype, with its edge sort replaced.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_malloc(size, user) ((void)(user), plugkit::rasterAllocate(size))
#define STBTT_free(block, user) ((void)(user), std::free(block))
#define STBTT_sort_edges(edges, count) plugkit::sortRasteriserEdges(edges, count)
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
#undef STB_TRUETYPE_IMPLEMENTATION

#include "plugkit/graphics/font.h"

namespace plugkit {
namespace {

uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t readU32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

struct TableSpan {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool present = false;
};

// The structural checks that make stb_truetype's reading of the font's
// directory and metrics stay inside the data: the table directory and every
// table lie inside it, the tables the font reader needs are there and long
// enough, and the character map it will use starts inside its table. The
// glyph outlines themselves are trusted (the editor's fonts are built in).
bool fontDirectoryIsReadable(const uint8_t* data, size_t length, size_t start)
{
    if (start > length || length - start < 12)
        return false;
    const uint8_t* font = data + start;
    const uint32_t version = readU32(font);
    if (version != 0x00010000u && version != 0x74727565u /* 'true' */)
        return false; // TrueType outlines only
    const uint32_t tableCount = readU16(font + 4);
    if (static_cast<uint64_t>(tableCount) * 16u + 12u > length - start)
        return false;

    TableSpan cmap, head, hhea, hmtx, loca, glyf, maxp;
    struct Wanted {
        const char* tag;
        TableSpan* span;
    } const wanted[] = {{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
                        {"loca", &loca}, {"glyf", &glyf}, {"maxp", &maxp}};
    for (uint32_t i = 0; i < tableCount; ++i) {
        const uint8_t* record = font + 12 + 16 * i;
        const uint64_t offset = readU32(record + 8);
        const uint64_t size = readU32(record + 12);
        if (offset > length || size > length - offset)
            return false;
        for (const Wanted& w : wanted) {
            // The reader takes the first table of a tag.
            if (!w.span->present && std::memcmp(record, w.tag, 4) == 0)
                *w.span = TableSpan{offset, size, true};
        }
    }
    if (!cmap.present || !head.present || !hhea.present || !hmtx.present || !loca.present || !glyf.present)
        return false;
    if (head.length < 54 || hhea.length < 36 || (maxp.present && maxp.length < 6) || cmap.length < 4)
        return false;
    const uint32_t longMetrics = readU16(data + hhea.offset + 34);
    if (longMetrics == 0 || static_cast<uint64_t>(longMetrics) * 4u > hmtx.length)
        return false;
    const uint32_t encodings = readU16(data + cmap.offset + 2);
    if (4u + 8u * static_cast<uint64_t>(encodings) > cmap.length)
        return false;
    for (uint32_t i = 0; i < encodings; ++i) {
        const uint8_t* record = data + cmap.offset + 4 + 8 * i;
        if (readU32(record + 4) > cmap.length - 4u)
            return false;
    }
    return true;
}

// Floor of a pen coordinate as an integer, kept inside ±2^30 so that glyph
// boxes built on it cannot overflow; NaN gives 0.
int32_t penFloor(float v)
{
    if (!(v == v))
        return 0;
    const float limit = 1073741824.0f;
    if (v <= -limit)
        return -1073741824;
    if (v >= limit)
        return 1073741824;
    return static_cast<int32_t>(std::floor(v));
}

// nearest((v - floor(v)) × 8) × 0.125, halves away from zero: 0, 0.125 … 1.0.
float eighthShift(float v, int32_t floorOfV)
{
    const float fraction = v - static_cast<float>(floorOfV);
    if (!(fraction >= 0.0f && fraction <= 1.0f))
        return 0.0f; // NaN, or a pen beyond the range that penFloor keeps
    return std::round(fraction * 8.0f) * 0.125f;
}

int32_t clampInt64(int64_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : static_cast<int32_t>(v));
}

int64_t max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}
int64_t min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

// Blends one glyph into image. origin is where the target's (0, 0) lies in the
// image, limit the part of the image that belongs to the target and clip the
// part the caller allows, both in image coordinates.
void blendGlyphIntoImage(Font& font, const ImageView<ColorRGBA8>& image, int64_t originX, int64_t originY,
                         const IntRect& limit, const IntRect& clip, int32_t offsetX, int32_t offsetY,
                         uint32_t codePoint, const IntRect& box, float scale, float xShift, float yShift,
                         ColorRGBA8 colour)
{
    const int64_t boxWidth = static_cast<int64_t>(box.maxX) - box.minX;
    const int64_t boxHeight = static_cast<int64_t>(box.maxY) - box.minY;
    if (boxWidth <= 0 || boxHeight <= 0 || !image.pixels)
        return;
    // The glyph box in image coordinates.
    const int64_t gx1 = originX + offsetX + box.minX;
    const int64_t gy1 = originY + offsetY + box.minY;
    const int64_t x1 = max64(max64(gx1, limit.minX), clip.minX);
    const int64_t y1 = max64(max64(gy1, limit.minY), clip.minY);
    const int64_t x2 = min64(min64(gx1 + boxWidth, limit.maxX), clip.maxX);
    const int64_t y2 = min64(min64(gy1 + boxHeight, limit.maxY), clip.maxY);
    if (x1 >= x2 || y1 >= y2)
        return;

    const ImageView<uint8_t> coverage = font.cachedGlyphBitmap(
        static_cast<int32_t>(boxWidth), static_cast<int32_t>(boxHeight), GlyphKey{codePoint, scale, xShift, yShift});
    if (!coverage.pixels)
        return;
    const uint32_t r = colour.r, g = colour.g, b = colour.b;
    for (int64_t y = y1; y < y2; ++y) {
        const uint8_t* cov = coverage.row(static_cast<int32_t>(y - gy1)) + (x1 - gx1);
        ColorRGBA8* pixel = image.row(static_cast<int32_t>(y)) + x1;
        for (int64_t x = x1; x < x2; ++x, ++pixel, ++cov) {
            const uint32_t c = *cov;
            const uint32_t ic = 255u - c;
            pixel->r = static_cast<uint8_t>((pixel->r * ic + r * c + 128u) >> 8);
            pixel->g = static_cast<uint8_t>((pixel->g * ic + g * c + 128u) >> 8);
            pixel->b = static_cast<uint8_t>((pixel->b * ic + b * c + 128u) >> 8);
            pixel->a = colour.a;
        }
    }
}

} // namespace

uint32_t decodeUtf8(const uint8_t* text, size_t length, size_t& position)
{
    constexpr uint32_t replacement = 0xFFFD;
    const uint8_t lead = text[position++];
    if (lead < 0x80)
        return lead;
    uint32_t codePoint;
    int32_t following;
    uint8_t low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        codePoint = lead & 0x1Fu;
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        codePoint = lead & 0x0Fu;
        following = 2;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        codePoint = lead & 0x07u;
        following = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return replacement;
    }
    for (int32_t i = 0; i < following; ++i) {
        if (position >= length)
            return replacement; // cut at the end of the text
        const uint8_t next = text[position];
        if (next < low || next > high)
            return replacement; // this byte starts the next sequence
        codePoint = (codePoint << 6) | (next & 0x3Fu);
        ++position;
        low = 0x80;
        high = 0xBF;
    }
    return codePoint;
}

Font::Font(const uint8_t* data, size_t length) : data_(data), length_(length)
{
    cache_.ensureTree();
    // stb_truetype addresses the font with int offsets.
    if (!data || length < 16 || length > 0x7FFFFFFFu)
        return;
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !fontDirectoryIsReadable(data, length, static_cast<size_t>(offset)))
        return;
    if (!stbtt_InitFont(&info_, data, offset))
        return;
    // Pairs are kerned from the kern table alone (none: no kerning); the
    // reader would otherwise prefer a GPOS table when the font has one.
    info_.gpos = 0;
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info_, &ascent, &descent, &lineGap);
    if (ascent == descent)
        return; // no pixel height to scale to
    ascent_ = ascent;
    descent_ = descent;
    lineGap_ = lineGap;
    usable_ = true;
}

Font::~Font()
{
    // Every cached bitmap, in key order; the map then destroys its tree.
    cache_.walk([](const GlyphKey&, GlyphBitmap& bitmap) { std::free(bitmap.pixels); });
}

Font* Font::create(const uint8_t* data, size_t length)
{
    Font* font = createObject<Font>(data, length);
    if (font->usable())
        return font;
    destroyObject(font);
    return nullptr;
}

void Font::layoutGlyphs(const char* text, size_t length, float size, float letterSpacing, float x, float y,
                        GlyphCallback callback, void* context) const
{
    if (!usable_ || !text || !callback)
        return;
    // Sizes and pens that are not finite numbers lay out nothing.
    if (!std::isfinite(size) || !std::isfinite(letterSpacing) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    const float scale = stbtt_ScaleForPixelHeight(&info_, size);
    const int32_t iy = penFloor(y);
    const float yShift = eighthShift(y, iy);
    size_t position = 0;
    uint32_t previous = 0;
    for (int32_t index = 0; position < length; ++index) {
        const uint32_t codePoint = decodeUtf8(bytes, length, position);
        if (index > 0)
            x += scale * static_cast<float>(stbtt_GetCodepointKernAdvance(&info_, static_cast<int>(previous),
                                                                          static_cast<int>(codePoint)));
        const int32_t ix = penFloor(x);
        const float xShift = eighthShift(x, ix);
        const int glyph = stbtt_FindGlyphIndex(&info_, static_cast<int>(codePoint));
        int advance = 0, leftBearing = 0;
        stbtt_GetGlyphHMetrics(&info_, glyph, &advance, &leftBearing);
        // (0, 0, 0, 0) for a glyph without outline.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&info_, glyph, scale, scale, xShift, yShift, &x0, &y0, &x1, &y1);
        const IntRect box{ix + x0, iy + y0, ix + x1, iy + y1};
        callback(context, index, codePoint, box, scale, xShift, yShift);
        x += scale * static_cast<float>(advance);
        x += letterSpacing;
        previous = codePoint;
    }
}

ImageView<uint8_t> Font::cachedGlyphBitmap(int32_t width, int32_t height, const GlyphKey& key)
{
    if (!usable_ || width <= 0 || height <= 0)
        return ImageView<uint8_t>{};
    GlyphBitmap* cached = cache_.find(key);
    if (cached && cached->width == width && cached->height == height)
        return ImageView<uint8_t>{width, height, width, cached->pixels};

    // width × height in size_t: a size the heap cannot give is fatal.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytes / static_cast<size_t>(width) != static_cast<size_t>(height))
        fatalError("out of memory (glyph bitmap)");
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (!pixels)
        fatalError("out of memory (glyph bitmap)");
    // A glyph the rasteriser leaves untouched (no contours) reads as empty.
    std::memset(pixels, 0, bytes);
    stbtt_MakeGlyphBitmapSubpixel(&info_, pixels, width, height, width, key.scale, key.scale, key.xShift, key.yShift,
                                  stbtt_FindGlyphIndex(&info_, static_cast<int>(key.codePoint)));
    const GlyphBitmap bitmap{pixels, width, height};
    if (cached) {
        std::free(cached->pixels);
        *cached = bitmap;
    } else {
        cache_.insert(key, bitmap);
    }
    return ImageView<uint8_t>{width, height, width, pixels};
}

void measureGlyphBox(void* context, int32_t index, uint32_t, const IntRect& box, float, float, float)
{
    IntRect& area = *static_cast<IntRect*>(context);
    if (index == 0) {
        area = box;
        return;
    }
    auto min3 = [](int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    auto max3 = [](int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    area = IntRect{min3(area.minX, box.minX, box.maxX), min3(area.minY, box.minY, box.maxY),
                   max3(area.maxX, box.minX, box.maxX), max3(area.maxY, box.minY, box.maxY)};
}

void blendGlyphRGBA8(void* context, int32_t, uint32_t codePoint, const IntRect& box, float scale, float xShift,
                     float yShift)
{
    const GlyphDrawContext& draw = *static_cast<const GlyphDrawContext*>(context);
    if (!draw.font || !draw.target)
        return;
    const ImageView<ColorRGBA8>& target = *draw.target;
    const IntRect limit{0, 0, target.width, target.height};
    blendGlyphIntoImage(*draw.font, target, 0, 0, limit, draw.clip, draw.offsetX, draw.offsetY, codePoint, box, scale,
                        xShift, yShift, draw.colour);
}

void blendGlyphIntoSubView(void* context, int32_t, uint32_t codePoint, const IntRect& box, float scale, float xShift,
                           float yShift)
{
    const SubViewGlyphDrawContext& draw = *static_cast<const SubViewGlyphDrawContext*>(context);
    if (!draw.font)
        return;
    const ImageView<ColorRGBA8>& image = draw.image;
    // The target is the part of subRect that lies inside the image.
    const IntRect limit{clampInt64(draw.subRect.minX, 0, image.width), clampInt64(draw.subRect.minY, 0, image.height),
                        clampInt64(draw.subRect.maxX, 0, image.width), clampInt64(draw.subRect.maxY, 0, image.height)};
    const int64_t ox = draw.subRect.minX, oy = draw.subRect.minY;
    const IntRect clip{
        clampInt64(ox + draw.clip.minX, INT32_MIN, INT32_MAX), clampInt64(oy + draw.clip.minY, INT32_MIN, INT32_MAX),
        clampInt64(ox + draw.clip.maxX, INT32_MIN, INT32_MAX), clampInt64(oy + draw.clip.maxY, INT32_MIN, INT32_MAX)};
    blendGlyphIntoImage(*draw.font, image, ox, oy, limit, clip, draw.offsetX, draw.offsetY, codePoint, box, scale,
                        xShift, yShift, draw.colour);
}

} // namespace plugkit
