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

inline int32_t clampIndex(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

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

inline float rsqrtEstimate(float v) { return _mm_cvtss_f32(rsqrt4(_mm_set_ss(v))); }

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
    float f;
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
    return AxisSample{i, i + 1 < size - 1 ? i + 1 : size - 1, p - static_cast<float>(i)};
}

// Bilinear sampling of one mipmap level along a row of the tile at the
// positions (x + 0.5, y + 0.5): the column tables depend on the tile's columns
// only, the row is blended vertically once per level column.
template <class T>
struct LevelRowSampler {
    const OwnedImage<T>* image = nullptr;  // null: the level contributes 0
    float scale = 1.0f;
    AxisSample columns[kChunk];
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
        for (int32_t i = 0; i < count; ++i)
            columns[i] = axisSample(static_cast<float>(x1 + i) + 0.5f, scale, level.width);
        firstColumn = columns[0].i0;
    }
};

// The depth levels of the ambient occlusion: a row blended vertically.
void blendDepthRow(const LevelRowSampler<ColorL16>& s, int32_t y, int32_t count, float* out)
{
    const AxisSample rows = axisSample(static_cast<float>(y) + 0.5f, s.scale, s.image->height);
    const ColorL16* top = s.image->row(rows.i0);
    const ColorL16* bottom = s.image->row(rows.i1);
    const float fy = rows.f, gy = 1.0f - rows.f;
    const int32_t last = s.columns[count - 1].i1;
    for (int32_t c = s.firstColumn; c <= last; ++c)
        out[c - s.firstColumn] = static_cast<float>(top[c].l) * gy + static_cast<float>(bottom[c].l) * fy;
}

void blendColourRow(const LevelRowSampler<ColorRGBA8>& s, int32_t y, int32_t count, __m128* out)
{
    const AxisSample rows = axisSample(static_cast<float>(y) + 0.5f, s.scale, s.image->height);
    const ColorRGBA8* top = s.image->row(rows.i0);
    const ColorRGBA8* bottom = s.image->row(rows.i1);
    const __m128 fy = _mm_set1_ps(rows.f), gy = _mm_set1_ps(1.0f - rows.f);
    const int32_t last = s.columns[count - 1].i1;
    for (int32_t c = s.firstColumn; c <= last; ++c)
        out[c - s.firstColumn] =
            _mm_add_ps(_mm_mul_ps(pixelToFloats(top + c), gy), _mm_mul_ps(pixelToFloats(bottom + c), fy));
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
    exponent = _mm_add_epi32(exponent, _mm_castps_si128(small));  // −1 where the mantissa is small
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

inline ColorRGBAf* accumulationRow(const TileBuffers& b, int32_t y) { return b.accumulation->row(y); }

inline void addToAccumulation(ColorRGBAf* acc, __m128 value)
{
    float* p = &acc->r;
    _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), value));
}

} // namespace

// ---------------------------------------------------------------------------
// Pass 0

void PassComputeNormal::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const float bias = 37122.223f;
    const __m128 biasSquared = _mm_set1_ps(bias * bias);
    alignas(16) int32_t vertical[kChunk + 2];    // d(c, y−1) + 2 d(c, y) + d(c, y+1)
    alignas(16) int32_t difference[kChunk + 2];  // d(c, y+1) − d(c, y−1)
    alignas(16) int32_t gx[kChunk + 4], gy[kChunk + 4];
    alignas(16) float nx[kChunk + 4], ny[kChunk + 4], nz[kChunk + 4];
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorL16* above = depthRow(depth, y - 1);
        const ColorL16* here = depthRow(depth, y);
        const ColorL16* below = depthRow(depth, y + 1);
        ColorRGBf* normals = b.normals->row(y);
        for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
            const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
            for (int32_t i = 0; i < count + 2; ++i) {
                const int32_t c = clampIndex(x1 - 1 + i, 0, depth.width - 1);
                vertical[i] = above[c].l + 2 * here[c].l + below[c].l;
                difference[i] = below[c].l - above[c].l;
            }
            for (int32_t i = 0; i < count; ++i) {
                gx[i] = vertical[i] - vertical[i + 2];
                gy[i] = difference[i] + 2 * difference[i + 1] + difference[i + 2];
            }
            for (int32_t i = count; i < ((count + 3) & ~3); ++i)
                gx[i] = gy[i] = 0;
            // The squares in float: four times 65535 squared is beyond int32.
            for (int32_t i = 0; i < count; i += 4) {
                const __m128 fx = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(gx + i)));
                const __m128 fy = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(gy + i)));
                const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy)), biasSquared);
                const __m128 r = rsqrt4(sum);
                _mm_store_ps(nx + i, _mm_mul_ps(fx, r));
                _mm_store_ps(ny + i, _mm_mul_ps(fy, r));
                _mm_store_ps(nz + i, _mm_mul_ps(_mm_set1_ps(bias), r));
            }
            ColorRGBf* out = normals + x1;
            for (int32_t i = 0; i < count; ++i)
                out[i] = ColorRGBf{nx[i], ny[i], nz[i]};
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 1

