// The editor's drawing engines at the product's window size: a full 600 × 300
// frame through every lighting pass on one and two workers, and the text of
// ten value labels laid out and blended with a warm glyph cache.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "plugkit/core/memory.h"
#include "plugkit/core/thread.h"
#include "plugkit/graphics/font.h"
#include "plugkit/gui/legacypbr.h"

using namespace plugkit;

namespace {

// Every buffer, view and tile below is sized from these; the output view's stride of kWidth * 4
// bytes is one packed row of four-byte pixels.
constexpr int32_t kWidth = 600, kHeight = 300;

// Synthetic compositor inputs: a repeating 100-pixel grid of round knobs that differ from the
// background in diffuse alpha, depth and material, each with its chain of downsampled levels, plus
// the output buffer and the tile list.
struct Frame {
    Frame()
    {
        diffuse.allocateLevels(5, kWidth, kHeight);
        material.allocateLevels(0, kWidth, kHeight);
        depth.allocateLevels(4, kWidth, kHeight);
        depth.level(0).setSize(kWidth, kHeight, 1, 2);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // A pixel is on a knob when it lies under 35 from its 100 × 100 cell's centre: x =
                // 150, y = 50 is a centre; x = 120, y = 30 gives hypot(-30, -20) ≈ 36.1,
                // background.
                const bool knob = std::hypot(float(x % 100 - 50), float(y % 100 - 50)) < 35.0f;
                // Diffuse alpha is 200 only on knobs in the first 100 columns of each 200-column
                // span, so half the knobs have alpha and half have 0.
                diffuse.level(0).row(y)[x] = ColorRGBA8{uint8_t(80 + x % 100), uint8_t(90 + y % 80), 120,
                                                        uint8_t(knob && x % 200 < 100 ? 200 : 0)};
                // On knobs depth rises 100 per row within each cell; knob rows run from y % 100 =
                // 16 to 84, giving 31600 to 38400 against a flat 15000.
                depth.level(0).row(y)[x] = ColorL16{uint16_t(knob ? 30000 + 100 * (y % 100) : 15000)};
                material.level(0).row(y)[x] = ColorRGBA8{uint8_t(knob ? 60 : 128), 25, uint8_t(knob ? 200 : 128), 255};
            }
        const IntRect whole{0, 0, kWidth, kHeight};
        IntRect area = whole;
        // Each level k is built from the area returned for level k - 1: level 1 with the
        // premultiplied box filter, the rest cubic.
        for (int32_t k = 1; k < diffuse.levelCount(); ++k)
            area =
                diffuse.downsampleArea(k, area, k == 1 ? DownsampleFilter::premultipliedBox : DownsampleFilter::cubic);
        // The border is filled from the edge pixels before the depth chain below is built from
        // level 0.
        depth.level(0).extendEdgesIntoBorder(whole);
        area = whole;
        // Depth levels 1 and 2 use the plain box filter and the deeper ones cubic.
        for (int32_t k = 1; k < depth.levelCount(); ++k)
            area = depth.downsampleArea(k, area, k <= 2 ? DownsampleFilter::box : DownsampleFilter::cubic);
        // One output pixel per window pixel: 180000.
        output.resize(size_t(kWidth * kHeight));
        // 128-pixel tiles clipped at the right and bottom: columns start at 0, 128, 256, 384, 512
        // (the last 88 wide), rows at 0, 128, 256 (the last 44 high), 15 tiles in all.
        for (int32_t y = 0; y < kHeight; y += 128)
            for (int32_t x = 0; x < kWidth; x += 128)
                tiles.push_back(IntRect{x, y, std::min(kWidth, x + 128), std::min(kHeight, y + 128)});
    }

    Mipmap<ColorRGBA8> diffuse, material;
    Mipmap<ColorL16> depth;
    std::vector<ColorRGBA8> output;
    std::vector<IntRect> tiles;
};

