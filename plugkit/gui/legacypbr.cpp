#include "plugkit/gui/legacypbr.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "plugkit/core/thread.h"

namespace plugkit {
namespace {

constexpr float kInv255 = 0.003921569f;
// Passes walk a tile in pieces of at most this many columns, so that their
// row scratch lives on the stack whatever tile size a caller hands over.
constexpr int32_t kChunk = 128;

inline int32_t clampIndex(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

inline const ColorL16* depthRow(const OwnedImage<ColorL16>& depth, int32_t y)
{
    return depth.row(clampIndex(y, 0, depth.height - 1));
}

// d(x, y) with both coordinates limited to the image: the same values that the
// depth map's border ring (a copy of its edge pixels) gives one pixel outside.
inline int32_t depthAt(const OwnedImage<ColorL16>& depth, int32_t x, int32_t y)
{
    return depthRow(depth, y)[clampIndex(x, 0, depth.width - 1)].l;
}

// The four channels of an 8-bit pixel as floats 0 … 255.
inline __m128 pixelToFloats(const ColorRGBA8* pixel)
{
    int32_t bits;
    std::memcpy(&bits, pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

// 1 / sqrt(v): the rsqrt estimate (relative error up to 1.5 × 2^-12) refined
// by one Newton step. The highlight raises its input to powers near 200, so
// the bare estimate's error would show in the 8-bit result.
inline __m128 rsqrt4(__m128 v)
{
    const __m128 r = _mm_rsqrt_ps(v);
    const __m128 half = _mm_mul_ps(_mm_set1_ps(0.5f), v);
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(half, _mm_mul_ps(r, r))));
}

inline float rsqrtEstimate(float v)
{
    return _mm_cvtss_f32(rsqrt4(_mm_set_ss(v)));
}

// The unit vector from a pixel toward the viewer (W, H: the diffuse map's size).
inline void eyeVector(int32_t x, int32_t y, float width, float height, float e[3])
{
    const float ex = 0.5f - static_cast<float>(x) / width;
    const float ey = static_cast<float>(y) / height - 0.5f;
    const float r = rsqrtEstimate(ex * ex + ey * ey + 1.0f);
    e[0] = ex * r;
    e[1] = ey * r;
    e[2] = r;
}

// One axis of a bilinear sample of a level of `size` pixels at level-0
// position pos: the two neighbouring indices and the weight of the second,
// as Mipmap.sampleLevelBilinear takes them.
struct AxisSample {
    int32_t i0, i1;
    float f; // weight of i1
    float g; // weight of i0: 1 - f
};

inline AxisSample axisSample(float position, float scale, int32_t size)
{
    float p = position * scale - 0.5f;
    const float maxP = static_cast<float>(size) - 1.001f;
    if (!(p <= maxP))
        p = maxP;
    if (!(p >= 0.0f))
        p = 0.0f;
    const int32_t i = static_cast<int32_t>(p);
    const float f = p - static_cast<float>(i);
    return AxisSample{i, i + 1 < size - 1 ? i + 1 : size - 1, f, 1.0f - f};
}

// Bilinear sampling of one mipmap level along a row of the tile at the
// positions (x + 0.5, y + 0.5): the column tables depend on the tile's columns
// only, the row is blended vertically once per level column.
template <class T>
struct LevelRowSampler {
    const OwnedImage<T>* image = nullptr; // null: the level contributes 0
    float scale = 1.0f;
    // The column tables, by chunk column: the two level columns and their weights.
    alignas(16) int32_t i0[kChunk];
    alignas(16) int32_t i1[kChunk];
    alignas(16) float f[kChunk]; // weight of i1
    alignas(16) float g[kChunk]; // weight of i0
    int32_t firstColumn = 0;

    void prepare(const Mipmap<T>& mipmap, int32_t wantedLevel, int32_t x1, int32_t count)
    {
        image = nullptr;
        const int32_t levels = mipmap.levelCount();
        if (levels == 0)
            return;
        const int32_t k = clampIndex(wantedLevel, 0, levels - 1);
        const OwnedImage<T>& level = mipmap.level(k);
        if (level.width <= 0 || level.height <= 0 || !level.pixels)
            return;
        image = &level;
        scale = std::ldexp(1.0f, -k);
        for (int32_t i = 0; i < count; ++i) {
            const AxisSample c = axisSample(static_cast<float>(x1 + i) + 0.5f, scale, level.width);
            i0[i] = c.i0;
            i1[i] = c.i1;
            f[i] = c.f;
            g[i] = c.g;
        }
        firstColumn = i0[0];
    }
};

// A level row sampled horizontally at the tile's columns, kept for the tile
// rows that read it: 2^k tile rows share each row of level k. Two slots, by
// level row parity, hold the two rows a tile row blends.
// Four channels as one element of the row caches.
struct Float4 {
    __m128 v;
};

template <class Value>
struct SampledLevelRows {
    alignas(16) Value values[2][kChunk];
    int32_t row[2] = {-1, -1};
    bool zero[2] = {true, true}; // every value of the row is 0
};

// top = s(i0) × (1 − fx) + s(i1) × fx at every column of the chunk.
const float* depthLevelRow(const LevelRowSampler<ColorL16>& s, SampledLevelRows<float>& cache, int32_t levelRow,
                           int32_t count)
{
    const int32_t slot = levelRow & 1;
    if (cache.row[slot] != levelRow) {
        const ColorL16* source = s.image->row(levelRow);
        float* values = cache.values[slot];
        int32_t i = 0;
        // Four columns at a time: the level values gathered, the blend in float.
        for (; i + 4 <= count; i += 4) {
            const int32_t* a = s.i0 + i;
            const int32_t* b = s.i1 + i;
            const __m128i left = _mm_setr_epi32(source[a[0]].l, source[a[1]].l, source[a[2]].l, source[a[3]].l);
            const __m128i right = _mm_setr_epi32(source[b[0]].l, source[b[1]].l, source[b[2]].l, source[b[3]].l);
            _mm_store_ps(values + i, _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(left), _mm_load_ps(s.g + i)),
                                                _mm_mul_ps(_mm_cvtepi32_ps(right), _mm_load_ps(s.f + i))));
        }
        for (; i < count; ++i)
            values[i] = static_cast<float>(source[s.i0[i]].l) * s.g[i] + static_cast<float>(source[s.i1[i]].l) * s.f[i];
        for (int32_t i = count; i < ((count + 3) & ~3); ++i)
            cache.values[slot][i] = 0.0f; // whole groups of four are read
        cache.row[slot] = levelRow;
    }
    return cache.values[slot];
}

// The same for the four channels of a colour level; a row with no emission
// in reach is marked zero and adds nothing.
const Float4* colourLevelRow(const LevelRowSampler<ColorRGBA8>& s, SampledLevelRows<Float4>& cache, int32_t levelRow,
                             int32_t count, bool& zero)
{
    const int32_t slot = levelRow & 1;
    if (cache.row[slot] != levelRow) {
        const ColorRGBA8* source = s.image->row(levelRow);
        int32_t any = 0;
        for (int32_t c = s.firstColumn; c <= s.i1[count - 1]; ++c) {
            int32_t bits;
            std::memcpy(&bits, source + c, 4);
            any |= bits;
        }
        cache.zero[slot] = any == 0;
        if (any) {
            // Each level pixel in reach as floats once: neighbouring columns share them.
            Float4 pixels[kChunk + 2];
            const int32_t first = s.firstColumn;
            for (int32_t c = first; c <= s.i1[count - 1]; ++c)
                pixels[c - first].v = pixelToFloats(source + c);
            for (int32_t i = 0; i < count; ++i)
                cache.values[slot][i].v = _mm_add_ps(_mm_mul_ps(pixels[s.i0[i] - first].v, _mm_set1_ps(s.g[i])),
                                                     _mm_mul_ps(pixels[s.i1[i] - first].v, _mm_set1_ps(s.f[i])));
        }
        cache.row[slot] = levelRow;
    }
    zero = cache.zero[slot];
    return cache.values[slot];
}

// ln and exp of four floats (single-precision polynomial approximations,
// relative error a few units in the last place over the ranges used here).
inline __m128 log4(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126));
    // Mantissa in [0.5, 1).
    __m128 m = _mm_or_ps(_mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x007FFFFF))), _mm_set1_ps(0.5f));
    const __m128 small = _mm_cmplt_ps(m, _mm_set1_ps(0.707106781186547524f));
    exponent = _mm_add_epi32(exponent, _mm_castps_si128(small)); // −1 where the mantissa is small
    __m128 e = _mm_cvtepi32_ps(exponent);
    m = _mm_sub_ps(_mm_add_ps(m, _mm_and_ps(m, small)), _mm_set1_ps(1.0f));
    const __m128 z = _mm_mul_ps(m, m);
    __m128 y = _mm_set1_ps(7.0376836292e-2f);
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(-1.1514610310e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(1.1676998740e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(-1.2420140846e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(1.4249322787e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(-1.6668057665e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(2.0000714765e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(-2.4999993993e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(3.3333331174e-1f));
    y = _mm_mul_ps(_mm_mul_ps(y, m), z);
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(-2.12194440e-4f)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    return _mm_add_ps(_mm_add_ps(m, y), _mm_mul_ps(e, _mm_set1_ps(0.693359375f)));
}

inline __m128 exp4(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-88.37626f)), _mm_set1_ps(88.37626f));
    // n = floor(x × log2(e) + 0.5)
    __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    __m128 n = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    n = _mm_sub_ps(n, _mm_and_ps(_mm_cmpgt_ps(n, fx), _mm_set1_ps(1.0f)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = _mm_set1_ps(1.9875691500e-4f);
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.3981999507e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(8.3334519073e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(4.1665795894e-2f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.6666665459e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(5.0000001201e-1f));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), _mm_set1_ps(1.0f));
    // 2^n; n is at least −127 here, which gives the bit pattern of 0.
    const __m128i power = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(power));
}

// The power-of-two exponent of q plus its mantissa minus 1 (q >= 1).
inline float log2Linear(float q)
{
    int32_t bits;
    std::memcpy(&bits, &q, 4);
    const int32_t exponent = ((bits >> 23) & 0xFF) - 127;
    const int32_t mantissaBits = (bits & 0x007FFFFF) | 0x3F800000;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, 4);
    return static_cast<float>(exponent) + mantissa - 1.0f;
}

inline ColorRGBAf* accumulationRow(const TileBuffers& b, int32_t y)
{
    return b.accumulation->row(y);
}

// Four consecutive normals (12-byte pixels) as three vectors of x, y and z.
inline void loadNormals4(const ColorRGBf* p, __m128& nx, __m128& ny, __m128& nz)
{
    const float* f = &p->r;
    const __m128 p0 = _mm_loadu_ps(f), p1 = _mm_loadu_ps(f + 4), p2 = _mm_loadu_ps(f + 8);
    nx = _mm_shuffle_ps(p0, _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    ny = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 1, 1)),
                        _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    nz = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(1, 1, 2, 2)),
                        _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
}

