/*
 * Decodes Huffman-coded JPEG data, delivered in chunks by a read callback, into 8-bit grey or RGBA
 * image lines; decodeJpegStream wraps the whole sequence into one malloc'd pixel buffer. A caller
 * runs readHeader, then startImage, then nextLine or nextLineInto once per line. startImage either
 * primes one interleaved sequential scan for decoding one MCU row at a time, or first decodes
 * every scan into per-component coefficient buffers. Input bytes pass through a marker-mode bit
 * reader for segments or a scan-mode reader that drops stuffed zeros, then Huffman decoding,
 * dequantisation and the inverse DCT into one MCU row of samples, which colour conversion turns
 * into lines. Tables and buffers live in a chunked pool; releasePool frees them and clears every
 * pointer into them.
 */
#include "plugkit/graphics/jpegload.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Baseline, extended sequential and progressive Huffman-coded JPEG with 8-bit
// samples, grey, YCbCr or colour stored as R, G, B. Errors are recorded once (the first code wins) and
// the decode unwinds through status checks; once an error is recorded the
// input reads as end-of-image padding, so every loop ends quickly.

namespace plugkit {

namespace {

// Each failure has its own negative code. fail records only the first one, and 0 means no error;
// decodeJpegStream reads the code back through errorCode().
enum : int32_t {
    errorDhtCounts = -256,
    errorDhtSlot = -255,
    errorDhtLength = -254,
    errorDqtLength = -253,
    errorDqtTable = -252,
    errorPrecision = -251,
    errorHeight = -250,
    errorWidth = -249,
    errorTooManyComponents = -248,
    errorSofLength = -247,
    errorSegmentLength = -246,
    errorDriLength = -245,
    errorSosLength = -244,
    errorSosComponent = -243,
    errorArithmetic = -241,
    errorUnexpectedMarker = -240,
    errorNoSoi = -239,
    errorFrameMarker = -238,
    errorDqtTableLength = -237,
    errorQuantTable = -235,
    errorHuffmanTable = -234,
    errorComponentCount = -232,
    errorSampling = -231,
    errorCorrupt = -230,
    errorRestart = -229,
    errorBlocksPerRow = -228,
    errorBand = -227,
    errorApproximation = -226,
    errorRead = -225,
    errorMemory = -224,
};

#if defined(__GNUC__)
// JPEG_INLINE forces inlining of the bit readers used inside the MCU loop, and JPEG_UNROLL asks
// GCC to unroll the fixed-count SIMD loops; other compilers get neither hint.
#define JPEG_INLINE __attribute__((always_inline))
#define JPEG_UNROLL _Pragma("GCC unroll 8")
#else
#define JPEG_UNROLL
#define JPEG_INLINE
#endif

// Bytes kept free in front of the refill position, so that pushBack can step the cursor back into
// them.
constexpr int32_t inputHeadroom = 128;
// Width in bits of the per-slot tables that decode a code and its extra bits in one lookup: 1 <<
// 10 = 1024 entries each.
constexpr int32_t lookaheadBits = 10;
// Most bytes asked of the read callback per refill.
constexpr int32_t inputSize = 8192;

// Natural (row-major) index of each zig-zag position.
constexpr uint8_t zigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// extendThreshold[s] is 2^(s-1) and extendOffset[s] is 1 - 2^s, the two values extendBits needs
// for an s-bit magnitude.
constexpr int32_t extendThreshold[16] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
constexpr int32_t extendOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                      -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};

// The signed value of s extra bits (the size is taken modulo 16).
inline int32_t extendBits(int32_t bits, int32_t size)
{
    // Masking keeps size inside the 16-entry tables. Size 0 has threshold 0, so 0 bits come back
    // unchanged as 0. For s = 3: bits 2 is below 4 and gives 2 - 7 = -5, while bits 5 stays 5.
    size &= 15;
    return bits < extendThreshold[size] ? bits + extendOffset[size] : bits;
}

// For a block whose first n zig-zag coefficients may be non-zero: the inputs
// in use of each row (1 + largest column) and the rows in use.
struct IdctUse {
    uint8_t rowColumns[65][8];
    uint8_t columnRows[65];
};

// Filled at compile time. For n = 3 the positions are natural 0, 1 and 8: row 0 uses columns 0 and
// 1 (rowColumns 2), row 1 uses column 0 (rowColumns 1), and columnRows is 2.
constexpr IdctUse makeIdctUse()
{
    IdctUse use{};
    for (int32_t n = 0; n <= 64; n++) {
        for (int32_t r = 0; r < 8; r++)
            use.rowColumns[n][r] = 0;
        use.columnRows[n] = 0;
        // Only the first n zig-zag positions can be non-zero, so the maximum over them bounds
        // every row and column the transform has to read.
        for (int32_t k = 0; k < n; k++) {
            int32_t row = zigZag[k] >> 3;
            int32_t column = zigZag[k] & 7;
            if (use.rowColumns[n][row] < column + 1)
                use.rowColumns[n][row] = static_cast<uint8_t>(column + 1);
            if (use.columnRows[n] < row + 1)
                use.columnRows[n] = static_cast<uint8_t>(row + 1);
        }
    }
    return use;
}

// inverseDctScalarBlock indexes this table by a block's count to skip rows and columns that the
// count proves zero.
constexpr IdctUse idctUse = makeIdctUse();

// For row r of a block and the mask of its non-zero columns (bit x for
// column x): the largest zig-zag position among them (0 when none).
struct LastZigZag {
    uint8_t value[8][256];
};

// Example: row 0 with mask 0b11 holds natural indexes 0 and 1, whose zig-zag positions are 0 and
// 1, so the entry is 1.
constexpr LastZigZag makeLastZigZag()
{
    LastZigZag t{};
    // The inverse permutation of zigZag: position[n] is the zig-zag position of natural index n.
    int32_t position[64] = {}; // zig-zag position of each natural index
    for (int32_t k = 0; k < 64; k++)
        position[zigZag[k]] = k;
    for (int32_t r = 0; r < 8; r++) {
        for (int32_t mask = 0; mask < 256; mask++) {
            int32_t last = 0;
            for (int32_t x = 0; x < 8; x++)
                if (((mask >> x) & 1) && position[r * 8 + x] > last)
                    last = position[r * 8 + x];
            t.value[r][mask] = static_cast<uint8_t>(last);
        }
    }
    return t;
}

constexpr LastZigZag lastZigZagInRow = makeLastZigZag();

// Zeroes 64 coefficients. The SSE2 form stores eight 16-bit zeros per unaligned store, eight
// times.
inline void clearBlock(int16_t* block)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < 64; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), zero);
#else
    std::memset(block, 0, 64 * sizeof(int16_t));
#endif
}

// Byte-swaps a word loaded from memory, so the first input byte becomes the top byte and the bit
// order of the accumulator matches the order of the input.
inline uint64_t loadBigEndian64(uint64_t raw)
{
#if defined(__GNUC__)
    return __builtin_bswap64(raw);
#else
    uint8_t b[8];
    std::memcpy(b, &raw, 8);
    uint64_t value = 0;
    for (int32_t i = 0; i < 8; i++)
        value = (value << 8) | b[i];
    return value;
#endif
}

// The unsigned compare catches both ends at once. For -5, ~value is 4, and 4 >> 31 is 0, giving 0.
// For 300, ~value is negative, the shift gives -1, and & 0xFF gives 255.
inline uint8_t clampByte(int32_t value)
{
    if (static_cast<uint32_t>(value) > 255u)
        value = (~value >> 31) & 0xFF;
    return static_cast<uint8_t>(value);
}

// The accurate integer inverse DCT (13-bit constants, 2 extra bits after the
// row pass). Sums wrap modulo 2^32, which is what the arithmetic gives for any
// in-range block; corrupt blocks produce clamped garbage, never overflow.
using Wide = uint32_t;

constexpr Wide fix0298631336 = 2446;
constexpr Wide fix0390180644 = 3196;
constexpr Wide fix0541196100 = 4433;
constexpr Wide fix0765366865 = 6270;
constexpr Wide fix0899976223 = 7373;
constexpr Wide fix1175875602 = 9633;
constexpr Wide fix1501321110 = 12299;
constexpr Wide fix1847759065 = 15137;
constexpr Wide fix1961570560 = 16069;
constexpr Wide fix2053119869 = 16819;
constexpr Wide fix2562915447 = 20995;
constexpr Wide fix3072711026 = 25172;

// Reinterprets the wrapped sum as signed, so the descale is an arithmetic shift and negative sums
// give negative results.
inline int32_t shiftDown(Wide value, int32_t bits)
{
    return static_cast<int32_t>(value) >> bits;
}

// One 8-point pass over in0..in7; store(i, sum) receives the eight sums
// before descaling.
template <class Store>
inline void idctPass(Wide in0, Wide in1, Wide in2, Wide in3, Wide in4, Wide in5, Wide in6, Wide in7, Store store)
{
    // Even part, from inputs 0, 2, 4 and 6. z1 is shared by tmp2 and tmp3 to save a
    // multiplication.
    Wide z1 = (in2 + in6) * fix0541196100;
    Wide tmp2 = z1 - in6 * fix1847759065;
    Wide tmp3 = z1 + in2 * fix0765366865;
    // Shifting by 13 puts in0 ± in4 on the same fixed-point scale as the products with the
    // constants.
    Wide tmp0 = (in0 + in4) << 13;
    Wide tmp1 = (in0 - in4) << 13;
    Wide tmp10 = tmp0 + tmp3;
    Wide tmp13 = tmp0 - tmp3;
    Wide tmp11 = tmp1 + tmp2;
    Wide tmp12 = tmp1 - tmp2;

    // Odd part, from inputs 1, 3, 5 and 7, named in reverse as a3..a0. The b and c terms share
    // products between the four outputs d0..d3.
    Wide a0 = in7, a1 = in5, a2 = in3, a3 = in1;
    Wide b1 = a0 + a3, b2 = a1 + a2, b3 = a0 + a2, b4 = a1 + a3;
    Wide b5 = (b3 + b4) * fix1175875602;
    Wide c1 = 0 - b1 * fix0899976223;
    Wide c2 = 0 - b2 * fix2562915447;
    Wide c3 = b5 - b3 * fix1961570560;
    Wide c4 = b5 - b4 * fix0390180644;
    Wide d0 = a0 * fix0298631336 + c1 + c3;
    Wide d1 = a1 * fix2053119869 + c2 + c4;
    Wide d2 = a2 * fix3072711026 + c2 + c3;
    Wide d3 = a3 * fix1501321110 + c1 + c4;

    // Output i and output 7 - i use the same even term with the odd term added or subtracted.
    store(0, tmp10 + d3);
    store(7, tmp10 - d3);
    store(1, tmp11 + d2);
    store(6, tmp11 - d2);
    store(2, tmp12 + d1);
    store(5, tmp12 - d1);
    store(3, tmp13 + d0);
    store(4, tmp13 - d0);
}

inline Wide wide(int32_t value)
{
    return static_cast<Wide>(value);
}

// Transforms one block of dequantised coefficients (natural order) whose first
// `count` zig-zag positions may be non-zero into 8 x 8 samples.
// Row pass over a row whose inputs from column N on are zero: the terms of
// those inputs fold away, the result is the full computation's.
template <int32_t N>
inline void rowPass(const int16_t* in, int32_t* t)
{
    // Indexes at or past N yield a constant 0, so the products of those inputs drop out at compile
    // time and the result still equals the full pass.
    auto at = [in](int32_t i) -> Wide { return i < N ? wide(in[i]) : 0u; };
    idctPass(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7),
             [t](int32_t i, Wide sum) { t[i] = shiftDown(sum + 1024u, 11); });
}

// Adds the level shift of 128 after an 18-bit descale, plus half a unit (1 << 17) for rounding.
// The 18 bits are 13 of constant scale, 2 kept by the row pass and the net 1/8 that the DC-only
// shortcut applies as >> 3. For DC 80: 320 << 13 gives 80/8 = 10, and 10 + 128 = 138.
constexpr Wide columnRounding = (128u << 18) + (1u << 17);

// Column pass when the rows from R on are zero.
template <int32_t R>
inline void columnPass(const int32_t* temp, uint8_t* out)
{
    for (int32_t x = 0; x < 8; x++) {
        const int32_t* t = temp + x;
        auto at = [t](int32_t r) -> Wide { return r < R ? wide(t[r * 8]) : 0u; };
        uint8_t* o = out + x;
        idctPass(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7),
                 [o](int32_t y, Wide sum) { o[y * 8] = clampByte(shiftDown(sum + columnRounding, 18)); });
    }
}

