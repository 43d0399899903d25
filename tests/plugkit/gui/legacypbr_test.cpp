/*
 * Checks a PBR compositor against a float model (compositortest::Model), both as 8-bit output
 * pixels and as the float sums it accumulates. Maps builds the diffuse, material and depth
 * mipmaps, Output is an RGBA8 buffer prefilled with {1, 2, 3, 4} so that any pixel the compositor
 * leaves alone stays recognisable, and tilesOver cuts the surface into the rectangles composeTiles
 * takes. withinOne and sumsClose walk every pixel, count each mismatch and report the first, so a
 * failure names one concrete place. The tests run all passes, each pass off, each pass alone,
 * non-default settings, clamping of extreme sums, tile clipping, pass order and defaults, one
 * against two workers, the bare multipass compositor and a single shadow sample.
 */
#include "plugkit/gui/legacypbr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "plugkit/core/thread.h"
#include "compositormodel.h"

using namespace plugkit;

namespace {

using compositortest::closeToModel;
using compositortest::Model;

// The editor's three maps over a W × H window, levels built the editor's way.
struct Maps {
    // The three maps get different level counts: 5 for diffuse, 0 for material and 4 for depth.
    // The material map is never downsampled in fill.
    Maps(int32_t w, int32_t h) : width(w), height(h)
    {
        diffuse.allocateLevels(5, w, h);
        material.allocateLevels(0, w, h);
        depth.allocateLevels(4, w, h);
        // Depth's level 0 is sized again after allocateLevels, with extra arguments that the other
        // maps' level 0 does not get.
        depth.level(0).setSize(w, h, 1, 2);
    }

    // Level 0 of each map is written pixel by pixel from the callbacks, then the coarser levels
    // are built from it. Diffuse uses a premultiplied box filter for level 1 and cubic after that.
    // Depth uses box for levels 1 and 2 and cubic beyond.
    void fill(const std::function<ColorRGBA8(int32_t, int32_t)>& dif,
              const std::function<uint16_t(int32_t, int32_t)>& dep,
              const std::function<ColorRGBA8(int32_t, int32_t)>& mat)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                diffuse.level(0).row(y)[x] = dif(x, y);
                depth.level(0).row(y)[x] = ColorL16{dep(x, y)};
                material.level(0).row(y)[x] = mat(x, y);
            }
        const IntRect whole{0, 0, width, height};
        IntRect area = whole;
        // Each call returns the area it changed, and that area becomes the source area for the
        // next level down. All of them start from the whole surface.
        for (int32_t k = 1; k < diffuse.levelCount(); ++k)
            area =
                diffuse.downsampleArea(k, area, k == 1 ? DownsampleFilter::premultipliedBox : DownsampleFilter::cubic);
        // Depth edges are copied into the border before any depth level is downsampled, so the
        // filters read the extended edge values.
        depth.level(0).extendEdgesIntoBorder(whole);
        area = whole;
        for (int32_t k = 1; k < depth.levelCount(); ++k)
            area = depth.downsampleArea(k, area, k <= 2 ? DownsampleFilter::box : DownsampleFilter::cubic);
    }

    int32_t width, height;
    Mipmap<ColorRGBA8> diffuse, material;
    Mipmap<ColorL16> depth;
};

