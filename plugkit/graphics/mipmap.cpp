/*
 * Builds and samples mipmap pyramids of RGBA8 and 16-bit grey images, where each level is the one
 * above shifted right by one in both dimensions. allocateLevels sizes the levels.
 * makeMipmapFromImage hands an existing image over as level 0. downsampleArea then refills a
 * rectangle of level k from level k - 1 with one of four 2× filters, SSE2 for RGBA8. Its return
 * value, from nextLevelArea, is the changed area of level k, which the caller passes on for level
 * k + 1. sampleLevelBilinear reads any level in level-0 coordinates, and extendEdgesIntoBorder
 * copies the outermost grey pixels into the image border.
 */
#include "plugkit/graphics/mipmap.h"

#include <cmath>
#include <cstring>

namespace plugkit {

namespace {

// Saturates a 64-bit value to the int32 range instead of wrapping it.
int32_t clampToInt32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

// Every division by 2 truncates toward zero, so (-1) / 2 = 0.
int32_t half(int64_t v)
{
    // Taking int64 lets callers form area.maxX + 2 from an int32 near INT32_MAX without signed
    // overflow.
    return clampToInt32(v / 2);
}

// The pixel as one packed 32-bit value, so cubicRGBA8 can move it into an SSE register with a
// single conversion.
inline uint32_t loadPixel(const ColorRGBA8* row, int32_t x)
{
    return colorBits(row[x]);
}

// ---------------------------------------------------------------------------
// The filters, over the destination rectangle r (already clipped so that every
// source pixel they read lies inside src).

void boxRGBA8(const OwnedImage<ColorRGBA8>& src, OwnedImage<ColorRGBA8>& dst, const IntRect& r)
{
    // Each destination pixel (x, y) is the rounded mean of source pixels 2x and 2x + 1 of rows 2y
    // and 2y + 1.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const ColorRGBA8* s0 = src.row(2 * y);
        const ColorRGBA8* s1 = src.row(2 * y + 1);
        ColorRGBA8* d = dst.row(y);
        int32_t x = r.minX;
        // Two destination pixels from four source pixels of each row, on 16-bit lanes.
        for (; x + 2 <= r.maxX; x += 2) {
            // Sixteen bytes are source pixels 2x to 2x + 3 of one row, which cover destination
            // pixels x and x + 1.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * x));
            // Widening to 16 bits leaves room for sums: four values plus rounding reach at most 4
            // × 255 + 2 = 1022.
            __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            // Adding the upper eight bytes onto the lower folds pixel 2x + 1 onto 2x, so the low
            // four lanes hold the 2×2 sum for x (and in hi, for x + 1).
            lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
            hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
            __m128i sum = _mm_unpacklo_epi64(lo, hi);
            // (sum + 2) >> 2 rounds halves up: samples 1, 2, 2, 2 sum to 7, and (7 + 2) >> 2 = 2.
            sum = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(sum, zero));
        }
        // Any odd last column uses the same formula per channel, reading the four channels as
        // consecutive bytes starting at r.
        for (; x < r.maxX; x++) {
            const uint8_t* p00 = &s0[2 * x].r;
            const uint8_t* p10 = &s0[2 * x + 1].r;
            const uint8_t* p01 = &s1[2 * x].r;
            const uint8_t* p11 = &s1[2 * x + 1].r;
            uint8_t* out = &d[x].r;
            for (int c = 0; c < 4; c++)
                out[c] = static_cast<uint8_t>((p00[c] + p10[c] + p01[c] + p11[c] + 2) >> 2);
        }
    }
}

