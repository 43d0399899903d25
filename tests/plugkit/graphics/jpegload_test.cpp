/*
 * Checks a JPEG decoder through two routes: the whole-stream entry decodeJpegStream, wrapped here
 * by decodeBytes, and a JpegDecoder object, reached through decodeWithDecoder or readHeader. Most
 * streams are assembled byte by byte with the writer helpers (buildSequential, ProgressiveWriter,
 * putSegment, putSof, putDht, putSos, BitWriter). Their expected pixels come from small
 * independent models: dcSample for DC-only blocks, rgbModel for colour conversion, a
 * double-precision DCT, and fullIntegerTransform for the exact integer transform. Malformed
 * streams are paired with the error code each must produce, and must also yield no image through
 * the entry. Real fixture files are compared against reference PNM images within per-case
 * tolerances.
 */
#include "plugkit/graphics/jpegload.h"

#include "tests/plugkit/graphics/jpegwriter.h"
#include "tests/support/readfile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace plugkit;

namespace {

using namespace plugkit::jpegtest;
using testsupport::readWholeFile;

// The grey DC-only 8 x 8 picture: DC 80 with quantiser 1.
Bytes greyDcOnly()
{
    // Only the block list and the component of each block are set. The 8 x 8 single-component
    // frame that the tests expect comes from the builder's other settings.
    SequentialImage image;
    image.blocks = {dcBlock(80)};
    image.blockComponent = {0};
    return buildSequential(image);
}

// Sample value of a DC-only block (the inverse DCT reduces to this).
int32_t dcSample(int32_t dequantised)
{
    // Adding 4 before the shift by 3 rounds the divide by 8 of a flat block. Worked: DC 80 gives
    // 84 >> 3 = 10, plus 128 is 138. DC 0 gives 128, and DC 400 gives 404 >> 3 = 50, so 178. The
    // arithmetic shift floors negative values: -472 gives -468 >> 3 = -59, so the sample is 69.
    int32_t v = ((dequantised + 4) >> 3) + 128;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int32_t clampModel(int32_t v)
{
    // Saturates to the 8-bit sample range, as both the colour model and the reference transforms
    // need.
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// YCbCr to RGB with the fixed-point weights of the JFIF conversion.
void rgbModel(int32_t y, int32_t cb, int32_t cr, int32_t out[3])
{
    // The weights are 1.402, 0.714136, 0.344136 and 1.772 in 16.16 fixed point, and adding 32768
    // rounds before the shift. Worked for (138, 128, 178): c = 50 and b = 0, so R = 138 + 70 =
    // 208. G = 138 + floor(-35.2) = 102, and B = 138.
    int32_t c = cr - 128, b = cb - 128;
    out[0] = clampModel(y + ((91881 * c + 32768) >> 16));
    out[1] = clampModel(y + ((-46802 * c + -22554 * b + 32768) >> 16));
    out[2] = clampModel(y + ((116130 * b + 32768) >> 16));
}

struct Image {
    // components is the count the decoder reports for the source. pixels holds the count per pixel
    // that the caller requested.
    int32_t width = 0, height = 0, components = 0;
    Bytes pixels;
};

Image decodeBytes(const Bytes& data, int32_t requested)
{
    Image image;
    // The memory source is passed as the context of its own read callback, so the decoder pulls
    // bytes from data through it.
    JpegMemorySource source{data.data(), data.size(), 0};
    uint8_t* pixels =
        decodeJpegStream(&JpegMemorySource::read, &source, &image.width, &image.height, &image.components, requested);
    // On failure no buffer comes back and pixels stays empty. Width, height and components keep
    // whatever the call stored, and the failure tests expect 0 for each.
    if (pixels) {
        // A request of -1 keeps the source's count. Otherwise the buffer has requested bytes per
        // pixel, so a grey 8 x 8 frame decoded at 4 is 256 bytes.
        int32_t per = requested == -1 ? image.components : requested;
        image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * per);
        // The pixels have already been copied out, so the decoder's buffer is released here with
        // std::free.
        std::free(pixels);
    }
    return image;
}

// ---------------------------------------------------------------------------
// Exact values

TEST(JpegExact, GreyDcOnlyBlockIs138)
{
    // Every one of the 64 samples must be dcSample(80) = 138.
    Image image = decodeBytes(greyDcOnly(), -1);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    ASSERT_EQ(image.components, 1);
    ASSERT_EQ(image.pixels.size(), 64u);
    for (uint8_t p : image.pixels)
        EXPECT_EQ(p, 138);
}

TEST(JpegExact, GreyExpandsToRequestedComponents)
{
    // Grey widened to four channels repeats the sample in R, G and B and sets alpha to 255.
    Image four = decodeBytes(greyDcOnly(), 4);
    ASSERT_EQ(four.pixels.size(), 64u * 4);
    for (size_t i = 0; i < four.pixels.size(); i += 4) {
        EXPECT_EQ(four.pixels[i], 138);
        EXPECT_EQ(four.pixels[i + 1], 138);
        EXPECT_EQ(four.pixels[i + 2], 138);
        EXPECT_EQ(four.pixels[i + 3], 255);
    }
    Image three = decodeBytes(greyDcOnly(), 3);
    ASSERT_EQ(three.pixels.size(), 64u * 3);
    for (uint8_t p : three.pixels)
        EXPECT_EQ(p, 138);
    // components keeps reporting the source's single channel even when three are requested.
    EXPECT_EQ(three.components, 1);
}

Bytes colourH1V1()
{
    SequentialImage image;
    // Each entry is {id, h, v, quant}: ids 1 to 3, 1 x 1 sampling and table 0. With blocksPerMcu
    // 3, every MCU holds one Y, one Cb and one Cr block, in that order.
    image.components = {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    image.blocks = {dcBlock(80), dcBlock(0), dcBlock(400)};
    image.blockComponent = {0, 1, 2};
    image.blocksPerMcu = 3;
    return buildSequential(image);
}

TEST(JpegExact, ColourH1V1Pixel)
{
    // 208, 102 and 138 are rgbModel(138, 128, 178), the samples of DC 80, 0 and 400.
    Image image = decodeBytes(colourH1V1(), 4);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.components, 3);
    ASSERT_EQ(image.pixels.size(), 64u * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        EXPECT_EQ(image.pixels[i], 208);
        EXPECT_EQ(image.pixels[i + 1], 102);
        EXPECT_EQ(image.pixels[i + 2], 138);
        EXPECT_EQ(image.pixels[i + 3], 255);
    }
    Image rgb = decodeBytes(colourH1V1(), 3);
    ASSERT_EQ(rgb.pixels.size(), 64u * 3);
    EXPECT_EQ(rgb.pixels[0], 208);
    EXPECT_EQ(rgb.pixels[1], 102);
    EXPECT_EQ(rgb.pixels[2], 138);
    Image grey = decodeBytes(colourH1V1(), 1);
    ASSERT_EQ(grey.pixels.size(), 64u);
    // The three grey weights sum to 65536, that is 1.0. Here (9030698 + 32768) >> 16 = 138.
    EXPECT_EQ(grey.pixels[0], (208 * 19595 + 102 * 38470 + 138 * 7471 + 32768) >> 16);
}

// Three components are YCbCr unless the stream marks them as R, G, B: an Adobe
// segment with transform 0, or without one the identifiers 'R', 'G', 'B'; a
// JFIF segment always means YCbCr.
TEST(JpegExact, ColourCodingFollowsTheMarkers)
{
    // A JFIF APP0 segment. Its length of 16 covers the length field, "JFIF" with its zero byte,
    // the version, the units, two densities and a zero thumbnail size.
    const Bytes jfif{0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                     0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    // An Adobe APP14 segment of length 14: the identifier, version 0x64, two zero flag words and
    // then the transform byte under test.
    auto adobe = [](uint8_t transform) {
        return Bytes{0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, transform};
    };
    // Adobe transform 0 placed after a JFIF segment. The last case expects YCbCr here, so JFIF
    // still decides.
    Bytes jfifThenAdobe = jfif;
    const Bytes adobeRgb = adobe(0);
    jfifThenAdobe.insert(jfifThenAdobe.end(), adobeRgb.begin(), adobeRgb.end());
    struct Case {
        const char* name;
        int32_t ids[3];
        Bytes segments; // put right after SOI
        bool rgb;
    };
    const Case cases[] = {
        {"numbered components", {1, 2, 3}, {}, false},
        {"identifiers R, G, B", {'R', 'G', 'B'}, {}, true},
        {"R, G, B under a JFIF segment", {'R', 'G', 'B'}, jfif, false},
        {"Adobe transform 0", {1, 2, 3}, adobeRgb, true},
        {"Adobe transform 1 over R, G, B", {'R', 'G', 'B'}, adobe(1), false},
        {"Adobe transform 0 after JFIF", {1, 2, 3}, jfifThenAdobe, false},
    };
    // The three blocks' samples: DC 80, 0 and 400 with quantiser 1.
    const int32_t samples[3] = {dcSample(80), dcSample(0), dcSample(400)};
    // converted holds the YCbCr result (208, 102, 138). The R, G, B cases instead expect the raw
    // samples 138, 128 and 178.
    int32_t converted[3];
    rgbModel(samples[0], samples[1], samples[2], converted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequentialImage image;
        image.components = {{c.ids[0], 1, 1, 0}, {c.ids[1], 1, 1, 0}, {c.ids[2], 1, 1, 0}};
        image.blocks = {dcBlock(80), dcBlock(0), dcBlock(400)};
        image.blockComponent = {0, 1, 2};
        image.blocksPerMcu = 3;
        Bytes stream = buildSequential(image);
        // The extra segments go in at offset 2, right after FF D8 and ahead of every segment the
        // builder wrote.
        stream.insert(stream.begin() + 2, c.segments.begin(), c.segments.end());
        const int32_t* expected = c.rgb ? samples : converted;
        // Both three and four channels are checked, because an alpha byte changes the stride of
        // the output.
        for (int32_t requested : {3, 4}) {
            SCOPED_TRACE(requested);
            Image decoded = decodeBytes(stream, requested);
            ASSERT_EQ(decoded.pixels.size(), 64u * requested);
            for (size_t i = 0; i < decoded.pixels.size(); i += requested) {
                ASSERT_EQ(decoded.pixels[i], expected[0]);
                ASSERT_EQ(decoded.pixels[i + 1], expected[1]);
                ASSERT_EQ(decoded.pixels[i + 2], expected[2]);
                if (requested == 4) {
                    ASSERT_EQ(decoded.pixels[i + 3], 255);
                }
            }
        }
    }
}

// 2 x 2 subsampled colour, 17 x 17 pixels: two MCUs across and down, every
// block with its own DC so that each pixel's source block is checked.
struct H2V2Case {
    Bytes stream;
    // The DC values actually coded, kept so that each pixel's expected colour can be rebuilt from
    // its MCU and block.
    std::vector<int32_t> yDc, cbDc, crDc; // per MCU: 4 luma values, 1 Cb, 1 Cr
};

H2V2Case buildH2V2(int32_t width, int32_t height)
{
    H2V2Case c;
    SequentialImage image;
    image.width = width;
    image.height = height;
    // Each coefficient is multiplied by 8 on dequantisation, so the models below use DC × 8.
    image.quant = 8;
    // Luma sampled 2 x 2 over 1 x 1 chroma gives a 16 x 16 MCU of four Y blocks, then Cb, then Cr,
    // which is six blocks.
    image.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    image.blocksPerMcu = 6;
    // For 17 x 17 this is (32 / 16) × (32 / 16) = 4 MCUs covering 32 x 32. The decoder must still
    // hand out only 17 pixels per line.
    int32_t mcus = ((width + 15) / 16) * ((height + 15) / 16);
    for (int32_t m = 0; m < mcus; m++) {
        for (int32_t b = 0; b < 4; b++) {
            // DC values run from -70 to 56. After × 8 they give samples 58 to 184, so no clamping
            // hides a block taken from the wrong place.
            int32_t dc = -70 + 31 * b + 11 * m;
            c.yDc.push_back(dc);
            image.blocks.push_back(dcBlock(dc));
            image.blockComponent.push_back(0);
        }
        int32_t cb = -40 + 23 * m, cr = 35 - 19 * m;
        c.cbDc.push_back(cb);
        c.crDc.push_back(cr);
        image.blocks.push_back(dcBlock(cb));
        image.blockComponent.push_back(1);
        image.blocks.push_back(dcBlock(cr));
        image.blockComponent.push_back(2);
    }
    c.stream = buildSequential(image);
    return c;
}

TEST(JpegExact, H2V2AtWidth17UsesWholeMcusAndHandsOutWidthPixels)
{
    H2V2Case c = buildH2V2(17, 17);
    // The line-by-line decoder output must equal the entry's four-channel output byte for byte.
    Decoded lines = decodeWithDecoder(c.stream);
    ASSERT_EQ(lines.error, 0);
    ASSERT_EQ(lines.pixels.size(), 17u * 17 * 4); // each line exactly 17 pixels
    Image image = decodeBytes(c.stream, 4);
    ASSERT_EQ(image.width, 17);
    ASSERT_EQ(image.height, 17);
    ASSERT_EQ(image.pixels, lines.pixels);
    for (int32_t y = 0; y < 17; y++) {
        for (int32_t x = 0; x < 17; x++) {
            // Picks the MCU from two across and two down. Worked: x = 16, y = 0 gives m = 1, b =
            // 0, and Y DC -70 + 11 = -59, which as -472 gives sample 69.
            int32_t m = (y / 16) * 2 + x / 16;
            int32_t b = ((y % 16) / 8) * 2 + (x % 16) / 8;
            int32_t expected[3];
            // Cb and Cr come only from the pixel's own MCU, so the test expects no blending across
            // MCU edges.
            rgbModel(dcSample(c.yDc[m * 4 + b] * 8), dcSample(c.cbDc[m] * 8), dcSample(c.crDc[m] * 8), expected);
            const uint8_t* p = &image.pixels[(y * 17 + x) * 4];
            ASSERT_EQ(p[0], expected[0]) << x << "," << y;
            ASSERT_EQ(p[1], expected[1]) << x << "," << y;
            ASSERT_EQ(p[2], expected[2]) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    }
}

// The integer inverse DCT against a double-precision reference, through the
// whole sequential path (run lengths, ZRL, long codes, negative values).
TEST(JpegExact, AcBlocksMatchReferenceTransform)
{
    SequentialImage image;
    image.width = 32;
    image.height = 8;
    // A fixed linear congruential generator makes the coefficients the same on every run.
    uint32_t seed = 12345;
    auto random = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 16) & 0x7FFF);
    };
    for (int32_t b = 0; b < 4; b++) {
        std::vector<int32_t> zz(64, 0);
        zz[0] = random() % 400 - 200;
        // Blocks 0 to 3 fill the first 3, 20, 64 and 10 zig-zag positions. This gives short runs,
        // long runs, a full block and a sparse one.
        int32_t used = b == 0 ? 3 : (b == 1 ? 20 : (b == 2 ? 64 : 10));
        for (int32_t k = 1; k < used; k++)
            zz[k] = (random() % 3 == 0) ? random() % 121 - 60 : 0;
        if (b == 3)
            zz[40] = -37; // a run longer than 16 before it
        image.blocks.push_back(zz);
        image.blockComponent.push_back(0);
    }
    Decoded d = decodeWithDecoder(buildSequential(image));
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), 32u * 8);
    const double pi = 3.14159265358979323846;
    for (int32_t b = 0; b < 4; b++) {
        // Maps a zig-zag index to its row-major position in the 8 x 8 block.
        static const int32_t zigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
        double natural[64] = {};
        for (int32_t k = 0; k < 64; k++)
            natural[zigZag[k]] = image.blocks[b][k];
        for (int32_t y = 0; y < 8; y++) {
            for (int32_t x = 0; x < 8; x++) {
                double sum = 0;
                for (int32_t v = 0; v < 8; v++) {
                    for (int32_t u = 0; u < 8; u++) {
                        // With the sqrt(1/2) weights on u = 0 and v = 0, the sum over 4 plus the
                        // 128 level shift is the standard 2-D inverse DCT.
                        double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
                        sum += cu * cv * natural[v * 8 + u] * std::cos((2 * x + 1) * u * pi / 16) *
                               std::cos((2 * y + 1) * v * pi / 16);
                    }
                }
                int32_t expected = clampModel(static_cast<int32_t>(std::lround(sum / 4 + 128)));
                // A grey frame gives one byte per pixel, with the four blocks side by side in
                // 32-pixel rows.
                int32_t got = d.pixels[y * 32 + b * 8 + x];
                // One step of difference is allowed for the integer transform's intermediate
                // rounding.
                EXPECT_LE(std::abs(got - expected), 1) << "block " << b << " at " << x << "," << y;
            }
        }
    }
}