// Up to four normals (the missing ones (0, 0, 1)).
inline void loadNormalsPartial(const ColorRGBf* p, int32_t available, __m128& nx, __m128& ny, __m128& nz)
{
    if (available >= 4) {
        loadNormals4(p, nx, ny, nz);
        return;
    }
    float n[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    for (int32_t j = 0; j < available; ++j) {
        n[0][j] = p[j].r;
        n[1][j] = p[j].g;
        n[2][j] = p[j].b;
    }
    nx = _mm_loadu_ps(n[0]);
    ny = _mm_loadu_ps(n[1]);
    nz = _mm_loadu_ps(n[2]);
}

// Channel c (0 = R, 1 = G, 2 = B) of four 8-bit pixels as floats 0 … 255.
inline __m128 channel4(__m128i pixels, int32_t c)
{
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(8 * c)), _mm_set1_epi32(0xFF)));
}

inline __m128i loadPixelsPartial(const ColorRGBA8* p, int32_t available)
{
    if (available >= 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int32_t bits[4] = {0, 0, 0, 0};
    std::memcpy(bits, p, sizeof(ColorRGBA8) * static_cast<size_t>(available));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
}

// Four depth values (eight bytes; the missing ones 0).
inline __m128i loadDepthsPartial(const ColorL16* p, int32_t available)
{
    if (available >= 4)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    uint16_t values[4] = {0, 0, 0, 0};
    std::memcpy(values, p, sizeof(ColorL16) * static_cast<size_t>(available));
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
}

inline void addToAccumulation(ColorRGBAf* acc, __m128 value)
{
    float* p = &acc->r;
    _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), value));
}