// Transforms one block of dequantised coefficients (natural order) whose first
// `count` zig-zag positions may be non-zero into 8 x 8 samples.
void inverseDctScalarBlock(const int16_t* coefficients, uint8_t* out, int32_t count)
{
    // A block with DC only is flat: every sample is (dc + 4) >> 3 + 128, clamped. DC 80 gives 10 +
    // 128 = 138, matching the full passes.
    if (count <= 1) {
        uint8_t value = clampByte(((coefficients[0] + 4) >> 3) + 128);
        std::memset(out, value, 64);
        return;
    }
    // Clamping keeps the idctUse lookups within their 65 rows.
    if (count > 64)
        count = 64;
    int32_t temp[64];
    // Rows from rowsInUse on are never written to temp. rows never exceeds rowsInUse, so the
    // column pass below reads only rows written here.
    const int32_t rowsInUse = idctUse.columnRows[count];
    int32_t rows = 1; // 1 + the last row with a non-zero input (at least 1)
    for (int32_t r = 0; r < rowsInUse; r++) {
        const int16_t* in = coefficients + r * 8;
        int32_t* t = temp + r * 8;
        int32_t columns = idctUse.rowColumns[count][r];
        // Inputs that the tables allow may still be zero.
        if (columns > 1 && (in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0)
            columns = 1;
        // A row whose only allowed input is zero is treated as empty, so it does not raise rows.
        if (columns == 1 && in[0] == 0)
            columns = 0;
        if (columns != 0)
            rows = r + 1;
        // Each case runs the pass specialised for the columns in use, which gives the same result
        // as the full eight-input pass.
        switch (columns) {
        case 0:
            for (int32_t i = 0; i < 8; i++)
                t[i] = 0;
            break;
        case 1: {
            // With in0 alone, (in0 << 13 + 1024) >> 11 is exactly in0 × 4, so the row fills with
            // in0 << 2. The shift is done on Wide, so a negative in0 wraps as the sums do.
            int32_t value = static_cast<int32_t>(wide(in[0]) << 2);
            for (int32_t i = 0; i < 8; i++)
                t[i] = value;
            break;
        }
        case 2:
            rowPass<2>(in, t);
            break;
        case 3:
            rowPass<3>(in, t);
            break;
        case 4:
            rowPass<4>(in, t);
            break;
        case 5:
            rowPass<5>(in, t);
            break;
        case 6:
            rowPass<6>(in, t);
            break;
        case 7:
            rowPass<7>(in, t);
            break;
        default:
            rowPass<8>(in, t);
            break;
        }
    }
    // rows picks the column-pass specialisation that reads only rows 0..rows-1; the rows past it
    // are zero by the checks above.
    switch (rows) {
    case 1:
        for (int32_t x = 0; x < 8; x++) {
            // With only row 0 in use, every sample of column x equals the descaled value of
            // temp[x] alone, so one value fills the whole column.
            uint8_t value = clampByte(shiftDown((wide(temp[x]) << 13) + columnRounding, 18));
            for (int32_t y = 0; y < 8; y++)
                out[y * 8 + x] = value;
        }
        break;
    case 2:
        columnPass<2>(temp, out);
        break;
    case 3:
        columnPass<3>(temp, out);
        break;
    case 4:
        columnPass<4>(temp, out);
        break;
    case 5:
        columnPass<5>(temp, out);
        break;
    case 6:
        columnPass<6>(temp, out);
        break;
    case 7:
        columnPass<7>(temp, out);
        break;
    default:
        columnPass<8>(temp, out);
        break;
    }
}

#if defined(__SSE2__)
// The same transform eight lanes at a time. Every product and sum is a linear
// combination of the inputs taken modulo 2^32, exactly as the scalar form
// computes it; pmaddwd forms each pair of products at once, with the scalar
// form's constants folded into one 16-bit factor per input. The column pass
// runs on 16-bit inputs, so a block whose row results do not all fit 16 bits
// (possible only for corrupt coefficients) finishes with the scalar column pass.
inline __m128i pairs(int16_t a, int16_t b)
{
    // Repeats (a, b) four times, the factor layout that _mm_madd_epi16 needs against interleaved
    // input pairs.
    return _mm_setr_epi16(a, b, a, b, a, b, a, b);
}

// Three unpack rounds at 16-, 32- and 64-bit widths move lane j of r[i] into lane i of r[j].
inline void transpose8x8(__m128i* r)
{
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One 8-point pass: x[k] holds input k of eight lanes; lo[i] and hi[i] receive
// sum i (before descaling) of lanes 0-3 and 4-7.
inline void idctPassSse2(const __m128i* x, __m128i* lo, __m128i* hi)
{
    // Interleaves the inputs in the pairs that each madd multiplies together: (0,4), (2,6), (7,5)
    // and (3,1).
    const __m128i x04l = _mm_unpacklo_epi16(x[0], x[4]), x04h = _mm_unpackhi_epi16(x[0], x[4]);
    const __m128i x26l = _mm_unpacklo_epi16(x[2], x[6]), x26h = _mm_unpackhi_epi16(x[2], x[6]);
    const __m128i x75l = _mm_unpacklo_epi16(x[7], x[5]), x75h = _mm_unpackhi_epi16(x[7], x[5]);
    const __m128i x31l = _mm_unpacklo_epi16(x[3], x[1]), x31h = _mm_unpackhi_epi16(x[3], x[1]);
    // kPlus and kMinus give (in0 ± in4) << 13. k3 and k2 fold z1 in: tmp3 = in2 × (4433 + 6270) +
    // in6 × 4433, and tmp2 = in2 × 4433 + in6 × (4433 - 15137).
    const __m128i kPlus = pairs(8192, 8192), kMinus = pairs(8192, -8192);
    const __m128i k3 = pairs(4433 + 6270, 4433), k2 = pairs(4433, 4433 - 15137);
    // d0..d3 as combinations of (in7, in5) and (in3, in1).
    const __m128i d0a = pairs(2446 - 7373 + 9633 - 16069, 9633), d0b = pairs(9633 - 16069, 9633 - 7373);
    const __m128i d1a = pairs(9633, 16819 - 20995 + 9633 - 3196), d1b = pairs(9633 - 20995, 9633 - 3196);
    const __m128i d2a = pairs(9633 - 16069, 9633 - 20995), d2b = pairs(25172 - 20995 + 9633 - 16069, 9633);
    const __m128i d3a = pairs(9633 - 7373, 9633 - 3196), d3b = pairs(9633, 12299 - 7373 + 9633 - 3196);
    JPEG_UNROLL
    for (int32_t h = 0; h < 2; h++) {
        const __m128i x04 = h ? x04h : x04l, x26 = h ? x26h : x26l;
        const __m128i x75 = h ? x75h : x75l, x31 = h ? x31h : x31l;
        __m128i* out = h ? hi : lo;
        __m128i tmp0 = _mm_madd_epi16(x04, kPlus);
        __m128i tmp1 = _mm_madd_epi16(x04, kMinus);
        __m128i tmp3 = _mm_madd_epi16(x26, k3);
        __m128i tmp2 = _mm_madd_epi16(x26, k2);
        __m128i tmp10 = _mm_add_epi32(tmp0, tmp3), tmp13 = _mm_sub_epi32(tmp0, tmp3);
        __m128i tmp11 = _mm_add_epi32(tmp1, tmp2), tmp12 = _mm_sub_epi32(tmp1, tmp2);
        __m128i d0 = _mm_add_epi32(_mm_madd_epi16(x75, d0a), _mm_madd_epi16(x31, d0b));
        __m128i d1 = _mm_add_epi32(_mm_madd_epi16(x75, d1a), _mm_madd_epi16(x31, d1b));
        __m128i d2 = _mm_add_epi32(_mm_madd_epi16(x75, d2a), _mm_madd_epi16(x31, d2b));
        __m128i d3 = _mm_add_epi32(_mm_madd_epi16(x75, d3a), _mm_madd_epi16(x31, d3b));
        out[0] = _mm_add_epi32(tmp10, d3);
        out[7] = _mm_sub_epi32(tmp10, d3);
        out[1] = _mm_add_epi32(tmp11, d2);
        out[6] = _mm_sub_epi32(tmp11, d2);
        out[2] = _mm_add_epi32(tmp12, d1);
        out[5] = _mm_sub_epi32(tmp12, d1);
        out[3] = _mm_add_epi32(tmp13, d0);
        out[4] = _mm_sub_epi32(tmp13, d0);
    }
}

// Produces the scalar transform's samples. count is used only for the DC-only shortcut; every
// other block runs both full passes.
void inverseDctSse2Block(const int16_t* coefficients, uint8_t* out, int32_t count)
{
    if (count <= 1) {
        uint8_t value = clampByte(((coefficients[0] + 4) >> 3) + 128);
        std::memset(out, value, 64);
        return;
    }
    __m128i x[8];
    JPEG_UNROLL
    for (int32_t r = 0; r < 8; r++)
        x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + r * 8));
    // After the transpose each register holds one input index across all eight rows, so one pass
    // transforms all rows at once.
    transpose8x8(x); // x[k]: input k of each row
    __m128i lo[8], hi[8];
    idctPassSse2(x, lo, hi);
    // Rounds and shifts as rowPass does. Adding the 0x8000 bias maps -32768..32767 onto 0..65535,
    // so a result fits 16 bits exactly when the top half of its biased value is zero. For example,
    // 40000 + 32768 = 72768 sets bit 16 and does not fit.
    const __m128i rowRounding = _mm_set1_epi32(1024);
    const __m128i bias = _mm_set1_epi32(0x8000);
    __m128i range = _mm_setzero_si128();
    JPEG_UNROLL
    for (int32_t i = 0; i < 8; i++) {
        lo[i] = _mm_srai_epi32(_mm_add_epi32(lo[i], rowRounding), 11);
        hi[i] = _mm_srai_epi32(_mm_add_epi32(hi[i], rowRounding), 11);
        range = _mm_or_si128(range, _mm_or_si128(_mm_add_epi32(lo[i], bias), _mm_add_epi32(hi[i], bias)));
    }
    // Shifting the OR of all biased results right by 16 leaves each lane's top half in its low
    // word. All sixteen 16-bit compares with zero succeed only when every row result fits.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi32(range, 16), _mm_setzero_si128())) != 0xFFFF) {
        // Row results beyond 16 bits: the scalar column pass takes them as they are.
        alignas(16) int32_t sums[8][8]; // sums[i][r]: output i of row r
        int32_t temp[64];
        JPEG_UNROLL
        for (int32_t i = 0; i < 8; i++) {
            _mm_store_si128(reinterpret_cast<__m128i*>(sums[i]), lo[i]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums[i] + 4), hi[i]);
        }
        JPEG_UNROLL
        for (int32_t r = 0; r < 8; r++)
            JPEG_UNROLL
        for (int32_t i = 0; i < 8; i++)
            temp[r * 8 + i] = sums[i][r];
        columnPass<8>(temp, out);
        return;
    }
    JPEG_UNROLL
    for (int32_t i = 0; i < 8; i++)
        x[i] = _mm_packs_epi32(lo[i], hi[i]); // x[i]: output i of each row
    // Now x[k] lane i is row k's output i, which is input k of column i, so the second pass
    // transforms the columns.
    transpose8x8(x);                          // x[r]: the row-pass outputs of row r
    idctPassSse2(x, lo, hi);
    // The same rounding constant taken as signed; the wrapping 32-bit adds match the scalar Wide
    // sums.
    const __m128i columnRound = _mm_set1_epi32(static_cast<int32_t>(columnRounding));
    __m128i rows[8];
    JPEG_UNROLL
    for (int32_t y = 0; y < 8; y++)
        rows[y] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[y], columnRound), 18),
                                  _mm_srai_epi32(_mm_add_epi32(hi[y], columnRound), 18));
    JPEG_UNROLL
    for (int32_t y = 0; y < 8; y += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), _mm_packus_epi16(rows[y], rows[y + 1]));
}
#endif

inline void inverseDct(const int16_t* coefficients, uint8_t* out, int32_t count)
{
#if defined(__SSE2__)
    inverseDctSse2Block(coefficients, out, count);
#else
    inverseDctScalarBlock(coefficients, out, count);
#endif
}

// The start-of-frame codes C0 to CF, leaving out C4, C8 and CC, which processMarkers treats as a
// table definition, an unexpected marker and an arithmetic-coding error.
bool isFrameMarker(int32_t code)
{
    return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB) ||
           (code >= 0xCD && code <= 0xCF);
}

// decodeScan dispatches on these. Progressive scans pick one of the first four from their band and
// approximation; every other scan uses procedureSequential.
enum : int32_t {
    procedureDcFirst = 0,
    procedureDcRefine = 1,
    procedureAcFirst = 2,
    procedureAcRefine = 3,
    procedureSequential = 4,
};

} // namespace

// Always the scalar transform, whatever the build supports.
void jpegInverseDctScalar(const int16_t* coefficients, uint8_t* samples, int32_t count)
{
    inverseDctScalarBlock(coefficients, samples, count);
}

// The SSE2 transform when the build has SSE2, and the scalar one otherwise.
void jpegInverseDctSse2(const int16_t* coefficients, uint8_t* samples, int32_t count)
{
    inverseDct(coefficients, samples, count);
}

// Header of each malloc'd pool chunk; its data area starts right after the header. Chunks are
// linked newest first, and used and capacity count bytes of the data area.
struct JpegDecoder::PoolBlock {
    PoolBlock* next;
    size_t used;
    size_t capacity;
    size_t reserved; // keeps the data area 16-byte aligned on 32-bit targets
};

// Copies up to capacity bytes from data + position. The end is reported lazily: the call that
// delivers the last bytes leaves endOfData clear, and the next call sets it and returns 0. Bad
// arguments return -1, which refill records as errorRead.
int32_t JpegMemorySource::read(void* context, uint8_t* destination, int32_t capacity, uint8_t* endOfData)
{
    auto* source = static_cast<JpegMemorySource*>(context);
    if (!source || !destination || !endOfData || capacity < 0)
        return -1;
    if (source->position >= source->length || !source->data) {
        *endOfData = 1;
        return 0;
    }
    size_t count = source->length - source->position;
    if (count > static_cast<size_t>(capacity))
        count = static_cast<size_t>(capacity);
    std::memcpy(destination, source->data + source->position, count);
    source->position += count;
    return static_cast<int32_t>(count);
}

// The cursor starts past the headroom so that pushBack has room. Block counts default to 64, the
// full transform, until a decode sets them.
JpegDecoder::JpegDecoder()
{
    std::memset(inputArea, 0, sizeof(inputArea));
    std::memset(redFromCr, 0, sizeof(redFromCr));
    std::memset(blueFromCb, 0, sizeof(blueFromCb));
    std::memset(greenFromCr, 0, sizeof(greenFromCr));
    std::memset(greenFromCb, 0, sizeof(greenFromCb));
    cursor = inputArea + inputHeadroom;
    for (int32_t i = 0; i < 10; i++)
        blockCount[i] = 64;
}

JpegDecoder::~JpegDecoder()
{
    releaseAll();
}

// Keeping the first code means a later follow-on failure cannot hide the cause that set off the
// unwinding.
void JpegDecoder::fail(int32_t code)
{
    if (error == 0)
        error = code;
}

// ---------------------------------------------------------------------------
// Block pool