// The accurate integer transform computed in full (every input, every row
// and column, sums modulo 2^32), independent of the decoder's shortcuts.
void fullIntegerTransform(const int16_t* in, uint8_t* out)
{
    // One 8-point 1-D transform, with an even half from x0, x2, x4, x6 and an odd half from x1,
    // x3, x5, x7. Constants are scaled by 2^13. The unsigned arithmetic wraps modulo 2^32 instead
    // of overflowing a signed type.
    auto pass = [](const uint32_t* x, uint32_t* sums) {
        uint32_t z1 = (x[2] + x[6]) * 4433u;
        uint32_t tmp2 = z1 - x[6] * 15137u, tmp3 = z1 + x[2] * 6270u;
        // The shift by 13 puts the unmultiplied inputs at the same scale as the constant products.
        uint32_t tmp0 = (x[0] + x[4]) << 13, tmp1 = (x[0] - x[4]) << 13;
        uint32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        uint32_t a0 = x[7], a1 = x[5], a2 = x[3], a3 = x[1];
        uint32_t z5 = (a0 + a1 + a2 + a3) * 9633u;
        uint32_t c1 = 0u - (a0 + a3) * 7373u, c2 = 0u - (a1 + a2) * 20995u;
        uint32_t c3 = z5 - (a0 + a2) * 16069u, c4 = z5 - (a1 + a3) * 3196u;
        uint32_t d0 = a0 * 2446u + c1 + c3, d1 = a1 * 16819u + c2 + c4;
        uint32_t d2 = a2 * 25172u + c2 + c3, d3 = a3 * 12299u + c1 + c4;
        // Butterfly outputs: even sums plus and minus odd sums, mirrored around the middle.
        const uint32_t s[8] = {tmp10 + d3, tmp11 + d2, tmp12 + d1, tmp13 + d0,
                               tmp13 - d0, tmp12 - d1, tmp11 - d2, tmp10 - d3};
        for (int32_t i = 0; i < 8; i++)
            sums[i] = s[i];
    };
    int32_t temp[64];
    for (int32_t r = 0; r < 8; r++) {
        uint32_t x[8], sums[8];
        for (int32_t i = 0; i < 8; i++)
            x[i] = static_cast<uint32_t>(static_cast<int32_t>(in[r * 8 + i]));
        pass(x, sums);
        for (int32_t i = 0; i < 8; i++)
            temp[r * 8 + i] = static_cast<int32_t>(sums[i] + 1024u) >> 11;
    }
    for (int32_t c = 0; c < 8; c++) {
        uint32_t x[8], sums[8];
        for (int32_t i = 0; i < 8; i++)
            x[i] = static_cast<uint32_t>(temp[i * 8 + c]);
        pass(x, sums);
        for (int32_t i = 0; i < 8; i++)
            out[i * 8 + c] =
                static_cast<uint8_t>(clampModel(static_cast<int32_t>(sums[i] + (128u << 18) + (1u << 17)) >> 18));
    }
}

