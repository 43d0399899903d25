#pragma once
// TrueType text for the editor: a font held in memory, single lines laid out
// with kerning and pen positions quantised to eighths of a pixel, a cache of
// rasterised glyph coverage, and the callbacks that measure text and blend it
// into RGBA images.
#include <cstddef>
#include <cstdint>

#include "plugkit/core/map.h"
#include "plugkit/core/sync.h"
#include "plugkit/graphics/color.h"
#include "stb_truetype_stable.h"

namespace plugkit {

// The key of a cached glyph bitmap. Keys are ordered by scale, then yShift,
// then codePoint, then xShift; equal keys name the same bitmap.
struct GlyphKey {
    uint32_t codePoint = 0;
    float scale = 0.0f;
    float xShift = 0.0f;
    float yShift = 0.0f;

    bool operator<(const GlyphKey& other) const
    {
        if (scale != other.scale)
            return scale < other.scale;
        if (yShift != other.yShift)
            return yShift < other.yShift;
        if (codePoint != other.codePoint)
            return codePoint < other.codePoint;
        return xShift < other.xShift;
    }
};

// A cached coverage bitmap: width × height bytes, pitch width, owned by the cache.
struct GlyphBitmap {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

class Font;

// What layoutGlyphs hands to its callback for each code point: its index (0
// for the first), the code point, the glyph's pixel box where it lands (empty
// at the pen point for a glyph without outline), the scale and the pen's
// sub-pixel shifts.
using GlyphCallback = void (*)(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float scale,
                               float xShift, float yShift);

// The context of blendGlyphRGBA8.
struct GlyphDrawContext {
    int32_t offsetX = 0; // added to every glyph box
    int32_t offsetY = 0;
    Font* font = nullptr;
    const ImageView<ColorRGBA8>* target = nullptr;
    IntRect clip; // in target coordinates: nothing outside it is drawn
    ColorRGBA8 colour{0, 0, 0, 0};
};

// The context of blendGlyphIntoSubView: the target is the subRect of image.
struct SubViewGlyphDrawContext {
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    Font* font = nullptr;
    ImageView<ColorRGBA8> image;
    IntRect subRect; // the part of image that serves as the target
    IntRect clip;    // in subRect coordinates
    ColorRGBA8 colour{0, 0, 0, 0};
};

class Font {
public:
    // Reads the font at index 0 of data (a TrueType file or collection of
    // length bytes); the bytes are not copied and must outlive the Font. Data
    // that is not a readable TrueType font, or whose ascent equals its
    // descent, leaves the Font unusable (usable() false): it then lays out and
    // draws nothing.
    Font(const uint8_t* data, size_t length);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A usable Font over data, or null when the data is refused.
    static Font* create(const uint8_t* data, size_t length);

    bool usable() const { return usable_; }
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }
    int32_t lineGap() const { return lineGap_; }

    // Walks the UTF-8 text (length bytes; invalid or cut sequences give
    // U+FFFD) and calls callback once per code point. size is the pixel
    // height of ascent - descent; letterSpacing is added after every advance;
    // (x, y) is the pen's start, y the baseline.
    void layoutGlyphs(const char* text, size_t length, float size, float letterSpacing, float x, float y,
                      GlyphCallback callback, void* context) const;

    // The coverage bitmap of key, rasterised on first use and cached from
    // then on. width and height are those of the key's glyph box as
    // layoutGlyphs gives it. Caller holds mutex().
    ImageView<uint8_t> cachedGlyphBitmap(int32_t width, int32_t height, const GlyphKey& key);

    // Number of bitmaps in the glyph cache. Caller holds mutex().
    size_t cachedGlyphCount() const { return cache_.length(); }

    // Callers hold this lock around every layout that draws (the cache grows).
    FastMutex& mutex() { return mutex_; }

    const stbtt_fontinfo& info() const { return info_; }
    // The font file the Font reads (not owned).
    const uint8_t* data() const { return data_; }
    size_t dataLength() const { return length_; }

private:
    stbtt_fontinfo info_{};
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t lineGap_ = 0;
    OrderedMap<GlyphKey, GlyphBitmap> cache_;
    FastMutex mutex_;
    bool usable_ = false;
};

// Decodes one code point of UTF-8 at text[position] (position < length) and
// advances position past it, by at least one byte and never beyond length.
// An invalid, overlong, surrogate or cut sequence gives U+FFFD and consumes
// its longest valid beginning (at least its first byte).
uint32_t decodeUtf8(const uint8_t* text, size_t length, size_t& position);

// layoutGlyphs callback; context is an IntRect that becomes the bounding box of
// every glyph box (the first glyph's box replaces it, later ones extend it).
void measureGlyphBox(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float scale, float xShift,
                     float yShift);

// layoutGlyphs callback; context is a GlyphDrawContext. Blends the glyph's
// coverage in the context's colour into the target, inside the clip and the
// target: R, G, B = (pixel × (255 - cov) + colour × cov + 128) >> 8, A = the
// colour's alpha. Caller holds the font's mutex.
void blendGlyphRGBA8(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float scale, float xShift,
                     float yShift);

// The same with a SubViewGlyphDrawContext, drawing into the subRect of the
// image (the part of it that lies inside the image).
void blendGlyphIntoSubView(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float scale,
                           float xShift, float yShift);

} // namespace plugkit