void* JpegDecoder::poolAllocate(size_t bytes, bool zeroFill)
{
    // Returns null once any error is recorded, so a failure also stops every later allocation.
    // Sizes round up to multiples of 4, so offsets inside a chunk stay 4-byte aligned; the check
    // catches the rounding wrapping near SIZE_MAX.
    if (error)
        return nullptr;
    size_t size = (bytes + 3) & ~static_cast<size_t>(3);
    if (size < bytes) {
        fail(errorMemory);
        return nullptr;
    }
    if (size == 0)
        size = 4;
    PoolBlock* block = pool;
    // First fit over existing chunks. Space in a chunk is never returned; everything is freed
    // together by releasePool.
    while (block && block->capacity - block->used < size)
        block = block->next;
    if (!block) {
        // New chunks are sized to a multiple of 2048 and at least 32512 bytes. A 100-byte request
        // gets a 32512-byte chunk, and a 40000-byte request gets 40960.
        size_t capacity = (size + 2047) & ~static_cast<size_t>(2047);
        if (capacity < 32512)
            capacity = 32512;
        if (capacity < size || capacity > SIZE_MAX - sizeof(PoolBlock)) {
            fail(errorMemory);
            return nullptr;
        }
        block = static_cast<PoolBlock*>(std::malloc(sizeof(PoolBlock) + capacity));
        if (!block) {
            fail(errorMemory);
            return nullptr;
        }
        block->next = pool;
        block->used = 0;
        block->capacity = capacity;
        block->reserved = 0;
        pool = block;
    }
    // The data area begins right after the header, so a chunk is freed through its header pointer
    // alone.
    uint8_t* data = reinterpret_cast<uint8_t*>(block + 1) + block->used;
    block->used += size;
    if (zeroFill)
        std::memset(data, 0, size);
    return data;
}

// Frees every chunk and then nulls every pointer that pointed into them. ready returns to 0, so
// prepareLine reports failure from now on.
void JpegDecoder::releasePool()
{
    while (pool) {
        PoolBlock* next = pool->next;
        std::free(pool);
        pool = next;
    }
    for (auto& p : huffmanCounts)
        p = nullptr;
    for (auto& p : huffmanValues)
        p = nullptr;
    for (auto& p : quantTables)
        p = nullptr;
    for (auto& p : huffmanTables)
        p = nullptr;
    for (auto& p : lookahead)
        p = nullptr;
    for (int32_t i = 0; i < 4; i++) {
        dcCoefficients[i] = CoefficientBuffer{};
        acCoefficients[i] = CoefficientBuffer{};
    }
    mcuCoefficients = nullptr;
    sampleBuffer = nullptr;
    lineBuffer0 = nullptr;
    lineBuffer1 = nullptr;
    ready = 0;
}

// Also forgets the reader, so refill reports end of data instead of calling it again.
void JpegDecoder::releaseAll()
{
    readFunction = nullptr;
    readContext = nullptr;
    releasePool();
}

// ---------------------------------------------------------------------------
// Input and bit reading

void JpegDecoder::refill()
{
    // Called only when bytesLeft is 0, so no pushed-back byte is waiting when the cursor returns
    // to the start of the area.
    cursor = inputArea + inputHeadroom;
    bytesLeft = 0;
    if (endOfData)
        return;
    if (error || !readFunction) {
        endOfData = 1;
        return;
    }
    int32_t got = 0;
    // Keeps calling the reader until inputSize bytes have arrived or it reports an end; a reader
    // may deliver less per call.
    while (got <= inputSize - 1 && !endOfData) {
        int32_t room = inputSize - got;
        int32_t count = readFunction(readContext, cursor + got, room, &endOfData);
        if (count < 0) {
            fail(errorRead);
            endOfData = 1;
            break;
        }
        if (count == 0) {
            // A reader that delivers nothing has nothing more to deliver.
            endOfData = 1;
            break;
        }
        // Clamping stops a reader that reports more than it was offered from moving got past the
        // area.
        if (count > room)
            count = room;
        got += count;
    }
    bytesLeft = got;
    // After the data come 128 bytes alternating FF and D9, so the bytes just past bytesLeft read
    // as repeated end-of-image markers.
    for (int32_t i = 0; i < 128; i++)
        cursor[got + i] = (i & 1) ? 0xD9 : 0xFF;
}

// Past the real end it returns FF, D9, FF, D9 and so on, flagged as padding. nextMarker therefore
// meets D9, and processMarkers hands end of image back to its caller.
uint32_t JpegDecoder::fetchByte(bool* padding)
{
    if (bytesLeft == 0) {
        refill();
        if (bytesLeft == 0) {
            if (padding)
                *padding = true;
            int32_t toggle = paddingToggle;
            paddingToggle ^= 1;
            return toggle ? 0xD9 : 0xFF;
        }
    }
    if (padding)
        *padding = false;
    bytesLeft--;
    return *cursor++;
}

// Stepping back and raising bytesLeft makes fetchByte return these bytes again, last pushed first.
void JpegDecoder::pushBack(uint8_t byte)
{
    if (cursor <= inputArea)
        return; // never reached: at most a few bytes are ever pushed back
    *--cursor = byte;
    bytesLeft++;
}

// Marker-mode reader for count ≤ 16. The top 16 + bitsLeft bits of bitBuffer are unread. When
// bitsLeft drops to 0 or below, the consumed part is shifted out around two new bytes placed in
// the low half, leaving bitsLeft in 1..16. Example: bitsLeft 8 and readBits(16) gives -8; the
// buffer shifts by 8, takes two bytes, shifts 8 more, and bitsLeft becomes 8.
uint32_t JpegDecoder::readBits(int32_t count)
{
    if (count <= 0)
        return 0;
    uint32_t value = bitBuffer >> (32 - count);
    bitsLeft -= count;
    if (bitsLeft <= 0) {
        bitBuffer <<= (count + bitsLeft);
        uint32_t c1 = fetchByte();
        uint32_t c2 = fetchByte();
        bitBuffer = (bitBuffer & 0xFFFF0000u) | (c1 << 8) | c2;
        bitBuffer <<= -bitsLeft;
        bitsLeft += 16;
    } else {
        bitBuffer <<= count;
    }
    return value;
}

// Scan-mode byte rules: FF 00 yields FF (a stuffed byte), and anything past the end yields FF.
uint32_t JpegDecoder::scanByte()
{
    bool padding = false;
    uint32_t c = fetchByte(&padding);
    if (padding)
        return 0xFF; // past the end of the data every bit reads as 1
    if (c != 0xFF)
        return c;
    c = fetchByte(&padding);
    // An FF that ends the data is pushed back, so it is seen again and keeps yielding FF.
    if (padding) {
        pushBack(0xFF);
        return 0xFF;
    }
    if (c == 0x00)
        return 0xFF;
    // A marker: leave it in the input and keep yielding fill bytes before it.
    pushBack(static_cast<uint8_t>(c));
    pushBack(0xFF);
    return 0xFF;
}

// Takes count bits from a scan-mode bit buffer of 16 + left valid bits,
// topping it up with two bytes through the scan-mode byte rules when it runs
// low. The buffer may be the decoder's own or a copy held in locals.
inline JPEG_INLINE uint32_t JpegDecoder::takeScanBits(uint32_t& buffer, int32_t& left, int32_t count)
{
    // The same bookkeeping as readBits, with scan-mode byte rules for the two new bytes.
    if (count <= 0)
        return 0;
    uint32_t value = buffer >> (32 - count);
    if (left > count) {
        left -= count;
        buffer <<= count;
        return value;
    }
    left -= count;
    buffer = (buffer << (count + left)) & 0xFFFF0000u;
    // Needs at least two bytes buffered; with no FF among them neither stuffing nor a marker can
    // apply.
    if (bytesLeft >= 2 && cursor[0] != 0xFF && cursor[1] != 0xFF) {
        // Neither byte can start a marker: take both directly.
        buffer |= (static_cast<uint32_t>(cursor[0]) << 8) | cursor[1];
        cursor += 2;
        bytesLeft -= 2;
    } else {
        uint32_t c1 = scanByte();
        uint32_t c2 = scanByte();
        buffer |= (c1 << 8) | c2;
    }
    buffer <<= -left;
    left += 16;
    return value;
}

inline uint32_t JpegDecoder::scanBits(int32_t count)
{
    return takeScanBits(bitBuffer, bitsLeft, count);
}

// Sets up the invariant: the two 16-bit reads return the stale contents and leave the next four
// input bytes in the buffer with bitsLeft 16.
void JpegDecoder::primeMarkerMode()
{
    bitsLeft = 16;
    readBits(16);
    readBits(16);
}

// The same priming through scan-mode rules, so stuffing and markers are handled from the first
// byte.
void JpegDecoder::primeScanMode()
{
    bitsLeft = 16;
    scanBits(16);
    scanBits(16);
}

// Marker reads are byte-aligned, so 16 + bitsLeft unread bits are 4 bytes (bitsLeft 16) or 3
// (bitsLeft 8). They go back lowest first, so the top byte ends up at the cursor and is read again
// through scan-mode rules.
void JpegDecoder::enterScanMode()
{
    // Hand the bytes that marker mode already holds back to the input.
    if (bitsLeft == 16)
        pushBack(static_cast<uint8_t>(bitBuffer & 0xFF));
    if (bitsLeft >= 8)
        pushBack(static_cast<uint8_t>((bitBuffer >> 8) & 0xFF));
    pushBack(static_cast<uint8_t>((bitBuffer >> 16) & 0xFF));
    pushBack(static_cast<uint8_t>(bitBuffer >> 24));
    primeScanMode();
}

// ---------------------------------------------------------------------------
// Markers and segments

void JpegDecoder::findStartOfImage()
{
    // A stream that starts FF D8 returns at once. Otherwise up to 4096 more bytes are searched for
    // FF D8, and FF D9 met first fails.
    uint32_t last = readBits(8);
    uint32_t current = readBits(8);
    if (last == 0xFF && current == 0xD8)
        return;
    int32_t budget = 4096;
    for (;;) {
        if (error)
            return;
        if (--budget == 0) {
            fail(errorNoSoi);
            return;
        }
        last = current;
        current = readBits(8);
        if (last == 0xFF) {
            if (current == 0xD8)
                break;
            if (current == 0xD9) {
                fail(errorNoSoi);
                return;
            }
        }
    }
    // The byte after the start-of-image marker must be FF, the start of the next marker.
    if (((bitBuffer >> 24) & 0xFF) != 0xFF)
        fail(errorNoSoi);
}

int32_t JpegDecoder::nextMarker()
{
    // Skips to an FF, then past fill FFs. A 00 after FF is a stuffed byte, not a marker, so the
    // search repeats.
    uint32_t c;
    do {
        do {
            c = readBits(8);
        } while (c != 0xFF && !error);
        do {
            c = readBits(8);
        } while (c == 0xFF && !error);
    } while (c == 0 && !error);
    return static_cast<int32_t>(c);
}

int32_t JpegDecoder::processMarkers()
{
    for (;;) {
        int32_t code = nextMarker();
        if (error)
            return -1;
        // Frame headers, start and end of image, and start of scan go back to the caller; table
        // and interval segments are read here.
        if (isFrameMarker(code) || code == 0xD8 || code == 0xD9 || code == 0xDA)
            return code;
        switch (code) {
        case 0xC4:
            readDht();
            break;
        case 0xCC:
            fail(errorArithmetic);
            break;
        case 0xDB:
            readDqt();
            break;
        case 0xDD:
            readDri();
            break;
        // Codes 01, C8 and the restart markers D0-D7 cannot appear between segments here.
        case 0x01:
        case 0xC8:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
            fail(errorUnexpectedMarker);
            break;
        // Every other code is taken to start a length-prefixed segment and is skipped.
        default:
            skipSegment(code);
            break;
        }
        if (error)
            return -1;
    }
}

void JpegDecoder::skipSegment(int32_t code)
{
    // The length counts its own two bytes, so values below 2 are malformed.
    uint32_t length = readBits(16);
    if (length < 2) {
        fail(errorSegmentLength);
        return;
    }
    length -= 2;
    // APP0 and APP14 say how three components are coded: a JFIF file is
    // YCbCr; an Adobe segment ("Adobe", version, two flag words, transform)
    // gives it in its transform byte, 0 meaning R, G, B.
    uint8_t head[12] = {};
    // Only the first 5 bytes of APP0 and the first 12 of APP14 are examined, and never more than
    // the segment holds.
    const uint32_t wanted = code == 0xE0 ? 5u : code == 0xEE ? 12u : 0u;
    uint32_t taken = 0;
    for (; taken < wanted && taken < length && !error; taken++)
        head[taken] = static_cast<uint8_t>(readBits(8));
    if (code == 0xE0 && taken == 5 && std::memcmp(head, "JFIF", 5) == 0)
        sawJfif = 1;
    if (code == 0xEE && taken == 12 && std::memcmp(head, "Adobe", 5) == 0)
        adobeTransform = head[11];
    // The rest is read and dropped byte by byte; the loop stops early once an error is recorded.
    for (length -= taken; length > 0 && !error; length--)
        readBits(8);
}

// The length must be exactly 4. An interval of 0 turns restart markers off.
void JpegDecoder::readDri()
{
    if (readBits(16) != 4) {
        fail(errorDriLength);
        return;
    }
    restartInterval = static_cast<int32_t>(readBits(16));
}

// Accepts 8-bit samples and sizes of 1 to 16384. A height of 0 (one given later in the stream) is
// refused. The length must be 8 + 3 per component: 17 for three.
void JpegDecoder::readSof()
{
    uint32_t length = readBits(16);
    if (readBits(8) != 8) {
        fail(errorPrecision);
        return;
    }
    height = static_cast<int32_t>(readBits(16));
    if (height < 1 || height > 16384) {
        fail(errorHeight);
        return;
    }
    width = static_cast<int32_t>(readBits(16));
    if (width < 1 || width > 16384) {
        fail(errorWidth);
        return;
    }
    // Zero components passes here, but setUpFrame accepts only 1 or 3 and readSos needs at least
    // one.
    componentsInFrame = static_cast<int32_t>(readBits(8));
    if (componentsInFrame > 4) {
        fail(errorTooManyComponents);
        return;
    }
    if (length != static_cast<uint32_t>(8 + 3 * componentsInFrame)) {
        fail(errorSofLength);
        return;
    }
    for (int32_t i = 0; i < componentsInFrame; i++) {
        componentId[i] = static_cast<int32_t>(readBits(8));
        sampleH[i] = static_cast<int32_t>(readBits(4));
        sampleV[i] = static_cast<int32_t>(readBits(4));
        quantSelector[i] = static_cast<int32_t>(readBits(8));
    }
}

