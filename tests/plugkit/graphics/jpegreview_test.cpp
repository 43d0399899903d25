// Further decoder cases: the exact integer transform against an independent
// model, the 2 x 1 and 1 x 2 layouts, progressive end-of-band runs,
// refinement and restarts, restart search limits and marker handling.
#include "plugkit/graphics/jpegload.h"

#include "tests/plugkit/graphics/jpegwriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plugkit;

namespace {

using namespace plugkit::jpegtest;

// ---------------------------------------------------------------------------
// Independent models

constexpr int32_t zigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int32_t clampModel(int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v));
}

// One 8-point pass of the accurate integer transform (13-bit constants),
// written from the factorisation in 64-bit arithmetic: the sums before
// descaling.
void idctModelPass(const int64_t in[8], int64_t out[8])
{
    int64_t z1 = (in[2] + in[6]) * 4433;
    int64_t t2 = z1 - in[6] * 15137;
    int64_t t3 = z1 + in[2] * 6270;
    int64_t t0 = (in[0] + in[4]) * 8192;
    int64_t t1 = (in[0] - in[4]) * 8192;
    int64_t e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;

    int64_t a7 = in[7], a5 = in[5], a3 = in[3], a1 = in[1];
    int64_t s1 = a7 + a1, s2 = a5 + a3, s3 = a7 + a3, s4 = a5 + a1;
    int64_t s5 = (s3 + s4) * 9633;
    int64_t m1 = s1 * -7373, m2 = s2 * -20995, m3 = s3 * -16069 + s5, m4 = s4 * -3196 + s5;
    int64_t o0 = a7 * 2446 + m1 + m3;
    int64_t o1 = a5 * 16819 + m2 + m4;
    int64_t o2 = a3 * 25172 + m2 + m3;
    int64_t o3 = a1 * 12299 + m1 + m4;
    out[0] = e0 + o3;
    out[7] = e0 - o3;
    out[1] = e1 + o2;
    out[6] = e1 - o2;
    out[2] = e2 + o1;
    out[5] = e2 - o1;
    out[3] = e3 + o0;
    out[4] = e3 - o0;
}

int64_t shiftModel(int64_t value, int32_t bits)
{
    // Floor division by 2^bits, written without relying on shifts of
    // negative numbers.
    int64_t d = int64_t{1} << bits;
    return value >= 0 ? value / d : -((-value + d - 1) / d);
}

// The whole block: a row pass over each row of horizontal frequencies
// descaled by 11 bits, then a column pass descaled by 18 bits with the level
// shift; a block with only its DC uses the DC rule.
void idctModel(const int32_t natural[64], bool dcOnly, uint8_t out[64])
{
    if (dcOnly) {
        int32_t v = clampModel(shiftModel(natural[0] + 4, 3) + 128);
        for (int32_t i = 0; i < 64; i++)
            out[i] = static_cast<uint8_t>(v);
        return;
    }
    int64_t temp[64];
    for (int32_t r = 0; r < 8; r++) {
        int64_t in[8], sums[8];
        for (int32_t c = 0; c < 8; c++)
            in[c] = natural[r * 8 + c];
        idctModelPass(in, sums);
        for (int32_t c = 0; c < 8; c++)
            temp[r * 8 + c] = shiftModel(sums[c] + 1024, 11);
    }
    for (int32_t c = 0; c < 8; c++) {
        int64_t in[8], sums[8];
        for (int32_t r = 0; r < 8; r++)
            in[r] = temp[r * 8 + c];
        idctModelPass(in, sums);
        for (int32_t r = 0; r < 8; r++)
            out[r * 8 + c] =
                static_cast<uint8_t>(clampModel(shiftModel(sums[r] + (int64_t{128} << 18) + (1 << 17), 18)));
    }
}

// Samples of a block given in zig-zag order (already dequantised).
void samplesOf(const std::vector<int32_t>& zz, uint8_t out[64])
{
    int32_t natural[64] = {};
    int32_t last = 0;
    for (int32_t k = 0; k < 64; k++) {
        natural[zigZag[k]] = zz[k];
        if (zz[k] != 0)
            last = k;
    }
    idctModel(natural, last == 0, out);
}