void PassAmbientOcclusion::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    LevelRowSampler<ColorL16> samplers[4];
    float rows[4][kChunk + 4];
    const __m128 inv255 = _mm_set1_ps(kInv255);
    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        for (int32_t k = 0; k < 4; ++k)
            samplers[k].prepare(b.depth, k + 1, x1, count);
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            for (int32_t k = 0; k < 4; ++k)
                if (samplers[k].image)
                    blendDepthRow(samplers[k], y, count, rows[k]);
            const ColorL16* d = depth.row(y) + x1;
            const ColorRGBA8* dif = diffuse.row(y) + x1;
            ColorRGBAf* acc = accumulationRow(b, y) + x1;
            for (int32_t i = 0; i < count; ++i) {
                float s[4];
                for (int32_t k = 0; k < 4; ++k) {
                    const LevelRowSampler<ColorL16>& sampler = samplers[k];
                    if (!sampler.image) {
                        s[k] = 0.0f;
                        continue;
                    }
                    const AxisSample& c = sampler.columns[i];
                    const float* row = rows[k] - sampler.firstColumn;
                    s[k] = row[c.i0] * (1.0f - c.f) + row[c.i1] * c.f;
                }
                float ao = (static_cast<float>(d[i].l) - 0.25f * (s[0] + s[1] + s[2] + s[3]) + 23040.0f) *
                           4.340278e-05f;
                if (ao >= 1.0f)
                    ao = 1.0f;
                if (!(ao >= 0.0f))
                    ao = 0.0f;
                const __m128 colour = _mm_mul_ps(pixelToFloats(dif + i), inv255);
                addToAccumulation(acc + i, _mm_mul_ps(colour, _mm_set1_ps(ao * amount)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 2

void PassObliqueShadowLight::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    const OwnedImage<ColorL16>& depth = b.depth.level(0);
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    // 0.78^i for i = 0 … 10.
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
    const __m128 inv255 = _mm_set1_ps(kInv255);

    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        const int32_t padded = (count + 3) & ~3;
        for (int32_t& r : slotRow)
            r = -1;
        auto depthRowFloats = [&](int32_t sourceRow) -> const float* {
            float* slot = converted[sourceRow & (kSlots - 1)];
            int32_t& tag = slotRow[sourceRow & (kSlots - 1)];
            if (tag != sourceRow) {
                const ColorL16* row = depth.row(sourceRow);
                for (int32_t j = 0; j < padded + 2 * kReach; ++j)
                    slot[j] = static_cast<float>(row[clampIndex(x1 - kReach + j, 0, depth.width - 1)].l);
                tag = sourceRow;
            }
            return slot + kReach;  // index i is column x1 + i
        };
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            const float* centre = depthRowFloats(y);
            for (int32_t i = 0; i < padded; i += 4) {
                const __m128 d = _mm_loadu_ps(centre + i);
                __m128 sum = _mm_setzero_ps();
                for (int32_t k = 0; k < 10; ++k) {
                    const int32_t row = y - 1 - k > 0 ? y - 1 - k : 0;
                    const float* source = depthRowFloats(row);
                    const __m128 right = _mm_loadu_ps(source + i + 1 + k);
                    const __m128 left = _mm_loadu_ps(source + i - 1 - k);
                    const __m128 dk = _mm_add_ps(d, _mm_set1_ps(static_cast<float>(k + 1)));
                    // weight(s): 1 for t >= 0, 0 below −15360, linear between.
                    const __m128 scale = _mm_set1_ps(6.510417e-05f);
                    const __m128 offset = _mm_set1_ps(15360.0f);
                    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
                    const __m128 wr = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(dk, right), offset), scale), zero), one);
                    const __m128 wl = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(dk, left), offset), scale), zero), one);
                    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_add_ps(wr, _mm_mul_ps(_mm_set1_ps(0.7f), wl)),
                                                     _mm_set1_ps(powers[k + 1])));
                }
                _mm_store_ps(sums + i, _mm_mul_ps(sum, _mm_set1_ps(0.18100029f)));
            }
            const ColorRGBA8* dif = diffuse.row(y) + x1;
            ColorRGBAf* acc = accumulationRow(b, y) + x1;
            for (int32_t i = 0; i < count; ++i) {
                const __m128 light = _mm_mul_ps(_mm_mul_ps(pixelToFloats(dif + i), inv255), colour);
                addToAccumulation(acc + i, _mm_mul_ps(light, _mm_set1_ps(sums[i])));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 3

void PassDirectionalLight::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    const OwnedImage<ColorRGBA8>& material = b.material.level(0);
    const __m128 colour = _mm_setr_ps(this->colour[0], this->colour[1], this->colour[2], 0.0f);
    const __m128 inv255 = _mm_set1_ps(kInv255);
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorRGBf* normals = b.normals->row(y);
        const ColorRGBA8* dif = diffuse.row(y);
        const ColorRGBA8* mat = material.row(y);
        ColorRGBAf* acc = accumulationRow(b, y);
        for (int32_t x = tile.minX; x < tile.maxX; ++x) {
            const ColorRGBf& n = normals[x];
            const float dot = n.r * direction[0] + n.g * direction[1] + n.b * direction[2];
            const float wrap = 0.24f - 0.5f * (static_cast<float>(mat[x].r) * kInv255);
            const float v = (dot * 0.5f + 0.5f - wrap) / (1.0f - wrap);
            const __m128 light = _mm_mul_ps(_mm_mul_ps(pixelToFloats(dif + x), inv255), colour);
            addToAccumulation(acc + x, _mm_mul_ps(light, _mm_set1_ps(v)));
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
    for (float* block : m_strengths)
        freeAlignedBlock(16, block);
    for (float* block : m_exponents)
        freeAlignedBlock(16, block);
    m_strengths.release();
    m_exponents.release();
}

void PassSpecularLight::onSurfaceResized(int32_t width, int32_t, int32_t, int32_t)
{
    // One entry per worker (numThreads is set before the first resize).
    const int32_t workers = numThreads > 0 ? numThreads : 1;
    while (m_scratchWorkers < workers) {
        m_strengths.append(nullptr);
        m_exponents.append(nullptr);
        ++m_scratchWorkers;
    }
    // Whole groups of four: the power is taken four floats at a time.
    const int64_t length = width > 0 ? ((static_cast<int64_t>(width) + 3) & ~int64_t(3)) : 0;
    for (int32_t w = 0; w < m_scratchWorkers; ++w) {
        if (length == 0) {
            freeAlignedBlock(16, m_strengths[size_t(w)]);
            freeAlignedBlock(16, m_exponents[size_t(w)]);
            m_strengths[size_t(w)] = m_exponents[size_t(w)] = nullptr;
            continue;
        }
        // Aligned reallocation: running out of memory is fatal, never an empty array.
        const size_t bytes = static_cast<size_t>(length) * sizeof(float);
        m_strengths[size_t(w)] = static_cast<float*>(resizeAlignedBlock(16, bytes, m_strengths[size_t(w)]));
        m_exponents[size_t(w)] = static_cast<float*>(resizeAlignedBlock(16, bytes, m_exponents[size_t(w)]));
    }
    m_scratchLength = static_cast<int32_t>(length);
}

void PassSpecularLight::renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& b)
{
    // A worker without scratch (an index outside the pool) has nothing to work in.
    if (threadIndex < 0 || threadIndex >= m_scratchWorkers || m_scratchLength <= 0)
        return;
    float* strengths = m_strengths[size_t(threadIndex)];
    float* exponents = m_exponents[size_t(threadIndex)];
    const OwnedImage<ColorRGBA8>& diffuse = b.diffuse.level(0);
    const OwnedImage<ColorRGBA8>& material = b.material.level(0);
    const float width = static_cast<float>(diffuse.width), height = static_cast<float>(diffuse.height);
    const float v[3] = {-direction[0], -direction[1], -direction[2]};
    const __m128 colour = _mm_setr_ps(this->colour[0], this->colour[1], this->colour[2], 0.0f);
    const __m128 inv255 = _mm_set1_ps(kInv255);
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorRGBf* normals = b.normals->row(y);
        const ColorRGBA8* dif = diffuse.row(y);
        const ColorRGBA8* mat = material.row(y);
        ColorRGBAf* acc = accumulationRow(b, y);
        for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += m_scratchLength) {
            const int32_t count = tile.maxX - x1 < m_scratchLength ? tile.maxX - x1 : m_scratchLength;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t x = x1 + i;
                const ColorRGBf& n = normals[x];
                const float vn = v[0] * n.r + v[1] * n.g + v[2] * n.b;
                const float rx = v[0] - 2.0f * vn * n.r;
                const float ry = v[1] - 2.0f * vn * n.g;
                const float rz = v[2] - 2.0f * vn * n.b;
                float e[3];
                eyeVector(x, y, width, height, e);
                const float s = rx * e[0] + ry * e[1] + rz * e[2];
                strengths[i] = s > 0.001f ? s : 0.001f;
                exponents[i] = exponentTable[mat[x].r];
            }
            const int32_t padded = (count + 3) & ~3;
            for (int32_t i = count; i < padded; ++i) {
                strengths[i] = 1.0f;
                exponents[i] = 1.0f;
            }
            // s^exponent = exp(exponent × ln s), four at a time.
            for (int32_t i = 0; i < padded; i += 4) {
                const __m128 s = _mm_load_ps(strengths + i);
                _mm_store_ps(strengths + i, exp4(_mm_mul_ps(_mm_load_ps(exponents + i), log4(s))));
            }
            for (int32_t i = 0; i < count; ++i) {
                const int32_t x = x1 + i;
                const float roughness = static_cast<float>(mat[x].r) * kInv255;
                const float reflectivity = static_cast<float>(mat[x].g) * kInv255;
                const float specular = static_cast<float>(mat[x].b) * kInv255;
                const float f = (1.0f - 0.5f * reflectivity) * (1.0f - roughness) * 10.0f * strengths[i] * specular;
                const __m128 light = _mm_mul_ps(_mm_set1_ps(f), colour);
                addToAccumulation(acc + x, _mm_mul_ps(light, _mm_mul_ps(pixelToFloats(dif + x), inv255)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 5

PassSkyboxReflections::~PassSkyboxReflections() { destroyObject(skybox); }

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
                               (1.0f - fraction) * c.b + fraction * next.b, (1.0f - fraction) * c.a + fraction * next.a};
            }
            const float weight = amount * (static_cast<float>(mat[x].g) * kInv255);
            const __m128 colour = _mm_mul_ps(_mm_mul_ps(pixelToFloats(dif + x), _mm_set1_ps(kInv255)),
                                             _mm_set1_ps(weight));
            const __m128 sample = _mm_setr_ps(c.r, c.g, c.b, c.a);
            addToAccumulation(acc + x, _mm_div_ps(_mm_mul_ps(colour, sample), _mm_set1_ps(255.0f)));
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 6

void PassEmissiveContribution::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    static const float weights[5] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f, 0.00058823f};
    LevelRowSampler<ColorRGBA8> samplers[5];
    __m128 rows[5][kChunk + 4];
    for (int32_t x1 = tile.minX; x1 < tile.maxX; x1 += kChunk) {
        const int32_t count = tile.maxX - x1 < kChunk ? tile.maxX - x1 : kChunk;
        for (int32_t k = 0; k < 5; ++k)
            samplers[k].prepare(b.diffuse, k + 1, x1, count);
        for (int32_t y = tile.minY; y < tile.maxY; ++y) {
            for (int32_t k = 0; k < 5; ++k)
                if (samplers[k].image)
                    blendColourRow(samplers[k], y, count, rows[k]);
            ColorRGBAf* acc = accumulationRow(b, y) + x1;
            for (int32_t i = 0; i < count; ++i) {
                __m128 sum = _mm_setzero_ps();
                for (int32_t k = 0; k < 5; ++k) {
                    const LevelRowSampler<ColorRGBA8>& sampler = samplers[k];
                    if (!sampler.image)
                        continue;
                    const AxisSample& c = sampler.columns[i];
                    const __m128* row = rows[k] - sampler.firstColumn;
                    const __m128 value = _mm_add_ps(_mm_mul_ps(row[c.i0], _mm_set1_ps(1.0f - c.f)),
                                                    _mm_mul_ps(row[c.i1], _mm_set1_ps(c.f)));
                    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weights[k]), value));
                }
                addToAccumulation(acc + i, sum);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 7