// Both forms of the block transform against the full computation, on random
// blocks of every coefficient count: small, typical, full-range and extreme
// (±32767, -32768) coefficients; the extreme ones drive the row results past
// 16 bits.
TEST(JpegTransform, ScalarAndSse2MatchTheFullComputation)
{
    static const int32_t zigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // A different generator from the one above. Only the upper 24 bits of each state are returned.
    uint32_t seed = 99;
    auto random = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int32_t mismatches = 0;
    for (int32_t trial = 0; trial < 40000 && mismatches < 5; trial++) {
        // count cycles through 1 to 64, and kind changes every 64 trials over five kinds, so each
        // count meets each kind.
        const int32_t count = 1 + trial % 64;
        const int32_t kind = (trial / 64) % 5;
        int16_t block[64] = {};
        for (int32_t k = 0; k < count; k++) {
            int32_t value;
            switch (kind) {
            case 0:
                value = static_cast<int32_t>(random() % 41) - 20;
                break;
            case 1:
                value = (random() % 3 == 0) ? static_cast<int32_t>(random() % 2001) - 1000 : 0;
                break;
            case 2:
                value = static_cast<int32_t>(random() % 65536) - 32768;
                break;
            case 3:
                // Only the two extreme values, chosen at random, which push the row results past
                // 16 bits.
                value = (random() & 1) ? 32767 : -32768;
                break;
            default:
                value = static_cast<int32_t>(random() % 16001) - 8000;
                break;
            }
            // Only the first count zig-zag positions are filled, so the count passed to both
            // transforms holds for the block.
            block[zigZag[k]] = static_cast<int16_t>(value);
        }
        uint8_t expected[64], scalar[64], sse2[64];
        fullIntegerTransform(block, expected);
        // count is the number of leading zig-zag positions that may be non-zero.
        jpegInverseDctScalar(block, scalar, count);
        jpegInverseDctSse2(block, sse2, count);
        // Both forms must match the full computation byte for byte. After five failing trials the
        // loop stops.
        if (std::memcmp(expected, scalar, 64) != 0 || std::memcmp(expected, sse2, 64) != 0) {
            mismatches++;
            ADD_FAILURE() << "trial " << trial << " count " << count << " kind " << kind;
        }
    }
}