// Entries are kept in zig-zag order as read, which is how decodeRow and decodeDcFirst pair them
// with coefficient k. A non-zero high nibble makes the entries 16-bit. A table defined again is
// overwritten in place.
void JpegDecoder::readDqt()
{
    uint32_t left = readBits(16);
    if (left < 2) {
        fail(errorDqtLength);
        return;
    }
    left -= 2;
    while (left > 0 && !error) {
        uint32_t header = readBits(8);
        uint32_t table = header & 15;
        bool wideEntries = (header >> 4) != 0;
        if (table > 3) {
            fail(errorDqtTable);
            return;
        }
        if (!quantTables[table]) {
            quantTables[table] = static_cast<int16_t*>(poolAllocate(64 * sizeof(int16_t), false));
            if (!quantTables[table])
                return;
        }
        for (int32_t i = 0; i < 64; i++) {
            uint32_t value = readBits(8);
            if (wideEntries)
                value = (value << 8) | readBits(8);
            quantTables[table][i] = static_cast<int16_t>(static_cast<uint16_t>(value));
        }
        // One header byte plus 64 or 128 entry bytes.
        uint32_t used = wideEntries ? 129u : 65u;
        if (left < used) {
            fail(errorDqtTableLength);
            return;
        }
        left -= used;
    }
}

// Header bit 4 marks an AC table, so AC tables land in slots 4-7 and DC tables in 0-3. Header
// 0x11, for example, is AC table 1 in slot 5.
void JpegDecoder::readDht()
{
    uint32_t left = readBits(16);
    if (left < 2) {
        fail(errorDhtLength);
        return;
    }
    left -= 2;
    while (left > 0 && !error) {
        uint32_t header = readBits(8);
        uint8_t counts[17];
        uint8_t values[256];
        // counts[0] stays 0 so that counts[L] is the number of L-bit codes.
        counts[0] = 0;
        uint32_t total = 0;
        for (int32_t i = 1; i <= 16; i++) {
            counts[i] = static_cast<uint8_t>(readBits(8));
            total += counts[i];
        }
        // At most 255 codes; values holds 256 bytes.
        if (total >= 256) {
            fail(errorDhtCounts);
            return;
        }
        std::memset(values, 0, sizeof(values));
        for (uint32_t i = 0; i < total; i++)
            values[i] = static_cast<uint8_t>(readBits(8));
        if (left < 17 + total) {
            fail(errorDhtLength);
            return;
        }
        left -= 17 + total;
        uint32_t slot = (header & 15) + ((header & 0x10) ? 4 : 0);
        if (slot > 7) {
            fail(errorDhtSlot);
            return;
        }
        // Canonical codes must fit their lengths: a code reaching 2^L has no
        // L-bit form and would overrun the decoding tables.
        uint32_t code = 0;
        // Example: counts[1] = 2 uses both 1-bit codes, so code becomes 2 and doubles to 4. Any
        // 2-bit code then makes it 5 > 4 and fails.
        for (int32_t length = 1; length <= 16; length++) {
            code += counts[length];
            if (code > (1u << length)) {
                fail(errorDhtCounts);
                return;
            }
            code <<= 1;
        }
        // Allocated once per slot; a later table for the same slot overwrites the copies.
        if (!huffmanCounts[slot]) {
            huffmanCounts[slot] = static_cast<uint8_t*>(poolAllocate(17, false));
            huffmanValues[slot] = static_cast<uint8_t*>(poolAllocate(256, false));
            if (!huffmanCounts[slot] || !huffmanValues[slot]) {
                huffmanCounts[slot] = nullptr;
                return;
            }
        }
        std::memcpy(huffmanCounts[slot], counts, 17);
        std::memcpy(huffmanValues[slot], values, 256);
    }
}

// The length must be 6 + 2 per component, 12 for three. scanComponents records frame indexes, so
// the decoders address per-component state directly. Each component may appear only once per scan.
void JpegDecoder::readSos()
{
    uint32_t length = readBits(16);
    int32_t count = static_cast<int32_t>(readBits(8));
    if (count < 1 || count > 4 || length != static_cast<uint32_t>(6 + 2 * count) || count > componentsInFrame) {
        fail(errorSosLength);
        return;
    }
    componentsInScan = count;
    for (int32_t i = 0; i < count; i++) {
        int32_t selector = static_cast<int32_t>(readBits(8));
        uint32_t tables = readBits(8);
        int32_t match = 0;
        while (match < componentsInFrame && componentId[match] != selector)
            match++;
        if (match >= componentsInFrame) {
            fail(errorSosComponent);
            return;
        }
        for (int32_t j = 0; j < i; j++) {
            if (scanComponents[j] == match) {
                fail(errorSosComponent);
                return;
            }
        }
        scanComponents[i] = match;
        dcSlot[match] = static_cast<int32_t>(tables >> 4);
        // AC tables are addressed by slot 4 + id; setUpScan refuses slots above 7 or with no
        // table.
        acSlot[match] = static_cast<int32_t>(tables & 15) + 4;
    }
    bandStart = static_cast<int32_t>(readBits(8));
    bandEnd = static_cast<int32_t>(readBits(8));
    approxHigh = static_cast<int32_t>(readBits(4));
    approxLow = static_cast<int32_t>(readBits(4));
    // Sequential scans always cover the whole block with no approximation, whatever the header
    // bytes say.
    if (!progressive) {
        bandStart = 0;
        bandEnd = 63;
        approxHigh = approxLow = 0;
    }
}

// ---------------------------------------------------------------------------
// Header, frame and scans

void JpegDecoder::readHeader(JpegReadFunction read, void* context)
{
    // Clears all per-image state so that one decoder can read several images in turn.
    releaseAll();
    width = height = 0;
    progressive = 0;
    bufferedScans = 0;
    sawJfif = 0;
    adobeTransform = -1;
    rgbSamples = 0;
    componentsInFrame = componentsInScan = 0;
    restartInterval = restartsLeft = nextRestart = 0;
    error = 0;
    ready = 0;
    endOfData = 0;
    paddingToggle = 0;
    bitBuffer = 0;
    bitsLeft = 0;
    std::memset(inputArea, 0, sizeof(inputArea));
    for (int32_t i = 0; i < 10; i++)
        blockCount[i] = 64;
    readFunction = read;
    readContext = context;

    // The same priming as primeMarkerMode, after the first refill.
    refill();
    bitsLeft = 16;
    bitBuffer = 0;
    readBits(16);
    readBits(16);

    findStartOfImage();
    if (!error) {
        int32_t code = processMarkers();
        if (!error) {
            // C2 is progressive, C0 and C1 sequential, C9 arithmetic-coded; any other frame type
            // is refused.
            switch (code) {
            case 0xC2:
                progressive = 1;
                [[fallthrough]];
            case 0xC0:
            case 0xC1:
                readSof();
                break;
            case 0xC9:
                fail(errorArithmetic);
                break;
            default:
                fail(errorFrameMarker);
                break;
            }
        }
    }
    // A failed header frees the pool at once, so only the error code is left.
    if (error)
        releasePool();
}

// Handles grey with 1×1 sampling and three components with 1×1 chroma and luma of 1×1, 2×1, 1×2 or
// 2×2. frameBlocksPerMcu is the luma blocks plus two chroma blocks.
void JpegDecoder::setUpFrame()
{
    if (componentsInFrame == 1) {
        if (sampleH[0] != 1 || sampleV[0] != 1) {
            fail(errorSampling);
            return;
        }
        scanType = JpegScanType::Grey;
        frameBlocksPerMcu = 1;
        mcuWidth = 8;
        mcuHeight = 8;
    } else if (componentsInFrame == 3) {
        if (sampleH[1] != 1 || sampleV[1] != 1 || sampleH[2] != 1 || sampleV[2] != 1) {
            fail(errorSampling);
            return;
        }
        if (sampleH[0] == 1 && sampleV[0] == 1) {
            scanType = JpegScanType::H1V1;
            frameBlocksPerMcu = 3;
            mcuWidth = 8;
            mcuHeight = 8;
        } else if (sampleH[0] == 2 && sampleV[0] == 1) {
            scanType = JpegScanType::H2V1;
            frameBlocksPerMcu = 4;
            mcuWidth = 16;
            mcuHeight = 8;
        } else if (sampleH[0] == 1 && sampleV[0] == 2) {
            scanType = JpegScanType::H1V2;
            frameBlocksPerMcu = 4;
            mcuWidth = 8;
            mcuHeight = 16;
        } else if (sampleH[0] == 2 && sampleV[0] == 2) {
            scanType = JpegScanType::H2V2;
            frameBlocksPerMcu = 6;
            mcuWidth = 16;
            mcuHeight = 16;
        } else {
            fail(errorSampling);
            return;
        }
    } else {
        fail(errorComponentCount);
        return;
    }

    // Whole MCUs cover the image, with partial ones rounded up. Width 100 with H2V2 gives 7 MCUs
    // per row.
    frameMcusPerRow = (width + mcuWidth - 1) / mcuWidth;
    frameMcusPerColumn = (height + mcuHeight - 1) / mcuHeight;
    pixelBytes = scanType == JpegScanType::Grey ? 1 : 4;
    // The line buffers are rounded to 16 pixels: width 100 with RGBA gives 112 × 4 = 448 bytes,
    // while lineBytes is 400.
    roundedLineBytes = ((width + 15) & ~15) * pixelBytes;
    lineBytes = width * pixelBytes;
    lineBuffer0 = static_cast<uint8_t*>(poolAllocate(static_cast<size_t>(roundedLineBytes), true));
    if (scanType == JpegScanType::H1V2 || scanType == JpegScanType::H2V2)
        lineBuffer1 = static_cast<uint8_t*>(poolAllocate(static_cast<size_t>(roundedLineBytes), true));
    if (error)
        return;
    // Blocks in one MCU row. The 8192 cap bounds sampleBuffer at 8192 × 64 bytes.
    blocksPerRow = frameMcusPerRow * frameBlocksPerMcu;
    if (blocksPerRow > 8192) {
        fail(errorBlocksPerRow);
        return;
    }
    // Space for the coefficients of one MCU, a 64-entry block per frame block.
    mcuCoefficients =
        static_cast<int16_t*>(poolAllocate(static_cast<size_t>(frameBlocksPerMcu) * 64 * sizeof(int16_t), false));
    for (int32_t i = 0; i < 10; i++)
        blockCount[i] = 64;
    // Zero-filled so that blocks a scan never writes read as black, not as
    // stale heap memory.
    sampleBuffer = static_cast<uint8_t*>(poolAllocate(static_cast<size_t>(blocksPerRow) * 64, true));
    if (error)
        return;
    linesLeft = height;
    mcuLinesLeft = 0;
    // Fixed-point chroma terms with 16 fraction bits. The rounding half is inside redFromCr and
    // blueFromCb, and for green it sits in greenFromCb, so greenFromCr + greenFromCb is shifted
    // once. Cr 255 gives c = 127 and redFromCr (91881 × 127 + 32768) >> 16 = 178.
    for (int32_t i = 0; i < 256; i++) {
        int32_t c = i - 128;
        redFromCr[i] = (91881 * c + 32768) >> 16;
        blueFromCb[i] = (116130 * c + 32768) >> 16;
        greenFromCr[i] = -46802 * c;
        greenFromCb[i] = -22554 * c + 32768;
    }
}

// Each component's own extent in blocks. Width 100 with H2V2 gives luma ceil(100/8) = 13 blocks
// and chroma ceil(50/8) = 7.
bool JpegDecoder::computeBlockOrder()
{
    int32_t maxH = 0, maxV = 0;
    for (int32_t c = 0; c < componentsInFrame; c++) {
        if (sampleH[c] > maxH)
            maxH = sampleH[c];
        if (sampleV[c] > maxV)
            maxV = sampleV[c];
    }
    if (maxH == 0 || maxV == 0) {
        fail(errorSampling);
        return false;
    }
    for (int32_t c = 0; c < componentsInFrame; c++) {
        blocksAcrossComponent[c] = ((width * sampleH[c] + maxH - 1) / maxH + 7) / 8;
        blocksDownComponent[c] = ((height * sampleV[c] + maxV - 1) / maxV + 7) / 8;
    }
    // A scan with one component is not interleaved: one block per MCU over that component's own
    // extent, such as 13 across for the luma above rather than 14.
    if (componentsInScan == 1) {
        mcusPerRow = blocksAcrossComponent[scanComponents[0]];
        mcusPerColumn = blocksDownComponent[scanComponents[0]];
        mcuBlockMap[0] = scanComponents[0];
        blocksPerMcu = 1;
        return true;
    }
    // Interleaved scans cover the image in whole MCUs of maxH × maxV luma blocks: width 100 gives
    // ceil(13/2) = 7 per row.
    mcusPerRow = ((width + 7) / 8 + maxH - 1) / maxH;
    mcusPerColumn = ((height + 7) / 8 + maxV - 1) / maxV;
    int32_t total = 0;
    for (int32_t i = 0; i < componentsInScan; i++) {
        int32_t c = scanComponents[i];
        total += sampleH[c] * sampleV[c];
    }
    // The MCU's blocks must fit the block map and the frame's coefficient area.
    if (total > 10 || total > frameBlocksPerMcu) {
        fail(errorSosLength);
        return false;
    }
    // Lists the component of each block in MCU order, each component's h × v blocks together: H2V2
    // gives 0, 0, 0, 0, 1, 2.
    blocksPerMcu = 0;
    for (int32_t i = 0; i < componentsInScan; i++) {
        int32_t c = scanComponents[i];
        for (int32_t n = sampleH[c] * sampleV[c]; n > 0; n--)
            mcuBlockMap[blocksPerMcu++] = c;
    }
    return true;
}