// acc[i] += dif[i] / 255 × colour × factors[i] for count pixels of a row,
// four pixels per 16-byte load of the diffuse row. factors holds whole groups
// of four (the values past count are not used).
inline void accumulateLitDiffuse(ColorRGBAf* acc, const ColorRGBA8* dif, const float* factors, int32_t count,
                                 __m128 colour)
{
    const __m128 inv255 = _mm_set1_ps(kInv255);
    const __m128i zero = _mm_setzero_si128();
    auto add = [&](int32_t i, __m128i words, bool high, __m128 factor) {
        const __m128i lanes = high ? _mm_unpackhi_epi16(words, zero) : _mm_unpacklo_epi16(words, zero);
        const __m128 light = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), inv255), colour);
        addToAccumulation(acc + i, _mm_mul_ps(light, factor));
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dif + i));
        const __m128 f = _mm_loadu_ps(factors + i);
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        add(i, low, false, _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 0, 0, 0)));
        add(i + 1, low, true, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
        add(i + 2, high, false, _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 2, 2)));
        add(i + 3, high, true, _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    for (; i < count; ++i) {
        int32_t bits;
        std::memcpy(&bits, dif + i, 4);
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
        add(i, words, false, _mm_set1_ps(factors[i]));
    }
}

// Columns first … first + count − 1 of a depth row as floats, the columns
// outside 0 … width − 1 taking the nearest edge pixel.
inline void convertDepthRow(const ColorL16* row, int32_t width, int32_t first, int32_t count, float* out)
{
    int32_t j = 0;
    for (; j < count && first + j < 0; ++j)
        out[j] = static_cast<float>(row[0].l);
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= count && first + j + 8 <= width; j += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first + j));
        _mm_storeu_ps(out + j, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
        _mm_storeu_ps(out + j + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)));
    }
    for (; j < count; ++j)
        out[j] = static_cast<float>(row[first + j < width ? first + j : width - 1].l);
}

// The levels of the emission pass that add something to a row.
struct EmissionLevels {
    const Float4* tops[5];
    const Float4* bottoms[5];
    __m128 g[5], f[5], w[5];
    int32_t count;
};

// acc += Σ w × (top × g + bottom × f) over the first N levels, in level order.
template <int32_t N>
void addEmission(const EmissionLevels& l, ColorRGBAf* acc, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        __m128 sum =
            _mm_mul_ps(l.w[0], _mm_add_ps(_mm_mul_ps(l.tops[0][i].v, l.g[0]), _mm_mul_ps(l.bottoms[0][i].v, l.f[0])));
        for (int32_t k = 1; k < N; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(l.w[k], _mm_add_ps(_mm_mul_ps(l.tops[k][i].v, l.g[k]),
                                                                _mm_mul_ps(l.bottoms[k][i].v, l.f[k]))));
        addToAccumulation(acc + i, sum);
    }
}

// Whether a pass can light tile: the normal and accumulation buffers are there
// (a plain MultipassCompositor passes neither), the level-0 maps exist, and the
// tile lies inside every buffer it touches. The PBRCompositor clips its tiles so;
// anything else is left alone rather than read or written out of bounds.
bool canLight(const IntRect& tile, const TileBuffers& b)
{
    if (!b.normals || !b.accumulation || !b.output.pixels || b.diffuse.levelCount() == 0 ||
        b.material.levelCount() == 0 || b.depth.levelCount() == 0)
        return false;
    if (tile.minX < 0 || tile.minY < 0 || tile.minX >= tile.maxX || tile.minY >= tile.maxY)
        return false;
    auto covers = [&](int32_t width, int32_t height, const void* pixels) {
        return pixels && tile.maxX <= width && tile.maxY <= height;
    };
    return covers(b.output.width, b.output.height, b.output.pixels) &&
           covers(b.normals->width, b.normals->height, b.normals->pixels) &&
           covers(b.accumulation->width, b.accumulation->height, b.accumulation->pixels) &&
           covers(b.diffuse.level(0).width, b.diffuse.level(0).height, b.diffuse.level(0).pixels) &&
           covers(b.material.level(0).width, b.material.level(0).height, b.material.level(0).pixels) &&
           covers(b.depth.level(0).width, b.depth.level(0).height, b.depth.level(0).pixels);
}

} // namespace

// ---------------------------------------------------------------------------
// Pass 0

