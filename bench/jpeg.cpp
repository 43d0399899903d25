// Decoding speed of the JPEG decoder against stb_image and libjpeg-turbo on a
// 1920 x 1080 picture, baseline 4:2:0 and progressive 4:2:0, made at start-up
// through libjpeg from a synthetic image.
#include "plugkit/graphics/jpegload.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb_image.h>

namespace {

// Picture size shared by the encoder, the size check after our decode and every bytes-processed
// figure: 1920 × 1080 × 4 = 8,294,400 RGBA bytes per decode.
constexpr int width = 1920;
constexpr int height = 1080;

// Builds an interleaved RGB picture, row-major, 3 bytes per pixel. Red and green are sine and
// cosine waves over the frame plus per-pixel noise, and blue alternates between two ramps on a
// checkerboard. The fixed seed makes every run encode the same bytes.
std::vector<unsigned char> makePicture()
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            seed = seed * 1664525u + 1013904223u;
            // The top 5 bits of the generator give 0..31, so the noise is in -16..15.
            int noise = static_cast<int>((seed >> 24) & 31) - 16;
            double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
            int r = static_cast<int>(128 + 100 * std::sin(fx * 17 + fy * 3) + noise);
            int g = static_cast<int>(128 + 90 * std::cos(fx * 5 - fy * 11) + noise / 2);
            // Cells are 40 × 30 pixels. At x = 45, y = 10 the cell sum is 1 + 0 = 1, which is odd,
            // so blue is 200 - fy × 150.
            int b = ((x / 40 + y / 30) & 1) ? 200 - static_cast<int>(fy * 150) : 40 + static_cast<int>(fx * 120);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Clamp each channel into 0..255 before narrowing to a byte.
            p[0] = static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
            p[1] = static_cast<unsigned char>(g < 0 ? 0 : (g > 255 ? 255 : g));
            p[2] = static_cast<unsigned char>(b < 0 ? 0 : (b > 255 ? 255 : b + noise / 4 < 0 ? 0 : b));
        }
    }
    return rgb;
}

std::vector<unsigned char> encode(bool progressive)
{
    // Built once, on the first call, and shared by both encodings.
    static const std::vector<unsigned char> rgb = makePicture();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer as it writes and stores the final length in size. The
    // buffer is copied and released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
    // before it.
    jpeg_set_defaults(&cinfo); // 2 x 2 chroma subsampling
    // TRUE limits the quantisation tables to baseline-compatible 8-bit values.
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is a non-const pointer type, so the shared const picture needs a cast. One row
        // is passed per call.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_finish_compress has completed the stream, so buffer and size are final here.
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Each stream is encoded once, as a function-local static. The first call encodes both, whichever
// was asked for.
const std::vector<unsigned char>& stream(bool progressive)
{
    static const std::vector<unsigned char> baseline = encode(false);
    static const std::vector<unsigned char> progression = encode(true);
    return progressive ? progression : baseline;
}

void decodeOurs(benchmark::State& state, bool progressive)
{
    // Fetched before the timed loop, so the one-time encoding is never timed.
    const auto& data = stream(progressive);
    for (auto _ : state) {
        // A new source each iteration, so no read state carries over from the previous decode.
        plugkit::JpegMemorySource source{data.data(), data.size(), 0};
        int32_t w = 0, h = 0, c = 0;
        // Asks for 4 output channels, matching stb's and libjpeg's RGBA output. The result is
        // released with std::free.
        uint8_t* pixels = plugkit::decodeJpegStream(&plugkit::JpegMemorySource::read, &source, &w, &h, &c, 4);
        // A null result or a wrong size marks the run as failed and ends the loop.
        if (!pixels || w != width || h != height) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    // Throughput counts decoded RGBA bytes, not compressed input bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

void decodeStb(benchmark::State& state, bool progressive)
{
    const auto& data = stream(progressive);
    for (auto _ : state) {
        int w = 0, h = 0, c = 0;
        stbi_uc* pixels = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &c, 4);
        if (!pixels) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

void decodeLibjpeg(benchmark::State& state, bool progressive)
{
    const auto& data = stream(progressive);
    // Allocated once and reused by every iteration, so this decoder's loop holds no pixel
    // allocation.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (auto _ : state) {
        // The decompressor is created and destroyed in each iteration, so its setup is timed as
        // well.
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        // With the standard error manager, a fatal libjpeg error ends the process rather than
        // returning.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        // JCS_EXT_RGBA is a libjpeg-turbo colour space. It must be set after jpeg_read_header and
        // before jpeg_start_decompress.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each row is written at the line libjpeg reports next, 4 bytes per pixel.
            JSAMPROW row = &pixels[static_cast<size_t>(cinfo.output_scanline) * width * 4];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

// One named function per decoder and stream kind, so each shows as its own benchmark.
void ours_baseline420(benchmark::State& s)
{
    decodeOurs(s, false);
}
void stb_baseline420(benchmark::State& s)
{
    decodeStb(s, false);
}
void libjpeg_baseline420(benchmark::State& s)
{
    decodeLibjpeg(s, false);
}
void ours_progressive420(benchmark::State& s)
{
    decodeOurs(s, true);
}
void stb_progressive420(benchmark::State& s)
{
    decodeStb(s, true);
}
void libjpeg_progressive420(benchmark::State& s)
{
    decodeLibjpeg(s, true);
}

} // namespace

// All six report milliseconds per decode.
BENCHMARK(ours_baseline420)->Unit(benchmark::kMillisecond);
BENCHMARK(stb_baseline420)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpeg_baseline420)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_progressive420)->Unit(benchmark::kMillisecond);
BENCHMARK(stb_progressive420)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpeg_progressive420)->Unit(benchmark::kMillisecond);
