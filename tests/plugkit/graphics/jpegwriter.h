/*
 * Builds JPEG byte streams bit for bit so the tests can feed the decoder exact input, then decodes
 * them back line by line. HuffmanCodes turns per-length counts and a symbol list into canonical
 * codes. BitWriter packs those codes most significant bit first into the same byte vector that the
 * segment writers append to. buildSequential and ProgressiveWriter emit the header segments before
 * any scan data. Each scan's BitWriter must be flushed before a marker or the next segment is
 * appended, because up to seven pending bits live only in the writer.
 */
#pragma once
// A small JPEG writer for tests, used to build exact fixtures: canonical
// Huffman codes, byte stuffing, segments, sequential blocks and progressive
// scans; and the line-by-line decode that the tests check them with.
#include "plugkit/graphics/jpegload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plugkit::jpegtest {

using Bytes = std::vector<uint8_t>;

// A Huffman table in the form a DHT segment carries (symbol counts per code length, then symbols
// in code order), plus the code and bit length of each symbol; a symbol whose length stays 0 has
// no code.
struct HuffmanCodes {
    uint8_t counts[17] = {}; // counts[1..16]
    Bytes values;
    uint32_t code[256] = {};
    int32_t length[256] = {};

    // Canonical assignment: codes of one length count up by one, and each step to the next length
    // doubles the next code. For dcCodes this gives symbol 0 the code 00, symbols 1 to 5 the codes
    // 010 to 110, then next = 7 doubles to 14, so symbol 6 gets 1110. values must hold at least as
    // many symbols as the counts add up to.
    void assign()
    {
        uint32_t next = 0;
        size_t p = 0;
        for (int32_t l = 1; l <= 16; l++) {
            for (int32_t i = 0; i < counts[l]; i++, p++) {
                code[values[p]] = next++;
                length[values[p]] = l;
            }
            next <<= 1;
        }
    }
};

// DC sizes 0 to 11 with the lengths of the usual luminance table (2 to 9 bits).
inline HuffmanCodes dcCodes()
{
    HuffmanCodes s;
    // One code of 2 bits, five of 3 bits and one each of 4 to 9 bits: 1 + 5 + 6 = 12 codes,
    // matching the 12 sizes pushed below.
    const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    // counts[0] is left unused; the array fills lengths 1 to 16.
    std::memcpy(s.counts + 1, counts, 16);
    for (int32_t v = 0; v < 12; v++)
        s.values.push_back(static_cast<uint8_t>(v));
    s.assign();
    return s;
}

// Every run/size symbol: a few short codes (so that code and extra bits share
// one lookup) and the rest 12 bits long (decoded through the tree); on
// request also the end-of-band runs EOB1 to EOB14, 13 bits long.
inline HuffmanCodes acCodes(bool endOfBandRuns = false)
{
    // Run/size symbols carry the zero run in the high nibble and the size in the low one. 0x00
    // (end of block) gets 2 bits, 0x01 gets 3, 0x02 gets 4 and 0x11 gets 5; canonical doubling
    // then starts the 12-bit group at 1920.
    HuffmanCodes s;
    s.counts[2] = 1;
    s.values.push_back(0x00);
    s.counts[3] = 1;
    s.values.push_back(0x01);
    s.counts[4] = 1;
    s.values.push_back(0x02);
    s.counts[5] = 1;
    s.values.push_back(0x11);
    // Sizes 1 to 10 for every run 0 to 15, minus the three symbols that already have short codes:
    // 160 − 3 = 157 symbols of 12 bits.
    for (int32_t r = 0; r < 16; r++) {
        for (int32_t size = 1; size <= 10; size++) {
            uint8_t symbol = static_cast<uint8_t>((r << 4) | size);
            if (symbol == 0x01 || symbol == 0x02 || symbol == 0x11)
                continue;
            s.values.push_back(symbol);
            s.counts[12]++;
        }
    }
    // 0xF0, sixteen zeros, becomes the 158th 12-bit symbol.
    s.values.push_back(0xF0);
    s.counts[12]++;
    // Runs 1 to 14 with size 0 add 14 codes of 13 bits.
    if (endOfBandRuns) {
        for (int32_t r = 1; r < 15; r++) {
            s.values.push_back(static_cast<uint8_t>(r << 4));
            s.counts[13]++;
        }
    }
    s.assign();
    return s;
}

// accumulator holds the bits of the byte in progress, and filled counts them (0 to 7 between
// calls).
struct BitWriter {
    Bytes& out;
    uint32_t accumulator = 0;
    int32_t filled = 0;