// Builds three decoders for one slot. fastSymbol and codeLength decode codes of up to 8 bits from
// the top byte, with long codes continuing into tree. fastSymbolAndLength also carries the length
// and, where they fit in 8 bits, the extra bits. lookahead gives a symbol with its extended value
// in one 10-bit lookup.
bool JpegDecoder::buildHuffmanTable(int32_t slot)
{
    if (!huffmanTables[slot]) {
        huffmanTables[slot] = static_cast<HuffmanTable*>(poolAllocate(sizeof(HuffmanTable), false));
        lookahead[slot] = static_cast<int32_t*>(poolAllocate(sizeof(int32_t) << lookaheadBits, false));
        if (!huffmanTables[slot] || !lookahead[slot]) {
            huffmanTables[slot] = nullptr;
            return false;
        }
    }
    HuffmanTable* table = huffmanTables[slot];
    const uint8_t* counts = huffmanCounts[slot];
    const uint8_t* values = huffmanValues[slot];

    uint8_t sizes[257];
    uint32_t codes[257];
    int32_t total = 0;
    // Lists the code length of each symbol in value order.
    for (int32_t length = 1; length <= 16; length++)
        for (int32_t i = 0; i < counts[length] && total < 256; i++)
            sizes[total++] = static_cast<uint8_t>(length);
    sizes[total] = 0;
    // Canonical codes: each length's codes are consecutive and the counter doubles at the next
    // length. For two 2-bit codes and one 3-bit code this gives 00, 01 and 100.
    uint32_t code = 0;
    int32_t size = sizes[0];
    for (int32_t p = 0; p < total;) {
        while (p < total && sizes[p] == size)
            codes[p++] = code++;
        code <<= 1;
        size++;
    }

    std::memset(table->fastSymbol, 0, sizeof(table->fastSymbol));
    std::memset(table->fastSymbolAndLength, 0, sizeof(table->fastSymbolAndLength));
    std::memset(table->codeLength, 0, sizeof(table->codeLength));
    std::memset(table->tree, 0, sizeof(table->tree));
    int32_t nextNode = -1;

    for (int32_t p = 0; p < total; p++) {
        int32_t symbol = values[p];
        code = codes[p];
        int32_t length = sizes[p];
        table->codeLength[symbol] = static_cast<uint8_t>(length);
        // A short code fills every top-byte entry that starts with it: a 3-bit code fills 2^5 = 32
        // entries.
        if (length <= 8) {
            uint32_t index = code << (8 - length);
            for (int32_t n = 1 << (8 - length); n > 0; n--, index++) {
                table->fastSymbol[index] = symbol;
                int32_t extraCount = symbol & 15;
                // When code and extra bits fit in 8 bits the entry holds the symbol, flag 0x8000,
                // the total length at bit 8 and the raw extra bits from bit 16; otherwise just the
                // symbol and the code length at bit 8.
                if (extraCount != 0 && length + extraCount <= 8) {
                    int32_t consumed = length + extraCount;
                    uint32_t extra = (index >> (8 - consumed)) & ((1u << extraCount) - 1);
                    table->fastSymbolAndLength[index] = static_cast<uint32_t>(symbol) | 0x8000u |
                                                        (static_cast<uint32_t>(consumed) << 8) | (extra << 16);
                } else {
                    table->fastSymbolAndLength[index] =
                        static_cast<uint32_t>(symbol) | (static_cast<uint32_t>(length) << 8);
                }
            }
        } else {
            // A long code's first 8 bits select a subtree whose root node is stored, negative, in
            // the fast tables.
            uint32_t subtree = (code >> (length - 8)) & 0xFF;
            int32_t node = table->fastSymbol[subtree];
            if (node == 0) {
                // Node numbers run -1, -3, -5 and so on, each owning two cells, so -511 is the
                // last one the tree holds.
                if (nextNode < -511) {
                    fail(errorDhtCounts);
                    return false;
                }
                node = nextNode;
                table->fastSymbol[subtree] = node;
                table->fastSymbolAndLength[subtree] = static_cast<uint32_t>(node);
                nextNode -= 2;
            } else if (node > 0) {
                // Prefix-free codes cannot make a long code's prefix equal a short code.
                fail(errorDhtCounts); // cannot happen for counts that passed the fit check
                return false;
            }
            // Places the first bit after the 8-bit prefix at bit 15.
            code <<= (16 - (length - 8));
            bool ok = true;
            // Walks every bit but the last. A 1 bit takes cell -node-1 and a 0 bit cell -node,
            // creating nodes as needed; a cell that already holds a symbol would mean the code
            // extends a shorter one.
            for (int32_t l = length; l > 9; l--) {
                if ((code & 0x8000) == 0)
                    node--;
                int32_t cell = -node - 1;
                if (table->tree[cell] == 0) {
                    if (nextNode < -511) {
                        ok = false;
                        break;
                    }
                    table->tree[cell] = nextNode;
                    node = nextNode;
                    nextNode -= 2;
                } else if (table->tree[cell] < 0) {
                    node = table->tree[cell];
                } else {
                    ok = false;
                    break;
                }
                code <<= 1;
            }
            if (!ok) {
                fail(errorDhtCounts);
                return false;
            }
            // The last bit's cell receives the symbol itself; decoders stop on a non-negative
            // value.
            if ((code & 0x8000) == 0)
                node--;
            table->tree[-node - 1] = symbol;
        }
    }
    // Codes whose extra bits follow within the lookahead width decode with
    // one lookup, their value already extended.
    int32_t* look = lookahead[slot];
    std::memset(look, 0, sizeof(int32_t) << lookaheadBits);
    // Entry layout: extended value from bit 16, symbol at bits 8-15, bits consumed at 0-7.
    // consumed is always at least 1, so 0 marks codes that need the other tables.
    for (int32_t p = 0; p < total; p++) {
        const int32_t length = sizes[p];
        const int32_t symbol = values[p];
        const int32_t extraCount = symbol & 15;
        const int32_t consumed = length + extraCount;
        if (consumed > lookaheadBits)
            continue;
        // Example: symbol 0x03 with code 00 consumes 5 bits and fills 256 entries. Extra bits 010
        // extend to 2 - 7 = -5.
        uint32_t index = codes[p] << (lookaheadBits - length);
        for (int32_t n = 1 << (lookaheadBits - length); n > 0; n--, index++) {
            const int32_t extra = static_cast<int32_t>(index >> (lookaheadBits - consumed)) & ((1 << extraCount) - 1);
            const int32_t value = extendBits(extra, extraCount);
            look[index] = static_cast<int32_t>((static_cast<uint32_t>(value) << 16) |
                                               (static_cast<uint32_t>(symbol) << 8) | static_cast<uint32_t>(consumed));
        }
    }
    return true;
}

// Refuses scans whose needed tables are missing: a DC table whenever the band starts at 0, an AC
// table whenever it goes beyond 0.
bool JpegDecoder::setUpScan()
{
    if (!computeBlockOrder())
        return false;
    for (int32_t i = 0; i < componentsInScan; i++) {
        int32_t c = scanComponents[i];
        if (bandStart == 0 && (dcSlot[c] > 7 || !huffmanCounts[dcSlot[c]])) {
            fail(errorHuffmanTable);
            return false;
        }
        if (bandEnd > 0 && (acSlot[c] > 7 || !huffmanCounts[acSlot[c]])) {
            fail(errorHuffmanTable);
            return false;
        }
    }
    // Every defined slot is rebuilt for each scan, so tables redefined between scans are used.
    for (int32_t slot = 0; slot < 8; slot++)
        if (huffmanCounts[slot] && !buildHuffmanTable(slot))
            return false;
    for (int32_t i = 0; i < componentsInScan; i++) {
        int32_t q = quantSelector[scanComponents[i]];
        if (q > 3 || !quantTables[q]) {
            fail(errorQuantTable);
            return false;
        }
    }
    // Predictors, the end-of-band run and the restart count start fresh for every scan.
    for (auto& dc : lastDc)
        dc = 0;
    endOfBandRun = 0;
    if (restartInterval) {
        restartsLeft = restartInterval;
        nextRestart = 0;
    }
    // Switches the reader last, handing back the bytes that marker mode read ahead past the scan
    // header.
    enterScanMode();
    return !error;
}

// Progressive frames, and sequential frames whose components come in separate or reordered scans,
// are decoded in full here into coefficient buffers. One interleaved in-order sequential scan is
// only primed, and is decoded one MCU row at a time by prepareLine.
void JpegDecoder::startImage()
{
    if (error || ready || width == 0)
        return; // no header, a failed one, or started already
    setUpFrame();
    if (!error) {
        if (progressive) {
            decodeBufferedScans(false);
        } else {
            int32_t code = processMarkers();
            if (!error) {
                if (code != 0xDA)
                    fail(errorUnexpectedMarker);
                else {
                    readSos();
                    if (!error && wholeFrameInOrder())
                        setUpScan();
                    else if (!error)
                        decodeBufferedScans(true); // the components come in separate scans
                }
            }
        }
    }
    if (error) {
        releasePool();
        return;
    }
    // Fixed here so that convertMcu knows whether to pass the samples through or convert them from
    // YCbCr.
    rgbSamples = samplesAreRgb() ? 1 : 0;
    ready = 1;
}

// True only when the scan names every frame component in frame order, the layout decodeRow writes
// straight into sampleBuffer.
bool JpegDecoder::wholeFrameInOrder() const
{
    if (componentsInScan != componentsInFrame)
        return false;
    for (int32_t i = 0; i < componentsInScan; i++)
        if (scanComponents[i] != i)
            return false;
    return true;
}

// Three components are R, G, B when no JFIF segment says YCbCr and either the
// Adobe segment's transform is 0 or, without one, the identifiers are 'R',
// 'G', 'B'.
bool JpegDecoder::samplesAreRgb() const
{
    if (componentsInFrame != 3 || sawJfif)
        return false;
    if (adobeTransform >= 0)
        return adobeTransform == 0;
    return componentId[0] == 'R' && componentId[1] == 'G' && componentId[2] == 'B';
}

// Searches up to 1536 raw bytes for an FF, skips fill FFs, and expects the next restart marker, D0
// to D7 in turn. Bits left in the buffer are dropped. Past the end of data, the padding yields D9
// and fails.
void JpegDecoder::processRestart()
{
    int32_t budget = 1536;
    uint32_t c = 0;
    for (; budget > 0; budget--)
        if (fetchByte() == 0xFF)
            break;
    if (budget == 0) {
        fail(errorRestart);
        return;
    }
    budget--; // the FF just fetched counts too
    for (; budget > 0; budget--)
        if ((c = fetchByte()) != 0xFF)
            break;
    if (budget == 0 || c != static_cast<uint32_t>(0xD0 + nextRestart)) {
        fail(errorRestart);
        return;
    }
    // Predictors and the end-of-band run restart, and the scan-mode buffer is primed from the byte
    // after the marker.
    for (auto& dc : lastDc)
        dc = 0;
    endOfBandRun = 0;
    restartsLeft = restartInterval;
    nextRestart = (nextRestart + 1) & 7;
    primeScanMode();
}

// ---------------------------------------------------------------------------
// Symbols

inline int32_t JpegDecoder::decodeSymbol(const HuffmanTable* table)
{
    // The top byte selects a short code's symbol or a long code's subtree, which is followed one
    // bit at a time from bit 23 down to bit 16.
    int32_t symbol = table->fastSymbol[bitBuffer >> 24];
    if (symbol < 0) {
        int32_t shift = 23;
        do {
            symbol = table->tree[-(symbol + static_cast<int32_t>((bitBuffer >> shift) & 1))];
            shift--;
        } while (symbol < 0 && shift >= 16);
        // A code longer than 16 bits decodes as symbol 0.
        if (symbol < 0)
            symbol = 0;
        // After k tree steps shift is 23 - k, so the code took 8 + k bits.
        scanBits(8 + (23 - shift));
    } else {
        scanBits(table->codeLength[symbol]);
    }
    return symbol;
}

// ---------------------------------------------------------------------------
// Sequential decoding

void JpegDecoder::transformMcu(int32_t mcu)
{
    // Transforms the MCU's blocks in order into this MCU's slot of sampleBuffer. Each block's
    // count limits the transform work.
    const int16_t* source = mcuCoefficients;
    uint8_t* destination = sampleBuffer + static_cast<size_t>(mcu) * blocksPerMcu * 64;
    for (int32_t b = 0; b < blocksPerMcu; b++) {
        inverseDct(source, destination, blockCount[b]);
        source += 64;
        destination += 64;
    }
}

