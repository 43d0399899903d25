// Pixel vocabulary of the editor: the colour types, the non-owning image view,
// the integer rectangle, and the exact 8-bit blend that every widget uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace plugkit {

// Channel layouts of the generic colour type.
enum class ChannelNames { RGBA, RGB, L };

// One pixel: exactly its components in order, nothing between them.
template <class Component, ChannelNames names>
struct Color;

template <class Component>
struct Color<Component, ChannelNames::RGBA> {
    Component r, g, b, a;
};

template <class Component>
struct Color<Component, ChannelNames::RGB> {
    Component r, g, b;
};

template <class Component>
struct Color<Component, ChannelNames::L> {
    Component l;
};

using ColorRGBA8 = Color<uint8_t, ChannelNames::RGBA>; // images, diffuse and material maps, window buffers
using ColorL16 = Color<uint16_t, ChannelNames::L>;     // the depth map
using ColorRGBf = Color<float, ChannelNames::RGB>;     // the compositor's normal buffer
using ColorRGBAf = Color<float, ChannelNames::RGBA>;   // the compositor's accumulation buffer

static_assert(sizeof(ColorRGBA8) == 4 && alignof(ColorRGBA8) == 1);
static_assert(sizeof(ColorL16) == 2);
static_assert(sizeof(ColorRGBf) == 12);
static_assert(sizeof(ColorRGBAf) == 16);

// Half-open integer rectangle: (x, y) is inside when minX <= x < maxX and minY <= y < maxY.
struct IntRect {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    int32_t width() const { return maxX - minX; }
    int32_t height() const { return maxY - minY; }
    // No pixel inside: an inverted rectangle is empty too.
    bool isEmpty() const { return minX >= maxX || minY >= maxY; }
};

// A view of pixels it does not own. Pixel (x, y) lies at pixels + y * pitch bytes + x.
template <class T>
struct ImageView {
    int32_t width = 0;
    int32_t height = 0;
    intptr_t pitch = 0; // bytes from the start of one row to the start of the next
    T* pixels = nullptr;

    T* row(int32_t y) const
    {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * pitch);
    }
    T& at(int32_t x, int32_t y) const { return row(y)[x]; }

    // The view of the rectangle (x1, y1)-(x2, y2) of this view, same pitch.
    ImageView subView(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
    {
        return ImageView{x2 - x1, y2 - y1, pitch, row(y1) + x1};
    }
};

// floor((fg * alpha + bg * (255 - alpha)) / 255) for one channel, in its shift
// form: multiplying by 32897 and shifting right by 23 gives the same value for
// every fg, bg and alpha of 0..255.
inline uint8_t blendChannel(uint32_t fg, uint32_t bg, uint32_t alpha)
{
    return static_cast<uint8_t>(((fg * alpha + bg * (255u - alpha)) * 32897u) >> 23);
}

// The blend on four channels, one at a time.
inline ColorRGBA8 blendColorScalar(ColorRGBA8 fg, ColorRGBA8 bg, uint8_t alpha)
{
    return ColorRGBA8{blendChannel(fg.r, bg.r, alpha), blendChannel(fg.g, bg.g, alpha), blendChannel(fg.b, bg.b, alpha),
                      blendChannel(fg.a, bg.a, alpha)};
}

inline uint32_t colorBits(ColorRGBA8 c)
{
    uint32_t v;
    std::memcpy(&v, &c, 4);
    return v;
}

inline ColorRGBA8 colorFromBits(uint32_t v)
{
    ColorRGBA8 c;
    std::memcpy(&c, &v, 4);
    return c;
}

// The blend of a foreground over a background at alpha 0..255, on packed
// 16-bit lanes. Alpha 255 gives the foreground, alpha 0 the background.
inline ColorRGBA8 blendColor(ColorRGBA8 fg, ColorRGBA8 bg, uint8_t alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colorBits(fg))), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colorBits(bg))), zero);
    const __m128i a = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - alpha));
    // At most 255 * 255 per lane: the unsigned 16-bit sum cannot wrap.
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(f, a), _mm_mullo_epi16(b, ia));
    // (sum * 32897) >> 23 = ((sum * 32897) >> 16) >> 7
    sum = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(32897))), 7);
    return colorFromBits(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero))));
}

} // namespace plugkit