void PassComputeNormal::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const float bias = 37122.223f;
    const __m128 biasSquared = _mm_set1_ps(bias * bias);
    const __m128 biasVector = _mm_set1_ps(bias);
    const __m128i zero = _mm_setzero_si128();
    alignas(16) int32_t vertical[kChunk + 6];   // d(c, y−1) + 2 d(c, y) + d(c, y+1)
    alignas(16) int32_t difference[kChunk + 6]; // d(c, y+1) − d(c, y−1)
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorL16* above = depthRow(depth, y - 1);
        const ColorL16* here = depthRow(depth, y);
        const ColorL16* below = depthRow(depth, y + 1);
        ColorRGBf* normals = b.normals->row(y);
        for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
            const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
            // Columns x1 − 1 … x1 + count; only the image's edges need limiting.
            const int32_t first = x1 - 1, columns = count + 2;
            auto scalarColumn = [&](int32_t i) {
                const int32_t c = clampIndex(first + i, 0, depth.width - 1);
                vertical[i] = above[c].l + 2 * here[c].l + below[c].l;
                difference[i] = below[c].l - above[c].l;
            };
            int32_t i = 0;
            for (; i < columns && first + i < 0; ++i)
                scalarColumn(i);
            for (; i + 8 <= columns && first + i + 8 <= depth.width; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + first + i));
                const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + first + i));
                const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + first + i));
                for (int32_t half = 0; half < 2; ++half) {
                    const __m128i a32 = half ? _mm_unpackhi_epi16(a, zero) : _mm_unpacklo_epi16(a, zero);
                    const __m128i h32 = half ? _mm_unpackhi_epi16(h, zero) : _mm_unpacklo_epi16(h, zero);
                    const __m128i u32 = half ? _mm_unpackhi_epi16(u, zero) : _mm_unpacklo_epi16(u, zero);
                    const __m128i sum = _mm_add_epi32(_mm_add_epi32(a32, u32), _mm_add_epi32(h32, h32));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(vertical + i + 4 * half), sum);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(difference + i + 4 * half), _mm_sub_epi32(u32, a32));
                }
            }
            for (; i < columns; ++i)
                scalarColumn(i);
            for (int32_t j = columns; j < kChunk + 6; ++j)
                vertical[j] = difference[j] = 0;
            // gx, gy and the normal, four at a time; the squares in float (four
            // times 65535 squared is beyond int32).
            ColorRGBf* out = normals + x1;
            for (int32_t j = 0; j < count; j += 4) {
                auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
                const __m128i gx = _mm_sub_epi32(load(vertical + j), load(vertical + j + 2));
                const __m128i middle = load(difference + j + 1);
                const __m128i gy = _mm_add_epi32(_mm_add_epi32(load(difference + j), _mm_add_epi32(middle, middle)),
                                                 load(difference + j + 2));
                const __m128 fx = _mm_cvtepi32_ps(gx), fy = _mm_cvtepi32_ps(gy);
                const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy)), biasSquared);
                const __m128 r = rsqrt4(sum);
                const __m128 nx = _mm_mul_ps(fx, r), ny = _mm_mul_ps(fy, r), nz = _mm_mul_ps(biasVector, r);
                // (x0 y0 z0 x1) (y1 z1 x2 y2) (z2 x3 y3 z3)
                const __m128 xy01 = _mm_unpacklo_ps(nx, ny), xy23 = _mm_unpackhi_ps(nx, ny);
                const __m128 zx01 = _mm_unpacklo_ps(nz, nx), zx23 = _mm_unpackhi_ps(nz, nx);
                const __m128 yz01 = _mm_unpacklo_ps(ny, nz), yz23 = _mm_unpackhi_ps(ny, nz);
                const __m128 p0 = _mm_shuffle_ps(xy01, zx01, _MM_SHUFFLE(3, 0, 1, 0));
                const __m128 p1 = _mm_shuffle_ps(yz01, xy23, _MM_SHUFFLE(1, 0, 3, 2));
                const __m128 p2 = _mm_shuffle_ps(zx23, yz23, _MM_SHUFFLE(3, 2, 3, 0));
                if (count - j >= 4) {
                    float* target = &out[j].r;
                    _mm_storeu_ps(target, p0);
                    _mm_storeu_ps(target + 4, p1);
                    _mm_storeu_ps(target + 8, p2);
                } else {
                    alignas(16) float packed[12];
                    _mm_store_ps(packed, p0);
                    _mm_store_ps(packed + 4, p1);
                    _mm_store_ps(packed + 8, p2);
                    std::memcpy(out + j, packed, sizeof(ColorRGBf) * static_cast<size_t>(count - j));
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 1

void PassAmbientOcclusion::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    LevelRowSampler<ColorL16> samplers[4];
    SampledLevelRows<float> levelRows[4];
    alignas(16) static const float zeros[kChunk] = {};
    alignas(16) float weights[kChunk + 4];
    const __m128 quarter = _mm_set1_ps(0.25f), offset = _mm_set1_ps(23040.0f), scale = _mm_set1_ps(4.340278e-05f);
    const __m128 one = _mm_set1_ps(1.0f), amounts = _mm_set1_ps(amount);
    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        const int32_t padded = (count + 3) & ~3;
        for (int32_t k = 0; k < 4; ++k) {
            samplers[k].prepare(b.depth, k + 1, x1, count);
            levelRows[k].row[0] = levelRows[k].row[1] = -1;
        }
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            // Each level's two rows, sampled horizontally, and their vertical weights;
            // an empty level samples as 0.
            const float* tops[4];
            const float* bottoms[4];
            __m128 g[4], f[4];
            for (int32_t k = 0; k < 4; ++k) {
                const LevelRowSampler<ColorL16>& sampler = samplers[k];
                tops[k] = bottoms[k] = zeros;
                g[k] = f[k] = _mm_setzero_ps();
                if (!sampler.image)
                    continue;
                const AxisSample rows = axisSample(static_cast<float>(y) + 0.5f, sampler.scale, sampler.image->height);
                tops[k] = depthLevelRow(sampler, levelRows[k], rows.i0, count);
                bottoms[k] = depthLevelRow(sampler, levelRows[k], rows.i1, count);
                g[k] = _mm_set1_ps(rows.g);
                f[k] = _mm_set1_ps(rows.f);
            }
            // s1 + s2 + s3 + s4 (each top × (1 − fy) + bottom × fy), then
            // ao = (d − sum / 4 + 23040) / 23040, limited to 0 … 1 (the maximum first: NaN gives 0).
            const ColorL16* d = depth.row(y) + x1;
            for (int32_t i = 0; i < padded; i += 4) {
                __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 4
                for (int32_t k = 0; k < 4; ++k)
                    sum = _mm_add_ps(sum, _mm_add_ps(_mm_mul_ps(_mm_load_ps(tops[k] + i), g[k]),
                                                     _mm_mul_ps(_mm_load_ps(bottoms[k] + i), f[k])));
                const __m128 depths =
                    _mm_cvtepi32_ps(_mm_unpacklo_epi16(loadDepthsPartial(d + i, count - i), _mm_setzero_si128()));
                __m128 ao = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(depths, _mm_mul_ps(quarter, sum)), offset), scale);
                ao = _mm_min_ps(_mm_max_ps(ao, _mm_setzero_ps()), one);
                _mm_store_ps(weights + i, _mm_mul_ps(ao, amounts));
            }
            accumulateLitDiffuse(accumulationRow(b, y) + x1, diffuse.row(y) + x1, weights, count, one);
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 2