void rgbModel(int32_t y, int32_t cb, int32_t cr, int32_t out[3])
{
    int32_t c = cr - 128, b = cb - 128;
    out[0] = clampModel(y + ((91881 * c + 32768) >> 16));
    out[1] = clampModel(y + ((-46802 * c + -22554 * b + 32768) >> 16));
    out[2] = clampModel(y + ((116130 * b + 32768) >> 16));
}

// A sequential stream with the end-of-band runs in its AC table.
struct Sequential : SequentialImage {
    Sequential() { endOfBandRuns = true; }
};

// ---------------------------------------------------------------------------
// The transform, bit for bit

TEST(JpegReviewTransform, SequentialBlocksEqualTheIntegerModel)
{
    // Blocks of every shape the skipping rules distinguish: one AC value in
    // each zig-zag position, sparse and dense blocks, values that reach the
    // clamps, and blocks whose allowed inputs are zero after all.
    std::vector<std::vector<int32_t>> blocks;
    for (int32_t k = 1; k < 64; k++) {
        std::vector<int32_t> zz = dcBlock(-37 + 3 * k);
        zz[k] = (k % 2) ? 91 - k : -(50 + k);
        blocks.push_back(zz);
    }
    uint32_t seed = 987654321u;
    auto random = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>(seed >> 8);
    };
    for (int32_t n = 0; n < 40; n++) {
        std::vector<int32_t> zz(64, 0);
        zz[0] = random() % 1800 - 900;
        int32_t used = 2 + random() % 63;
        int32_t chance = 1 + n % 4;
        for (int32_t k = 1; k < used; k++)
            zz[k] = (random() % chance == 0) ? random() % 601 - 300 : 0;
        blocks.push_back(zz);
    }
    Sequential image;
    image.width = 8 * static_cast<int32_t>(blocks.size());
    image.blocks = blocks;
    image.blockComponent.assign(blocks.size(), 0);
    Decoded d = decodeWithDecoder(buildSequential(image));
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), static_cast<size_t>(image.width) * 8);
    for (size_t b = 0; b < blocks.size(); b++) {
        uint8_t expected[64];
        samplesOf(blocks[b], expected);
        for (int32_t y = 0; y < 8; y++)
            for (int32_t x = 0; x < 8; x++)
                ASSERT_EQ(d.pixels[static_cast<size_t>(y) * image.width + b * 8 + x], expected[y * 8 + x])
                    << "block " << b << " at " << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// The 2 x 1 and 1 x 2 layouts: every pixel from its own luma block and the
// chroma sample that covers it.

struct LayoutCase {
    const char* name;
    int32_t h, v;
};

TEST(JpegReviewLayouts, SubsampledLayoutsPlaceEveryBlock)
{
    const LayoutCase cases[] = {{"2 x 1", 2, 1}, {"1 x 2", 1, 2}, {"2 x 2", 2, 2}};
    for (const LayoutCase& c : cases) {
        const int32_t width = 25, height = 19;
        const int32_t mcuW = 8 * c.h, mcuH = 8 * c.v;
        const int32_t across = (width + mcuW - 1) / mcuW, down = (height + mcuH - 1) / mcuH;
        Sequential image;
        image.width = width;
        image.height = height;
        image.components = {{1, c.h, c.v, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
        image.blocksPerMcu = c.h * c.v + 2;
        // Luma blocks carry a horizontal ramp so that the order of samples
        // inside each block shows too.
        std::vector<std::vector<int32_t>> luma;
        std::vector<int32_t> cbDc, crDc;
        for (int32_t m = 0; m < across * down; m++) {
            for (int32_t b = 0; b < c.h * c.v; b++) {
                std::vector<int32_t> zz = dcBlock(-300 + 47 * b + 13 * m);
                zz[1] = 40 - 9 * b;  // horizontal
                zz[2] = -25 + 7 * m; // vertical
                luma.push_back(zz);
                image.blocks.push_back(zz);
                image.blockComponent.push_back(0);
            }
            cbDc.push_back(-200 + 29 * m);
            crDc.push_back(210 - 31 * m);
            image.blocks.push_back(dcBlock(cbDc.back()));
            image.blockComponent.push_back(1);
            image.blocks.push_back(dcBlock(crDc.back()));
            image.blockComponent.push_back(2);
        }
        Decoded d = decodeWithDecoder(buildSequential(image));
        ASSERT_EQ(d.error, 0) << c.name;
        ASSERT_EQ(d.pixels.size(), static_cast<size_t>(width) * height * 4) << c.name;
        for (int32_t y = 0; y < height; y++) {
            for (int32_t x = 0; x < width; x++) {
                int32_t m = (y / mcuH) * across + x / mcuW;
                int32_t b = ((y % mcuH) / 8) * c.h + (x % mcuW) / 8;
                uint8_t samples[64];
                samplesOf(luma[m * c.h * c.v + b], samples);
                int32_t expected[3];
                rgbModel(samples[(y % 8) * 8 + x % 8], clampModel(((cbDc[m] + 4) >> 3) + 128),
                         clampModel(((crDc[m] + 4) >> 3) + 128), expected);
                const uint8_t* p = &d.pixels[(static_cast<size_t>(y) * width + x) * 4];
                ASSERT_EQ(p[0], expected[0]) << c.name << " " << x << "," << y;
                ASSERT_EQ(p[1], expected[1]) << c.name << " " << x << "," << y;
                ASSERT_EQ(p[2], expected[2]) << c.name << " " << x << "," << y;
                ASSERT_EQ(p[3], 255) << c.name;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Progressive scans

// The writer with the end-of-band runs in its AC table.
struct Progressive : ProgressiveWriter {
    Progressive(int32_t width, int32_t height, int32_t restartInterval = 0)
        : ProgressiveWriter(width, height, restartInterval, true)
    {}
};

void expectBlocks(const Decoded& d, int32_t width, const std::vector<std::vector<int32_t>>& blocks)
{
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), static_cast<size_t>(width) * 8);
    for (size_t b = 0; b < blocks.size(); b++) {
        uint8_t expected[64];
        samplesOf(blocks[b], expected);
        for (int32_t y = 0; y < 8; y++)
            for (int32_t x = 0; x < 8; x++)
                ASSERT_EQ(d.pixels[static_cast<size_t>(y) * width + b * 8 + x], expected[y * 8 + x])
                    << "block " << b << " at " << x << "," << y;
    }
}

TEST(JpegReviewProgressive, EndOfBandRunSkipsWholeBlocks)
{
    // Three blocks. Block 0: 5 at position 1, then an end-of-band run of 2
    // (symbol 0x10, extra bit 0) that also covers block 1. Block 2: -3 at
    // position 2, end of band.
    Progressive p(24, 8);
    p.dcFirst({80, -40, 16}, 0);
    p.acScan(1, 5, 0, 0, {{0x03, 5, 3}, {0x10, 0, 1}, {0x12, extraBitsOf(-3, 2), 2}, {0x00, 0, 0}});
    std::vector<std::vector<int32_t>> blocks = {dcBlock(80), dcBlock(-40), dcBlock(16)};
    blocks[0][1] = 5;
    blocks[2][2] = -3;
    expectBlocks(decodeWithDecoder(p.finish()), 24, blocks);
}

TEST(JpegReviewProgressive, RefinementScansAddBitsAndNewValues)
{
    // DC 81 in two passes (40 << 1, then refinement bit 1). AC first with
    // Al 1: 2 at position 1 and -1 at position 3 (stored 4 and -2). The AC
    // refinement: a new +1 after skipping one zero (symbol 0x11, sign 1),
    // correction bits 1 for positions 1 and 3 on the way, then end of band.
    Progressive p(8, 8);
    p.dcFirst({81}, 1);
    putSos(p.out, {1}, 0, 0, 1, 0);
    p.out.push_back(0xFF); // refinement bit 1 (and fill)
    p.out.push_back(0x00);
    p.acScan(1, 5, 0, 1, {{0x02, 2, 2}, {0x11, 0, 1}, {0x00, 0, 0}});
    p.acScan(1, 5, 1, 0, {{0x11, 0x7, 3}, {0x00, 0, 0}});
    std::vector<int32_t> zz = dcBlock(81);
    zz[1] = 5;  // 4 + 1
    zz[3] = -3; // -2 - 1
    zz[4] = 1;  // new
    expectBlocks(decodeWithDecoder(p.finish()), 8, {zz});
}

TEST(JpegReviewProgressive, DcRefinementOrsTheBitIntoNegativeValues)
{
    // -41 and -80 sent as -21 and -40 with Al 1 (stored -42 and -80); the
    // refinement bits 1 and 0 give -41 and -80.
    Progressive p(16, 8);
    p.dcFirst({-41, -80}, 1);
    putSos(p.out, {1}, 0, 0, 1, 0);
    p.out.push_back(0xBF); // bits 1, 0, then fill
    expectBlocks(decodeWithDecoder(p.finish()), 16, {dcBlock(-41), dcBlock(-80)});
}

TEST(JpegReviewProgressive, RefinementEndOfBandRunCorrectsFollowingBlocks)
{
    // Two blocks with 6 at position 2 (first pass Al 1 stores 6). The
    // refinement opens with an end-of-band run of 2 (0x10, bit 0) that covers
    // both blocks; each block then reads one correction bit for its non-zero
    // coefficient: 1 for block 0 (6 -> 7), 0 for block 1 (stays 6).
    Progressive p(16, 8);
    p.dcFirst({0, 0}, 0);
    p.acScan(1, 3, 0, 1, {{0x12, 3, 2}, {0x00, 0, 0}, {0x12, 3, 2}, {0x00, 0, 0}});
    p.acScan(1, 3, 1, 0, {{0x10, 0, 1}, {-1, 1, 1}, {-1, 0, 1}});
    std::vector<std::vector<int32_t>> blocks = {dcBlock(0), dcBlock(0)};
    blocks[0][2] = 7;
    blocks[1][2] = 6;
    expectBlocks(decodeWithDecoder(p.finish()), 16, blocks);
}

TEST(JpegReviewProgressive, RestartsResetTheDcPrediction)
{
    Progressive p(32, 8, 1);
    const std::vector<int32_t> dcs = {100, -60, 30, 200};
    p.dcFirst(dcs, 0, 1);
    std::vector<std::vector<int32_t>> blocks;
    for (int32_t v : dcs)
        blocks.push_back(dcBlock(v));
    expectBlocks(decodeWithDecoder(p.finish()), 32, blocks);

    // The same with the second marker out of sequence.
    Bytes broken = p.finish();
    int32_t seen = 0;
    for (size_t i = 0; i + 1 < broken.size(); i++) {
        if (broken[i] == 0xFF && broken[i + 1] >= 0xD0 && broken[i + 1] <= 0xD7 && ++seen == 2) {
            broken[i + 1] = 0xD3;
            break;
        }
    }
    EXPECT_EQ(decodeWithDecoder(broken).error, -229);
}

// A 2 x 2 subsampled progressive picture of 24 x 24 pixels (2 x 2 MCUs):
// one interleaved DC scan places 4 luma, 1 Cb and 1 Cr block per MCU; then
// one-component AC scans give coefficient 1 to the 3 x 3 luma blocks and the
// 2 x 2 Cb blocks that the picture covers.
TEST(JpegReviewProgressive, InterleavedColourScansPlaceEveryBlock)
{
    HuffmanCodes dc = dcCodes(), ac = acCodes(true);
    Bytes out{0xFF, 0xD8};
    putSegment(out, 0xDB, dqtPayload(0, 1));
    putSof(out, 0xC2, 24, 24, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
    putSegment(out, 0xC4, dhtPayload(0x00, dc));
    putSegment(out, 0xC4, dhtPayload(0x10, ac));

    int32_t yDc[4][4], yAc[3][3], cbDc[2][2], crDc[2][2], cbAc[2][2];
    for (int32_t by = 0; by < 4; by++)
        for (int32_t bx = 0; bx < 4; bx++)
            yDc[by][bx] = -250 + 37 * bx + 61 * by;
    for (int32_t by = 0; by < 3; by++)
        for (int32_t bx = 0; bx < 3; bx++)
            yAc[by][bx] = 30 - 11 * bx - 7 * by; // never 0
    for (int32_t my = 0; my < 2; my++) {
        for (int32_t mx = 0; mx < 2; mx++) {
            cbDc[my][mx] = -300 + 170 * mx + 90 * my;
            crDc[my][mx] = 280 - 120 * mx - 200 * my;
            cbAc[my][mx] = (mx + my) % 2 ? -45 : 52;
        }
    }
    {
        putSos(out, {1, 2, 3}, 0, 0, 0, 0);
        BitWriter w(out);
        int32_t predictors[3] = {};
        auto putDc = [&](int32_t component, int32_t value) {
            int32_t diff = value - predictors[component];
            predictors[component] = value;
            int32_t size = sizeOf(diff);
            putSymbol(w, dc, size);
            w.put(extraBitsOf(diff, size), size);
        };
        for (int32_t my = 0; my < 2; my++) {
            for (int32_t mx = 0; mx < 2; mx++) {
                for (int32_t b = 0; b < 4; b++)
                    putDc(0, yDc[2 * my + b / 2][2 * mx + b % 2]);
                putDc(1, cbDc[my][mx]);
                putDc(2, crDc[my][mx]);
            }
        }
        w.flush();
    }
    auto putAcScan = [&](int32_t id, int32_t across, int32_t down, const int32_t* values, int32_t stride) {
        putSos(out, {id}, 1, 1, 0, 0);
        BitWriter w(out);
        for (int32_t by = 0; by < down; by++) {
            for (int32_t bx = 0; bx < across; bx++) {
                int32_t v = values[by * stride + bx];
                int32_t size = sizeOf(v);
                putSymbol(w, ac, size);
                w.put(extraBitsOf(v, size), size);
            }
        }
        w.flush();
    };
    putAcScan(1, 3, 3, &yAc[0][0], 3);
    putAcScan(2, 2, 2, &cbAc[0][0], 2);
    out.push_back(0xFF);
    out.push_back(0xD9);

    Decoded d = decodeWithDecoder(out);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.pixels.size(), 24u * 24 * 4);
    for (int32_t y = 0; y < 24; y++) {
        for (int32_t x = 0; x < 24; x++) {
            std::vector<int32_t> luma = dcBlock(yDc[y / 8][x / 8]);
            luma[1] = yAc[y / 8][x / 8];
            std::vector<int32_t> cb = dcBlock(cbDc[y / 16][x / 16]);
            cb[1] = cbAc[y / 16][x / 16];
            uint8_t lumaSamples[64], cbSamples[64];
            samplesOf(luma, lumaSamples);
            samplesOf(cb, cbSamples);
            int32_t chromaAt = ((y % 16) / 2) * 8 + (x % 16) / 2;
            int32_t expected[3];
            rgbModel(lumaSamples[(y % 8) * 8 + x % 8], cbSamples[chromaAt],
                     clampModel(((crDc[y / 16][x / 16] + 4) >> 3) + 128), expected);
            const uint8_t* p = &d.pixels[(static_cast<size_t>(y) * 24 + x) * 4];
            ASSERT_EQ(p[0], expected[0]) << x << "," << y;
            ASSERT_EQ(p[1], expected[1]) << x << "," << y;
            ASSERT_EQ(p[2], expected[2]) << x << "," << y;
        }
    }
}

// ---------------------------------------------------------------------------
// Restart search and markers

TEST(JpegReviewRestarts, OtherBytesBeforeTheMarkerAreSkippedWithinTheBudget)
{
    Sequential image;
    image.width = 24;
    image.blocks = {dcBlock(80), dcBlock(-8), dcBlock(24)};
    image.blockComponent = {0, 0, 0};
    image.restartInterval = 1;
    image.garbageBeforeRestart = 1000;
    Decoded d = decodeWithDecoder(buildSequential(image));
    expectBlocks(d, 24, image.blocks);

    image.garbageBeforeRestart = 1600;
    EXPECT_EQ(decodeWithDecoder(buildSequential(image)).error, -229);
}

// Two DC-only blocks of DC 0 with restart interval 1: each block is the bits
// 0000 (DC size 0, end of band), so its data are the one byte 0F. Priming the
// bit buffer for the scan takes four bytes (0F and three of the n bytes in
// front of RST0) and the first MCU consumes only bits already held, so the
// restart search fetches n - 3 other bytes, FF and D0: n - 1 bytes in all.
Bytes restartAfter(size_t n)
{
    Sequential image;
    image.width = 16;
    image.blocks = {dcBlock(0), dcBlock(0)};
    image.blockComponent = {0, 0};
    image.restartInterval = 1;
    image.garbageBeforeRestart = n;
    return buildSequential(image);
}

TEST(JpegReviewRestarts, SearchFindsAMarkerWhoseCodeIsThe1536thByte)
{
    Decoded d = decodeWithDecoder(restartAfter(1537));
    expectBlocks(d, 16, {dcBlock(0), dcBlock(0)});
}

TEST(JpegReviewRestarts, SearchGivesUpAfter1536Bytes)
{
    // Every byte the search fetches counts against the budget, the FF that
    // ends the skip of other bytes included: a marker code that would be the
    // 1537th byte is not found.
    EXPECT_EQ(decodeWithDecoder(restartAfter(1538)).error, -229);
}

// Grey 8 x 8 DC 80 (all samples 138) with extra content put in front of
// the frame header.
Bytes greyWith(const Bytes& extra, uint8_t frameMarker = 0xC0, bool tablesInOneSegment = false)
{
    Bytes out{0xFF, 0xD8};
    out.insert(out.end(), extra.begin(), extra.end());
    HuffmanCodes dc = dcCodes(), ac = acCodes(true);
    if (tablesInOneSegment) {
        Bytes q = dqtPayload(1, 9);
        Bytes q0 = dqtPayload(0, 1);
        q.insert(q.end(), q0.begin(), q0.end());
        putSegment(out, 0xDB, q);
        Bytes h = dhtPayload(0x00, dc);
        Bytes a = dhtPayload(0x10, ac);
        h.insert(h.end(), a.begin(), a.end());
        putSegment(out, 0xC4, h);
    } else {
        putSegment(out, 0xDB, dqtPayload(0, 1));
        putSegment(out, 0xC4, dhtPayload(0x00, dc));
        putSegment(out, 0xC4, dhtPayload(0x10, ac));
    }
    putSof(out, frameMarker, 8, 8, {{1, 1, 1, 0}});
    putSos(out, {1}, 0, 63, 0, 0);
    BitWriter w(out);
    int32_t predictor = 0;
    std::vector<int32_t> block = dcBlock(80);
    putBlock(w, dc, ac, block.data(), predictor);
    w.flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

struct MarkerCase {
    const char* name;
    Bytes stream;
};

TEST(JpegReviewMarkers, AcceptedSegmentForms)
{
    Bytes app;
    putSegment(app, 0xE0, {'J', 'F', 'I', 'F', 0, 0xFF, 0xD9, 0xFF, 0xDA});
    Bytes com;
    putSegment(com, 0xFE, {0xFF, 0xFF, 0x00, 0xFF, 0xC0});
    Bytes unknown;
    putSegment(unknown, 0xF3, {1, 2, 3}); // a reserved JPGn code
    Bytes noRestarts;
    putDri(noRestarts, 0);
    const MarkerCase cases[] = {
        {"application segment holding marker-like bytes", greyWith(app)},
        {"comment holding fill bytes", greyWith(com)},
        {"reserved marker skipped by length", greyWith(unknown)},
        {"fill bytes before a marker", greyWith({0xFF, 0xFF, 0xFF})},
        {"FF 00 and other bytes between segments", greyWith({0xFF, 0x00, 0x12, 0x34})},
        {"restart interval 0", greyWith(noRestarts)},
        {"extended sequential frame", greyWith({}, 0xC1)},
        {"two tables in one DQT and one DHT", greyWith({}, 0xC0, true)},
    };
    for (const MarkerCase& c : cases) {
        Decoded d = decodeWithDecoder(c.stream);
        ASSERT_EQ(d.error, 0) << c.name;
        ASSERT_EQ(d.pixels.size(), 64u) << c.name;
        for (uint8_t p : d.pixels)
            ASSERT_EQ(p, 138) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Input

TEST(JpegReviewInput, MemorySourceHandsOutWhatIsLeftThenEnds)
{
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    JpegMemorySource source{data, sizeof(data), 0};
    struct Step {
        int32_t capacity;
        int32_t expected;
        uint8_t end;
    };
    const Step steps[] = {{4, 4, 0}, {4, 2, 0}, {4, 0, 1}, {4, 0, 1}};
    uint8_t buffer[4] = {};
    int32_t position = 0;
    for (const Step& step : steps) {
        uint8_t end = 0;
        ASSERT_EQ(JpegMemorySource::read(&source, buffer, step.capacity, &end), step.expected);
        EXPECT_EQ(end, step.end);
        for (int32_t i = 0; i < step.expected; i++)
            EXPECT_EQ(buffer[i], data[position + i]);
        position += step.expected;
    }
}

// Hands out a few bytes per call (1 to 7 in turn), and reports the end only
// with a call that delivers nothing.
struct TrickleReader {
    const Bytes* data = nullptr;
    size_t position = 0;
    int32_t calls = 0;
    static int32_t read(void* context, uint8_t* destination, int32_t capacity, uint8_t* endOfData)
    {
        auto* self = static_cast<TrickleReader*>(context);
        self->calls++;
        if (self->position >= self->data->size()) {
            *endOfData = 1;
            return 0;
        }
        size_t count = static_cast<size_t>(1 + self->calls % 7);
        count = count < static_cast<size_t>(capacity) ? count : static_cast<size_t>(capacity);
        count = count < self->data->size() - self->position ? count : self->data->size() - self->position;
        std::memcpy(destination, self->data->data() + self->position, count);
        self->position += count;
        return static_cast<int32_t>(count);
    }
};

TEST(JpegReviewInput, SmallReadsAcrossSeveralBuffersDecode)
{
    // An application segment of 20000 bytes (FF bytes included) puts the
    // tables and the scan past the second refill of the input buffer.
    Bytes app(20000 - 2);
    for (size_t i = 0; i < app.size(); i++)
        app[i] = static_cast<uint8_t>(i % 5 == 0 ? 0xFF : i);
    Bytes segment;
    putSegment(segment, 0xE1, app);
    Bytes stream = greyWith(segment);
    TrickleReader reader;
    reader.data = &stream;
    int32_t width = 0, height = 0, components = 0;
    uint8_t* pixels = decodeJpegStream(&TrickleReader::read, &reader, &width, &height, &components, 1);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(components, 1);
    for (int32_t i = 0; i < 64; i++)
        EXPECT_EQ(pixels[i], 138) << i;
    std::free(pixels);
}

// ---------------------------------------------------------------------------
// Life cycle

TEST(JpegReviewLifecycle, LinesOnlyBetweenStartAndTheLastLine)
{
    const Bytes stream = greyWith({});
    JpegMemorySource source{stream.data(), stream.size(), 0};
    JpegDecoder decoder;
    const uint8_t* line = reinterpret_cast<const uint8_t*>(&source);
    int32_t length = -1;
    // Not ready before startImage.
    EXPECT_EQ(decoder.nextLine(&line, &length), JpegLineStatus::failed);
    decoder.readHeader(&JpegMemorySource::read, &source);
    ASSERT_EQ(decoder.errorCode(), 0);
    EXPECT_EQ(decoder.nextLine(&line, &length), JpegLineStatus::failed);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(length, 0);
    decoder.startImage();
    decoder.startImage(); // a second call changes nothing
    ASSERT_EQ(decoder.errorCode(), 0);
    for (int32_t y = 0; y < 8; y++) {
        ASSERT_EQ(decoder.nextLine(&line, &length), JpegLineStatus::success) << y;
        ASSERT_EQ(length, 8);
        for (int32_t x = 0; x < 8; x++)
            EXPECT_EQ(line[x], 138);
    }
    EXPECT_EQ(decoder.nextLine(&line, &length), JpegLineStatus::done);
    decoder.releaseAll();
    EXPECT_EQ(decoder.nextLine(&line, &length), JpegLineStatus::failed);
}

} // namespace