void boxL16(const OwnedImage<ColorL16>& src, OwnedImage<ColorL16>& dst, const IntRect& r)
{
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    const __m128i two = _mm_set1_epi32(2);
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const ColorL16* s0 = src.row(2 * y);
        const ColorL16* s1 = src.row(2 * y + 1);
        ColorL16* d = dst.row(y);
        int32_t x = r.minX;
        // Four destination pixels at a time; the sums of four 16-bit values
        // need 32-bit lanes.
        for (; x + 4 <= r.maxX; x += 4) {
            // Eight 16-bit source values 2x to 2x + 7 per row; each 32-bit lane holds one
            // horizontal pair.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * x));
            // Low half plus high half sums the pair in each lane, so lane i becomes s(2x + 2i) +
            // s(2x + 2i + 1); four such values plus 2 stay below 2^18.
            __m128i sum = _mm_add_epi32(_mm_and_si128(a, lowHalf), _mm_srli_epi32(a, 16));
            sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_and_si128(b, lowHalf), _mm_srli_epi32(b, 16)));
            sum = _mm_srli_epi32(_mm_add_epi32(sum, two), 2);
            // Results fit 16 unsigned bits: sign-extend them so that the signed
            // saturating pack keeps their bit patterns.
            sum = _mm_srai_epi32(_mm_slli_epi32(sum, 16), 16);
            // For example, 65535 becomes -1 after sign extension, which the pack stores as 0xFFFF
            // unchanged; the low eight bytes hold the four results.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packs_epi32(sum, sum));
        }
        for (; x < r.maxX; x++) {
            const uint32_t sum = uint32_t(s0[2 * x].l) + s0[2 * x + 1].l + s1[2 * x].l + s1[2 * x + 1].l;
            d[x].l = static_cast<uint16_t>((sum + 2) >> 2);
        }
    }
}

// The four source pixels of a destination pixel, as 16-bit lanes: top pair
// (s(2x, 2y), s(2x + 1, 2y)) and bottom pair, and the products of each
// channel with its pixel's alpha (at most 255 × 255: exact in 16 unsigned bits),
// summed over the four pixels in 32-bit lanes.
struct QuadProducts {
    __m128i sums;      // Σ cᵢ·aᵢ per channel (alpha lane: Σ aᵢ·aᵢ)
    uint32_t alphaSum; // Σ aᵢ
};

// Shared by the two alpha-aware filters. It reads source pixels 2x and 2x + 1 from each of the two
// rows as eight bytes per row.
inline QuadProducts quadProducts(const ColorRGBA8* s0, const ColorRGBA8* s1, int32_t x)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0 + 2 * x)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1 + 2 * x)), zero);
    // Shuffle 0xFF copies lane 3 of each four-lane half, the alpha of that pixel, into all four of
    // its lanes.
    const __m128i topAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(top, 0xFF), 0xFF);
    const __m128i bottomAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(bottom, 0xFF), 0xFF);
    // mullo keeps only the low 16 bits, but products of at most 65025 fit them exactly, and
    // widening with zero then reads them as unsigned.
    const __m128i pt = _mm_mullo_epi16(top, topAlpha);
    const __m128i pb = _mm_mullo_epi16(bottom, bottomAlpha);
    // unpacklo gives pixel 2x's four channels as 32-bit lanes and unpackhi pixel 2x + 1's, so
    // adding them sums the pair channel by channel.
    __m128i sums = _mm_add_epi32(_mm_unpacklo_epi16(pt, zero), _mm_unpackhi_epi16(pt, zero));
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_unpacklo_epi16(pb, zero), _mm_unpackhi_epi16(pb, zero)));
    QuadProducts q;
    q.sums = sums;
    q.alphaSum = uint32_t(s0[2 * x].a) + s0[2 * x + 1].a + s1[2 * x].a + s1[2 * x + 1].a;
    return q;
}