void JpegDecoder::decodeRow()
{
    // The bit buffer lives in locals for the MCU: the same reads as scanBits,
    // without the round trips through memory. A symbol is decoded with its
    // extra bits: the fast table's combined entries in one step, other short
    // codes with one read of code and extra bits, long codes through the tree.
    uint32_t buffer;
    int32_t left;
    auto take = [&](int32_t count) JPEG_INLINE -> uint32_t { return takeScanBits(buffer, left, count); };
    // Decodes one symbol and its raw extra bits from the local buffer.
    auto decode = [&](const HuffmanTable* table, int32_t* extra) -> int32_t {
        int32_t entry = static_cast<int32_t>(table->fastSymbolAndLength[buffer >> 24]);
        if (entry < 0) {
            int32_t shift = 23;
            int32_t symbol = entry;
            do {
                symbol = table->tree[-(symbol + static_cast<int32_t>((buffer >> shift) & 1))];
                shift--;
            } while (symbol < 0 && shift >= 16);
            if (symbol < 0)
                symbol = 0;
            take(8 + (23 - shift));
            *extra = static_cast<int32_t>(take(symbol & 15));
            return symbol;
        }
        // A combined entry: the code and extra bits are consumed together.
        if (entry & 0x8000) {
            take((entry >> 8) & 31);
            *extra = entry >> 16;
            return entry & 0xFF;
        }
        int32_t length = (entry >> 8) & 31;
        int32_t extraCount = entry & 15;
        // takeScanBits takes at most 16 bits at once, so a longer code-plus-extra needs two takes.
        if (length + extraCount <= 16) {
            *extra = static_cast<int32_t>(take(length + extraCount) & ((1u << extraCount) - 1));
        } else {
            take(length);
            *extra = static_cast<int32_t>(take(extraCount));
        }
        return entry & 0xFF;
    };

    // Fast mode: while the input ahead is plain data (no FF byte), the bits
    // sit in a 64-bit accumulator refilled eight bytes at a time. Leaving it
    // restores exactly the state that the 16-bit refills above would have
    // reached after the same bits: that state depends only on how many bits
    // were consumed since fast mode began (the 32-bit buffer always holds 17
    // to 32 unconsumed bits), and the bytes it would have fetched are plain
    // data that fast mode has already checked.
    uint64_t accumulator = 0;  // unconsumed bits from the top; below them only later input bits
    int32_t accumulated = 0;   // valid bits in the accumulator, at least 32 in fast mode
    int32_t startBits = 0;     // valid bits when fast mode began
    uint8_t* anchor = nullptr; // input position when fast mode began
    bool fast = false;
    // A byte is FF exactly when its complement is 00, and (x - 0x0101…) & ~x & 0x8080… is non-zero
    // exactly when some byte of x is 00. It also refuses when fewer than 8 bytes are buffered.
    auto plainWord = [&](uint64_t* word) JPEG_INLINE -> bool {
        if (bytesLeft < 8)
            return false;
        uint64_t raw;
        std::memcpy(&raw, cursor, 8);
        raw = loadBigEndian64(raw);
        const uint64_t inverted = ~raw;
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0)
            return false; // an FF byte: stuffing or a marker for the byte rules
        *word = raw;
        return true;
    };
    // Adds as many whole bytes as fit below the valid bits. Bits of the word below them are the
    // next input bits, which a later refill ORs in again unchanged. Example: 35 valid bits take
    // (64 - 35) >> 3 = 3 bytes, leaving 59.
    auto refillFast = [&]() JPEG_INLINE -> bool {
        uint64_t word;
        if (!plainWord(&word))
            return false;
        const int32_t bytes = (64 - accumulated) >> 3;
        accumulator |= word >> accumulated;
        cursor += bytes;
        bytesLeft -= bytes;
        accumulated += bytes * 8;
        return true;
    };
    // The 32-bit buffer goes to the top of the accumulator; its 16 + left valid bits become the
    // starting count, and the cursor marks where fast mode began.
    auto enterFast = [&]() {
        accumulator = static_cast<uint64_t>(buffer) << 32;
        accumulated = left + 16;
        startBits = accumulated;
        anchor = cursor;
        fast = true;
    };
    // Rebuilds the slow state from the bits consumed. Example: start 32, 4 bytes taken and 44 bits
    // left gives consumed 20 and valid 12. One two-byte refill makes valid 28 and left 12, and the
    // cursor moves back to anchor + 2.
    auto leaveFast = [&]() {
        const int32_t consumed = startBits + static_cast<int32_t>(cursor - anchor) * 8 - accumulated;
        int32_t valid = startBits - consumed;
        int32_t words = 0;
        if (valid < 17) {
            words = (17 - valid + 15) >> 4;
            valid += words * 16;
        }
        const uint32_t top = static_cast<uint32_t>(accumulator >> 32);
        // A shift by 32 is undefined in C++, so a full buffer skips the mask. Otherwise the bits
        // below the valid ones are cleared, as the slow refills leave them.
        buffer = valid >= 32 ? top : top & ~(0xFFFFFFFFu >> valid);
        left = valid - 16;
        uint8_t* position = anchor + 2 * words;
        bytesLeft += static_cast<int32_t>(cursor - position);
        cursor = position;
        fast = false;
    };

    // A symbol and its extended extra value: one lookup for most codes, the
    // tables of the slot for the rest.
    auto decodeValue = [&](int32_t slot, int32_t* value) JPEG_INLINE -> int32_t {
        // Fast mode starts only when the next 8 input bytes contain no FF.
        if (!fast) {
            uint64_t word;
            if (plainWord(&word))
                enterFast();
        }
        if (fast) {
            // Refilling below 42 bits keeps at least 32 valid after a lookup, which consumes at
            // most 10 bits.
            if (accumulated < 32 + lookaheadBits && !refillFast()) {
                leaveFast();
            } else {
                const int32_t entry = lookahead[slot][accumulator >> (64 - lookaheadBits)];
                if (entry != 0) {
                    const int32_t count = entry & 31;
                    accumulator <<= count;
                    accumulated -= count;
                    *value = entry >> 16;
                    return (entry >> 8) & 0xFF;
                }
                leaveFast();
            }
        }
        // The slow buffer holds at least 17 valid bits, more than the 10 that this lookup reads.
        const int32_t entry = lookahead[slot][buffer >> (32 - lookaheadBits)];
        if (entry != 0) {
            take(entry & 31);
            *value = entry >> 16;
            return (entry >> 8) & 0xFF;
        }
        int32_t extra = 0;
        const int32_t symbol = decode(huffmanTables[slot], &extra);
        *value = extendBits(extra, symbol & 15);
        return symbol;
    };

    // One MCU row of the single interleaved scan. decodeRow runs only for scans that
    // wholeFrameInOrder accepts.
    for (int32_t mcu = 0; mcu < mcusPerRow; mcu++) {
        if (restartInterval && restartsLeft == 0) {
            processRestart();
            if (error)
                return;
        }
        // Locals carry the bit state through the MCU and are written back at its end, so
        // processRestart and the next MCU see the bits consumed.
        buffer = bitBuffer;
        left = bitsLeft;
        int16_t* p = mcuCoefficients;
        for (int32_t b = 0; b < blocksPerMcu; b++, p += 64) {
            // Whole blocks are cleared: positions a run skips or the block
            // never reaches read as 0.
            clearBlock(p);
            int32_t component = mcuBlockMap[b];
            const int16_t* q = quantTables[quantSelector[component]];
            int32_t value = 0;
            decodeValue(dcSlot[component], &value);
            // The DC predictor accumulates differences modulo 2^32. The dequantised DC keeps only
            // the low 16 bits of the product.
            lastDc[component] += static_cast<uint32_t>(value);
            p[0] = static_cast<int16_t>(static_cast<uint16_t>(lastDc[component] * static_cast<uint32_t>(q[0])));

            const int32_t acTable = acSlot[component];
            int32_t k = 1;
            for (; k < 64; k++) {
                // Symbol high nibble r is the count of zeros skipped, low nibble the size of the
                // value. Size 0 with r = 15 skips 16 zeros; size 0 with any other r ends the
                // block.
                int32_t s = decodeValue(acTable, &value);
                int32_t r = s >> 4;
                s &= 15;
                if (s) {
                    k += r; // k is at most 63 here, so only a run can take it past
                    if (k > 63) {
                        fail(errorCorrupt);
                        return;
                    }
                    // q is in zig-zag order like k; the product goes to the block's natural index.
                    p[zigZag[k]] = static_cast<int16_t>(
                        static_cast<uint16_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(q[k])));
                } else if (r == 15) {
                    // k + 15 must stay at most 63; the loop's increment then ends the block at 64.
                    // From 48 this reaches 63.
                    if (k > 48) {
                        fail(errorCorrupt);
                        return;
                    }
                    k += 15;
                } else {
                    break;
                }
            }
            // One past the last coded position. DC plus a coefficient at position 5 and then end
            // of block gives 6; a block coded to position 63 gives 64.
            blockCount[b] = k;
        }
        // Fast mode is left before the write-back, so the bit buffer and cursor agree again.
        if (fast)
            leaveFast();
        bitBuffer = buffer;
        bitsLeft = left;
        transformMcu(mcu);
        // Counts MCUs toward the next restart marker; the value is used only when an interval is
        // set.
        restartsLeft--;
        if (error)
            return;
    }
}

// ---------------------------------------------------------------------------
// Progressive decoding

namespace {

// Coordinates outside the buffer, or an unallocated buffer, give null, which callers record as
// errorCorrupt.
inline int16_t* blockAt(const CoefficientBuffer& buffer, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= buffer.blocksAcross || y >= buffer.blocksDown || !buffer.data)
        return nullptr;
    return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(buffer.data) +
                                      (static_cast<size_t>(y) * buffer.blocksAcross + x) * buffer.bytesPerBlock);
}

} // namespace

// Stores the running DC value scaled by the scan's Al, undequantised; produceBufferedRow
// dequantises it later.
void JpegDecoder::decodeDcFirst(int32_t component, int32_t blockX, int32_t blockY)
{
    int16_t* p = blockAt(dcCoefficients[component], blockX, blockY);
    if (!p) {
        fail(errorCorrupt);
        return;
    }
    int32_t s = decodeSymbol(huffmanTables[dcSlot[component]]) & 15;
    int32_t diff = 0;
    if (s)
        diff = extendBits(static_cast<int32_t>(scanBits(s)), s);
    lastDc[component] += static_cast<uint32_t>(diff);
    p[0] = static_cast<int16_t>(static_cast<uint16_t>(lastDc[component] << approxLow));
}

// A set bit ORs bit Al into the stored DC; a clear bit leaves it as it is.
void JpegDecoder::decodeDcRefine(int32_t component, int32_t blockX, int32_t blockY)
{
    if (scanBits(1)) {
        int16_t* p = blockAt(dcCoefficients[component], blockX, blockY);
        if (!p) {
            fail(errorCorrupt);
            return;
        }
        p[0] = static_cast<int16_t>(static_cast<uint16_t>(p[0]) | static_cast<uint16_t>(1u << approxLow));
    }
}

// Blocks covered by a pending end-of-band run get no symbols and stay zero in this band.
void JpegDecoder::decodeAcFirst(int32_t component, int32_t blockX, int32_t blockY)
{
    if (endOfBandRun) {
        endOfBandRun--;
        return;
    }
    decodeAcBand(component, blockX, blockY, bandStart, true);
}

// A whole block of a sequential scan, kept undequantised as the progressive
// procedures keep theirs: the DC difference as a first DC scan with Al 0 has
// it, then the AC coefficients up to the end-of-block code.
void JpegDecoder::decodeSequentialBlock(int32_t component, int32_t blockX, int32_t blockY)
{
    decodeDcFirst(component, blockX, blockY);
    if (!error)
        decodeAcBand(component, blockX, blockY, 1, false);
}

// The AC coefficients from zig-zag position first to the band's end, scaled by
// Al. An end-of-band code starts a run over the following blocks when
// endOfBandRuns is set; otherwise (sequential scans) it only ends the block.
void JpegDecoder::decodeAcBand(int32_t component, int32_t blockX, int32_t blockY, int32_t first, bool endOfBandRuns)
{
    // Values are stored undequantised, shifted left by Al.
    int16_t* p = blockAt(acCoefficients[component], blockX, blockY);
    if (!p) {
        fail(errorCorrupt);
        return;
    }
    const HuffmanTable* table = huffmanTables[acSlot[component]];
    for (int32_t k = first; k <= bandEnd; k++) {
        int32_t s = decodeSymbol(table);
        int32_t r = s >> 4;
        s &= 15;
        if (s) {
            k += r;
            if (k > 63) {
                fail(errorCorrupt);
                return;
            }
            int32_t value = extendBits(static_cast<int32_t>(scanBits(s)), s);
            p[zigZag[k]] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) << approxLow));
        } else if (r == 15) {
            k += 15;
            if (k > 63) {
                fail(errorCorrupt);
                return;
            }
        } else {
            if (endOfBandRuns) {
                // End-of-band with run nibble r covers 2^r plus r extra bits of blocks, the
                // current one included, hence the decrement. Symbol 0x20 with extra bits 11 covers
                // 4 + 3 = 7 blocks and leaves 6 pending.
                endOfBandRun = 1 << r;
                if (r)
                    endOfBandRun += static_cast<int32_t>(scanBits(r));
                endOfBandRun--;
            }
            break;
        }
    }
}

// Adds one bit at position Al to each coefficient of the band: new coefficients of ±2^Al and
// refinement bits for those already non-zero.
void JpegDecoder::decodeAcRefine(int32_t component, int32_t blockX, int32_t blockY)
{
    int16_t* p = blockAt(acCoefficients[component], blockX, blockY);
    if (!p) {
        fail(errorCorrupt);
        return;
    }
    // With Al = 1, plusOne is 2 and minusOne is -2, so new coefficients are ±2 and refinements
    // move values away from zero by 2.
    const int32_t plusOne = 1 << approxLow;
    const int32_t minusOne = static_cast<int32_t>(~0u << approxLow);
    auto refine = [&](int16_t* coefficient) {
        // A set bit adds one step away from zero, and only when that bit of the coefficient is
        // still clear.
        if (scanBits(1) && (*coefficient & plusOne) == 0) {
            uint32_t step = static_cast<uint32_t>(*coefficient >= 0 ? plusOne : minusOne);
            *coefficient = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*coefficient) + step));
        }
    };
    const HuffmanTable* table = huffmanTables[acSlot[component]];
    int32_t k = bandStart;
    if (endOfBandRun == 0) {
        for (; k <= bandEnd; k++) {
            int32_t s = decodeSymbol(table);
            int32_t r = s >> 4;
            s &= 15;
            int32_t value = 0;
            if (s) {
                // A new coefficient in a refinement scan always has magnitude 1.
                if (s != 1) {
                    fail(errorCorrupt);
                    return;
                }
                value = scanBits(1) ? plusOne : minusOne;
            } else if (r != 15) {
                // The current block's share of the run is counted by the end-of-band tail below,
                // which also refines the rest of this block.
                endOfBandRun = 1 << r;
                if (r)
                    endOfBandRun += static_cast<int32_t>(scanBits(r));
                break;
            }
            // Skip r zero-history coefficients, refining the non-zero ones on the way.
            do {
                int16_t* coefficient = p + zigZag[k];
                if (*coefficient != 0) {
                    refine(coefficient);
                } else if (--r < 0) {
                    break;
                }
                k++;
            } while (k <= bandEnd);
            if (k > bandEnd) {
                // The run carried past the end of the band: there is no place
                // for what the symbol describes.
                fail(errorCorrupt);
                return;
            }
            if (s)
                p[zigZag[k]] = static_cast<int16_t>(value);
        }
    }
    // Inside a run: no symbols, only correction bits for the coefficients already non-zero.
    if (endOfBandRun > 0) {
        for (; k <= bandEnd; k++) {
            int16_t* coefficient = p + zigZag[k];
            if (*coefficient != 0)
                refine(coefficient);
        }
        endOfBandRun--;
    }
}