void PassClampAndConvertTo8bit::renderTile(int32_t, const IntRect& tile, const TileBuffers& b)
{
    const __m128 scale = _mm_set1_ps(255.99f);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int32_t y = tile.minY; y < tile.maxY; ++y) {
        const ColorRGBAf* acc = accumulationRow(b, y);
        ColorRGBA8* out = b.output.row(y);
        for (int32_t x = tile.minX; x < tile.maxX; ++x) {
            // Limited in float before the conversion: the maximum with 0 comes
            // first and takes NaN to 0; huge values stop at 255.
            __m128 v = _mm_mul_ps(_mm_loadu_ps(&acc[x].r), scale);
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), top);
            __m128i i = _mm_cvttps_epi32(v);
            i = _mm_packs_epi32(i, i);
            i = _mm_packus_epi16(i, i);
            i = _mm_or_si128(i, alpha);
            const int32_t bits = _mm_cvtsi128_si32(i);
            std::memcpy(out + x, &bits, 4);
        }
    }
}

// ---------------------------------------------------------------------------
// PBRCompositor

PBRCompositor::PBRCompositor(const CompositorSetup& setup)
    : MultipassCompositor(setup),
      m_normals(createObject<OwnedImage<ColorRGBf>>()),
      m_accumulation(createObject<OwnedImage<ColorRGBAf>>())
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
    destroyObject(m_normals);
    destroyObject(m_accumulation);
}