// Every (Y, Cb, Cr) triple through the decoder's colour conversion, in runs
// of 8 (the SSE2 width) and a ragged tail, against the fixed-point model.
TEST(JpegTransform, ColourConversionMatchesTheModelForEveryTriple)
{
    // 259 samples make 32 runs of 8 plus a tail of 3. Y runs through 0 to 255 and then 0 to 2.
    constexpr int32_t run = 256 + 3;
    uint8_t y[run], cb[run], cr[run], rgba[run * 4];
    int32_t mismatches = 0;
    for (int32_t b = 0; b < 256 && mismatches < 5; b++) {
        for (int32_t r = 0; r < 256 && mismatches < 5; r++) {
            for (int32_t i = 0; i < run; i++) {
                y[i] = static_cast<uint8_t>(i & 255);
                cb[i] = static_cast<uint8_t>(b);
                cr[i] = static_cast<uint8_t>(r);
            }
            // The output is four bytes per pixel, and every alpha byte must be 255.
            jpegYCbCrToRgba(y, cb, cr, run, rgba);
            for (int32_t i = 0; i < run; i++) {
                int32_t expected[3];
                rgbModel(y[i], b, r, expected);
                const uint8_t* p = rgba + i * 4;
                if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != 255) {
                    mismatches++;
                    ADD_FAILURE() << "Y " << int(y[i]) << " Cb " << b << " Cr " << r;
                    // Reports at most one failing Y for each (Cb, Cr) pair, and the outer loops
                    // end after five failures.
                    break;
                }
            }
        }
    }
}

TEST(JpegExact, SixteenBitQuantisationEntriesWrapToSigned)
{
    Bytes stream{0xFF, 0xD8};
    // High nibble 1 selects 16-bit entries, and low nibble 0 selects table 0.
    Bytes dqt{0x10}; // 16-bit entries, table 0
    for (int32_t i = 0; i < 64; i++) {
        dqt.push_back(0x80); // 0x8001 = -32767 as a signed 16-bit value
        dqt.push_back(0x01);
    }
    putSegment(stream, 0xDB, dqt);
    putSof(stream, 0xC0, 8, 8, {{1, 1, 1, 0}});
    HuffmanCodes dc = dcCodes(), ac = acCodes();
    putDht(stream, 0x00, dc);
    putDht(stream, 0x10, ac);
    // A single sequential scan over the full band 0 to 63, with no successive approximation.
    putSos(stream, {1}, 0, 63, 0, 0);
    BitWriter w(stream);
    int32_t predictor = 0;
    std::vector<int32_t> block = dcBlock(3);
    putBlock(w, dc, ac, block.data(), predictor);
    // Pads the last byte before EOI is appended.
    w.flush();
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    Decoded d = decodeWithDecoder(stream);
    ASSERT_EQ(d.error, 0);
    // 3 × -32767 = -98301. Its low 16 bits are 32771, which as signed is -32765. dcSample then
    // gives -4096 + 128, clamped to 0.
    int32_t coefficient = static_cast<int16_t>(static_cast<uint16_t>(3 * -32767));
    ASSERT_EQ(d.pixels.size(), 64u);
    EXPECT_EQ(d.pixels[0], dcSample(coefficient));
}

// Largest quantisers and coefficients: the DC predictor and the products wrap
// to 16 bits as the integer maths intends (the sanitizer builds check that no
// signed overflow happens on the way, the transform included).
TEST(JpegExact, ExtremeCoefficientsWrapToSixteenBits)
{
    // Forty 8 x 8 blocks in one 320-pixel row.
    const int32_t blocks = 40;
    Bytes stream{0xFF, 0xD8};
    Bytes dqt{0x10};
    for (int32_t i = 0; i < 64; i++) {
        // 0x7FFF = 32767, the largest positive 16-bit quantiser.
        dqt.push_back(0x7F);
        dqt.push_back(0xFF);
    }
    putSegment(stream, 0xDB, dqt);
    putSof(stream, 0xC0, 8 * blocks, 8, {{1, 1, 1, 0}});
    HuffmanCodes dc = dcCodes(), ac = acCodes();
    putDht(stream, 0x00, dc);
    putDht(stream, 0x10, ac);
    putSos(stream, {1}, 0, 63, 0, 0);
    BitWriter w(stream);
    int32_t predictor = 0;
    for (int32_t b = 0; b < blocks; b++) {
        std::vector<int32_t> block(64, 0);
        // Each DC is 2047 above the previous one, and block 39 reaches 81880, beyond the 16-bit
        // range.
        block[0] = 2047 * (b + 1);
        if (b % 2)
            for (int32_t k = 1; k < 64; k++)
                block[k] = (k % 2) ? 1023 : -1023;
        putBlock(w, dc, ac, block.data(), predictor);
    }
    w.flush();
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    Decoded d = decodeWithDecoder(stream);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), 64u * blocks);
    for (int32_t b = 0; b < blocks; b += 2) {
        // Computed unsigned so the test itself has no signed overflow. Worked for b = 0: 2047 ×
        // 32767 = 67074049, whose low 16 bits are 30721, and the sample clamps to 255.
        uint32_t product = static_cast<uint32_t>(2047 * (b + 1)) * 32767u;
        int32_t coefficient = static_cast<int16_t>(static_cast<uint16_t>(product));
        // With one byte per pixel, b × 8 is the first pixel of block b in row 0.
        EXPECT_EQ(d.pixels[b * 8], dcSample(coefficient)) << b;
    }
}

TEST(JpegExact, RestartIntervalsInHandBuiltStream)
{
    SequentialImage image;
    image.width = 40;
    image.height = 8;
    for (int32_t b = 0; b < 5; b++) {
        // The DC values -20, -10, 0, 10 and 20.
        image.blocks.push_back(dcBlock(10 * b - 20));
        image.blockComponent.push_back(0);
    }
    // Restarts after blocks 2 and 4 of the 5, so the stream carries RST0 and then RST1.
    image.restartInterval = 2;
    Bytes stream = buildSequential(image);
    Decoded d = decodeWithDecoder(stream);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), 40u * 8);
    for (int32_t b = 0; b < 5; b++)
        EXPECT_EQ(d.pixels[b * 8], dcSample(10 * b - 20)) << b;

    // RST1 where RST0 is due.
    for (size_t i = 0; i + 1 < stream.size(); i++) {
        // An FF byte in entropy data is followed by 00, so FF D0 here can only be the first
        // restart marker.
        if (stream[i] == 0xFF && stream[i + 1] == 0xD0) {
            stream[i + 1] = 0xD1;
            break;
        }
    }
    // The real-stream out-of-sequence test expects this same code.
    EXPECT_EQ(decodeWithDecoder(stream).error, -229);
}

// ---------------------------------------------------------------------------
// Progressive hand-built streams

TEST(JpegProgressive, HandBuiltScansCombine)
{
    // DC 80 in two passes (first with Al 1, then the refinement bit), and
    // coefficient 1 = 5 through an AC first scan.
    ProgressiveWriter p;
    // With Al 1 the first DC scan carries 80 >> 1 = 40. The refinement scan must then supply the
    // low bit.
    p.dcFirst({80}, 1);
    // A DC refinement scan: band 0 to 0, Ah 1, Al 0.
    putSos(p.out, {1}, 0, 0, 1, 0);
    p.out.push_back(0x7F);                              // refinement bit 0: DC stays 80 (bit 0 of 80 is 0)
    // The arguments are band 1 to 5, Ah 0, Al 0, and symbols given as {symbol, value, bits}.
    p.acScan(1, 5, 0, 0, {{0x03, 5, 3}, {0x00, 0, 0}}); // size 3, value 5, then end of band
    Bytes stream = p.finish();
    Decoded d = decodeWithDecoder(stream);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), 64u);
    // Model: coefficients 0 = 80, natural 1 = 5.
    const double pi = 3.14159265358979323846;
    for (int32_t x = 0; x < 8; x++) {
        // DC 80 contributes 80 / 8 = 10 to every pixel, and coefficient 1 adds a cosine along x.
        // Worked for x = 0: 10 + 0.867 + 128 rounds to 139.
        double value = 80.0 / 8 + (std::sqrt(0.5) * 5 * std::cos((2 * x + 1) * pi / 16)) / 4 * 1.0 + 128;
        EXPECT_LE(std::abs(d.pixels[x] - static_cast<int32_t>(std::lround(value))), 1) << x;
    }
}