    explicit BitWriter(Bytes& o) : out(o) {}
    // Writes the low count bits of bits, highest first; each completed 0xFF byte is followed by a
    // 0x00 so it is not read as a marker.
    void put(uint32_t bits, int32_t count)
    {
        for (int32_t i = count - 1; i >= 0; i--) {
            accumulator = (accumulator << 1) | ((bits >> i) & 1);
            if (++filled == 8) {
                out.push_back(static_cast<uint8_t>(accumulator));
                if (accumulator == 0xFF)
                    out.push_back(0);
                accumulator = 0;
                filled = 0;
            }
        }
    }
    // Pads the partial byte with 1 bits; with nothing pending it writes nothing. The padding goes
    // through put, so a padded 0xFF is stuffed as well.
    void flush()
    {
        while (filled)
            put(1, 1);
    }
};

// Magnitude category: the bit count of |value|, 0 for 0. For example −5 gives 3 and 255 gives 8.
inline int32_t sizeOf(int32_t value)
{
    int32_t magnitude = value < 0 ? -value : value;
    int32_t s = 0;
    while (magnitude) {
        s++;
        magnitude >>= 1;
    }
    return s;
}

// Non-negative values are written as they are; negative ones as value + 2^size − 1, so their top
// bit is 0. For example, −5 in 3 bits gives −5 + 8 − 1 = 2 (010), and 5 gives 101.
inline uint32_t extraBitsOf(int32_t value, int32_t size)
{
    return static_cast<uint32_t>(value >= 0 ? value : value + (1 << size) - 1) & ((1u << size) - 1);
}

// ASSERT_GT returns only from this function, so a missing code fails the test while the caller
// goes on writing.
inline void putSymbol(BitWriter& w, const HuffmanCodes& codes, int32_t symbol)
{
    ASSERT_GT(codes.length[symbol], 0) << "symbol " << symbol;
    w.put(codes.code[symbol], codes.length[symbol]);
}

// One sequential block, coefficients in zig-zag order (already quantised).
inline void putBlock(BitWriter& w, const HuffmanCodes& dc, const HuffmanCodes& ac, const int32_t* zz,
                     int32_t& predictor)
{
    // The DC coefficient is coded as the difference from the previous block of the same component;
    // the predictor takes this block's DC for the next call.
    int32_t diff = zz[0] - predictor;
    predictor = zz[0];
    int32_t s = sizeOf(diff);
    putSymbol(w, dc, s);
    w.put(extraBitsOf(diff, s), s);
    int32_t run = 0;
    // Zeros are counted into run. A nonzero value after more than 15 zeros first writes one 0xF0
    // per 16 zeros, then the symbol (run << 4) | size. For example, 20 zeros then 3 give 0xF0,
    // then symbol 0x42 with bits 11.
    for (int32_t k = 1; k < 64; k++) {
        if (zz[k] == 0) {
            run++;
            continue;
        }
        while (run > 15) {
            putSymbol(w, ac, 0xF0);
            run -= 16;
        }
        s = sizeOf(zz[k]);
        putSymbol(w, ac, (run << 4) | s);
        w.put(extraBitsOf(zz[k], s), s);
        run = 0;
    }
    // Only trailing zeros end with an end-of-block code; a block whose coefficient 63 is nonzero
    // has none.
    if (run > 0)
        putSymbol(w, ac, 0x00);
}

// The big-endian length counts the payload plus its own two bytes, not the marker.
inline void putSegment(Bytes& out, uint8_t marker, const Bytes& payload)
{
    out.push_back(0xFF);
    out.push_back(marker);
    size_t length = payload.size() + 2;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), payload.begin(), payload.end());
}

// The first byte is table as given, so tables 0 to 3 get 8-bit precision. All 64 entries equal
// value.
inline Bytes dqtPayload(int32_t table, int32_t value)
{
    Bytes p{static_cast<uint8_t>(table)};
    for (int32_t i = 0; i < 64; i++)
        p.push_back(static_cast<uint8_t>(value));
    return p;
}

inline void putDqt(Bytes& out, int32_t table, int32_t value)
{
    putSegment(out, 0xDB, dqtPayload(table, value));
}