void PBRCompositor::setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    MultipassCompositor::setSurfaceSize(width, height, maxTileWidth, maxTileHeight);
    m_normals->setSize(width, height, 0, 0);
    m_accumulation->setSize(width, height, 0, 0);
    // Defined contents from the start: a pass switched off reads zeros, not garbage.
    for (int32_t y = 0; y < height; ++y) {
        std::memset(m_normals->row(y), 0, sizeof(ColorRGBf) * static_cast<size_t>(width));
        std::memset(m_accumulation->row(y), 0, sizeof(ColorRGBAf) * static_cast<size_t>(width));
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
    limit(m_accumulation->width, m_accumulation->height);
    limit(m_normals->width, m_normals->height);
    limit(diffuse.level(0).width, diffuse.level(0).height);
    limit(material.level(0).width, material.level(0).height);
    limit(depth.level(0).width, depth.level(0).height);
    if (width <= 0 || height <= 0 || !diffuse.level(0).pixels || !material.level(0).pixels || !depth.level(0).pixels)
        return;

    const TileBuffers buffers{output, diffuse, material, depth, m_normals, m_accumulation};
    auto task = [&](int32_t taskIndex, int32_t threadIndex) {
        const IntRect tile = clipTile(tiles[taskIndex], width, height);
        if (tile.isEmpty())
            return;
        for (int32_t y = tile.minY; y < tile.maxY; ++y)
            std::memset(m_accumulation->row(y) + tile.minX, 0,
                        sizeof(ColorRGBAf) * static_cast<size_t>(tile.maxX - tile.minX));
        for (CompositorPass* pass : m_passes)
            if (pass->enabled)
                pass->renderTile(threadIndex, tile, buffers);
    };
    if (m_pool)
        m_pool->runParallel(task, static_cast<int32_t>(tileCount));
    else
        for (int32_t i = 0; i < static_cast<int32_t>(tileCount); ++i)
            task(i, 0);
}

void PBRCompositor::setShadowLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassObliqueShadowLight*>(m_passes[2]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setDirectionalLightDirection(float x, float y, float z)
{
    auto* pass = static_cast<PassDirectionalLight*>(m_passes[3]);
    pass->direction[0] = x;
    pass->direction[1] = y;
    pass->direction[2] = z;
}

void PBRCompositor::setDirectionalLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassDirectionalLight*>(m_passes[3]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setSpecularLightDirection(float x, float y, float z)
{
    auto* pass = static_cast<PassSpecularLight*>(m_passes[4]);
    pass->direction[0] = x;
    pass->direction[1] = y;
    pass->direction[2] = z;
}

void PBRCompositor::setSpecularLightColor(float r, float g, float b)
{
    auto* pass = static_cast<PassSpecularLight*>(m_passes[4]);
    pass->colour[0] = r;
    pass->colour[1] = g;
    pass->colour[2] = b;
}

void PBRCompositor::setSkyboxAmount(float amount) { static_cast<PassSkyboxReflections*>(m_passes[5])->amount = amount; }

void PBRCompositor::setAmbientAmount(float amount) { static_cast<PassAmbientOcclusion*>(m_passes[1])->amount = amount; }

} // namespace plugkit