// Walks every MCU of the scan and calls the procedure for each block. blockX and blockY track each
// component's next block.
void JpegDecoder::decodeScan(int32_t procedure)
{
    int32_t blockX[4] = {};
    int32_t blockY[4] = {};
    for (int32_t row = 0; row < mcusPerColumn; row++) {
        for (int32_t i = 0; i < 4; i++)
            blockX[i] = 0;
        for (int32_t column = 0; column < mcusPerRow; column++) {
            if (restartInterval && restartsLeft == 0) {
                processRestart();
                if (error)
                    return;
            }
            int32_t offsetX = 0, offsetY = 0;
            for (int32_t b = 0; b < blocksPerMcu; b++) {
                int32_t c = mcuBlockMap[b];
                int32_t x = blockX[c] + offsetX;
                int32_t y = blockY[c] + offsetY;
                switch (procedure) {
                case procedureDcFirst:
                    decodeDcFirst(c, x, y);
                    break;
                case procedureDcRefine:
                    decodeDcRefine(c, x, y);
                    break;
                case procedureAcFirst:
                    decodeAcFirst(c, x, y);
                    break;
                case procedureSequential:
                    decodeSequentialBlock(c, x, y);
                    break;
                default:
                    decodeAcRefine(c, x, y);
                    break;
                }
                if (error)
                    return;
                // Interleaved blocks step across and then down within a component's h × v group.
                // The offsets return to 0 after each component's last block, ready for the next
                // component.
                if (componentsInScan == 1) {
                    blockX[c]++;
                } else if (++offsetX == sampleH[c]) {
                    offsetX = 0;
                    if (++offsetY == sampleV[c]) {
                        offsetY = 0;
                        blockX[c] += sampleH[c];
                    }
                }
            }
            restartsLeft--;
        }
        // Each MCU row moves a component down by its vertical blocks, or by one when not
        // interleaved.
        if (componentsInScan == 1) {
            blockY[scanComponents[0]]++;
        } else {
            for (int32_t i = 0; i < componentsInScan; i++)
                blockY[scanComponents[i]] += sampleV[scanComponents[i]];
        }
    }
}

// Decodes every scan into the coefficient buffers, up to the end of the image.
// scanHeaderRead: the first scan's header is read already.
void JpegDecoder::decodeBufferedScans(bool scanHeaderRead)
{
    // Per component, DC takes 2 bytes per block and AC 128 per block (index 0 unused), sized in
    // whole frame MCUs. Width 100 with H2V2 gives 14 luma and 7 chroma blocks across, zero-filled
    // so uncoded coefficients read as 0.
    bufferedScans = 1;
    for (int32_t c = 0; c < componentsInFrame; c++) {
        int32_t across = frameMcusPerRow * sampleH[c];
        int32_t down = frameMcusPerColumn * sampleV[c];
        size_t blocks = static_cast<size_t>(across) * static_cast<size_t>(down);
        dcCoefficients[c].data = static_cast<int16_t*>(poolAllocate(blocks * 2, true));
        acCoefficients[c].data = static_cast<int16_t*>(poolAllocate(blocks * 128, true));
        if (error)
            return;
        dcCoefficients[c].blocksAcross = acCoefficients[c].blocksAcross = across;
        dcCoefficients[c].blocksDown = acCoefficients[c].blocksDown = down;
        dcCoefficients[c].blockWidth = dcCoefficients[c].blockHeight = 1;
        acCoefficients[c].blockWidth = acCoefficients[c].blockHeight = 8;
        dcCoefficients[c].bytesPerBlock = 2;
        acCoefficients[c].bytesPerBlock = 128;
    }
    for (;;) {
        if (!scanHeaderRead) {
            int32_t code = processMarkers();
            if (error)
                return;
            // End of image ends the scan loop; the image is then built from whatever the scans
            // stored.
            if (code == 0xD9)
                break;
            if (code != 0xDA) {
                fail(errorUnexpectedMarker);
                return;
            }
            readSos();
        }
        scanHeaderRead = false;
        if (error || !setUpScan())
            return;
        int32_t procedure = procedureSequential;
        if (progressive) {
            const bool dcScan = bandStart == 0;
            const bool refinement = approxHigh != 0;
            // Progressive bands must lie inside 0..63. A DC scan covers position 0 only, and an AC
            // scan covers one component.
            if (bandStart > bandEnd || bandEnd > 63 || (dcScan && bandEnd != 0) || (!dcScan && componentsInScan != 1)) {
                fail(errorBand);
                return;
            }
            if (refinement && approxLow != approxHigh - 1) {
                fail(errorApproximation);
                return;
            }
            // A non-zero Ah marks a refinement of the band, which must lower Al by exactly one
            // bit.
            procedure = dcScan ? (refinement ? procedureDcRefine : procedureDcFirst)
                               : (refinement ? procedureAcRefine : procedureAcFirst);
        }
        decodeScan(procedure);
        if (error)
            return;
        // The reader goes back to marker mode to find the next segment.
        primeMarkerMode();
    }
    // Sets up one interleaved pass over every frame component for produceBufferedRow, whichever
    // scans ran.
    componentsInScan = componentsInFrame;
    for (int32_t c = 0; c < componentsInFrame; c++)
        scanComponents[c] = c;
    if (!computeBlockOrder())
        return;
    // Every frame component is converted, whether or not a scan named it.
    for (int32_t c = 0; c < componentsInFrame; c++) {
        int32_t q = quantSelector[c];
        if (q > 3 || !quantTables[q]) {
            fail(errorQuantTable);
            return;
        }
    }
    for (auto& row : blockRow)
        row = 0;
}

// Builds one MCU row from the buffered coefficients, dequantises it, counts each block's last
// non-zero position and transforms it. blockRow tracks how many block rows each component has
// used.
void JpegDecoder::produceBufferedRow()
{
    int32_t blockX[4] = {};
#if defined(__SSE2__)
    // The tables are in zig-zag order; this copies them into natural order so that lane i of a row
    // meets its quantiser.
    alignas(16) int16_t naturalQuant[4 * 64];
    for (int32_t c = 0; c < componentsInFrame; c++)
        for (int32_t i = 0; i < 64; i++)
            naturalQuant[64 * c + zigZag[i]] = quantTables[quantSelector[c]][i];
#endif
    for (int32_t mcu = 0; mcu < mcusPerRow; mcu++) {
        int32_t offsetX = 0, offsetY = 0;
        for (int32_t b = 0; b < blocksPerMcu; b++) {
            int32_t c = mcuBlockMap[b];
            int16_t* p = mcuCoefficients + 64 * b;
            int32_t x = blockX[c] + offsetX;
            int32_t y = blockRow[c] + offsetY;
            const int16_t* ac = blockAt(acCoefficients[c], x, y);
            const int16_t* dc = blockAt(dcCoefficients[c], x, y);
            if (!ac || !dc) {
                fail(errorCorrupt);
                return;
            }
            // The DC value comes from the DC buffer and positions 1..63 from the AC buffer.
            p[0] = dc[0];
            std::memcpy(p + 1, ac + 1, 63 * sizeof(int16_t));
#if defined(__SSE2__)
            // Zero coefficients stay zero under dequantisation, so every
            // position is multiplied (low 16 bits of the product); the count
            // comes from the rows' non-zero masks.
            const int16_t* qn = naturalQuant + 64 * c;
            uint64_t nonZero = 0;
            // Compares each row against zero before multiplying: bits 0-7 of the mask are row r
            // and bits 8-15 row r + 1, one bit per column.
            for (int32_t r = 0; r < 8; r += 2) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r * 8));
                __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r * 8 + 8));
                const __m128i zero = _mm_setzero_si128();
                const uint32_t zeros = static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b2, zero))));
                nonZero |= static_cast<uint64_t>(~zeros & 0xFFFFu) << (r * 8);
                a = _mm_mullo_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn + r * 8)));
                b2 = _mm_mullo_epi16(b2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn + r * 8 + 8)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + r * 8), a);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + r * 8 + 8), b2);
            }
            // Example: non-zero natural 0 and 9 (row 1, column 1, zig-zag position 4) give last 4
            // and a count of 5.
            int32_t last = 0;
            for (int32_t r = 0; r < 8; r++) {
                const int32_t inRow = lastZigZagInRow.value[r][(nonZero >> (r * 8)) & 0xFF];
                if (inRow > last)
                    last = inRow;
            }
            blockCount[b] = last + 1;
#else
            // Finds the last non-zero zig-zag position and dequantises from there down, with
            // 16-bit wrapping products.
            const int16_t* q = quantTables[quantSelector[c]];
            int32_t i = 63;
            while (i > 0 && p[zigZag[i]] == 0)
                i--;
            blockCount[b] = i + 1;
            for (; i >= 0; i--) {
                int16_t& coefficient = p[zigZag[i]];
                if (coefficient)
                    coefficient = static_cast<int16_t>(
                        static_cast<uint16_t>(static_cast<uint32_t>(coefficient) * static_cast<uint32_t>(q[i])));
            }
#endif
            if (componentsInScan == 1) {
                blockX[c]++;
            } else if (++offsetX == sampleH[c]) {
                offsetX = 0;
                if (++offsetY == sampleV[c]) {
                    offsetY = 0;
                    blockX[c] += sampleH[c];
                }
            }
        }
        // Written into this MCU's slot of sampleBuffer, just as decodeRow's MCUs are.
        transformMcu(mcu);
    }
    if (componentsInScan == 1) {
        blockRow[scanComponents[0]]++;
    } else {
        for (int32_t i = 0; i < componentsInScan; i++)
            blockRow[scanComponents[i]] += sampleV[scanComponents[i]];
    }
}

// Buffered images have already read to the end of the image.
void JpegDecoder::finishImage()
{
    if (bufferedScans)
        return;
    // Read on to the end-of-image marker. The image is complete by now, so
    // whatever this meets does not undo it.
    int32_t saved = error;
    primeMarkerMode();
    processMarkers();
    error = saved;
}

// ---------------------------------------------------------------------------
// Lines

namespace {

// clamp(v) for v from -384 to 639 at index v + 384; the colour sums stay
// within -227 to 481.
struct ClampTable {
    // Indexes up to 1023 cover every y + term sum; the table gives 0 below 0 and 255 above 255.
    uint8_t value[1024];
};

constexpr ClampTable makeClampTable()
{
    ClampTable t{};
    for (int32_t i = 0; i < 1024; i++) {
        int32_t v = i - 384;
        t.value[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return t;
}

constexpr ClampTable clampTable = makeClampTable();

inline void storePixel(uint8_t* d, int32_t y, int32_t red, int32_t green, int32_t blue)
{
    // clamp points at the entry for 0, so negative sums index below it.
    const uint8_t* clamp = clampTable.value + 384;
    d[0] = clamp[y + red];
    d[1] = clamp[y + green];
    d[2] = clamp[y + blue];
    d[3] = 255;
}

#if defined(__SSE2__)
// The chroma terms of eight pixels from their Cb and Cr bytes (16-bit lanes):
// R-from-Cr, (G-from-Cr + G-from-Cb) >> 16 and B-from-Cb exactly as the
// tables hold them. The constants are split so that each factor fits 16 bits
// (91881 = 65536 + 26345, -46802 = 18734 - 65536, 116130 = 131072 - 14942);
// the whole multiples of 65536 pass through the shift unchanged.
struct ChromaTerms {
    __m128i red, green, blue;
};

// The chroma terms of eight pixels, equal to the scalar table values.
inline ChromaTerms chromaTerms(__m128i cb, __m128i cr)
{
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i minusOne = _mm_set1_epi16(-1);
    cb = _mm_sub_epi16(cb, centre);
    cr = _mm_sub_epi16(cr, centre);
    auto shifted = [](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    };
    // (c, -1) pairs times (factor, -32768) give factor * c + 32768.
    const __m128i crl = _mm_unpacklo_epi16(cr, minusOne), crh = _mm_unpackhi_epi16(cr, minusOne);
    const __m128i cbl = _mm_unpacklo_epi16(cb, minusOne), cbh = _mm_unpackhi_epi16(cb, minusOne);
    const __m128i kRed = pairs(26345, -32768), kBlue = pairs(-14942, -32768);
    ChromaTerms t;
    // Each (c, -1) pair times (26345, -32768) is 26345c + 32768. Shifted by 16 and plus c, that
    // equals (91881c + 32768) >> 16.
    t.red = _mm_add_epi16(shifted(_mm_madd_epi16(crl, kRed), _mm_madd_epi16(crh, kRed)), cr);
    // Adding 2cb supplies the 131072 part of 116130.
    t.blue = _mm_add_epi16(shifted(_mm_madd_epi16(cbl, kBlue), _mm_madd_epi16(cbh, kBlue)), _mm_add_epi16(cb, cb));
    const __m128i rbl = _mm_unpacklo_epi16(cr, cb), rbh = _mm_unpackhi_epi16(cr, cb);
    const __m128i kGreen = pairs(18734, -22554), half = _mm_set1_epi32(32768);
    // cr·18734 - cb·22554 + 32768, shifted, then minus cr, matches (greenFromCr + greenFromCb) >>
    // 16.
    t.green = _mm_sub_epi16(
        shifted(_mm_add_epi32(_mm_madd_epi16(rbl, kGreen), half), _mm_add_epi32(_mm_madd_epi16(rbh, kGreen), half)),
        cr);
    return t;
}

// Widens eight bytes to 16-bit lanes.
inline __m128i loadBytes8(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Each chroma term of lanes 0-3 (low) or 4-7 (high) for two neighbouring pixels.
inline ChromaTerms widenLow(const ChromaTerms& t)
{
    // Repeats each chroma lane for two neighbouring pixels, so a chroma sample spans two luma
    // samples across.
    return {_mm_unpacklo_epi16(t.red, t.red), _mm_unpacklo_epi16(t.green, t.green), _mm_unpacklo_epi16(t.blue, t.blue)};
}

inline ChromaTerms widenHigh(const ChromaTerms& t)
{
    return {_mm_unpackhi_epi16(t.red, t.red), _mm_unpackhi_epi16(t.green, t.green), _mm_unpackhi_epi16(t.blue, t.blue)};
}

// R, G, B, 255 of pixels whose Y bytes are the 16-bit lanes of y; the
// saturating packs are the clamp to 0..255.
inline void storeRgba8(uint8_t* d, __m128i y, const ChromaTerms& t)
{
    // Interleaves R with G and B with 255, then the two into R, G, B, 255 per pixel: eight pixels,
    // 32 bytes.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y, t.red), _mm_setzero_si128());
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(y, t.green), _mm_setzero_si128());
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y, t.blue), _mm_setzero_si128());
    const __m128i rg = _mm_unpacklo_epi8(r, g);
    const __m128i ba = _mm_unpacklo_epi8(b, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(rg, ba));
}
#endif

} // namespace

// Converts count pixels from three separate planes: eight at a time with SSE2 and the rest one by
// one, both giving the same bytes.
void jpegYCbCrToRgba(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t count, uint8_t* rgba)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
        storeRgba8(rgba + i * 4, loadBytes8(y + i), chromaTerms(loadBytes8(cb + i), loadBytes8(cr + i)));