// A named stream together with the error code the decoder must report for it.
struct FailureCase {
    const char* name;
    Bytes stream;
    int32_t expected;
};

std::vector<FailureCase> progressiveFailures()
{
    std::vector<FailureCase> cases;
    {
        // A refinement symbol with a zero run longer than what is left of the band.
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // Symbol 0xA1 is a run of 10 then size 1, but band 1 to 5 has only five positions.
        p.acScan(1, 5, 1, 0, {{0xA1, 1, 1}});
        cases.push_back({"refinement run past the band", p.finish(), -230});
    }
    {
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // Ah 1 makes this a refinement scan, where only sizes 0 and 1 occur, so 0x02 is rejected.
        p.acScan(1, 5, 1, 0, {{0x02, 1, 2}});
        cases.push_back({"refinement size 2", p.finish(), -230});
    }
    {
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // Band 60 to 63 has four positions, but symbol 0x51 asks for a run of 5 first.
        p.acScan(60, 63, 0, 0, {{0x51, 1, 1}});
        cases.push_back({"first AC run past 63", p.finish(), -230});
    }
    {
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // A 16-zero run from position 50 would end past 63.
        p.acScan(50, 63, 0, 0, {{0xF0, 0, 0}});
        cases.push_back({"ZRL past 63", p.finish(), -230});
    }
    {
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // The band starts at 5 but ends at 4.
        p.acScan(5, 4, 0, 0, {});
        cases.push_back({"band start after end", p.finish(), -227});
    }
    {
        ProgressiveWriter p;
        // A band that starts at 0 and reaches 5 mixes DC and AC, and no DC scan has come first.
        p.acScan(0, 5, 0, 0, {});
        cases.push_back({"DC scan with AC band", p.finish(), -227});
    }
    {
        ProgressiveWriter p;
        p.acScan(1, 64, 0, 0, {});
        cases.push_back({"band end 64", p.finish(), -227});
    }
    {
        ProgressiveWriter p;
        p.dcFirst({80}, 0);
        // Ah 2 with Al 0 would refine two bits at once.
        p.acScan(1, 5, 2, 0, {});
        cases.push_back({"refinement Ah 2 Al 0", p.finish(), -226});
    }
    {
        // A colour progressive frame whose AC scan names two components.
        Bytes out{0xFF, 0xD8};
        putDqt(out, 0, 1);
        putSof(out, 0xC2, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
        putDht(out, 0x10, acCodes());
        // Two components named in one AC scan of a three-component progressive frame.
        putSos(out, {1, 2}, 1, 5, 0, 0);
        out.insert(out.end(), {0xFF, 0xD9});
        cases.push_back({"AC scan with two components", out, -227});
    }
    {
        // Component 3 is never scanned and its quantisation table is undefined.
        Bytes out{0xFF, 0xD8};
        putDqt(out, 0, 1);
        // Component 3 selects table 2, while only table 0 is defined.
        putSof(out, 0xC2, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 2}});
        putDht(out, 0x00, dcCodes());
        putSos(out, {1, 2}, 0, 0, 0, 0);
        // Two bytes of entropy data for the DC scan, then EOI.
        out.insert(out.end(), {0x00, 0x00});
        out.insert(out.end(), {0xFF, 0xD9});
        cases.push_back({"unscanned component without quantisation table", out, -235});
    }
    {
        ProgressiveWriter p;
        // A DHT holding only its length field, then an SOI where the next scan should begin.
        p.out.insert(p.out.end(), {0xFF, 0xC4, 0x00, 0x02}); // an empty DHT
        p.out.insert(p.out.end(), {0xFF, 0xD8});
        cases.push_back({"SOI where a scan is expected", p.finish(), -240});
    }
    return cases;
}

TEST(JpegProgressive, MalformedScansFail)
{
    for (const auto& c : progressiveFailures())
        EXPECT_EQ(decodeWithDecoder(c.stream).error, c.expected) << c.name;
}

// ---------------------------------------------------------------------------
// Malformed streams

// Finds the first occurrence of FF marker.
size_t findMarker(const Bytes& s, uint8_t marker)
{
    // Returns s.size() when absent, so callers can test the result against the size.
    for (size_t i = 0; i + 1 < s.size(); i++)
        if (s[i] == 0xFF && s[i + 1] == marker)
            return i;
    return s.size();
}

Bytes inserted(Bytes s, size_t at, const Bytes& what)
{
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return s;
}

// The grey stream, with its parts taken apart for editing.
struct GreyParts {
    Bytes soi{0xFF, 0xD8};
    Bytes dqt, sof, dht, sos, data;
    GreyParts()
    {
        putDqt(dqt, 0, 1);
        putSof(sof, 0xC0, 8, 8, {{1, 1, 1, 0}});
        putDht(dht, 0x00, dcCodes());
        putDht(dht, 0x10, acCodes());
        putSos(sos, {1}, 0, 63, 0, 0);
        Bytes whole = greyDcOnly();
        size_t start = findMarker(whole, 0xDA);
        // The length counts its own two bytes but not the marker. data is everything after the SOS
        // header, the entropy bytes and EOI included.
        size_t length = (whole[start + 2] << 8) | whole[start + 3];
        // This data decodes only under headers equal to those buildSequential wrote, which the
        // parts built above are meant to repeat.
        data.assign(whole.begin() + static_cast<std::ptrdiff_t>(start + 2 + length), whole.end());
    }
    // Concatenates the parts in the order given.
    Bytes join(const std::vector<const Bytes*>& parts) const
    {
        Bytes out;
        for (const Bytes* p : parts)
            out.insert(out.end(), p->begin(), p->end());
        return out;
    }
    Bytes standard() const { return join({&soi, &dqt, &sof, &dht, &sos, &data}); }
    Bytes withSof(const Bytes& s) const { return join({&soi, &dqt, &s, &dht, &sos, &data}); }
    Bytes withSos(const Bytes& s) const { return join({&soi, &dqt, &sof, &dht, &s, &data}); }
    // The extra segment sits directly after SOI, before any table.
    Bytes withExtra(const Bytes& extra) const { return join({&soi, &extra, &dqt, &sof, &dht, &sos, &data}); }
};

Bytes sofWith(uint8_t marker, int32_t precision, int32_t width, int32_t height, std::vector<ComponentLayout> comps,
              int32_t lengthAdjust = 0)
{
    // The SOF payload: precision, then height and width as big-endian pairs, the component count,
    // and per component its id, its h << 4 | v byte and its table.
    Bytes p{static_cast<uint8_t>(precision),  static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),       static_cast<uint8_t>(comps.size())};
    for (const auto& c : comps) {
        p.push_back(static_cast<uint8_t>(c.id));
        p.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
        p.push_back(static_cast<uint8_t>(c.quant));
    }
    Bytes out;
    putSegment(out, marker, p);
    // Payload size plus 2 is the true length. A non-zero lengthAdjust writes a wrong one over
    // bytes 2 and 3.
    int32_t length = static_cast<int32_t>(p.size()) + 2 + lengthAdjust;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    return out;
}