struct Output {
    // The fill colour {1, 2, 3, 4} never appears in a composed result in these tests, so seeing it
    // means the pixel was not written.
    Output(int32_t w, int32_t h, ColorRGBA8 fill = ColorRGBA8{1, 2, 3, 4})
        : width(w), height(h), pixels(size_t(w * h), fill)
    {}
    // Rows are packed with no padding: the stride is width * 4, the size of one ColorRGBA8 times
    // the width. at() indexes the vector the same way, y * width + x.
    ImageView<ColorRGBA8> view() { return ImageView<ColorRGBA8>{width, height, width * 4, pixels.data()}; }
    ColorRGBA8 at(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
    int32_t width, height;
    std::vector<ColorRGBA8> pixels;
};

// Tiles of at most 128 × 128 over (0, 0)-(w, h), row by row.
std::vector<IntRect> tilesOver(int32_t w, int32_t h, int32_t size = 128)
{
    std::vector<IntRect> tiles;
    // For example, 203 × 141 with size 128 gives {0,0,128,128}, {128,0,203,128}, {0,128,128,141}
    // and {128,128,203,141}. The last column and the last row are cut short by std::min.
    for (int32_t y = 0; y < h; y += size)
        for (int32_t x = 0; x < w; x += size)
            tiles.push_back(IntRect{x, y, std::min(w, x + size), std::min(h, y + size)});
    return tiles;
}

// All tiles go to the compositor in a single composeTiles call.
void compose(PBRCompositor& compositor, Output& out, Maps& maps, const std::vector<IntRect>& tiles)
{
    compositor.composeTiles(out.view(), tiles.data(), tiles.size(), maps.diffuse, maps.material, maps.depth);
}

// ---------------------------------------------------------------------------
// A lit scene with bumps, ridges, steps, colours and some emission.
void fillVaried(Maps& maps, uint32_t seed)
{
    // A fixed seed makes the depth noise the same on every run and for every compositor built from
    // these maps. That is what lets the thread test compare outputs byte for byte.
    std::mt19937 random(seed);
    std::vector<uint16_t> noise(size_t(maps.width * maps.height));
    for (uint16_t& v : noise)
        v = uint16_t(random() % 400);
    maps.fill(
        [&](int32_t x, int32_t y) {
            // Diffuse alpha takes only three values: 255 where (x / 9 + y / 7) % 5 is 0, otherwise
            // 60 on every third diagonal (x + y) % 3 == 0, otherwise 0. At (0, 0) it is 255, and
            // at (1, 2) it is 60.
            return ColorRGBA8{uint8_t((x * 7 + y * 3) & 255), uint8_t(255 - ((x * 5) & 255)), uint8_t((y * 11) & 255),
                              uint8_t(((x / 9 + y / 7) % 5 == 0) ? 255 : ((x + y) % 3 == 0 ? 60 : 0))};
        },
        [&](int32_t x, int32_t y) {
            // The depth stays within uint16 range. The deepest non-ridge value is 20000 + 6000 +
            // 9000 + 399 = 35399, and a ridge reaches at most 60000 + 399 = 60399.
            float v = 20000.0f + 6000.0f * std::sin(x * 0.11f) * std::cos(y * 0.07f);
            if ((x / 23 + y / 17) % 4 == 1)
                v += 9000.0f; // steps that cast shadows
            if (x % 31 == 0)
                v = 60000.0f; // ridges
            return uint16_t(v + noise[size_t(y * maps.width + x)]);
        },
        [&](int32_t x, int32_t y) {
            return ColorRGBA8{uint8_t((x * 13 + y) & 255), uint8_t((y * 29 + x * 3) & 255), uint8_t((x * y) & 255),
                              255};
        });
}

::testing::AssertionResult withinOne(const Output& out, const Model& model, int32_t w, int32_t h)
{
    // Every mismatch is counted, but only the first one found, in row-major order, is described in
    // the message.
    int32_t bad = 0;
    std::string first;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 got = out.at(x, y), want = model.pixel(x, y);
            const bool ok = closeToModel(got, want);
            // bad++ == 0 is true only on the first failure, so first is written once.
            if (!ok && bad++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " got " + std::to_string(got.r) + " " +
                        std::to_string(got.g) + " " + std::to_string(got.b) + " " + std::to_string(got.a) + " want " +
                        std::to_string(want.r) + " " + std::to_string(want.g) + " " + std::to_string(want.b);
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels off, first " << first;
}

// The compositor's float sums, all four channels, against the model's: within
// a few parts in ten thousand (the model's square roots, exp and pow against
// the passes' own forms), far finer than the 8-bit output.
::testing::AssertionResult sumsClose(const PBRCompositor& compositor, const Model& model, int32_t w, int32_t h)
{
    int32_t bad = 0;
    std::string first;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            float want[4];
            model.accumulate(x, y, want);
            const ColorRGBAf sum = compositor.accumulationBuffer().row(y)[x];
            const float got[4] = {sum.r, sum.g, sum.b, sum.a};
            for (int32_t c = 0; c < 4; ++c) {
                // The tolerance is relative, 5e-4 of |want|, plus a small floor of 5e-7 so that
                // sums near zero need not match exactly. For want = 1.0 a difference of up to
                // 5.005e-4 passes.
                if (std::fabs(got[c] - want[c]) <= 5e-4f * (1e-3f + std::fabs(want[c])))
                    continue;
                if (bad++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                            " got " + std::to_string(got[c]) + " want " + std::to_string(want[c]);
            }
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " sums off, first " << first;
}

// Each lighting pass on its own (the normals and the conversion stay on): its
// contribution against the model's, as float sums and as output pixels, so
// that a fault in one pass cannot hide within the tolerance of the sum of all.
// setUp configures each compositor; the model takes the compositor's skybox
// when it reflects one.
void expectEachPassAlone(const Maps& maps, const Model& base, const std::function<void(PBRCompositor&)>& setUp)
{
    // Runs lighting passes 1 to 6 one at a time. Passes 0 and 7 keep whatever state setUp left
    // them in, and model.on mirrors the compositor's switches.
    const int32_t w = maps.width, h = maps.height;
    for (size_t k = 1; k <= 6; ++k) {
        // A fresh pool and compositor for each k, so no buffer from the previous pass's composite
        // leaks into this one.
        ThreadPool pool(1, 1, 0);
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        setUp(compositor);
        for (size_t j = 1; j <= 6; ++j)
            compositor.pass(j)->enabled = j == k;
        Output out(w, h);
        const std::vector<IntRect> tiles = tilesOver(w, h);
        compositor.composeTiles(out.view(), tiles.data(), tiles.size(), maps.diffuse, maps.material, maps.depth);
        Model model = base;
        for (size_t j = 1; j <= 6; ++j)
            model.on[j] = j == k;
        // setUp gives each compositor its own skybox image, so the model must read the skybox from
        // this compositor's pass 5 rather than from base.
        if (base.sky)
            model.sky = static_cast<PassSkyboxReflections*>(compositor.pass(5))->skybox;
        EXPECT_TRUE(withinOne(out, model, w, h)) << "pass " << k << " alone";
        EXPECT_TRUE(sumsClose(compositor, model, w, h)) << "pass " << k << " alone";
    }
}

} // namespace

// The 150 × 70 surface is composed as two tiles, {0,0,128,70} and {128,0,150,70}. The second tile
// is 22 columns wide, and every pixel of both must come out as 154, 154, 154, 255.
TEST(PBRCompositor, FlatWhiteAreaCompositesTo154Everywhere)
{
    ThreadPool pool(1, 1, 0);
    PBRCompositor compositor(CompositorSetup{&pool});
    const int32_t w = 150, h = 70; // width not a multiple of 4
    compositor.setSurfaceSize(w, h, 128, 128);
    Maps maps(w, h);
    maps.fill(
        [](int32_t, int32_t) {
            return ColorRGBA8{255, 255, 255, 0};
        },
        [](int32_t, int32_t) { return uint16_t(15000); },
        [](int32_t, int32_t) {
            return ColorRGBA8{0, 0, 0, 255};
        });
    Output out(w, h);
    compose(compositor, out, maps, tilesOver(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 p = out.at(x, y);
            ASSERT_TRUE(p.r == 154 && p.g == 154 && p.b == 154 && p.a == 255) << x << "," << y << ": " << int(p.r);
        }
}

TEST(PBRCompositor, MatchesTheFloatModelWithEveryPassEachPassOffAndEachPassAlone)
{
    const int32_t w = 203, h = 141;
    Maps maps(w, h);
    fillVaried(maps, 7);
    ThreadPool pool(1, 1, 0);
    {
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        Output out(w, h);
        compose(compositor, out, maps, tilesOver(w, h));
        EXPECT_TRUE(withinOne(out, Model{maps}, w, h)) << "all passes";
    }
    // Each pass off alone: the others' result. With the normals pass off the
    // normals of the first composite stay; with the conversion off the output
    // keeps the first composite.
    for (int32_t k = 0; k < 8; ++k) {
        // The first composite runs with every pass on. Then pass k is switched off and the surface
        // is composed again over 50-pixel tiles (5 × 3 = 15 tiles for 203 × 141). The second
        // result therefore rests on the buffers the first left behind and on a different tile
        // grid.
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        Output out(w, h);
        compose(compositor, out, maps, tilesOver(w, h));
        compositor.pass(size_t(k))->enabled = false;
        compose(compositor, out, maps, tilesOver(w, h, 50));
        Model model{maps};
        // model.on is only changed for passes 1 to 6. For pass 0 and pass 7, the first composite's
        // normals or output stand in, so the model keeps everything on.
        if (k != 0 && k != 7)
            model.on[k] = false;
        EXPECT_TRUE(withinOne(out, model, w, h)) << "pass " << k << " off";
    }
    expectEachPassAlone(maps, Model{maps}, [](PBRCompositor&) {});
}

TEST(PBRCompositor, SettersReachTheirPassesAndTheSkyboxReflects)
{
    // 32-pixel tiles over 97 × 66 give 4 × 3 = 12 tiles, the last column only one pixel wide.
    const int32_t w = 97, h = 66;
    Maps maps(w, h);
    fillVaried(maps, 11);
    auto setUp = [](PBRCompositor& compositor) {
        compositor.setAmbientAmount(0.2f);
        compositor.setShadowLightColor(0.1f, 0.2f, 0.3f);
        compositor.setDirectionalLightDirection(0.3f, 0.3f, 0.9f);
        compositor.setDirectionalLightColor(0.5f, 0.1f, 0.2f);
        compositor.setSpecularLightDirection(-0.5f, 0.5f, 0.7f);
        compositor.setSpecularLightColor(0.4f, 0.3f, 0.2f);
        compositor.setSkyboxAmount(0.8f);
        // The sky image's channels stay within a byte: x * 4 reaches 252, y * 6 reaches 234, and
        // (x ^ y) * 3 reaches 189 for x ^ y = 63.
        auto* skyImage = createObject<OwnedImage<ColorRGBA8>>();
        skyImage->setSize(64, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x)
                skyImage->row(y)[x] = ColorRGBA8{uint8_t(x * 4), uint8_t(y * 6), uint8_t((x ^ y) * 3), 200};
        static_cast<PassSkyboxReflections*>(compositor.pass(5))->setSkyboxImage(skyImage);
    };
    ThreadPool pool(1, 1, 0);
    PBRCompositor compositor(CompositorSetup{&pool});
    compositor.setSurfaceSize(w, h, 128, 128);
    setUp(compositor);
    auto* skyPass = static_cast<PassSkyboxReflections*>(compositor.pass(5));
    // Setting the image is what gives the pass a skybox, and the model below reads it from here.
    ASSERT_NE(skyPass->skybox, nullptr);
    Output out(w, h);
    compose(compositor, out, maps, tilesOver(w, h, 32));

    Model model{maps};
    model.ambient = 0.2f;
    // These values must stay equal to the arguments given to the setters in setUp. Otherwise the
    // model and the compositor light different scenes.
    const float shadow[3] = {0.1f, 0.2f, 0.3f}, dirD[3] = {0.3f, 0.3f, 0.9f}, dirC[3] = {0.5f, 0.1f, 0.2f};
    const float specD[3] = {-0.5f, 0.5f, 0.7f}, specC[3] = {0.4f, 0.3f, 0.2f};
    std::memcpy(model.shadowColour, shadow, sizeof shadow);
    std::memcpy(model.dirDirection, dirD, sizeof dirD);
    std::memcpy(model.dirColour, dirC, sizeof dirC);
    std::memcpy(model.specDirection, specD, sizeof specD);
    std::memcpy(model.specColour, specC, sizeof specC);
    model.skyAmount = 0.8f;
    model.sky = skyPass->skybox;
    EXPECT_TRUE(withinOne(out, model, w, h));
    expectEachPassAlone(maps, model, setUp);
}

// Each case drives the sums to a different extreme through the ambient amount or the directional
// colour, with pass 2 switched off. Negative and NaN sums must come out as 0, huge and infinite
// ones as 255, and alpha is 255 in every case.
TEST(PBRCompositor, ConversionClampsNegativeHugeAndNaNSums)
{
    const int32_t w = 20, h = 12;
    Maps maps(w, h);
    maps.fill(
        [](int32_t, int32_t) {
            return ColorRGBA8{200, 100, 50, 0};
        },
        [](int32_t, int32_t) { return uint16_t(30000); },
        [](int32_t, int32_t) {
            return ColorRGBA8{0, 0, 0, 255};
        });
    ThreadPool pool(1, 1, 0);
    struct Case {
        const char* name;
        float ambient, directional;
        uint8_t expected;
    } const cases[] = {
        {"negative", 0.0f, -50.0f, 0},
        {"huge", 0.0f, 1e30f, 255},
        {"infinite", std::numeric_limits<float>::infinity(), 0.0f, 255},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
    };
    for (const Case& c : cases) {
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        compositor.setAmbientAmount(c.ambient);
        compositor.setDirectionalLightColor(c.directional, c.directional, c.directional);
        compositor.pass(2)->enabled = false;
        Output out(w, h);
        compose(compositor, out, maps, tilesOver(w, h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const ColorRGBA8 p = out.at(x, y);
                ASSERT_TRUE(p.r == c.expected && p.g == c.expected && p.b == c.expected && p.a == 255)
                    << c.name << " at " << x << "," << y << ": " << int(p.r);
            }
    }
}

// The output is 50 × 35 over a 40 × 30 surface. Rows and columns past the surface must keep the
// fill colour.
TEST(PBRCompositor, TilesAreClippedAndEmptyTilesChangeNothing)
{
    const int32_t w = 40, h = 30;
    Maps maps(w, h);
    fillVaried(maps, 3);
    ThreadPool pool(1, 1, 0);
    PBRCompositor compositor(CompositorSetup{&pool});
    compositor.setSurfaceSize(w, h, 128, 128);
    // The output is larger than the surface: nothing outside the surface is touched.
    Output out(w + 10, h + 5);
    // Read before composing, so this is the fill colour {1, 2, 3, 4}.
    const ColorRGBA8 untouched = out.at(0, 0);
    // The first two tiles clip to {0,0,20,15} and {20,15,40,30}, and the next two to {0,15,20,30}
    // and {20,0,40,15}. Together these four cover the whole 40 × 30 surface exactly once.
    // {5,5,5,25} has no width, {30,40,35,60} lies below row 30, and {10,10,3,3} is inverted.
    const std::vector<IntRect> tiles = {
        IntRect{-50, -50, 20, 15},                                               // reaches past the top left
        IntRect{20, 15, 500, 400},                                               // past the bottom right
        IntRect{0, 15, 20, 30},    IntRect{20, 0, 60, 15}, IntRect{5, 5, 5, 25}, // no columns
        IntRect{30, 40, 35, 60},                                                 // wholly outside
        IntRect{10, 10, 3, 3},                                                   // inverted
    };
    compositor.composeTiles(out.view(), tiles.data(), tiles.size(), maps.diffuse, maps.material, maps.depth);
    Model model{maps};
    for (int32_t y = 0; y < h + 5; ++y)
        for (int32_t x = 0; x < w + 10; ++x) {
            const ColorRGBA8 p = out.at(x, y);
            if (x >= w || y >= h) {
                ASSERT_TRUE(std::memcmp(&p, &untouched, 4) == 0) << x << "," << y;
                continue;
            }
            const ColorRGBA8 want = model.pixel(x, y);
            ASSERT_TRUE(closeToModel(p, want))
                << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a)
                << " want " << int(want.r) << " " << int(want.g) << " " << int(want.b);
        }

    // Only empty tiles: nothing changes.
    Output again(w, h);
    // The first tile has zero width and the second zero height.
    const std::vector<IntRect> empty = {IntRect{3, 3, 3, 9}, IntRect{4, 8, 9, 8}};
    compositor.composeTiles(again.view(), empty.data(), empty.size(), maps.diffuse, maps.material, maps.depth);
    for (const ColorRGBA8& p : again.pixels)
        ASSERT_TRUE(p.r == 1 && p.g == 2 && p.b == 3 && p.a == 4);
    // All passes off: the output is left as it was.
    for (size_t k = 0; k < compositor.passCount(); ++k)
        compositor.pass(k)->enabled = false;
    // Whole-surface tiles, but with every pass disabled, nothing may be written.
    const std::vector<IntRect> all = tilesOver(w, h);
    compositor.composeTiles(again.view(), all.data(), all.size(), maps.diffuse, maps.material, maps.depth);
    for (const ColorRGBA8& p : again.pixels)
        ASSERT_TRUE(p.r == 1 && p.g == 2 && p.b == 3 && p.a == 4);
}

// Fixes the index of each pass type, which the static_casts to PassSkyboxReflections at index 5
// elsewhere depend on.
TEST(PBRCompositor, PassesInTheirOrderWithTheirDefaults)
{
    ThreadPool pool(1, 1, 0);
    PBRCompositor compositor(CompositorSetup{&pool});
    ASSERT_EQ(compositor.passCount(), 8u);
    EXPECT_NE(dynamic_cast<PassComputeNormal*>(compositor.pass(0)), nullptr);
    EXPECT_NE(dynamic_cast<PassAmbientOcclusion*>(compositor.pass(1)), nullptr);
    EXPECT_NE(dynamic_cast<PassObliqueShadowLight*>(compositor.pass(2)), nullptr);
    EXPECT_NE(dynamic_cast<PassDirectionalLight*>(compositor.pass(3)), nullptr);
    EXPECT_NE(dynamic_cast<PassSkyboxReflections*>(compositor.pass(5)), nullptr);
    EXPECT_NE(dynamic_cast<PassEmissiveContribution*>(compositor.pass(6)), nullptr);
    EXPECT_NE(dynamic_cast<PassClampAndConvertTo8bit*>(compositor.pass(7)), nullptr);
    auto* specular = dynamic_cast<PassSpecularLight*>(compositor.pass(4));
    ASSERT_NE(specular, nullptr);
    // The specular exponent table runs from about 195.75 at index 0 down to exactly 0.8 at index
    // 255.
    EXPECT_EQ(specular->exponentTable[255], 0.8f);
    EXPECT_NEAR(specular->exponentTable[0], 195.75f, 0.01f);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(compositor.pass(k)->numThreads, int32_t(pool.threadCount()));
        EXPECT_TRUE(compositor.pass(k)->enabled);
    }
    // The specular scratch holds whole groups of four.
    for (const int32_t width : {0, 1, 4, 150, 601}) {
        // Widths 0, 1, 4, 150 and 601 must give scratch lengths 0, 4, 4, 152 and 604.
        compositor.setSurfaceSize(width, 10, 128, 128);
        EXPECT_EQ(specular->scratchLength(), (width + 3) / 4 * 4) << width;
    }
}

// 300 × 200 gives 3 × 2 tiles, so two workers have tiles to share. The outputs are then compared
// as raw bytes, 4 per pixel, with no tolerance.
TEST(CompositorThreads, OneAndTwoWorkersGiveTheSameOutput)
{
    const int32_t w = 300, h = 200;
    Maps maps(w, h);
    fillVaried(maps, 5);
    std::vector<Output> outputs;
    for (int32_t workers : {1, 2}) {
        ThreadPool pool(workers, workers, 0);
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        outputs.emplace_back(w, h);
        compose(compositor, outputs.back(), maps, tilesOver(w, h));
    }
    EXPECT_EQ(std::memcmp(outputs[0].pixels.data(), outputs[1].pixels.data(), outputs[0].pixels.size() * 4), 0);
}

// Recording logs each tile it is given together with its id. It also checks that
// SimpleRawCompositor hands passes no normal or accumulation buffer, and it keeps the width from
// the last surface resize.
TEST(MultipassCompositor, RunsItsPassesInOrderOverClippedTiles)
{
    struct Recording : CompositorPass {
        explicit Recording(int32_t id, std::vector<std::pair<int32_t, IntRect>>* log) : id(id), log(log) {}
        void renderTile(int32_t, const IntRect& tile, const TileBuffers& b) override
        {
            EXPECT_EQ(b.normals, nullptr);
            EXPECT_EQ(b.accumulation, nullptr);
            log->push_back({id, tile});
        }
        void onSurfaceResized(int32_t width, int32_t, int32_t, int32_t) override { resized = width; }
        int32_t id;
        int32_t resized = -1;
        std::vector<std::pair<int32_t, IntRect>>* log;
    };
    std::vector<std::pair<int32_t, IntRect>> log;
    ThreadPool pool(1, 1, 0);
    SimpleRawCompositor compositor(CompositorSetup{&pool});
    auto* a = createObject<Recording>(1, &log);
    auto* b = createObject<Recording>(2, &log);
    compositor.appendPass(a);
    compositor.appendPass(b);
    // Resizing the surface reaches every appended pass, including one that is disabled later.
    compositor.setSurfaceSize(33, 20, 128, 128);
    EXPECT_EQ(a->resized, 33);
    EXPECT_EQ(b->resized, 33);
    b->enabled = false;
    Output out(30, 20);
    Mipmap<ColorRGBA8> dif, mat;
    Mipmap<ColorL16> dep;
    // The surface is 33 wide but the output only 30, so {-5,2,50,8} must be clipped to {0,2,30,8}.
    // {0,0,0,5} has no width and must never reach a pass.
    const IntRect tiles[] = {IntRect{-5, 2, 50, 8}, IntRect{0, 0, 0, 5}};
    compositor.composeTiles(out.view(), tiles, 2, dif, mat, dep);
    // One entry only: pass b is disabled, and the empty tile produces no call.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, 1);
    EXPECT_EQ(log[0].second.minX, 0);
    EXPECT_EQ(log[0].second.maxX, 30);
    EXPECT_EQ(log[0].second.minY, 2);
    EXPECT_EQ(log[0].second.maxY, 8);
    EXPECT_EQ(compositor.workerPool(), &pool);
}

// The lighting passes in a compositor that has no normal or accumulation
// buffer, or over maps that are missing or smaller than the tile, leave
// everything as it was.
TEST(MultipassCompositor, LightingPassesWithoutTheirBuffersChangeNothing)
{
    ThreadPool pool(1, 1, 0);
    SimpleRawCompositor compositor(CompositorSetup{&pool});
    compositor.appendPass(createObject<PassComputeNormal>());
    compositor.appendPass(createObject<PassAmbientOcclusion>());
    compositor.appendPass(createObject<PassObliqueShadowLight>());
    compositor.appendPass(createObject<PassDirectionalLight>());
    compositor.appendPass(createObject<PassSpecularLight>());
    compositor.appendPass(createObject<PassEmissiveContribution>());
    compositor.appendPass(createObject<PassClampAndConvertTo8bit>());
    compositor.setSurfaceSize(16, 8, 128, 128);
    Output out(16, 8);
    const IntRect tiles[] = {IntRect{0, 0, 16, 8}};
    Mipmap<ColorRGBA8> noDiffuse, noMaterial;
    Mipmap<ColorL16> noDepth;
    // The first compose gets empty mipmaps. The second gets filled 16 × 8 maps, and both must
    // leave the fill colour everywhere.
    compositor.composeTiles(out.view(), tiles, 1, noDiffuse, noMaterial, noDepth);
    Maps maps(16, 8);
    fillVaried(maps, 1);
    compositor.composeTiles(out.view(), tiles, 1, maps.diffuse, maps.material, maps.depth);
    for (const ColorRGBA8& p : out.pixels)
        ASSERT_TRUE(p.r == 1 && p.g == 2 && p.b == 3 && p.a == 4);
}

// The shadow weight of one sample: 1 at d + k + 1, 0 at 15360 above it, linear
// between; the other samples of the flat map let all light through.
TEST(PBRCompositor, ShadowWeightOfOneSampleAtItsLimits)
{
    // The flat depth is 10000 everywhere except one sample, up and to the right of the pixel (9,
    // 12) that is checked.
    const int32_t w = 24, h = 20, x0 = 9, y0 = 12;
    struct Case {
        uint16_t sample; // the right-hand sample of step 0, at (x0 + 1, y0 - 1)
        float weight;
    } const cases[] = {{10001, 1.0f}, {10001 + 7680, 0.5f}, {10001 + 15360, 0.0f}, {65535, 0.0f}, {3000, 1.0f}};
    // powers = Σ 0.78^k for k = 1 to 10, about 3.25.
    double powers = 0;
    for (int32_t k = 1; k <= 10; ++k)
        powers += std::pow(0.78, k);
    for (const Case& c : cases) {
        Maps maps(w, h);
        // Only the sample at (10, 11) differs: 10001 gives weight 1, 17681 gives 0.5, 25361 or
        // more gives 0, and 3000, below the flat depth, gives 1.
        maps.fill(
            [](int32_t, int32_t) {
                return ColorRGBA8{255, 255, 255, 0};
            },
            [&](int32_t x, int32_t y) { return uint16_t(x == x0 + 1 && y == y0 - 1 ? c.sample : 10000); },
            [](int32_t, int32_t) {
                return ColorRGBA8{0, 0, 0, 255};
            });
        ThreadPool pool(1, 1, 0);
        PBRCompositor compositor(CompositorSetup{&pool});
        compositor.setSurfaceSize(w, h, 128, 128);
        // Pass 0 stays on and only pass 2 of the rest runs, so the conversion is off and the test
        // reads the float accumulation instead of the output.
        for (size_t k = 1; k < compositor.passCount(); ++k)
            compositor.pass(k)->enabled = k == 2;
        Output out(w, h);
        compose(compositor, out, maps, tilesOver(w, h));
        // sum = Σ (wr + 0.7 wl) 0.78^(k+1) / (1.7 Σ 0.78^i): 1 with every weight 1.
        const double sum = (1.7 * powers - (1.0 - c.weight) * 0.78) / (1.7 * powers);
        // Only step 0's right-hand weight differs from 1, and it carries 0.78. With weight 0, sum
        // = 1 − 0.78 / (1.7 × 3.25) ≈ 0.859, so acc.r ≈ 0.325 × 0.859 ≈ 0.279.
        const ColorRGBAf acc = compositor.accumulationBuffer().row(y0)[x0];
        EXPECT_NEAR(acc.r, 0.325 * sum, 2e-6) << c.sample;
        // Alpha stays 0. Pixel (20, 2) is far from the sample, so its green channel must stay at
        // the full 0.325.
        EXPECT_EQ(acc.a, 0.0f);
        // A flat neighbour far from the sample is fully lit.
        EXPECT_NEAR(compositor.accumulationBuffer().row(2)[20].g, 0.325, 2e-6);
    }
}