#endif
    for (; i < count; i++) {
        const int32_t c = cr[i] - 128, b = cb[i] - 128;
        storePixel(rgba + i * 4, y[i], (91881 * c + 32768) >> 16, (-46802 * c + (-22554 * b + 32768)) >> 16,
                   (116130 * b + 32768) >> 16);
    }
}

// The colour layouts pixel by pixel: pixel(destination, sample of component
// 1, of component 2, of component 3) for each pixel of the MCU's part of the
// line (and of the line after it into d1 for the two-row layouts).
template <typename Pixel>
inline void convertMcuScalar(JpegScanType type, const uint8_t* mcu, int32_t row, uint8_t* d0, uint8_t* d1, Pixel pixel)
{
    // Block layouts in the MCU: H2V1 has luma blocks 0 and 1 side by side and chroma at 128 and
    // 192. H1V2 has luma blocks at 0 and 64 stacked. H2V2 has luma blocks at 0, 64, 128 and 192
    // and chroma at 256 and 320. Each chroma sample serves two luma samples in each subsampled
    // direction.
    switch (type) {
    case JpegScanType::H1V1:
        for (int32_t j = 0; j < 8; j++)
            pixel(d0 + j * 4, mcu[row * 8 + j], mcu[64 + row * 8 + j], mcu[128 + row * 8 + j]);
        return;
    case JpegScanType::H2V1:
        for (int32_t j = 0; j < 16; j++)
            pixel(d0 + j * 4, mcu[(j >> 3) * 64 + row * 8 + (j & 7)], mcu[128 + row * 8 + (j >> 1)],
                  mcu[192 + row * 8 + (j >> 1)]);
        return;
    case JpegScanType::H1V2: {
        // row is even for the two-row layouts, so row and row + 1 lie in the same luma block and
        // share chroma row row >> 1.
        const uint8_t* y = mcu + (row < 8 ? row * 8 : 64 + (row & 7) * 8);
        const uint8_t* c = mcu + 128 + (row >> 1) * 8;
        for (int32_t j = 0; j < 8; j++) {
            pixel(d0 + j * 4, y[j], c[j], c[64 + j]);
            pixel(d1 + j * 4, y[8 + j], c[j], c[64 + j]);
        }
        return;
    }
    case JpegScanType::H2V2: {
        const uint8_t* y = mcu + (row < 8 ? row * 8 : 128 + (row & 7) * 8);
        const uint8_t* c = mcu + 256 + (row >> 1) * 8;
        for (int32_t j = 0; j < 16; j++) {
            const int32_t at = (j >> 3) * 64 + (j & 7);
            pixel(d0 + j * 4, y[at], c[j >> 1], c[64 + (j >> 1)]);
            pixel(d1 + j * 4, y[at + 8], c[j >> 1], c[64 + (j >> 1)]);
        }
        return;
    }
    default:
        return;
    }
}

// The part of the current line (and, for the layouts with two luminance rows
// per chroma row, of the line after it) that the MCU whose samples start at
// mcu covers; row is the line's row within the MCU row.
inline void JpegDecoder::convertMcu(const uint8_t* mcu, int32_t row, uint8_t* d0, uint8_t* d1) const
{
    // Grey lines are the samples themselves, 8 bytes per MCU.
    if (scanType == JpegScanType::Grey) {
        std::memcpy(d0, mcu + row * 8, 8);
        return;
    }
    // Components stored as R, G, B are copied as they are, with alpha 255.
    if (rgbSamples) {
        convertMcuScalar(scanType, mcu, row, d0, d1, [](uint8_t* d, int32_t red, int32_t green, int32_t blue) {
            d[0] = static_cast<uint8_t>(red);
            d[1] = static_cast<uint8_t>(green);
            d[2] = static_cast<uint8_t>(blue);
            d[3] = 255;
        });
        return;
    }
#if defined(__SSE2__)
    switch (scanType) {
    case JpegScanType::H1V1:
        storeRgba8(d0, loadBytes8(mcu + row * 8),
                   chromaTerms(loadBytes8(mcu + 64 + row * 8), loadBytes8(mcu + 128 + row * 8)));
        return;
    // Chroma row r covers 16 pixels: lanes 0-3 widened for luma block 0 and lanes 4-7 for block 1.
    case JpegScanType::H2V1: {
        const ChromaTerms t = chromaTerms(loadBytes8(mcu + 128 + row * 8), loadBytes8(mcu + 192 + row * 8));
        storeRgba8(d0, loadBytes8(mcu + row * 8), widenLow(t));
        storeRgba8(d0 + 32, loadBytes8(mcu + 64 + row * 8), widenHigh(t));
        return;
    }
    case JpegScanType::H1V2: {
        const uint8_t* y = mcu + (row < 8 ? row * 8 : 64 + (row & 7) * 8);
        const uint8_t* c = mcu + 128 + (row >> 1) * 8;
        const ChromaTerms t = chromaTerms(loadBytes8(c), loadBytes8(c + 64));
        storeRgba8(d0, loadBytes8(y), t);
        storeRgba8(d1, loadBytes8(y + 8), t);
        return;
    }
    // Both output lines share the same widened chroma, split over the left and right luma blocks.
    case JpegScanType::H2V2: {
        const uint8_t* y = mcu + (row < 8 ? row * 8 : 128 + (row & 7) * 8);
        const uint8_t* c = mcu + 256 + (row >> 1) * 8;
        const ChromaTerms t = chromaTerms(loadBytes8(c), loadBytes8(c + 64));
        const ChromaTerms left = widenLow(t), right = widenHigh(t);
        storeRgba8(d0, loadBytes8(y), left);
        storeRgba8(d0 + 32, loadBytes8(y + 64), right);
        storeRgba8(d1, loadBytes8(y + 8), left);
        storeRgba8(d1 + 32, loadBytes8(y + 72), right);
        return;
    }
    default:
        return;
    }
#else
    // Without SSE2 the precomputed tables give the chroma terms; the samples arrive as Y, Cb, Cr.
    convertMcuScalar(scanType, mcu, row, d0, d1, [this](uint8_t* d, int32_t y, int32_t cb, int32_t cr) {
        storePixel(d, y, redFromCr[cr], (greenFromCr[cr] + greenFromCb[cb]) >> 16, blueFromCb[cb]);
    });
#endif
}

// Converts the first `pixels` pixels of the current line (and of the line
// after it into d1 for the two-row layouts); whole MCUs go straight to the
// destination, a last partial one through scratch space.
void JpegDecoder::convertLines(uint8_t* d0, uint8_t* d1, int32_t pixels)
{
    // row is the line's index inside the MCU row. Width 100 with H2V1 (16-pixel MCUs) gives 6
    // whole MCUs written straight, 384 bytes, then 4 pixels copied from scratch.
    const int32_t row = mcuHeight - mcuLinesLeft;
    const size_t mcuBytes = static_cast<size_t>(frameBlocksPerMcu) * 64;
    const int32_t mcuLineBytes = mcuWidth * pixelBytes;
    const int32_t whole = pixels / mcuWidth;
    const int32_t rest = pixels - whole * mcuWidth;
    const uint8_t* mcu = sampleBuffer;
    for (int32_t i = 0; i < whole; i++, mcu += mcuBytes, d0 += mcuLineBytes)
        convertMcu(mcu, row, d0, d1 ? d1 + static_cast<size_t>(i) * mcuLineBytes : nullptr);
    if (rest) {
        // 16 × 4 bytes hold one line of the widest MCU, with space for a second line for the
        // two-row layouts.
        uint8_t scratch0[16 * 4], scratch1[16 * 4];
        convertMcu(mcu, row, scratch0, scratch1);
        std::memcpy(d0, scratch0, static_cast<size_t>(rest) * pixelBytes);
        if (d1)
            std::memcpy(d1 + static_cast<size_t>(whole) * mcuLineBytes, scratch1,
                        static_cast<size_t>(rest) * pixelBytes);
    }
}

// Decodes the next row of MCUs when the current one is used up.
JpegLineStatus JpegDecoder::prepareLine()
{
    // A new MCU row is decoded only when the previous one is used up. A failure frees the pool, so
    // every later call also fails.
    if (error || !ready)
        return JpegLineStatus::failed;
    if (linesLeft == 0)
        return JpegLineStatus::done;
    if (mcuLinesLeft == 0) {
        if (bufferedScans)
            produceBufferedRow();
        else
            decodeRow();
        if (error) {
            releasePool();
            return JpegLineStatus::failed;
        }
        // Height 20 with 8-line MCUs decodes rows at 20, 12 and 4 lines left; the last one
        // triggers finishImage.
        if (linesLeft <= mcuHeight)
            finishImage();
        // Set after decoding, so each of the next mcuHeight lines comes from this MCU row.
        mcuLinesLeft = mcuHeight;
    }
    return JpegLineStatus::success;
}

bool JpegDecoder::hasTwoLineRows() const
{
    return scanType == JpegScanType::H1V2 || scanType == JpegScanType::H2V2;
}

// Returns a pointer into the decoder's line buffers, valid until the next call.
JpegLineStatus JpegDecoder::nextLine(const uint8_t** line, int32_t* length)
{
    if (line)
        *line = nullptr;
    if (length)
        *length = 0;
    const JpegLineStatus status = prepareLine();
    if (status != JpegLineStatus::success)
        return status;
    const uint8_t* result = lineBuffer0;
    // mcuHeight is even for the two-row layouts, so odd mcuLinesLeft means an odd row, converted
    // into lineBuffer1 by the call for the row before.
    if (hasTwoLineRows() && (mcuLinesLeft & 1) != 0)
        result = lineBuffer1; // converted with the line before it
    else
        convertLines(lineBuffer0, hasTwoLineRows() ? lineBuffer1 : nullptr, width);
    if (line)
        *line = result;
    if (length)
        *length = lineBytes;
    mcuLinesLeft--;
    linesLeft--;
    return JpegLineStatus::success;
}

// For two-row layouts, an even row writes both line and following; at an odd row the call writes
// nothing and expects line to be the following buffer passed the call before. Without following,
// the second line goes to lineBuffer1.
JpegLineStatus JpegDecoder::nextLineInto(uint8_t* line, uint8_t* following)
{
    const JpegLineStatus status = prepareLine();
    if (status != JpegLineStatus::success)
        return status;
    if (!hasTwoLineRows())
        convertLines(line, nullptr, width);
    else if ((mcuLinesLeft & 1) == 0)
        convertLines(line, following ? following : lineBuffer1, width);
    mcuLinesLeft--;
    linesLeft--;
    return JpegLineStatus::success;
}

// ---------------------------------------------------------------------------
// Entry

uint8_t* decodeJpegStream(JpegReadFunction read, void* context, int32_t* width, int32_t* height,
                          int32_t* actualComponents, int32_t requestedComponents)
{
    // Returns a malloc'd buffer of width × height × requested bytes, rows packed, for the caller
    // to free. The size outputs may be null and stay 0 on failure.
    int32_t scratchWidth, scratchHeight, scratchComponents;
    if (!width)
        width = &scratchWidth;
    if (!height)
        height = &scratchHeight;
    if (!actualComponents)
        actualComponents = &scratchComponents;
    *width = *height = *actualComponents = 0;
    // Only -1 (the frame's own count), 1, 3 and 4 are accepted.
    if (!read ||
        (requestedComponents != -1 && requestedComponents != 1 && requestedComponents != 3 && requestedComponents != 4))
        return nullptr;

    JpegDecoder decoder;
    decoder.readHeader(read, context);
    if (decoder.errorCode() != 0)
        return nullptr;
    const int32_t frameComponents = decoder.frameComponents();
    const int32_t w = decoder.imageWidth();
    const int32_t h = decoder.imageHeight();
    const int32_t requested = requestedComponents == -1 ? frameComponents : requestedComponents;

    decoder.startImage();
    // Frame component counts other than 1 and 3 fail here.
    if (decoder.errorCode() != 0 || (frameComponents != 1 && frameComponents != 3))
        return nullptr;

    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(requested);
    auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(h)));
    if (!pixels)
        return nullptr;

    // Grey into one byte and colour into RGBA match the decoder's line layout, so rows are decoded
    // in place.
    if ((requested == 1 && frameComponents == 1) || (requested == 4 && frameComponents == 3)) {
        // The decoder's own line layout: lines go straight into the rows.
        for (int32_t y = 0; y < h; y++) {
            uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
            // Passing the next row lets two-row layouts write it during the same call; the last
            // row passes null.
            if (decoder.nextLineInto(row, y + 1 < h ? row + rowBytes : nullptr) != JpegLineStatus::success) {
                std::free(pixels);
                return nullptr;
            }
        }
        *width = w;
        *height = h;
        *actualComponents = frameComponents;
        return pixels;
    }
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* line = nullptr;
        int32_t lineLength = 0;
        if (decoder.nextLine(&line, &lineLength) != JpegLineStatus::success) {
            std::free(pixels);
            return nullptr;
        }
        uint8_t* d = pixels + static_cast<size_t>(y) * rowBytes;
        if ((requested == 1 && frameComponents == 1) || (requested == 4 && frameComponents == 3)) {
            std::memcpy(d, line, rowBytes);
        } else if (frameComponents == 1) {
            for (int32_t x = 0; x < w; x++) {
                uint8_t grey = line[x];
                d[0] = d[1] = d[2] = grey;
                if (requested == 4) {
                    d[3] = 255;
                    d += 4;
                } else {
                    d += 3;
                }
            }
        } else if (requested == 1) {
            for (int32_t x = 0; x < w; x++) {
                const uint8_t* s = line + x * 4;
                // The weights sum to 65536, so white 255, 255, 255 gives (255 × 65536 + 32768) >>
                // 16 = 255.
                d[x] = static_cast<uint8_t>((s[0] * 19595 + s[1] * 38470 + s[2] * 7471 + 32768) >> 16);
            }
        } else {
            // RGBA lines lose their alpha byte for three-component output.
            for (int32_t x = 0; x < w; x++) {
                d[0] = line[x * 4];
                d[1] = line[x * 4 + 1];
                d[2] = line[x * 4 + 2];
                d += 3;
            }
        }
    }
    *width = w;
    *height = h;
    *actualComponents = frameComponents;
    return pixels;
}

} // namespace plugkit