// Colour is the alpha-weighted mean of the 2×2 block, so transparent pixels add no colour; alpha
// is the plain rounded mean.
void alphaWeightedBoxRGBA8(const OwnedImage<ColorRGBA8>& src, OwnedImage<ColorRGBA8>& dst, const IntRect& r)
{
    const __m128 half = _mm_set1_ps(0.5f);
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const ColorRGBA8* s0 = src.row(2 * y);
        const ColorRGBA8* s1 = src.row(2 * y + 1);
        ColorRGBA8* d = dst.row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            const QuadProducts q = quadProducts(s0, s1, x);
            // A fully transparent block gives a zero pixel and also avoids dividing by a zero
            // alpha sum.
            if (q.alphaSum == 0) {
                d[x] = ColorRGBA8{0, 0, 0, 0};
                continue;
            }
            // Colour: Σ cᵢ·aᵢ / Σ aᵢ rounded, in float.
            const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(q.sums), _mm_set1_ps(static_cast<float>(q.alphaSum)));
            // Adding 0.5 before truncation rounds the non-negative quotient to nearest. With
            // values 200 at alpha 255 and 100 at alpha 85, and the other two pixels at alpha 0,
            // the result is (51000 + 8500) / 340 = 175.
            const __m128i colour = _mm_cvttps_epi32(_mm_add_ps(quotient, half));
            __m128i packed = _mm_packs_epi32(colour, colour);
            // The signed pack and then the unsigned pack narrow the 32-bit lanes to bytes; a
            // weighted mean of bytes never exceeds 255.
            const int bits = _mm_cvtsi128_si32(_mm_packus_epi16(packed, packed));
            std::memcpy(&d[x], &bits, 4);
            // Overwrites the alpha lane, which held Σa² / Σa. For alphas 255 and 85 with two
            // zeros, (340 + 2) >> 2 = 85.
            d[x].a = static_cast<uint8_t>((q.alphaSum + 2) >> 2);
        }
    }
}

// Each output channel, alpha included, is Σ c·a over the four pixels shifted right by 10. Four
// opaque pixels of value 255 give (260100 + 512) >> 10 = 254.
void premultipliedBoxRGBA8(const OwnedImage<ColorRGBA8>& src, OwnedImage<ColorRGBA8>& dst, const IntRect& r)
{
    const __m128i round = _mm_set1_epi32(512);
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const ColorRGBA8* s0 = src.row(2 * y);
        const ColorRGBA8* s1 = src.row(2 * y + 1);
        ColorRGBA8* d = dst.row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            const QuadProducts q = quadProducts(s0, s1, x);
            // (Σ cᵢ·aᵢ + 512) >> 10 per channel; alpha (Σ aᵢ·aᵢ + 512) >> 10.
            __m128i v = _mm_srli_epi32(_mm_add_epi32(q.sums, round), 10);
            v = _mm_packs_epi32(v, v);
            const int bits = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
            std::memcpy(&d[x], &bits, 4);
        }
    }
}

// The four source indices, rows or columns, that one destination index reads in the cubic filters.
struct CubicFootprint {
    int32_t at[4];
};

// Gives 2i - 1, 2i, 2i + 1 and 2i + 2. Only the outer two are clamped to [0, size - 1], so i = 0
// gives {0, 0, 1, 2} and size 8, i = 3 gives {5, 6, 7, 7}. The middle two rely on 2i + 1 < size.
inline CubicFootprint cubicFootprint(int32_t i, int32_t size)
{
    CubicFootprint f;
    f.at[0] = 2 * i - 1 > 0 ? 2 * i - 1 : 0;
    f.at[1] = 2 * i;
    f.at[2] = 2 * i + 1;
    f.at[3] = 2 * i + 2 < size - 1 ? 2 * i + 2 : size - 1;
    return f;
}

