/*
 * Builds a complete PNG file in memory from raw 8-bit pixel rows. encodePng prefixes each row with
 * a no-filter byte and wraps the rows in a zlib stream of stored deflate blocks that ends with an
 * Adler-32 checksum. It then writes the signature, IHDR, one IDAT and IEND. putChunk frames each
 * chunk with its big-endian length and a CRC-32 over type and data.
 */
#pragma once
// A minimal PNG writer for tests: 8-bit grey, RGB or RGBA, no filtering,
// the image data in stored (uncompressed) deflate blocks.
#include <cstdint>
#include <vector>

namespace plugkit::pngtest {

// Bitwise reflected CRC-32. The value is inverted on entry and exit, so passing an earlier result
// as crc continues the checksum over more data.
inline uint32_t crc32Of(const uint8_t* data, size_t length, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline uint32_t adler32Of(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        // Both sums are reduced after every byte, so neither can overflow 32 bits.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

inline void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    putBE32(out, uint32_t(data.size()));
    // The CRC covers the four type bytes and the data but not the length, hence the combined
    // buffer.
    std::vector<uint8_t> crcInput(type, type + 4);
    crcInput.insert(crcInput.end(), data.begin(), data.end());
    out.insert(out.end(), crcInput.begin(), crcInput.end());
    putBE32(out, crc32Of(crcInput.data(), crcInput.size()));
}

// colourType: 0 grey, 2 RGB, 6 RGBA; pixels: rows of width × channels bytes.
inline std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, uint8_t colourType,
                                      const std::vector<uint8_t>& pixels)
{
    // Any colour type other than 2 or 6 is treated as one channel. pixels must hold at least
    // height × width × channels bytes.
    const uint32_t channels = colourType == 6 ? 4 : (colourType == 2 ? 3 : 1);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; y++) {
        raw.push_back(0); // filter: none
        const uint8_t* row = pixels.data() + size_t(y) * width * channels;
        raw.insert(raw.end(), row, row + size_t(width) * channels);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t offset = 0;
    // A do-while, so an image with no rows still gets one final block of length 0. Each block
    // holds at most 65535 bytes: 70000 raw bytes become one block of 65535 and a final block of
    // 4465.
    do {
        const size_t n = raw.size() - offset < 65535 ? raw.size() - offset : 65535;
        const bool last = offset + n == raw.size();
        // Block header: 1 marks the final stored block and 0 a non-final one. LEN follows
        // little-endian, then its ones' complement NLEN.
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(offset), raw.begin() + long(offset + n));
        offset += n;
    } while (offset < raw.size());
    putBE32(z, adler32Of(raw));

    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    putBE32(ihdr, width);
    putBE32(ihdr, height);
    // Bit depth 8, then the colour type, then compression, filter and interlace methods, all 0.
    ihdr.push_back(8);
    ihdr.push_back(colourType);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", z);
    putChunk(png, "IEND", {});
    return png;
}

} // namespace plugkit::pngtest