// classAndNumber packs the class (0 DC, 1 AC) in the high nibble and the table number in the low
// one.
inline Bytes dhtPayload(int32_t classAndNumber, const HuffmanCodes& codes)
{
    Bytes p{static_cast<uint8_t>(classAndNumber)};
    for (int32_t l = 1; l <= 16; l++)
        p.push_back(codes.counts[l]);
    p.insert(p.end(), codes.values.begin(), codes.values.end());
    return p;
}

inline void putDht(Bytes& out, int32_t classAndNumber, const HuffmanCodes& codes)
{
    putSegment(out, 0xC4, dhtPayload(classAndNumber, codes));
}

struct ComponentLayout {
    int32_t id, h, v, quant;
};

// Sample precision is fixed at 8. Height comes before width, each big-endian. Then each component
// gives its id, its sampling factors as h << 4 | v, and its quantisation table.
inline void putSof(Bytes& out, uint8_t marker, int32_t width, int32_t height,
                   const std::vector<ComponentLayout>& components)
{
    Bytes p{8,
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(components.size())};
    for (const auto& c : components) {
        p.push_back(static_cast<uint8_t>(c.id));
        p.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
        p.push_back(static_cast<uint8_t>(c.quant));
    }
    putSegment(out, marker, p);
}

// Every listed component uses DC and AC table 0; ss and se bound the spectral band, and ah and al
// are packed as ah << 4 | al.
inline void putSos(Bytes& out, const std::vector<int32_t>& ids, int32_t ss, int32_t se, int32_t ah, int32_t al)
{
    Bytes p{static_cast<uint8_t>(ids.size())};
    for (int32_t id : ids) {
        p.push_back(static_cast<uint8_t>(id));
        p.push_back(0x00); // DC table 0, AC table 0
    }
    p.push_back(static_cast<uint8_t>(ss));
    p.push_back(static_cast<uint8_t>(se));
    p.push_back(static_cast<uint8_t>((ah << 4) | al));
    putSegment(out, 0xDA, p);
}