// Writes no length field, so each case spells out whatever length bytes it needs, or none for
// standalone markers.
Bytes rawSegment(uint8_t marker, const Bytes& bytesAfterMarker)
{
    Bytes out;
    out.push_back(0xFF);
    out.push_back(marker);
    for (uint8_t b : bytesAfterMarker)
        out.push_back(b);
    return out;
}

Bytes sosWith(std::vector<std::pair<int32_t, int32_t>> selectors, int32_t lengthAdjust = 0)
{
    // Each selector pair is a component id and a table byte (DC table high nibble, AC low). Then
    // come band 0 to 63 and Ah/Al 0.
    Bytes p{static_cast<uint8_t>(selectors.size())};
    for (auto& s : selectors) {
        p.push_back(static_cast<uint8_t>(s.first));
        p.push_back(static_cast<uint8_t>(s.second));
    }
    p.insert(p.end(), {0, 63, 0});
    Bytes out;
    putSegment(out, 0xDA, p);
    int32_t length = static_cast<int32_t>(p.size()) + 2 + lengthAdjust;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    return out;
}

std::vector<FailureCase> malformedStreams()
{
    GreyParts g;
    const std::vector<ComponentLayout> grey{{1, 1, 1, 0}};
    const std::vector<ComponentLayout> colour{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    std::vector<FailureCase> cases;
    auto add = [&](const char* name, Bytes stream, int32_t code) { cases.push_back({name, std::move(stream), code}); };

    // 4096 bytes of leading junk must fail, while the 4095 bytes of the test below are skipped.
    Bytes junk(4096, 0x20);
    add("no SOI within 4096 bytes", inserted(g.standard(), 0, junk), -239);
    // An EOI appears after one stray byte, before any SOI.
    add("EOI before SOI", inserted(g.standard(), 0, {0x11, 0xFF, 0xD9}), -239);
    // An SOI at offset 1 followed only by zero bytes.
    add("SOI found late without a marker after it", Bytes{0x00, 0xFF, 0xD8, 0x00, 0x00}, -239);
    add("empty stream", Bytes{}, -239);

    add("lossless frame", g.withSof(sofWith(0xC3, 8, 8, 8, grey)), -238);
    add("arithmetic frame", g.withSof(sofWith(0xC9, 8, 8, 8, grey)), -241);
    add("DAC segment", g.withExtra(rawSegment(0xCC, {0x00, 0x04, 0x00, 0x00})), -241);
    add("12-bit precision", g.withSof(sofWith(0xC0, 12, 8, 8, grey)), -251);
    add("height 0", g.withSof(sofWith(0xC0, 8, 8, 0, grey)), -250);
    add("height 16385", g.withSof(sofWith(0xC0, 8, 8, 16385, grey)), -250);
    add("width 0", g.withSof(sofWith(0xC0, 8, 0, 8, grey)), -249);
    add("width 16385", g.withSof(sofWith(0xC0, 8, 16385, 8, grey)), -249);
    add("five components",
        g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}})),
        -248);
    add("SOF length", g.withSof(sofWith(0xC0, 8, 8, 8, grey, 1)), -247);
    add("segment length 1", g.withExtra(rawSegment(0xE1, {0x00, 0x01})), -246);
    add("DRI length 5", g.withExtra(rawSegment(0xDD, {0x00, 0x05, 0x00, 0x01, 0x00})), -245);
    add("RST between segments", g.withExtra(rawSegment(0xD3, {})), -240);
    add("TEM between segments", g.withExtra(rawSegment(0x01, {})), -240);
    add("JPG between segments", g.withExtra(rawSegment(0xC8, {})), -240);

    add("DQT length 1", g.withExtra(rawSegment(0xDB, {0x00, 0x01})), -253);
    {
        Bytes dqt;
        putDqt(dqt, 4, 1);
        add("DQT table 4", g.withExtra(dqt), -252);
        Bytes shortDqt = dqt;
        // Byte 4 is the first payload byte, which holds the precision and table number.
        shortDqt[4] = 0x00;                                  // table 0
        // The length drops by one and the last entry byte goes, so the 64-entry table runs past
        // its segment.
        shortDqt[3] = static_cast<uint8_t>(shortDqt[3] - 1); // one byte short
        shortDqt.pop_back();
        add("DQT table longer than its segment", g.withExtra(shortDqt), -237);
    }
    add("DHT length 1", g.withExtra(rawSegment(0xC4, {0x00, 0x01})), -254);
    {
        Bytes dht;
        putDht(dht, 0x00, dcCodes());
        Bytes shortDht = dht;
        shortDht[3] = static_cast<uint8_t>(shortDht[3] - 1);
        shortDht.pop_back();
        add("DHT table longer than its segment", g.withExtra(shortDht), -254);
        Bytes slot = dht;
        // Class 1 (AC), table 4.
        slot[4] = 0x14; // AC table 4 = slot 8
        add("DHT slot 8", g.withExtra(slot), -255);
        Bytes dcSlot = dht;
        // Class 0 (DC), table 8.
        dcSlot[4] = 0x08;
        add("DHT DC slot 8", g.withExtra(dcSlot), -255);
    }
    {
        // 16 codes of each length 1 to 16 = 256 codes.
        Bytes p{0x00};
        // Sixteen codes at each of the sixteen lengths, 256 in all, followed by 256 symbols.
        for (int32_t i = 0; i < 16; i++)
            p.push_back(16);
        for (int32_t i = 0; i < 256; i++)
            p.push_back(static_cast<uint8_t>(i));
        Bytes dht;
        putSegment(dht, 0xC4, p);
        // No more than two codes fit at length 1, so the first length already over-fills the
        // space.
        add("DHT with 256 codes", g.withExtra(dht), -256);
        // Three codes of length 1 over-fill the code space.
        Bytes q{0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        Bytes full;
        putSegment(full, 0xC4, q);
        add("DHT over-full lengths", g.withExtra(full), -256);
        // Two of length 1 and one of length 2.
        Bytes r{0x00, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        Bytes full2;
        putSegment(full2, 0xC4, r);
        add("DHT code reaching 2^L", g.withExtra(full2), -256);
    }

    // These cases keep the frame and change only the SOS payload or length.
    add("SOS with no components", g.withSos(sosWith({})), -244);
    add("SOS length", g.withSos(sosWith({{1, 0}}, 1)), -244);
    add("SOS with more components than the frame", g.withSos(sosWith({{1, 0}, {1, 0}})), -244);
    add("SOS selector unknown", g.withSos(sosWith({{7, 0}})), -243);
    // 0x30 asks for DC table 3, and only tables 0 exist.
    add("SOS without its DC table", g.withSos(sosWith({{1, 0x30}})), -234);
    // 0x02 asks for AC table 2.
    add("SOS without its AC table", g.withSos(sosWith({{1, 0x02}})), -234);
    add("quantisation table undefined", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 1, 1, 2}})), -235);
    // Selector 9 lies outside the four quantisation tables.
    add("quantisation selector above 3", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 1, 1, 9}})), -235);
    // The headers end without any SOS, data or EOI.
    add("no scan", g.join({&g.soi, &g.dqt, &g.sof, &g.dht}), -240);

    // Frames with two or four components are rejected. The accepted counts shown are 1 and 3.
    add("two components", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}})), -232);
    add("four components", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}})),
        -232);
    // Sampling layouts accepted in this file are 1 x 1 grey, 1 x 1 colour and 2 x 2 luma. The
    // layouts below are rejected.
    add("grey sampled 2 x 2", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 2, 2, 0}})), -231);
    add("chroma sampled 2 x 1", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 2, 2, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}})), -231);
    add("luma sampled 3 x 1", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}})), -231);
    add("luma sampled 0 x 0", g.withSof(sofWith(0xC0, 8, 8, 8, {{1, 0, 0, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}})), -231);
    {
        // Colour frame, scan repeating the luma selector.
        Bytes sos = sosWith({{1, 0}, {1, 0}});
        // A three-component frame under a scan that names luma twice.
        Bytes sof = sofWith(0xC0, 8, 8, 8, colour);
        add("SOS repeated selector", g.join({&g.soi, &g.dqt, &sof, &g.dht, &sos, &g.data}), -243);
    }
    {
        // Sequential AC run past 63: a ZRL at k = 49 (after a size-1 value at 48).
        Bytes out{0xFF, 0xD8};
        out.insert(out.end(), g.dqt.begin(), g.dqt.end());
        out.insert(out.end(), g.sof.begin(), g.sof.end());
        out.insert(out.end(), g.dht.begin(), g.dht.end());
        out.insert(out.end(), g.sos.begin(), g.sos.end());
        HuffmanCodes dc = dcCodes(), ac = acCodes();
        Bytes zrl = out;
        {
            BitWriter w(zrl);
            // DC symbol 0 is a zero difference.
            putSymbol(w, dc, 0);
            putSymbol(w, ac, 0xF0);
            putSymbol(w, ac, 0xF0);
            putSymbol(w, ac, 0xF0);
            // Starting at k = 1, three ZRLs advance through 17 and 33 to 49. This fourth one would
            // reach 65.
            putSymbol(w, ac, 0xF0); // k = 49 here
            w.flush();
            zrl.insert(zrl.end(), {0xFF, 0xD9});
        }
        add("ZRL past 63", zrl, -230);
        Bytes run = out;
        {
            BitWriter w(run);
            putSymbol(w, dc, 0);
            putSymbol(w, ac, 0xF0);
            putSymbol(w, ac, 0xF0);
            putSymbol(w, ac, 0xF0); // k = 49
            // Symbol 0xF1 is a run of 15 then size 1, landing at 49 + 15 = 64.
            putSymbol(w, ac, 0xF1); // 15 zeros then a value at 64
            // The one-bit magnitude of that value.
            w.put(1, 1);
            w.flush();
            run.insert(run.end(), {0xFF, 0xD9});
        }
        add("run past 63", run, -230);
    }
    return cases;
}