void PassObliqueShadowLight::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    // 0.78^i for i = 0 … 10, and 0.7 of each for the left samples.
    float powers[11];
    powers[0] = 1.0f;
    for (int32_t i = 1; i <= 10; ++i)
        powers[i] = powers[i - 1] * 0.78f;
    // Depth rows converted to float over the chunk's columns with 11 columns
    // of reach on each side (limited to the image), kept by row index: tile
    // row y reads rows y, y − 1 … y − 10.
    constexpr int32_t kReach = 11;
    constexpr int32_t kSlots = 16;
    constexpr int32_t kRowLength = kChunk + 4 + 2 * kReach;
    alignas(16) float converted[kSlots][kRowLength];
    int32_t slotRow[kSlots];
    alignas(16) float sums[kChunk + 4];
    const __m128 colour = _mm_setr_ps(this->colour[0], this->colour[1], this->colour[2], 0.0f);
    const __m128 scale = _mm_set1_ps(6.510417e-05f);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 seven = _mm_set1_ps(0.7f);
    // k + 1 + 15360 (exact in float) and 0.78^(k + 1) for k = 0 … 9.
    __m128 shifts[10], falloff[10];
    // The sum of a pixel whose weights are all 1, added up as below.
    __m128 unshadowed = _mm_setzero_ps();
    for (int32_t k = 0; k < 10; ++k) {
        shifts[k] = _mm_set1_ps(static_cast<float>(k + 1 + 15360));
        falloff[k] = _mm_set1_ps(powers[k + 1]);
        unshadowed = _mm_add_ps(unshadowed, _mm_mul_ps(_mm_add_ps(one, _mm_mul_ps(seven, one)), falloff[k]));
    }
    unshadowed = _mm_mul_ps(unshadowed, _mm_set1_ps(0.18100029f));

    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        const int32_t padded = (count + 3) & ~3;
        for (int32_t& r : slotRow)
            r = -1;
        auto depthRowFloats = [&](int32_t sourceRow) -> const float* {
            float* slot = converted[sourceRow & (kSlots - 1)];
            int32_t& tag = slotRow[sourceRow & (kSlots - 1)];
            if (tag != sourceRow) {
                convertDepthRow(depth.row(sourceRow), depth.width, x1 - kReach, padded + 2 * kReach, slot);
                tag = sourceRow;
            }
            return slot + kReach; // index i is column x1 + i
        };
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            const float* centre = depthRowFloats(y);
            const float* sources[10];
            for (int32_t k = 0; k < 10; ++k)
                sources[k] = depthRowFloats(y - 1 - k > 0 ? y - 1 - k : 0);
            for (int32_t i = 0; i < padded; i += 4) {
                const __m128 d = _mm_loadu_ps(centre + i);
                // No sample above d + 1 (so none above d + k + 1): every weight is 1.
                __m128 highest = _mm_max_ps(_mm_loadu_ps(sources[0] + i + 1), _mm_loadu_ps(sources[0] + i - 1));
#pragma GCC unroll 10
                for (int32_t k = 1; k < 10; ++k)
                    highest = _mm_max_ps(highest, _mm_max_ps(_mm_loadu_ps(sources[k] + i + 1 + k),
                                                             _mm_loadu_ps(sources[k] + i - 1 - k)));
                if (_mm_movemask_ps(_mm_cmpgt_ps(highest, _mm_add_ps(d, one))) == 0) {
                    _mm_store_ps(sums + i, unshadowed);
                    continue;
                }
                __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 10
                for (int32_t k = 0; k < 10; ++k) {
                    const float* source = sources[k];
                    const __m128 right = _mm_loadu_ps(source + i + 1 + k);
                    const __m128 left = _mm_loadu_ps(source + i - 1 - k);
                    // t + 15360 = (d + k + 1 + 15360) − s; weight = 1 for t >= 0, 0 below −15360,
                    // (t + 15360) / 15360 between.
                    const __m128 base = _mm_add_ps(d, shifts[k]);
                    const __m128 wr = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(base, right), scale), zero), one);
                    const __m128 wl = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(base, left), scale), zero), one);
                    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_add_ps(wr, _mm_mul_ps(seven, wl)), falloff[k]));
                }
                _mm_store_ps(sums + i, _mm_mul_ps(sum, _mm_set1_ps(0.18100029f)));
            }
            accumulateLitDiffuse(accumulationRow(b, y) + x1, diffuse.row(y) + x1, sums, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 3

void PassDirectionalLight::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    const OwnedImage<ColorRGBA8>& material = b.material.level(0);
    const __m128 colour = _mm_setr_ps(this->colour[0], this->colour[1], this->colour[2], 0.0f);
    const __m128 inv255 = _mm_set1_ps(kInv255);
    const __m128 d0 = _mm_set1_ps(direction[0]), d1 = _mm_set1_ps(direction[1]), d2 = _mm_set1_ps(direction[2]);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), base = _mm_set1_ps(0.24f);
    alignas(16) float strengths[kChunk + 4];
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
            const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
            const ColorRGBf* normals = b.normals->row(y) + x1;
            const ColorRGBA8* mat = material.row(y) + x1;
            for (int32_t i = 0; i < count; i += 4) {
                __m128 nx, ny, nz;
                loadNormalsPartial(normals + i, count - i, nx, ny, nz);
                const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, d0), _mm_mul_ps(ny, d1)), _mm_mul_ps(nz, d2));
                // wrap = 0.24 − 0.5 × roughness; v = (dot × 0.5 + 0.5 − wrap) / (1 − wrap).
                const __m128 roughness = _mm_mul_ps(channel4(loadPixelsPartial(mat + i, count - i), 0), inv255);
                const __m128 wrap = _mm_sub_ps(base, _mm_mul_ps(half, roughness));
                const __m128 v =
                    _mm_div_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(dot, half), half), wrap), _mm_sub_ps(one, wrap));
                _mm_store_ps(strengths + i, v);
            }
            accumulateLitDiffuse(accumulationRow(b, y) + x1, diffuse.row(y) + x1, strengths, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 4

PassSpecularLight::PassSpecularLight()
{
    for (int32_t i = 0; i < 256; ++i)
        exponentTable[i] = std::exp((1.0f - static_cast<float>(i) / 255.0f) * 5.5f) * 0.8f;
}

PassSpecularLight::~PassSpecularLight()
{
    for (float* block : strengths_)
        freeAlignedBlock(16, block);
    for (float* block : exponents_)
        freeAlignedBlock(16, block);
    strengths_.release();
    exponents_.release();
}

void PassSpecularLight::onSurfaceResized(int32_t width, int32_t, int32_t, int32_t)
{
    // One entry per worker (numThreads is set before the first resize).
    const int32_t workers = numThreads > 0 ? numThreads : 1;
    while (scratchWorkers_ < workers) {
        strengths_.append(nullptr);
        exponents_.append(nullptr);
        ++scratchWorkers_;
    }
    // Whole groups of four: the power is taken four floats at a time.
    const int64_t length = width > 0 ? ((static_cast<int64_t>(width) + 3) & ~int64_t(3)) : 0;
    for (int32_t w = 0; w < scratchWorkers_; ++w) {
        if (length == 0) {
            freeAlignedBlock(16, strengths_[size_t(w)]);
            freeAlignedBlock(16, exponents_[size_t(w)]);
            strengths_[size_t(w)] = exponents_[size_t(w)] = nullptr;
            continue;
        }
        // Aligned reallocation: running out of memory is fatal, never an empty array.
        const size_t bytes = static_cast<size_t>(length) * sizeof(float);
        strengths_[size_t(w)] = static_cast<float*>(resizeAlignedBlock(16, bytes, strengths_[size_t(w)]));
        exponents_[size_t(w)] = static_cast<float*>(resizeAlignedBlock(16, bytes, exponents_[size_t(w)]));
    }
    scratchLength_ = static_cast<int32_t>(length);
}

void PassSpecularLight::renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    // A worker without scratch (an index outside the pool) has nothing to work in.
    if (threadIndex < 0 || threadIndex >= scratchWorkers_ || scratchLength_ <= 0)
        return;
    float* strengths = strengths_[size_t(threadIndex)];
    float* exponents = exponents_[size_t(threadIndex)];
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    const OwnedImage<ColorRGBA8>& material = b.material.level(0);
    const float width = static_cast<float>(diffuse.width), height = static_cast<float>(diffuse.height);
    const __m128 v0 = _mm_set1_ps(-direction[0]), v1 = _mm_set1_ps(-direction[1]), v2 = _mm_set1_ps(-direction[2]);
    const __m128 colour = _mm_setr_ps(this->colour[0], this->colour[1], this->colour[2], 0.0f);
    const __m128 lowest = _mm_set1_ps(0.001f), lowestLog = log4(lowest);
    const __m128 inv255 = _mm_set1_ps(kInv255);
    const int32_t piece = scratchLength_ < kChunk ? scratchLength_ : kChunk;
    alignas(16) float eyeX[kChunk + 4], eyeX2[kChunk + 4];
    // 0.001^exponent by roughness byte, as the power below gives it: the
    // highlight of faces turned away from it.
    alignas(16) float lowestPowers[256];
    for (int32_t i = 0; i < 256; i += 4)
        _mm_store_ps(lowestPowers + i, exp4(_mm_mul_ps(_mm_loadu_ps(exponentTable + i), lowestLog)));
    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += piece) {
        const int32_t count = tile.maxX - x1 < piece ? tile.maxX - x1 : piece;
        const int32_t padded = (count + 3) & ~3;
        for (int32_t i = 0; i < padded; ++i) {
            eyeX[i] = 0.5f - static_cast<float>(x1 + i) / width;
            eyeX2[i] = eyeX[i] * eyeX[i];
        }
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            const ColorRGBf* normals = b.normals->row(y) + x1;
            const ColorRGBA8* dif = diffuse.row(y) + x1;
            const ColorRGBA8* mat = material.row(y) + x1;
            ColorRGBAf* acc = accumulationRow(b, y) + x1;
            const float ey = static_cast<float>(y) / height - 0.5f;
            const __m128 eyeY = _mm_set1_ps(ey), eyeY2 = _mm_set1_ps(ey * ey);
            // 1. The mirror direction of the light against the eye vector, four at a time.
            for (int32_t i = 0; i < padded; i += 4) {
                __m128 nx, ny, nz;
                loadNormalsPartial(normals + i, count - i, nx, ny, nz);
                const __m128 vn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, nx), _mm_mul_ps(v1, ny)), _mm_mul_ps(v2, nz));
                const __m128 twice = _mm_mul_ps(_mm_set1_ps(2.0f), vn);
                const __m128 rx = _mm_sub_ps(v0, _mm_mul_ps(twice, nx));
                const __m128 ry = _mm_sub_ps(v1, _mm_mul_ps(twice, ny));
                const __m128 rz = _mm_sub_ps(v2, _mm_mul_ps(twice, nz));
                const __m128 ex = _mm_load_ps(eyeX + i);
                const __m128 r = rsqrt4(_mm_add_ps(_mm_add_ps(_mm_load_ps(eyeX2 + i), eyeY2), _mm_set1_ps(1.0f)));
                const __m128 dot =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, _mm_mul_ps(ex, r)), _mm_mul_ps(ry, _mm_mul_ps(eyeY, r))),
                               _mm_mul_ps(rz, r));
                // At least 0.001 (a NaN takes the floor too).
                _mm_store_ps(strengths + i, _mm_max_ps(dot, lowest));
            }
            for (int32_t i = 0; i < count; ++i)
                exponents[i] = exponentTable[mat[i].r];
            for (int32_t i = count; i < padded; ++i)
                exponents[i] = 1.0f;
            // 2. s^exponent = exp(exponent × ln s), four at a time.
            // Two groups per step: their two polynomial chains overlap.
            int32_t i = 0;
            for (; i + 8 <= padded; i += 8) {
                const __m128 s0 = _mm_load_ps(strengths + i), s1 = _mm_load_ps(strengths + i + 4);
                // Faces turned away from the highlight all sit at 0.001, whose ln is known.
                __m128 l0 = lowestLog, l1 = lowestLog;
                if (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(s0, lowest), _mm_cmpeq_ps(s1, lowest))) != 15) {
                    l0 = log4(s0);
                    l1 = log4(s1);
                } else if (i + 8 <= count) {
                    // So is their power, by roughness.
                    auto powers = [&](const ColorRGBA8* m) {
                        return _mm_setr_ps(lowestPowers[m[0].r], lowestPowers[m[1].r], lowestPowers[m[2].r],
                                           lowestPowers[m[3].r]);
                    };
                    _mm_store_ps(strengths + i, powers(mat + i));
                    _mm_store_ps(strengths + i + 4, powers(mat + i + 4));
                    continue;
                }
                const __m128 p0 = exp4(_mm_mul_ps(_mm_load_ps(exponents + i), l0));
                const __m128 p1 = exp4(_mm_mul_ps(_mm_load_ps(exponents + i + 4), l1));
                _mm_store_ps(strengths + i, p0);
                _mm_store_ps(strengths + i + 4, p1);
            }
            for (; i < padded; i += 4) {
                const __m128 s = _mm_load_ps(strengths + i);
                _mm_store_ps(strengths + i, exp4(_mm_mul_ps(_mm_load_ps(exponents + i), log4(s))));
            }
            // 3. The highlight, weakened by reflectivity and roughness, scaled by the specular amount.
            for (int32_t i = 0; i < count; i += 4) {
                const int32_t available = count - i;
                const __m128i materials = loadPixelsPartial(mat + i, available);
                const __m128 roughness = _mm_mul_ps(channel4(materials, 0), inv255);
                const __m128 reflectivity = _mm_mul_ps(channel4(materials, 1), inv255);
                const __m128 specular = _mm_mul_ps(channel4(materials, 2), inv255);
                const __m128 one = _mm_set1_ps(1.0f);
                __m128 f = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f), reflectivity)),
                                      _mm_sub_ps(one, roughness));
                f = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, _mm_set1_ps(10.0f)), _mm_load_ps(strengths + i)), specular);
                _mm_store_ps(strengths + i, f);
            }
            accumulateLitDiffuse(acc, dif, strengths, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 5

PassSkyboxReflections::~PassSkyboxReflections()
{
    destroyObject(skybox);
}

void PassSkyboxReflections::setSkyboxImage(OwnedImage<ColorRGBA8>* image)
{
    destroyObject(skybox);
    skybox = nullptr;
    if (!image)
        return;
    skybox = makeMipmapFromImage(image, 12);
    IntRect area{0, 0, image->width, image->height};
    for (int32_t k = 1; k < skybox->levelCount(); ++k)
        area = skybox->downsampleArea(k, area, k <= 2 ? DownsampleFilter::box : DownsampleFilter::cubic);
}

void PassSkyboxReflections::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    if (!skybox || skybox->levelCount() == 0)
        return;
    const OwnedImage<ColorRGBA8>& sky = skybox->level(0);
    if (sky.width <= 0 || sky.height <= 0)
        return;
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    const OwnedImage<ColorRGBA8>& material = b.material.level(0);
    const float width = static_cast<float>(diffuse.width), height = static_cast<float>(diffuse.height);
    const float skyWidth = static_cast<float>(sky.width), skyHeight = static_cast<float>(sky.height);
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorRGBf* normals = b.normals->row(y);
        const ColorRGBA8* dif = diffuse.row(y);
        const ColorRGBA8* mat = material.row(y);
        ColorRGBAf* acc = accumulationRow(b, y);
        for (int32_t x = tile.minX; x < tile.maxX; ++x) {
            const ColorRGBf& n = normals[x];
            float e[3];
            eyeVector(x, y, width, height, e);
            const float incidence = e[0] * n.r + e[1] * n.g + e[2] * n.b;
            const float rx = e[0] - 2.0f * incidence * n.r;
            const float ry = e[1] - 2.0f * incidence * n.g;
            const float sx = (0.5f - 0.5f * rx) * (skyWidth - 1.0f) + 0.5f;
            const float sy = (0.5f * ry + 0.5f) * (skyHeight - 1.0f) + 0.5f;
            int32_t o = 0, p = 0;
            for (int32_t i = -1; i <= 1; ++i) {
                o += depthAt(depth, x + i, y - 1) + depthAt(depth, x + i, y + 1) - 2 * depthAt(depth, x + i, y);
                p += depthAt(depth, x - 1, y + i) - 2 * depthAt(depth, x, y + i) + depthAt(depth, x + 1, y + i);
            }
            const float fo = static_cast<float>(o) / 256.0f, fp = static_cast<float>(p) / 256.0f;
            const float q = (fo * fo + fp * fp) * skyWidth * skyHeight * 1e-5f + 1.0f;
            const float level = 0.5f * log2Linear(q) + static_cast<float>(mat[x].r) * 0.023529412f;
            const int32_t whole = static_cast<int32_t>(level);
            const float fraction = level - static_cast<float>(whole);
            ColorRGBAf c = skybox->sampleLevelBilinear(whole, sx, sy);
            if (fraction > 0.0f) {
                const ColorRGBAf next = skybox->sampleLevelBilinear(whole + 1, sx, sy);
                c = ColorRGBAf{(1.0f - fraction) * c.r + fraction * next.r, (1.0f - fraction) * c.g + fraction * next.g,
                               (1.0f - fraction) * c.b + fraction * next.b,
                               (1.0f - fraction) * c.a + fraction * next.a};
            }
            const float weight = amount * (static_cast<float>(mat[x].g) * kInv255);
            const __m128 colour =
                _mm_mul_ps(_mm_mul_ps(pixelToFloats(dif + x), _mm_set1_ps(kInv255)), _mm_set1_ps(weight));
            const __m128 sample = _mm_setr_ps(c.r, c.g, c.b, c.a);
            addToAccumulation(acc + x, _mm_div_ps(_mm_mul_ps(colour, sample), _mm_set1_ps(255.0f)));
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 6

void PassEmissiveContribution::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    static const float weights[5] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f, 0.00058823f};
    // The row a level reads in place of a row without emission: 0 × weight adds nothing.
    static const Float4 zeros[kChunk] = {};
    LevelRowSampler<ColorRGBA8> samplers[5];
    SampledLevelRows<Float4> levelRows[5];
    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        for (int32_t k = 0; k < 5; ++k) {
            samplers[k].prepare(b.diffuse, k + 1, x1, count);
            levelRows[k].row[0] = levelRows[k].row[1] = -1;
        }
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            // The levels with emission in reach of this row: their two rows,
            // sampled horizontally, and their vertical weights.
            EmissionLevels levels;
            levels.count = 0;
            for (int32_t k = 0; k < 5; ++k) {
                const LevelRowSampler<ColorRGBA8>& sampler = samplers[k];
                if (!sampler.image)
                    continue;
                const AxisSample rows = axisSample(static_cast<float>(y) + 0.5f, sampler.scale, sampler.image->height);
                bool topZero, bottomZero;
                const Float4* top = colourLevelRow(sampler, levelRows[k], rows.i0, count, topZero);
                const Float4* bottom = colourLevelRow(sampler, levelRows[k], rows.i1, count, bottomZero);
                if (topZero && bottomZero)
                    continue; // zeros add nothing
                const int32_t n = levels.count++;
                levels.tops[n] = topZero ? zeros : top;
                levels.bottoms[n] = bottomZero ? zeros : bottom;
                levels.g[n] = _mm_set1_ps(rows.g);
                levels.f[n] = _mm_set1_ps(rows.f);
                levels.w[n] = _mm_set1_ps(weights[k]);
            }
            ColorRGBAf* acc = accumulationRow(b, y) + x1;
            switch (levels.count) {
            case 1:
                addEmission<1>(levels, acc, count);
                break;
            case 2:
                addEmission<2>(levels, acc, count);
                break;
            case 3:
                addEmission<3>(levels, acc, count);
                break;
            case 4:
                addEmission<4>(levels, acc, count);
                break;
            case 5:
                addEmission<5>(levels, acc, count);
                break;
            default:
                break; // no emission in reach of this row
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 7

void PassClampAndConvertTo8bit::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    if (!canLight(tile, b))
        return;
    const __m128 scale = _mm_set1_ps(255.99f);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    // Limited in float before the conversion: the maximum with 0 comes first
    // and takes NaN to 0; huge values stop at 255.
    auto convert = [&](const ColorRGBAf* p) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(&p->r), scale), zero), top));
    };
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorRGBAf* acc = accumulationRow(b, y);
        ColorRGBA8* out = b.output.row(y);
        int32_t x = tile.minX;
        for (; x + 4 <= tile.maxX; x += 4) {
            const __m128i low = _mm_packs_epi32(convert(acc + x), convert(acc + x + 1));
            const __m128i high = _mm_packs_epi32(convert(acc + x + 2), convert(acc + x + 3));
            const __m128i bytes = _mm_or_si128(_mm_packus_epi16(low, high), alpha);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
        }
        for (; x < tile.maxX; ++x) {
            __m128i i = convert(acc + x);
            i = _mm_packs_epi32(i, i);
            i = _mm_or_si128(_mm_packus_epi16(i, i), alpha);
            const int32_t bits = _mm_cvtsi128_si32(i);
            std::memcpy(out + x, &bits, 4);
        }
    }
}