void FullFrameAllPasses(benchmark::State& state)
{
    // Static, so the scene is built once, outside any timing, and shared by the one- and
    // two-worker runs; the pool and compositor are built anew for each run.
    static Frame frame;
    const int32_t workers = static_cast<int32_t>(state.range(0));
    ThreadPool pool(workers, workers, 0);
    PBRCompositor compositor(CompositorSetup{&pool});
    // The 128 × 128 here matches the tile grid built in Frame.
    compositor.setSurfaceSize(kWidth, kHeight, 128, 128);
    const ImageView<ColorRGBA8> view{kWidth, kHeight, kWidth * 4, frame.output.data()};
    for (auto _ : state) {
        compositor.composeTiles(view, frame.tiles.data(), frame.tiles.size(), frame.diffuse, frame.material,
                                frame.depth);
        benchmark::DoNotOptimize(frame.output.data());
    }
    // An iteration-invariant rate multiplies 180000 by the iterations and divides by the time,
    // giving pixels per second.
    state.counters["pixels/s"] =
        benchmark::Counter(double(kWidth * kHeight), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time, because the work runs on pool threads whose CPU time the calling thread's CPU time
// would not include.
BENCHMARK(FullFrameAllPasses)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> loadTestFont()
{
    std::string path = __FILE__;
    // The font is found relative to this source file's directory, from the path the build puts in
    // __FILE__.
    path = path.substr(0, path.find_last_of('/')) + "/../tests/data/fonts/DejaVuSans-ExtraLight.ttf";
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        // Reads in 64 KiB chunks until fread returns 0; a file that can't be opened yields an
        // empty vector.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

// The product editor's ten labels: measure, centre and blend each, under the font's lock.
void TenLabelsWarmCache(benchmark::State& state)
{
    // Read once per process; the Font is created per run and destroyed at its end.
    static const std::vector<uint8_t> data = loadTestFont();
    Font* font = Font::create(data.data(), data.size());
    if (!font) {
        state.SkipWithError("test font missing");
        return;
    }
    const char* texts[10] = {"250 ms", "1/8", "45 %", "60 %", "50 %", "52 %", "120 Hz", "8.5 kHz", "3.2 dB", "-1.5 dB"};
    // Label rectangles in window coordinates, each 15 pixels high and 35 to 50 wide.
    const IntRect labels[10] = {{49, 183, 89, 198},   {405, 183, 445, 198}, {154, 183, 194, 198}, {510, 183, 550, 198},
                                {105, 267, 140, 282}, {461, 267, 501, 282}, {242, 112, 292, 127}, {309, 112, 355, 127},
                                {252, 204, 292, 219}, {317, 204, 357, 219}};
    std::vector<ColorRGBA8> pixels(size_t(kWidth * kHeight), ColorRGBA8{30, 30, 30, 255});
    auto drawAll = [&] {
        for (int32_t i = 0; i < 10; ++i) {
            const IntRect& r = labels[i];
            const int32_t w = r.maxX - r.minX, h = r.maxY - r.minY;
            // A view into the shared window buffer at the label's corner with the window's stride,
            // e.g. the first label starts at 183 * 600 + 49 = 109849.
            const ImageView<ColorRGBA8> target{w, h, kWidth * 4, pixels.data() + r.minY * kWidth + r.minX};
            const size_t length = std::strlen(texts[i]);
            // Taken per label, so ten lock and unlock pairs fall in each timed iteration; both
            // layout passes run under one hold.
            std::lock_guard<FastMutex> lock(font->mutex());
            IntRect box{};
            // The first pass only measures the glyph box.
            font->layoutGlyphs(texts[i], length, 10.0f, 0.5f, 0.0f, 0.0f, measureGlyphBox, &box);
            // Centres the measured box in the label: with w = 40 and a box from 2 to 30 the x
            // offset is 20 - 16 = 4.
            GlyphDrawContext draw{w / 2 - (box.minX + box.maxX) / 2,
                                  h / 2 - (box.minY + box.maxY) / 2,
                                  font,
                                  &target,
                                  IntRect{0, 0, w, h},
                                  ColorRGBA8{220, 220, 220, 255}};
            // Blending with the same text, size and arguments as the measuring pass, so the glyphs
            // land where they were measured.
            font->layoutGlyphs(texts[i], length, 10.0f, 0.5f, 0.0f, 0.0f, blendGlyphRGBA8, &draw);
        }
    };
    // This untimed pass fills the glyph cache, so the timed loop draws from it.
    drawAll(); // warm the cache
    for (auto _ : state) {
        drawAll();
        benchmark::DoNotOptimize(pixels.data());
    }
    destroyObject(font);
}
BENCHMARK(TenLabelsWarmCache)->Unit(benchmark::kMicrosecond);

} // namespace