TEST(JpegFailures, MalformedStreamsGiveTheirCodes)
{
    for (const auto& c : malformedStreams()) {
        Decoded d = decodeWithDecoder(c.stream);
        EXPECT_EQ(d.error, c.expected) << c.name;
        // The entry gives no image and no size for all of them.
        Image image = decodeBytes(c.stream, 4);
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_EQ(image.width, 0) << c.name;
        EXPECT_EQ(image.height, 0) << c.name;
        EXPECT_EQ(image.components, 0) << c.name;
    }
}

TEST(JpegFailures, LeadingDataUpTo4095BytesIsSkipped)
{
    GreyParts g;
    // 4095 bytes of junk before SOI are still skipped, and the image decodes to 138.
    Bytes junk(4095, 0x20);
    Image image = decodeBytes(inserted(g.standard(), 0, junk), 1);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.pixels.size(), 64u);
    EXPECT_EQ(image.pixels[0], 138);
}

TEST(JpegFailures, LargestHeaderIsAccepted)
{
    GreyParts g;
    // 16384 is accepted where 16385 fails. Only the header is read, so no pixel buffer for this
    // size is made.
    Bytes stream = g.withSof(sofWith(0xC0, 8, 16384, 16384, {{1, 1, 1, 0}}));
    JpegMemorySource source{stream.data(), stream.size(), 0};
    JpegDecoder decoder;
    decoder.readHeader(&JpegMemorySource::read, &source);
    EXPECT_EQ(decoder.errorCode(), 0);
    EXPECT_EQ(decoder.imageWidth(), 16384);
    EXPECT_EQ(decoder.imageHeight(), 16384);
}

// A reader that delivers no bytes, counts its calls, returns a chosen result and can raise the end
// flag.
struct CountingReader {
    int32_t calls = 0;
    int32_t result = 0;
    uint8_t setsEnd = 0;
    // Matches the read-callback signature, but never touches destination or capacity.
    static int32_t read(void* context, uint8_t* destination, int32_t capacity, uint8_t* endOfData)
    {
        auto* self = static_cast<CountingReader*>(context);
        self->calls++;
        if (self->setsEnd)
            *endOfData = 1;
        return self->result;
    }
};

TEST(JpegFailures, BadRequestsReadNothing)
{
    // Requests of -1, 1, 3 and 4 are used elsewhere. These four must fail before the reader is
    // called.
    for (int32_t requested : {0, 2, 5, -2}) {
        CountingReader reader;
        // Preset to 7 so the test sees the entry reset the outputs to 0.
        int32_t w = 7, h = 7, c = 7;
        EXPECT_EQ(decodeJpegStream(&CountingReader::read, &reader, &w, &h, &c, requested), nullptr);
        EXPECT_EQ(reader.calls, 0);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(c, 0);
    }
    int32_t w = 7, h = 7, c = 7;
    // A null reader fails too, and still zeroes the outputs.
    EXPECT_EQ(decodeJpegStream(nullptr, nullptr, &w, &h, &c, 4), nullptr);
    EXPECT_EQ(w, 0);
}

TEST(JpegFailures, ReaderFailureAndSilence)
{
    CountingReader failing;
    // A negative result from the reader gives -225.
    failing.result = -1;
    JpegDecoder a;
    a.readHeader(&CountingReader::read, &failing);
    EXPECT_EQ(a.errorCode(), -225);

    // A reader that delivers nothing without ever signalling the end: the
    // decoder treats it as the end of the data instead of asking forever.
    CountingReader silent;
    JpegDecoder b;
    b.readHeader(&CountingReader::read, &silent);
    EXPECT_EQ(b.errorCode(), -239);
    // The decoder gives up after at most two empty reads.
    EXPECT_LE(silent.calls, 2);
}

TEST(JpegFailures, ErrorAfterTheLastRowKeepsTheImage)
{
    // A complete image followed by an RST marker and a broken DHT before EOI.
    Bytes stream = greyDcOnly();
    // Drops the trailing EOI.
    stream.resize(stream.size() - 2);
    // Adds a DHT claiming length 1, then RST5, then EOI, all after the complete image.
    stream.insert(stream.end(), {0xFF, 0xC4, 0x00, 0x01, 0xFF, 0xD5, 0xFF, 0xD9});
    Image image = decodeBytes(stream, 1);
    ASSERT_EQ(image.pixels.size(), 64u);
    // The last pixel is still delivered despite the error that follows.
    EXPECT_EQ(image.pixels[63], 138);
}

// ---------------------------------------------------------------------------
// Real images made with libjpeg-turbo's cjpeg, against its djpeg output.

std::string dataPath(const char* name)
{
    // TARROWIN_TEST_DATA is a string literal, joined here with the jpeg subfolder.
    return std::string(TARROWIN_TEST_DATA) + "/jpeg/" + name;
}