// ---------------------------------------------------------------------------
// PBRCompositor

PBRCompositor::PBRCompositor(const CompositorSetup& setup)
    : MultipassCompositor(setup), normals_(createObject<OwnedImage<ColorRGBf>>()),
      accumulation_(createObject<OwnedImage<ColorRGBAf>>())
{
    appendPass(createObject<PassComputeNormal>());
    appendPass(createObject<PassAmbientOcclusion>());
    appendPass(createObject<PassObliqueShadowLight>());
    appendPass(createObject<PassDirectionalLight>());
    appendPass(createObject<PassSpecularLight>());
    appendPass(createObject<PassSkyboxReflections>());
    appendPass(createObject<PassEmissiveContribution>());
    appendPass(createObject<PassClampAndConvertTo8bit>());
}

PBRCompositor::~PBRCompositor()
{
    destroyObject(normals_);
    destroyObject(accumulation_);
}

void PBRCompositor::setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    MultipassCompositor::setSurfaceSize(width, height, maxTileWidth, maxTileHeight);
    normals_->setSize(width, height, 0, 0);
    accumulation_->setSize(width, height, 0, 0);
    // Defined contents from the start: a pass switched off reads zeros, not garbage.
    for (int32_t y = 0; width > 0 && y < height; ++y) {
        std::memset(normals_->row(y), 0, sizeof(ColorRGBf) * static_cast<size_t>(width));
        std::memset(accumulation_->row(y), 0, sizeof(ColorRGBAf) * static_cast<size_t>(width));
    }
}