// Separable weights 1, 3, 3, 1 in each direction total 64, which (acc + 32) >> 6 divides out with
// rounding.
void cubicRGBA8(const OwnedImage<ColorRGBA8>& src, OwnedImage<ColorRGBA8>& dst, const IntRect& r)
{
    const __m128i w13 = _mm_setr_epi16(1, 1, 1, 1, 3, 3, 3, 3);
    const __m128i w31 = _mm_setr_epi16(3, 3, 3, 3, 1, 1, 1, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(32);
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const CubicFootprint rows = cubicFootprint(y, src.height);
        const ColorRGBA8* rowPointers[4] = {src.row(rows.at[0]), src.row(rows.at[1]), src.row(rows.at[2]),
                                            src.row(rows.at[3])};
        ColorRGBA8* d = dst.row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            const CubicFootprint cols = cubicFootprint(x, src.width);
            // All four channels of a pixel in one register; 16-bit lanes hold
            // at most 64 × 255 split over two halves.
            __m128i acc = zero;
            for (int j = 0; j < 4; j++) {
                const ColorRGBA8* row = rowPointers[j];
                const __m128i p01 = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(loadPixel(row, cols.at[0]))),
                                       _mm_cvtsi32_si128(static_cast<int>(loadPixel(row, cols.at[1])))),
                    zero);
                const __m128i p23 = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(loadPixel(row, cols.at[2]))),
                                       _mm_cvtsi32_si128(static_cast<int>(loadPixel(row, cols.at[3])))),
                    zero);
                // lanes 0-3: 1·c0 + 3·c2, lanes 4-7: 3·c1 + 1·c3
                const __m128i rowSum = _mm_add_epi16(_mm_mullo_epi16(p01, w13), _mm_mullo_epi16(p23, w31));
                acc = _mm_add_epi16(acc, rowSum);
                // Rows 1 and 2 are added three times in all, giving the vertical weights 1, 3, 3,
                // 1. Each half then holds at most 8 × 1020 = 8160.
                if (j == 1 || j == 2)
                    acc = _mm_add_epi16(acc, _mm_add_epi16(rowSum, rowSum));
            }
            // Folding the upper half adds the 3·c1 + c3 lanes onto the c0 + 3·c2 lanes, completing
            // the horizontal 1, 3, 3, 1 sum of at most 16320.
            acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
            acc = _mm_srli_epi16(_mm_add_epi16(acc, round), 6);
            const int bits = _mm_cvtsi128_si32(_mm_packus_epi16(acc, zero));
            std::memcpy(&d[x], &bits, 4);
        }
    }
}

// The same 1, 3, 3, 1 by 1, 3, 3, 1 kernel as cubicRGBA8, computed in plain 32-bit arithmetic.
void cubicL16(const OwnedImage<ColorL16>& src, OwnedImage<ColorL16>& dst, const IntRect& r)
{
    static const uint32_t kWeights[4] = {1, 3, 3, 1};
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const CubicFootprint rows = cubicFootprint(y, src.height);
        ColorL16* d = dst.row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            const CubicFootprint cols = cubicFootprint(x, src.width);
            // At most 64 × 65535: 32-bit sums.
            uint32_t sum = 0;
            for (int j = 0; j < 4; j++) {
                const ColorL16* row = src.row(rows.at[j]);
                const uint32_t rowSum =
                    row[cols.at[0]].l + 3u * row[cols.at[1]].l + 3u * row[cols.at[2]].l + row[cols.at[3]].l;
                sum += kWeights[j] * rowSum;
            }
            d[x].l = static_cast<uint16_t>((sum + 32) >> 6);
        }
    }
}

// For ColorL16 any filter other than box runs cubic; downsampleArea has already rejected the two
// alpha filters through filterApplies.
template <class T>
void runFilter(const OwnedImage<T>& src, OwnedImage<T>& dst, const IntRect& r, DownsampleFilter filter)
{
    if constexpr (std::is_same_v<T, ColorRGBA8>) {
        switch (filter) {
        case DownsampleFilter::box:
            boxRGBA8(src, dst, r);
            break;
        case DownsampleFilter::cubic:
            cubicRGBA8(src, dst, r);
            break;
        case DownsampleFilter::alphaWeightedBox:
            alphaWeightedBoxRGBA8(src, dst, r);
            break;
        case DownsampleFilter::premultipliedBox:
            premultipliedBoxRGBA8(src, dst, r);
            break;
        }
    } else {
        if (filter == DownsampleFilter::box)
            boxL16(src, dst, r);
        else
            cubicL16(src, dst, r);
    }
}