// interval is counted in MCUs and written as 16 bits, big-endian.
inline void putDri(Bytes& out, int32_t interval)
{
    putSegment(out, 0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
}

// A sequential grey or colour image: blocks in coded (MCU) order, each 64
// zig-zag coefficients.
struct SequentialImage {
    int32_t width = 8, height = 8;
    // Written unchanged as the SOF marker, so other frame types can be declared over the same
    // sequential data.
    uint8_t frameMarker = 0xC0;
    // By default a single grey component: id 1, sampling 1 × 1, quantisation table 0.
    std::vector<ComponentLayout> components{{1, 1, 1, 0}};
    int32_t quant = 1;                        // every entry of table 0
    bool endOfBandRuns = false;               // in the AC table (see acCodes)
    std::vector<std::vector<int32_t>> blocks; // in coded order
    // Needs one entry per block, each 0 to 3, because it indexes buildSequential's four
    // predictors.
    std::vector<int32_t> blockComponent;      // component index of each block
    int32_t blocksPerMcu = 1;
    int32_t restartInterval = 0;     // in MCUs
    size_t garbageBeforeRestart = 0; // bytes put in front of every RSTn
};

// Writes SOI, one quantisation table, the frame, DC and AC table 0, an optional DRI, and one scan
// over all components, then the blocks. Before the first block of each MCU whose index is a
// nonzero multiple of restartInterval, it flushes, adds the garbage, writes RSTn with n cycling 0
// to 7, and clears every DC predictor. For example, with interval 2 and 3 blocks per MCU, block 6
// gets RST0 and block 12 gets RST1.
inline Bytes buildSequential(const SequentialImage& image)
{
    HuffmanCodes dc = dcCodes(), ac = acCodes(image.endOfBandRuns);
    Bytes out{0xFF, 0xD8};
    putDqt(out, 0, image.quant);
    putSof(out, image.frameMarker, image.width, image.height, image.components);
    putDht(out, 0x00, dc);
    putDht(out, 0x10, ac);
    if (image.restartInterval)
        putDri(out, image.restartInterval);
    std::vector<int32_t> ids;
    for (const auto& c : image.components)
        ids.push_back(c.id);
    putSos(out, ids, 0, 63, 0, 0);
    BitWriter w(out);
    int32_t predictors[4] = {};
    int32_t restarts = 0;
    for (size_t b = 0; b < image.blocks.size(); b++) {
        size_t mcu = b / static_cast<size_t>(image.blocksPerMcu);
        if (image.restartInterval && b % image.blocksPerMcu == 0 && mcu > 0 && mcu % image.restartInterval == 0) {
            w.flush();
            // The garbage goes after the flush, between the padded entropy data and the marker.
            out.insert(out.end(), image.garbageBeforeRestart, 0x55);
            out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(0xD0 + (restarts++ & 7)));
            for (auto& p : predictors)
                p = 0;
        }
        putBlock(w, dc, ac, image.blocks[b].data(), predictors[image.blockComponent[b]]);
    }
    w.flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// A block of zig-zag coefficients with only its DC.
inline std::vector<int32_t> dcBlock(int32_t dc)
{
    std::vector<int32_t> b(64, 0);
    b[0] = dc;
    return b;
}

struct Decoded {
    int32_t error = 0;
    int32_t width = 0, height = 0, components = 0;
    Bytes pixels; // bytesPerPixel per pixel as the decoder hands lines out
};

// Drives the decoder the way the entry does, keeping the failure code.
inline Decoded decodeWithDecoder(const Bytes& data)
{
    Decoded result;
    JpegMemorySource source{data.data(), data.size(), 0};
    JpegDecoder decoder;
    decoder.readHeader(&JpegMemorySource::read, &source);
    if (decoder.errorCode() == 0) {
        decoder.startImage();
        for (;;) {
            const uint8_t* line = nullptr;
            int32_t length = 0;
            JpegLineStatus status = decoder.nextLine(&line, &length);
            if (status != JpegLineStatus::success)
                break;
            result.pixels.insert(result.pixels.end(), line, line + length);
        }
    }
    result.error = decoder.errorCode();
    result.width = decoder.imageWidth();
    result.height = decoder.imageHeight();
    result.components = decoder.frameComponents();
    decoder.releaseAll();
    return result;
}

// A progressive grey stream, one scan at a time.
struct ProgressiveWriter {
    // Built once and shared by every scan, so all scans use the same DC and AC table 0.
    HuffmanCodes dc, ac;
    // Holds SOI and the header segments, then each scan as it is written; finish copies it, so
    // more scans can follow.
    Bytes out{0xFF, 0xD8};

    // Header for one grey component, with SOF2 (0xC2) marking a progressive frame and every
    // quantisation entry 1.
    explicit ProgressiveWriter(int32_t width = 8, int32_t height = 8, int32_t restartInterval = 0,
                               bool endOfBandRuns = false)
        : dc(dcCodes()), ac(acCodes(endOfBandRuns))
    {
        putDqt(out, 0, 1);
        putSof(out, 0xC2, width, height, {{1, 1, 1, 0}});
        putDht(out, 0x00, dc);
        putDht(out, 0x10, ac);
        if (restartInterval)
            putDri(out, restartInterval);
    }
    // A DC first scan of one block per entry; with restarts after every
    // `interval` blocks.
    void dcFirst(const std::vector<int32_t>& values, int32_t al, int32_t interval = 0)
    {
        putSos(out, {1}, 0, 0, 0, al);
        BitWriter w(out);
        int32_t predictor = 0;
        for (size_t i = 0; i < values.size(); i++) {
            if (interval && i > 0 && i % interval == 0) {
                w.flush();
                out.push_back(0xFF);
                out.push_back(static_cast<uint8_t>(0xD0 + ((i / interval - 1) & 7)));
                predictor = 0;
            }
            int32_t v = values[i] >> al;
            int32_t diff = v - predictor;
            predictor = v;
            int32_t s = sizeOf(diff);
            putSymbol(w, dc, s);
            w.put(extraBitsOf(diff, s), s);
        }
        w.flush();
    }
    // An AC scan whose data are given as raw (symbol, extra bits) steps.
    struct Step {
        int32_t symbol; // -1: raw bits only
        // The low bitCount bits are written after the symbol; with bitCount 0 only the symbol is
        // written.
        uint32_t bits;
        int32_t bitCount;
    };
    // Steps go out exactly as given, with no check against ss, se, ah or al, so the caller fixes
    // every bit of the scan.
    void acScan(int32_t ss, int32_t se, int32_t ah, int32_t al, const std::vector<Step>& steps)
    {
        putSos(out, {1}, ss, se, ah, al);
        BitWriter w(out);
        for (const Step& s : steps) {
            if (s.symbol >= 0)
                putSymbol(w, ac, s.symbol);
            w.put(s.bits, s.bitCount);
        }
        w.flush();
    }
    Bytes finish() const
    {
        Bytes result = out;
        result.push_back(0xFF);
        result.push_back(0xD9);
        return result;
    }
};

} // namespace plugkit::jpegtest