void PBRCompositor::composeTiles(const ImageView<ColorRGBA8>& output, const IntRect* tiles, size_t tileCount,
                                 const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                                 const Mipmap<ColorL16>& depth)
{
    if (!tiles || tileCount == 0 || tileCount > 0x7FFFFFFFu || !output.pixels)
        return;
    if (diffuse.levelCount() == 0 || material.levelCount() == 0 || depth.levelCount() == 0)
        return;
    // Every tile is limited to what all buffers and level-0 maps cover.
    int32_t width = output.width, height = output.height;
    auto limit = [&](int32_t w, int32_t h) {
        width = w < width ? w : width;
        height = h < height ? h : height;
    };
    limit(accumulation_->width, accumulation_->height);
    limit(normals_->width, normals_->height);
    limit(diffuse.level(0).width, diffuse.level(0).height);
    limit(material.level(0).width, material.level(0).height);
    limit(depth.level(0).width, depth.level(0).height);
    if (width <= 0 || height <= 0 || !diffuse.level(0).pixels || !material.level(0).pixels || !depth.level(0).pixels)
        return;

    const TileBuffers buffers{output, diffuse, material, depth, normals_, accumulation_};
    auto task = [&](int32_t taskIndex, int32_t threadIndex) {
        const IntRect tile = clipTile(tiles[taskIndex], width, height);
        if (tile.isEmpty())
            return;
        for (int32_t y = tile.minY; y < tile.maxY; ++y)
            std::memset(accumulation_->row(y) + tile.minX, 0,
                        sizeof(ColorRGBAf) * static_cast<size_t>(tile.maxX - tile.minX));
        for (CompositorPass* pass : passes_)
            if (pass->enabled)
                pass->renderTile(threadIndex, tile, buffers);
    };
    if (pool_)
        pool_->runParallel(task, static_cast<int32_t>(tileCount));
    else
        for (int32_t i = 0; i < static_cast<int32_t>(tileCount); ++i)
            task(i, 0);
}

void PBRCompositor::setShadowLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassObliqueShadowLight*>(passes_[2]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setDirectionalLightDirection(float x, float y, float z)
{
    auto* pass = static_cast<PassDirectionalLight*>(passes_[3]);
    pass->direction[0] = x;
    pass->direction[1] = y;
    pass->direction[2] = z;
}

void PBRCompositor::setDirectionalLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassDirectionalLight*>(passes_[3]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setSpecularLightDirection(float x, float y, float z)
{
    auto* pass = static_cast<PassSpecularLight*>(passes_[4]);
    pass->direction[0] = x;
    pass->direction[1] = y;
    pass->direction[2] = z;
}

void PBRCompositor::setSpecularLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassSpecularLight*>(passes_[4]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setSkyboxAmount(float amount)
{
    static_cast<PassSkyboxReflections*>(passes_[5])->amount = amount;
}

void PBRCompositor::setAmbientAmount(float amount)
{
    static_cast<PassAmbientOcclusion*>(passes_[1])->amount = amount;
}

} // namespace plugkit