// The alpha-aware filters need an alpha channel, so only RGBA8 accepts them.
template <class T>
bool filterApplies(DownsampleFilter filter)
{
    switch (filter) {
    case DownsampleFilter::box:
    case DownsampleFilter::cubic:
        return true;
    case DownsampleFilter::alphaWeightedBox:
    case DownsampleFilter::premultipliedBox:
        return std::is_same_v<T, ColorRGBA8>;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

// Channel c read as the c-th byte counted from r.
inline float channel(const ColorRGBA8* p, int c)
{
    return static_cast<float>((&p->r)[c]);
}

} // namespace

// Maps a changed area of a level of previousWidth × previousHeight to the area of the next level
// whose pixels read it. For box-like filters, x reads 2x and 2x + 1, so area {3, 7} gives {1, 4}.
// For cubic, x reads 2x - 1 to 2x + 2, so area {4, 6} gives {half(3), half(8)} = {1, 4}.
IntRect nextLevelArea(int32_t previousWidth, int32_t previousHeight, IntRect area, DownsampleFilter filter)
{
    IntRect r;
    if (filter == DownsampleFilter::cubic) {
        r = IntRect{half(int64_t(area.minX) - 1), half(int64_t(area.minY) - 1), half(int64_t(area.maxX) + 2),
                    half(int64_t(area.maxY) + 2)};
    } else {
        r = IntRect{half(area.minX), half(area.minY), half(int64_t(area.maxX) + 1), half(int64_t(area.maxY) + 1)};
    }
    // An empty area is returned as computed, without clamping.
    if (r.minX == r.maxX || r.minY == r.maxY)
        return r;
    const int32_t width = previousWidth / 2;
    const int32_t height = previousHeight / 2;
    // A source one pixel wide or high has no next level, so the result is an empty rectangle at
    // the origin.
    if (width <= 0 || height <= 0)
        return IntRect{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    // Clamps to the next level's bounds and keeps max at least min, so the result may be empty but
    // never inverted.
    r.minX = r.minX > 0 ? r.minX : 0;
    r.maxX = r.maxX < width ? r.maxX : width;
    r.maxX = r.maxX > r.minX ? r.maxX : r.minX;
    r.minY = r.minY > 0 ? r.minY : 0;
    r.maxY = r.maxY < height ? r.maxY : height;
    r.maxY = r.maxY > r.minY ? r.maxY : r.minY;
    return r;
}

template <class T>
Mipmap<T>::~Mipmap()
{
    // Destroys every level image before releasing the array that held them.
    for (OwnedImage<T>* level : levels)
        destroyObject(level);
    levels.release();
}

template <class T>
void Mipmap<T>::setLevelCount(int32_t n)
{
    // A negative count is treated as zero. Shrinking destroys the dropped images first; growing
    // creates empty images for the new slots and keeps the existing ones.
    const size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
    const size_t current = levels.length();
    if (wanted < current) {
        for (size_t k = wanted; k < current; k++)
            destroyObject(levels[k]);
        levels.resize(wanted);
        return;
    }
    if (wanted == current)
        return;
    levels.resize(wanted);
    for (size_t k = current; k < wanted; k++)
        levels[k] = createObject<OwnedImage<T>>();
}

template <class T>
void Mipmap<T>::allocateLevels(int32_t maxLevel, int32_t width, int32_t height)
{
    // Counts levels until maxLevel + 1 or until either dimension shifts to zero. A 5 × 3 image
    // gives levels 5 × 3 and 2 × 1, then stops because 3 >> 2 = 0.
    int32_t count = 0;
    if (maxLevel >= 0 && width > 0 && height > 0) {
        // width and height are below 2^31, so the loop ends by level 31.
        while (count <= maxLevel && (width >> count) != 0 && (height >> count) != 0)
            count++;
    }
    setLevelCount(count);
    for (int32_t k = 0; k < count; k++)
        level(k).setSize(width >> k, height >> k, 0, 0);
}

template <class T>
IntRect Mipmap<T>::downsampleArea(int32_t k, IntRect area, DownsampleFilter filter)
{
    // An invalid level index or a filter that the pixel type cannot use yields an empty rectangle
    // and touches nothing.
    if (k < 1 || k >= levelCount() || !filterApplies<T>(filter))
        return IntRect{};
    const OwnedImage<T>& src = level(k - 1);
    OwnedImage<T>& dst = level(k);
    const IntRect result = nextLevelArea(src.width, src.height, area, filter);

    // The filters read source columns up to 2x + 1 and rows up to 2y + 1 and
    // write the destination: keep to both, whatever size the owner gave them.
    IntRect r = result;
    // x < src.width / 2 keeps 2x + 1 inside the source row, and capping at dst.width keeps writes
    // inside the destination.
    const int32_t maxX = dst.width < src.width / 2 ? dst.width : src.width / 2;
    const int32_t maxY = dst.height < src.height / 2 ? dst.height : src.height / 2;
    r.minX = r.minX > 0 ? r.minX : 0;
    r.minY = r.minY > 0 ? r.minY : 0;
    r.maxX = r.maxX < maxX ? r.maxX : maxX;
    r.maxY = r.maxY < maxY ? r.maxY : maxY;
    // With no pixels on either side nothing is filtered, but the changed area is still returned so
    // the chain to deeper levels continues.
    if (r.minX < r.maxX && r.minY < r.maxY && src.pixels && dst.pixels)
        runFilter(src, dst, r, filter);
    // Returns the unclipped next-level area rather than r, so the caller's next call covers what a
    // level sized differently from the source would need.
    return result;
}

template <class T>
typename Mipmap<T>::Sample Mipmap<T>::sampleLevelBilinear(int32_t levelIndex, float x, float y) const
{
    Sample result{};
    const int32_t count = levelCount();
    if (count == 0)
        return result;
    // Out-of-range level indices are clamped to the nearest existing level.
    const int32_t k = levelIndex < 0 ? 0 : (levelIndex >= count ? count - 1 : levelIndex);
    const OwnedImage<T>& image = level(k);
    if (image.width <= 0 || image.height <= 0 || !image.pixels)
        return result;

    // Scale 2^-k maps level-0 coordinates to level k, and subtracting 0.5 puts pixel centres on
    // integers: x = 5 at k = 1 gives 2.0.
    const float scale = std::ldexp(1.0f, -k);
    float px = x * scale - 0.5f;
    float py = y * scale - 0.5f;
    // Upper bound first, so that a one-pixel level (bound below 0) ends at 0;
    // a position that is not a number ends there too.
    const float maxX = static_cast<float>(image.width) - 1.001f;
    const float maxY = static_cast<float>(image.height) - 1.001f;
    if (!(px <= maxX))
        px = maxX;
    if (!(px >= 0.0f))
        px = 0.0f;
    if (!(py <= maxY))
        py = maxY;
    if (!(py >= 0.0f))
        py = 0.0f;

    // Truncation equals floor here because px and py have been clamped to at least 0.
    const int32_t ix = static_cast<int32_t>(px);
    const int32_t iy = static_cast<int32_t>(py);
    // ix1 and iy1 are clamped so a one-pixel level reads its single pixel twice.
    const int32_t ix1 = ix + 1 < image.width - 1 ? ix + 1 : image.width - 1;
    const int32_t iy1 = iy + 1 < image.height - 1 ? iy + 1 : image.height - 1;
    const float fx = px - static_cast<float>(ix);
    const float fy = py - static_cast<float>(iy);
    const T* row0 = image.row(iy);
    const T* row1 = image.row(iy1);

    // Results are the raw channel values, 0 to 255 or 0 to 65535, blended without rescaling.
    if constexpr (std::is_same_v<T, ColorRGBA8>) {
        float out[4];
        for (int c = 0; c < 4; c++) {
            const float top = channel(row0 + ix, c) * (1.0f - fx) + channel(row0 + ix1, c) * fx;
            const float bottom = channel(row1 + ix, c) * (1.0f - fx) + channel(row1 + ix1, c) * fx;
            out[c] = top * (1.0f - fy) + bottom * fy;
        }
        result = ColorRGBAf{out[0], out[1], out[2], out[3]};
    } else {
        const float top = static_cast<float>(row0[ix].l) * (1.0f - fx) + static_cast<float>(row0[ix1].l) * fx;
        const float bottom = static_cast<float>(row1[ix].l) * (1.0f - fx) + static_cast<float>(row1[ix1].l) * fx;
        result = top * (1.0f - fy) + bottom * fy;
    }
    return result;
}

// Instantiates the template for the two pixel types whose filters this file defines.
template class Mipmap<ColorRGBA8>;
template class Mipmap<ColorL16>;

// A null image gives a mipmap with no levels. Otherwise the mipmap takes ownership of the image as
// level 0 and sizes the deeper levels from it.
Mipmap<ColorRGBA8>* makeMipmapFromImage(OwnedImage<ColorRGBA8>* image, int32_t maxLevel)
{
    Mipmap<ColorRGBA8>* mipmap = createObject<Mipmap<ColorRGBA8>>();
    if (!image)
        return mipmap;
    mipmap->allocateLevels(maxLevel, image->width, image->height);
    // An empty image (or no level asked for) still becomes level 0: the mipmap
    // owns it from now on.
    if (mipmap->levelCount() == 0)
        mipmap->setLevelCount(1);
    // The empty level-0 image created by allocateLevels or setLevelCount is destroyed before the
    // given image takes its slot.
    destroyObject(mipmap->levels[0]);
    mipmap->levels[0] = image;
    return mipmap;
}

// Copies edge pixels outward: b rows above and below, b columns on the left and borderRight
// columns on the right, for those image edges that the clipped area touches. Rows and columns
// outside the image are addressed through row() with negative or beyond-width indices.
template <>
void OwnedImage<ColorL16>::extendEdgesIntoBorder(const IntRect& area)
{
    const int32_t W = width;
    const int32_t H = height;
    if (W < 1 || H < 1 || !pixels)
        return;
    const int32_t x1 = area.minX > 0 ? area.minX : 0;
    const int32_t y1 = area.minY > 0 ? area.minY : 0;
    const int32_t x2 = area.maxX < W ? area.maxX : W;
    const int32_t y2 = area.maxY < H ? area.maxY : H;
    if (x1 >= x2 || y1 >= y2)
        return;
    const int32_t b = border;
    const int32_t r = borderRight;
    const bool left = x1 == 0;
    const bool right = x2 == W;

    auto fill = [&](int32_t rowFirst, int32_t rowEnd, int32_t colFirst, int32_t colEnd, ColorL16 value) {
        for (int32_t yy = rowFirst; yy < rowEnd; yy++) {
            ColorL16* p = row(yy);
            for (int32_t xx = colFirst; xx < colEnd; xx++)
                p[xx] = value;
        }
    };
    auto copyRow = [&](int32_t to, int32_t from) {
        std::memcpy(row(to) + x1, row(from) + x1, static_cast<size_t>(x2 - x1) * sizeof(ColorL16));
    };

    // The top border copies only columns x1 to x2 of row 0; the top corners take the corner pixel
    // only when the area reaches that side.
    if (y1 == 0) {
        if (left)
            fill(-b, 0, -b, 0, row(0)[0]);
        for (int32_t yy = -b; yy < 0; yy++)
            copyRow(yy, 0);
        if (right)
            fill(-b, 0, W, W + r, row(0)[W - 1]);
    }
    if (left) {
        for (int32_t yy = y1; yy < y2; yy++)
            fill(yy, yy + 1, -b, 0, row(yy)[0]);
    }
    if (right) {
        for (int32_t yy = y1; yy < y2; yy++)
            fill(yy, yy + 1, W, W + r, row(yy)[W - 1]);
    }
    // Once the area reaches the bottom, both bottom corner blocks are filled whatever x1 and x2
    // are, and the bottom rows copy columns x1 to x2 of the last row.
    if (y2 == H) {
        fill(H, H + b, -b, 0, row(H - 1)[0]);
        for (int32_t yy = H; yy < H + b; yy++)
            copyRow(yy, H - 1);
        fill(H, H + b, W, W + r, row(H - 1)[W - 1]);
    }
}

} // namespace plugkit