// Binary PGM (P5) or PPM (P6) without comments.
bool readPnm(const std::string& path, Image& image)
{
    Bytes bytes;
    if (!readWholeFile(path, bytes) || bytes.size() < 2 || bytes[0] != 'P')
        return false;
    // P5 means one channel, and any other second byte is read as three.
    image.components = bytes[1] == '5' ? 1 : 3;
    size_t pos = 2;
    int32_t fields[3] = {};
    // Reads width, height and maxval as decimal digits after whitespace. A field with no digits
    // stays 0.
    for (int32_t& field : fields) {
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            pos++;
        while (pos < bytes.size() && std::isdigit(bytes[pos]))
            field = field * 10 + (bytes[pos++] - '0');
    }
    // Skips the single whitespace byte that separates maxval from the samples.
    pos++;
    image.width = fields[0];
    image.height = fields[1];
    size_t size = static_cast<size_t>(image.width) * image.height * image.components;
    // Fails when the file holds fewer samples than width × height × components.
    if (bytes.size() < pos + size)
        return false;
    image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return true;
}

// A fixture pair with its allowed worst and mean per-sample difference.
struct RealCase {
    const char* jpeg;
    const char* reference;
    int32_t maxDifference; // per sample
    double maxMean;        // mean absolute difference
};

// Runs MatchesReference once for each RealCase listed in INSTANTIATE_TEST_SUITE_P.
class JpegReal : public testing::TestWithParam<RealCase> {};

TEST_P(JpegReal, MatchesReference)
{
    const RealCase& c = GetParam();
    Bytes stream;
    Image reference;
    if (!readWholeFile(dataPath(c.jpeg), stream) || !readPnm(dataPath(c.reference), reference))
        FAIL() << "fixture missing: " << c.jpeg;
    // The decode requests the reference's channel count: 1 for PGM, 3 for PPM.
    Image image = decodeBytes(stream, reference.components);
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    ASSERT_EQ(image.pixels.size(), reference.pixels.size());
    int32_t worst = 0;
    double total = 0;
    for (size_t i = 0; i < image.pixels.size(); i++) {
        int32_t diff = std::abs(image.pixels[i] - reference.pixels[i]);
        worst = diff > worst ? diff : worst;
        total += diff;
    }
    // The mean is over every sample, so a few large differences can pass while a broad bias
    // cannot.
    double mean = total / static_cast<double>(image.pixels.size());
    EXPECT_LE(worst, c.maxDifference);
    EXPECT_LE(mean, c.maxMean) << "worst " << worst;
}

// Grey: the two transforms differ only in their intermediate rounding (±1).
// 4:4:4 colour: a ±1 in Cb moves blue by up to 2 through the 1.772 weight.
// Subsampled images: the reference (without smoothing) replicates chroma as
// this decoder does; a chroma sample's rounding reaches up to four pixels and
// adds to the luma's, so single samples may differ by 3.
// Colour stored as R, G, B has no conversion: each sample is one transform's
// output, as for grey.
INSTANTIATE_TEST_SUITE_P(Fixtures, JpegReal,
                         testing::Values(RealCase{"grey.jpg", "grey.pgm", 1, 0.1},
                                         RealCase{"progressivegrey.jpg", "progressivegrey.pgm", 1, 0.1},
                                         RealCase{"baseline444.jpg", "baseline444.ppm", 2, 0.1},
                                         RealCase{"progressive444.jpg", "progressive444.ppm", 2, 0.1},
                                         RealCase{"baseline420.jpg", "baseline420.ppm", 3, 0.2},
                                         RealCase{"baseline422.jpg", "baseline422.ppm", 3, 0.2},
                                         RealCase{"baseline440.jpg", "baseline440.ppm", 3, 0.2},
                                         RealCase{"restart420.jpg", "restart420.ppm", 3, 0.2},
                                         RealCase{"progressive420.jpg", "progressive420.ppm", 3, 0.2},
                                         RealCase{"separate420.jpg", "separate420.ppm", 3, 0.2},
                                         RealCase{"separaterestart444.jpg", "separaterestart444.ppm", 2, 0.1},
                                         RealCase{"lumafirst422.jpg", "lumafirst422.ppm", 3, 0.2},
                                         RealCase{"rgb.jpg", "rgb.ppm", 1, 0.1},
                                         RealCase{"rgbnoadobe.jpg", "rgbnoadobe.ppm", 1, 0.1}));

TEST(JpegRealStreams, TruncatedScanCompletesWithoutRestarts)
{
    Bytes stream;
    if (!readWholeFile(dataPath("baseline420.jpg"), stream))
        FAIL() << "fixture missing";
    size_t sos = findMarker(stream, 0xDA);
    // Keeps the headers and the SOS marker plus 40 bytes, cutting the scan short.
    stream.resize(sos + 40);
    Image image = decodeBytes(stream, 4);
    // Without restart markers, the truncated scan still yields a full 45 x 37 image.
    EXPECT_EQ(image.width, 45);
    EXPECT_EQ(image.height, 37);
    EXPECT_EQ(image.pixels.size(), 45u * 37 * 4);
}

TEST(JpegRealStreams, TruncatedScanWithRestartsFails)
{
    Bytes stream;
    if (!readWholeFile(dataPath("restart420.jpg"), stream))
        FAIL() << "fixture missing";
    size_t sos = findMarker(stream, 0xDA);
    stream.resize(sos + 40);
    // With restart markers the same cut fails with -229.
    EXPECT_EQ(decodeWithDecoder(stream).error, -229);
}

TEST(JpegRealStreams, RestartOutOfSequenceFails)
{
    Bytes stream;
    if (!readWholeFile(dataPath("restart420.jpg"), stream))
        FAIL() << "fixture missing";
    // RST2 where RST1 is due.
    size_t rst = findMarker(stream, 0xD1);
    // The fixture must contain RST1 for this edit to mean anything.
    ASSERT_LT(rst, stream.size());
    // The first RST1 becomes RST2, so the sequence skips a number.
    stream[rst + 1] = 0xD2;
    EXPECT_EQ(decodeWithDecoder(stream).error, -229);
}

TEST(JpegRealStreams, ColourToGreyUsesTheWeightedSum)
{
    Bytes stream;
    if (!readWholeFile(dataPath("baseline444.jpg"), stream))
        FAIL() << "fixture missing";
    Image rgb = decodeBytes(stream, 3);
    Image grey = decodeBytes(stream, 1);
    ASSERT_EQ(grey.pixels.size() * 3, rgb.pixels.size());
    for (size_t i = 0; i < grey.pixels.size(); i++) {
        const uint8_t* p = &rgb.pixels[i * 3];
        // Each grey sample must equal the rounded weighted sum of that pixel's own RGB output.
        ASSERT_EQ(grey.pixels[i], (p[0] * 19595 + p[1] * 38470 + p[2] * 7471 + 32768) >> 16);
    }
}

TEST(JpegRealStreams, EveryPrefixFailsCleanlyOrDecodes)
{
    for (const char* name : {"progressive420.jpg", "separate420.jpg"}) {
        SCOPED_TRACE(name);
        Bytes stream;
        if (!readWholeFile(dataPath(name), stream))
            FAIL() << "fixture missing";
        // Every seventh prefix length from 0 upward, the empty stream included.
        for (size_t n = 0; n < stream.size(); n += 7) {
            Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            Image image = decodeBytes(prefix, 4);
            // A prefix either fails with zero sizes or decodes to the full 45 x 37 image, never to
            // some other size.
            if (image.pixels.empty()) {
                EXPECT_EQ(image.width, 0);
                EXPECT_EQ(image.height, 0);
            } else {
                EXPECT_EQ(image.pixels.size(), 45u * 37 * 4);
            }
        }
    }
}

} // namespace
