/*
 * Tests for the editor base, from its rectangle helpers (making dirty boxes disjoint, tiling,
 * bounding, byte-order conversion) to its surfaces, the gathering of dirty areas, whole frames, a
 * host thread marking while frames render, and teardown. Most tests build an edtest::TestEditor,
 * often with edtest::buildScene, and drive it through its window listener in the host's order:
 * resized first, then tick, collectDirtyAreas and paint, or frame() for the whole tick. Frame
 * results are checked against models kept here: expectMaps for the level-0 maps, expectComposite
 * against the compositor's float model, and modelFinal for the window pixels. Several tests run
 * their steps on one editor, so each step starts from the images the one before left.
 */
#include "plugkit/gui/guigraphics.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/core/thread.h"
#include "plugkit/gui/legacypbr.h"
#include "compositormodel.h"
#include "recttest.h"
#include "tests/plugkit/graphics/pngwriter.h"
#include "testeditor.h"

using namespace plugkit;
using edtest::TestEditor;
using recttest::toVector;

namespace {

// ---------------------------------------------------------------------------
// Area helpers

struct DisjointCase {
    // Shown in the failure trace, so a failing case can be told apart from the others.
    const char* name;
    std::vector<IntRect> input;
    // What makeBoxesDisjoint should append after the sentinel, in this exact order.
    std::vector<IntRect> output;
};

// Traced from the first case: the later box {5,5,15,15} comes out whole and first, and what is
// left of the earlier {0,0,10,10} follows as a top band {0,0,10,5} and a left part {0,5,5,10}.
TEST(MakeBoxesDisjoint, Cases)
{
    // Half-open rectangles, so edges that touch do not overlap. The 4e9 × 4e9 case has an area
    // beyond 32 bits and must still be kept.
    const DisjointCase cases[] = {
        {"the later of an overlapping pair is kept whole",
         {{0, 0, 10, 10}, {5, 5, 15, 15}},
         {{5, 5, 15, 15}, {0, 0, 10, 5}, {0, 5, 5, 10}}},
        {"a contained later one is removed", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"a contained earlier one is dropped", {{2, 2, 4, 4}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"equal ones give one", {{0, 0, 4, 4}, {0, 0, 4, 4}}, {{0, 0, 4, 4}}},
        {"a cross", {{0, 4, 12, 8}, {4, 0, 8, 12}}, {{4, 0, 8, 12}, {0, 4, 4, 8}, {8, 4, 12, 8}}},
        {"empty and inverted ones are never kept",
         {{5, 5, 5, 9}, {3, 3, 1, 1}, {0, 0, 2, 2}, {9, 0, 8, 40}},
         {{0, 0, 2, 2}}},
        {"a rectangle too large for a 32-bit area",
         {{-2000000000, -2000000000, 2000000000, 2000000000}},
         {{-2000000000, -2000000000, 2000000000, 2000000000}}},
        {"touching edges stay apart", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
    };
    for (const DisjointCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vec<IntRect> input, output;
        recttest::fill(input, c.input);
        // A sentinel already in the output: it must survive, which shows the call appends rather
        // than clearing first.
        output.append(IntRect{1, 2, 3, 4}); // output is appended to
        makeBoxesDisjoint(input, output);
        // The expected list starts with the same sentinel.
        std::vector<IntRect> expected{{1, 2, 3, 4}};
        expected.insert(expected.end(), c.output.begin(), c.output.end());
        EXPECT_EQ(toVector(output), expected);
    }
}

TEST(MakeBoxesDisjoint, RandomListsBecomeDisjointWithTheSameCover)
{
    // A fixed seed keeps every run's lists the same. Four independent coordinates in -3..40 give
    // many empty and inverted boxes as well as overlapping ones.
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(-3, 40);
    for (int round = 0; round < 60; ++round) {
        std::vector<IntRect> rects;
        for (int i = 0; i < 25; ++i)
            rects.push_back({coordinate(random), coordinate(random), coordinate(random), coordinate(random)});
        Vec<IntRect> input, output;
        recttest::fill(input, rects);
        // Output order is not checked here: only that the boxes are disjoint and non-empty, and
        // cover the same pixels as the input.
        makeBoxesDisjoint(input, output);
        SCOPED_TRACE(round);
        EXPECT_TRUE(recttest::disjointAndNonEmpty(toVector(output)));
        EXPECT_EQ(recttest::coveredPixels(toVector(output)), recttest::coveredPixels(rects));
        // The rewritten input still covers the same area.
        EXPECT_EQ(recttest::coveredPixels(toVector(input)), recttest::coveredPixels(rects));
    }
}

// Tiles come out row by row, left to right, with the last column and row clipped. For 300 × 130
// with 128-pixel tiles that is columns at 0, 128 and 256 and rows at 0 and 128, so six tiles.
TEST(SplitIntoTiles, RowsThenColumns)
{
    Vec<IntRect> tiles;
    const IntRect small{0, 0, 300, 130};
    splitIntoTiles(128, 128, &small, 1, tiles);
    EXPECT_EQ(toVector(tiles), (std::vector<IntRect>{{0, 0, 128, 128},
                                                     {128, 0, 256, 128},
                                                     {256, 0, 300, 128},
                                                     {0, 128, 128, 130},
                                                     {128, 128, 256, 130},
                                                     {256, 128, 300, 130}}));
    tiles.clear();
    // 600 × 300 gives 5 columns (the last one 512..600) by 3 rows, so 15 tiles. The zero-width and
    // the inverted area add none, and the 1 × 1 area adds one, so 16 in all.
    const IntRect areas[] = {{0, 0, 600, 300}, {7, 7, 7, 50}, {9, 9, 3, 3}, {10, 20, 11, 21}};
    splitIntoTiles(128, 128, areas, 4, tiles);
    ASSERT_EQ(tiles.length(), 16u); // 5 columns × 3 rows, nothing for the empty ones, one for the last
    // Index 4 is the last column of row 0. Index 14 is the last column of row 2, clipped both
    // ways.
    EXPECT_EQ(tiles[4], (IntRect{512, 0, 600, 128}));
    EXPECT_EQ(tiles[14], (IntRect{512, 256, 600, 300}));
    EXPECT_EQ(tiles[15], (IntRect{10, 20, 11, 21}));
    // Summed area is exactly the big area plus 1, so no tile overlaps another and none leaks
    // outside its area.
    EXPECT_EQ(recttest::summedArea(toVector(tiles)), 600 * 300 + 1);
}

TEST(BoundingRect, UnionOfTheNonEmpty)
{
    // The first box has zero width and the last is inverted, so only the two middle ones count:
    // their union is {10,0,30,20}.
    const IntRect rects[] = {{0, 0, 0, 5}, {10, 10, 20, 20}, {15, 0, 30, 12}, {50, 50, 40, 60}};
    EXPECT_EQ(boundingRect(rects, 4), (IntRect{10, 0, 30, 20}));
    // With only the empty box counted, and with no boxes at all, the result is the zero rectangle.
    EXPECT_EQ(boundingRect(rects, 1), (IntRect{0, 0, 0, 0}));
    EXPECT_EQ(boundingRect(nullptr, 0), (IntRect{0, 0, 0, 0}));
}

// Each pixel holds the bytes 10, 20, 30, 40 in r, g, b, a order. bgra swaps red and blue and
// forces alpha to 255, argb puts alpha first as 255, and rgba keeps the order with alpha 255. The
// value 7 is expected to leave the bytes as they are.
TEST(ConvertArea, ByteOrders)
{
    struct Case {
        WindowPixelLayout layout;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {WindowPixelLayout::bgra, {30, 20, 10, 255}},
        {WindowPixelLayout::argb, {255, 10, 20, 30}},
        {WindowPixelLayout::rgba, {10, 20, 30, 255}},
        {WindowPixelLayout(7), {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        // 6 × 2 pixels, converting the 5 × 1 area at (1, 1) only.
        std::vector<ColorRGBA8> pixels(12, ColorRGBA8{10, 20, 30, 40});
        // Pitch 24 bytes: 6 pixels of 4 bytes, so there is no row padding.
        const ImageView<ColorRGBA8> image{6, 2, 24, pixels.data()};
        // The subView arguments are corners, not sizes: (1,1)-(6,2) is the 5 × 1 area on the
        // second row.
        convertAreaForLayout(image.subView(1, 1, 6, 2), c.layout);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Reads the four bytes starting at r. This relies on r being the first of four
                // adjacent channel bytes.
                const uint8_t* bytes = &image.at(x, y).r;
                const bool inside = y == 1 && x >= 1;
                const uint8_t original[4] = {10, 20, 30, 40};
                EXPECT_EQ(std::memcmp(bytes, inside ? c.expected : original, 4), 0) << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------------------
// Surfaces

// Levels of a chain halving width × height while both stay non-zero, at most cap.
int32_t expectedLevels(int32_t width, int32_t height, int32_t cap)
{
    // For 600 × 300 with a cap of 6, 600>>5 is 18 and 300>>5 is 9, so 6 levels. For 20 × 20, 20>>5
    // is 0, so 5 levels. Zero width gives 0 levels.
    int32_t n = 0;
    while (n < cap && (width >> n) > 0 && (height >> n) > 0)
        ++n;
    return n;
}

// Resizes the editor's surfaces and checks them. Callers check for a fatal
// failure before they read levels whose count it asserts.
void expectSurfaces(GUIGraphics& editor, int32_t width, int32_t height)
{
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    // resized returns the window's final image, which must match the new size exactly.
    const ImageView<ColorRGBA8> final = editor.windowListener()->resized(width, height);
    EXPECT_EQ(final.width, width);
    EXPECT_EQ(final.height, height);
    EXPECT_EQ(final.pitch, 4 * width);
    // An ASSERT here returns from this helper only, which is why the callers wrap each call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(editor.diffuseMap().levelCount(), expectedLevels(width, height, 6));
    ASSERT_EQ(editor.depthMap().levelCount(), expectedLevels(width, height, 5));
    // The material map has a single level, or none for an empty surface.
    ASSERT_EQ(editor.materialMap().levelCount(), width > 0 && height > 0 ? 1 : 0);
    for (int32_t k = 0; k < editor.diffuseMap().levelCount(); ++k) {
        const OwnedImage<ColorRGBA8>& level = editor.diffuseMap().level(k);
        EXPECT_EQ(level.width, width >> k);
        EXPECT_EQ(level.height, height >> k);
        EXPECT_EQ(level.pitch, 4 * (width >> k));
        for (int32_t y = 0; y < level.height; ++y)
            for (int32_t x = 0; x < level.width; ++x)
                ASSERT_EQ(level.row(y)[x].r | level.row(y)[x].a, 0);
    }
    if (editor.depthMap().levelCount() > 0) {
        const OwnedImage<ColorL16>& depth0 = editor.depthMap().level(0);
        EXPECT_EQ(depth0.width, width);
        // Level 0 of the depth map has a border of 1 on the left, top and bottom and 2 on the
        // right, so a row takes 2 × (width + 3) bytes. The loops below walk rows -1..height and
        // columns -1..width+1.
        EXPECT_EQ(depth0.border, 1);
        EXPECT_EQ(depth0.borderRight, 2);
        EXPECT_EQ(depth0.pitch, 2 * (width + 3));
        // The border ring is zero too.
        for (int32_t y = -1; y <= height; ++y)
            for (int32_t x = -1; x < width + 2; ++x)
                ASSERT_EQ(depth0.row(y)[x].l, 0);
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The final image is sampled in red and alpha, the composited image in green.
            ASSERT_EQ(editor.finalImage().at(x, y).r | editor.finalImage().at(x, y).a, 0);
            ASSERT_EQ(editor.compositedImage().at(x, y).g, 0);
        }
}

TEST(EditorSurfaces, SizedZeroFilledAndResizedBothWays)
{
    TestEditor editor;
    ASSERT_NO_FATAL_FAILURE(expectSurfaces(editor, 600, 300));
    // Level 5 of 600 × 300 is 18 × 9, the last of the 6 levels.
    EXPECT_EQ(editor.diffuseMap().level(5).width, 18);
    EXPECT_EQ(editor.diffuseMap().level(5).height, 9);
    EXPECT_EQ(editor.depthMap().levelCount(), 5);
    ASSERT_NO_FATAL_FAILURE(expectSurfaces(editor, 20, 20));
    ASSERT_NO_FATAL_FAILURE(expectSurfaces(editor, 600, 300));
    // A zero-width surface: the frame after it must render nothing, even with both dirty lists
    // holding the whole editor.
    ASSERT_NO_FATAL_FAILURE(expectSurfaces(editor, 0, 300));
    editor.uiContext()->dirtyListPBR.insertRect({0, 0, 600, 300});
    editor.uiContext()->dirtyListRaw.insertRect({0, 0, 600, 300});
    editor.frame(); // an empty surface renders nothing
    EXPECT_TRUE(editor.windowListener()->dirtyBounds().isEmpty());
    // Back to 1 × 1: the same frame now draws that one pixel. The conversion sets its alpha to
    // 255.
    ASSERT_NO_FATAL_FAILURE(expectSurfaces(editor, 1, 1));
    editor.frame();
    EXPECT_EQ(editor.windowListener()->dirtyBounds(), (IntRect{0, 0, 1, 1}));
    EXPECT_EQ(editor.finalImage().at(0, 0).a, 255); // drawn and converted
    int32_t w = 0, h = 0;
    // The editor's own size stays 600 × 300 whatever size the window surfaces were given.
    editor.getEditorSize(w, h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
}

TEST(EditorSurfaces, FirstPaintBeforeAnyTickShowsBlack)
{
    TestEditor editor;
    edtest::buildScene(editor);
    // With no parent and the otherPlatform kind, no window is made: the editor runs headless from
    // here on.
    EXPECT_EQ(editor.openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform), nullptr);
    EXPECT_EQ(editor.window(), nullptr);
    editor.windowListener()->resized(600, 300);
    // A paint with no tick before it shows all zeros and draws no plate: the zero count below
    // shows paint alone does not draw.
    editor.windowListener()->paint(WindowPixelLayout::bgra);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            const ColorRGBA8 p = editor.finalImage().at(x, y);
            ASSERT_EQ(p.r | p.g | p.b | p.a, 0);
        }
    EXPECT_EQ(editor.plates[0]->draws.load(), 0);
}

// ---------------------------------------------------------------------------
// Gathering

TEST(EditorGathering, CompositeMarginAndClampedRawAreas)
{
    {
        // A TestEditor left at its default margin, traced here as 20.
        SCOPED_TRACE("margin 20");
        TestEditor editor;
        editor.windowListener()->resized(600, 300);
        // The first collect and paint clear what the resize queued, so only the rectangle inserted
        // next is gathered.
        editor.windowListener()->collectDirtyAreas(); // the resize queued the whole editor
        editor.windowListener()->paint(WindowPixelLayout::bgra);
        editor.uiContext()->dirtyListPBR.insertRect({10, 10, 20, 20});
        editor.windowListener()->collectDirtyAreas();
        // {10,10,20,20} grown by 20 is {-10,-10,40,40}, which is clamped to the surface as
        // {0,0,40,40}.
        EXPECT_EQ(toVector(editor.compositeAreas()), (std::vector<IntRect>{{0, 0, 40, 40}}));
        EXPECT_EQ(editor.windowListener()->dirtyBounds(), (IntRect{0, 0, 40, 40}));
    }
    {
        SCOPED_TRACE("margin 0, a raw area beyond a small client area");
        TestEditor editor;
        editor.setCompositeMargin(0);
        editor.windowListener()->resized(100, 50);
        editor.windowListener()->collectDirtyAreas();
        editor.windowListener()->paint(WindowPixelLayout::bgra);
        editor.uiContext()->dirtyListPBR.insertRect({10, 10, 20, 20});
        // This raw area runs past the 100 × 50 surface and is clamped to {80,40,100,50}. The next
        // one lies wholly outside and is dropped.
        editor.uiContext()->dirtyListRaw.insertRect({80, 40, 600, 300});
        editor.uiContext()->dirtyListRaw.insertRect({200, 10, 300, 20}); // wholly outside
        editor.windowListener()->collectDirtyAreas();
        EXPECT_EQ(toVector(editor.compositeAreas()), (std::vector<IntRect>{{10, 10, 20, 20}}));
        EXPECT_EQ(toVector(editor.rawAreas()), (std::vector<IntRect>{{80, 40, 100, 50}}));
        // The bounds are the union of the composite area and the clamped raw area: {10,10,100,50}.
        EXPECT_EQ(editor.windowListener()->dirtyBounds(), (IntRect{10, 10, 100, 50}));
        editor.windowListener()->paint(WindowPixelLayout::bgra); // under ASan: nothing written outside
    }
}

// ---------------------------------------------------------------------------
// The frame

ColorRGBA8 blendModel(ColorRGBA8 src, ColorRGBA8 dst, int a)
{
    // Opacity 0 returns dst untouched. Otherwise each channel is a rounded mix: source 255,
    // destination 0 and opacity 128 give (32640 + 127) / 255 = 128.
    if (a == 0)
        return dst;
    auto ch = [a](int s, int d) { return uint8_t((s * a + d * (255 - a) + 127) / 255); };
    return ColorRGBA8{ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), ch(src.a, dst.a)};
}

ColorRGBA8 toBGRA(ColorRGBA8 c)
{
    // The same swap and forced alpha that the bgra conversion applies.
    return ColorRGBA8{c.b, c.g, c.r, 255};
}

bool same(ColorRGBA8 a, ColorRGBA8 b)
{
    // Compares all four bytes, alpha included.
    return std::memcmp(&a, &b, 4) == 0;
}

bool inside(const IntRect& r, int32_t x, int32_t y)
{
    // Half-open on both axes, like every IntRect here.
    return x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY;
}

// The window pixel the model expects: the composite, the badges blended over
// it in attach order, then B, G, R, 255. The composite is taken as the editor
// made it: this checks the raw layer and the conversion, while expectComposite
// checks the lit pixels themselves against the float model.
ColorRGBA8 modelFinal(const TestEditor& editor, int32_t x, int32_t y)
{
    ColorRGBA8 c = editor.compositedImage().at(x, y);
    // Later badges blend over earlier ones. An invisible badge adds nothing.
    for (const edtest::SolidRaw* badge : editor.badges)
        if (badge->visible && inside(badge->position, x, y))
            c = blendModel(badge->colour, c, badge->opacity);
    return toBGRA(c);
}

// The level-0 maps the model expects: the root's checkerboard, the plates over it.
void expectMaps(const TestEditor& editor)
{
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            // Bit 3 of x ^ y makes 8-pixel squares: at (8, 0) the bit is set, so that square is
            // the darker 100 grey. Off the plates the depth is 15000 and the material is
            // {128,25,128,255}.
            ColorRGBA8 diffuse = ((x ^ y) & 8) ? ColorRGBA8{100, 100, 100, 0} : ColorRGBA8{150, 150, 150, 0};
            uint16_t depth = 15000;
            ColorRGBA8 material{128, 25, 128, 255};
            // The last plate in the list that covers a pixel wins.
            for (const edtest::SolidPBR* plate : editor.plates)
                if (inside(plate->position, x, y)) {
                    diffuse = plate->diffuse;
                    depth = plate->depth;
                    material = plate->material;
                }
            ASSERT_TRUE(same(editor.diffuseMap().level(0).row(y)[x], diffuse)) << x << "," << y;
            ASSERT_EQ(editor.depthMap().level(0).row(y)[x].l, depth) << x << "," << y;
            ASSERT_TRUE(same(editor.materialMap().level(0).row(y)[x], material)) << x << "," << y;
        }
}

// The lit pixels in the given areas against the compositor's independent
// float model over the editor's own maps (each channel within 1).
void expectComposite(const TestEditor& editor, const std::vector<IntRect>& areas)
{
    // The model reads the editor's own maps, so this checks the lighting alone and not the drawing
    // of the maps.
    const compositortest::Model model{
        compositortest::MapsRef(editor.diffuseMap(), editor.materialMap(), editor.depthMap())};
    for (const IntRect& a : areas)
        for (int32_t y = a.minY; y < a.maxY; ++y)
            for (int32_t x = a.minX; x < a.maxX; ++x) {
                const ColorRGBA8 got = editor.compositedImage().at(x, y);
                const ColorRGBA8 want = model.pixel(x, y);
                ASSERT_TRUE(compositortest::closeToModel(got, want))
                    << x << "," << y << " got " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                    << int(got.a) << " want " << int(want.r) << " " << int(want.g) << " " << int(want.b);
            }
}

// With TARROWIN_PICTURES set, the window's pixels go to /tmp/<name>.png for a look.
void writePicture(const TestEditor& editor, const char* name)
{
    // With the variable unset, writing pictures is skipped entirely.
    if (!std::getenv("TARROWIN_PICTURES"))
        return;
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            // Stored as B, G, R, so red is read from p.b.
            const ColorRGBA8 p = editor.finalImage().at(x, y); // B, G, R, 255
            rgb.insert(rgb.end(), {p.b, p.g, p.r});
        }
    const std::vector<uint8_t> png = pngtest::encodePng(600, 300, 2, rgb);
    const std::string path = std::string("/tmp/") + name + ".png";
    // A file that cannot be opened is skipped without any report.
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
}

std::vector<ColorRGBA8> snapshot(const TestEditor& editor)
{
    const ImageView<ColorRGBA8> image = editor.finalImage();
    // Copies 600 × 300 pixels in one run, which holds because the pitch is 4 × width with no
    // padding.
    return std::vector<ColorRGBA8>(image.pixels, image.pixels + 600 * 300);
}

TEST(EditorFrame, FirstFrameThenRawOnlyThenBothThenNothing)
{
    TestEditor editor;
    edtest::buildScene(editor);
    // The x11EmbedWindow kind with a null parent also yields no window.
    EXPECT_EQ(editor.openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::x11EmbedWindow), nullptr);
    editor.windowListener()->resized(600, 300);
    editor.frame();

    {
        SCOPED_TRACE("first frame: everything drawn, lit and converted");
        expectMaps(editor);
        // The first frame composites the whole editor as one area.
        EXPECT_EQ(toVector(editor.compositeAreas()), (std::vector<IntRect>{{0, 0, 600, 300}}));
        expectComposite(editor, {{0, 0, 600, 300}});
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 600; ++x)
                ASSERT_TRUE(same(editor.finalImage().at(x, y), modelFinal(editor, x, y))) << x << "," << y;
        for (const edtest::SolidRaw* badge : editor.badges)
            EXPECT_EQ(badge->redraws.load(), 1);
        writePicture(editor, "editor_frame_first");
    }

    // Kept so the raw-only step can show that no plate was drawn again.
    const int plateDraws = editor.plates[0]->draws.load();
    {
        SCOPED_TRACE("a raw-only change: restored from the composite, nothing lit anew");
        std::vector<ColorRGBA8> before = snapshot(editor);
        edtest::SolidRaw* badge = editor.badges[0];
        badge->colour = ColorRGBA8{0, 0, 255, 255};
        // Only the badge's own layer is dirty, so the plates must not be lit again.
        badge->markDirtyWhole(DirtyLayer::own);
        editor.frame();
        EXPECT_EQ(editor.plates[0]->draws.load(), plateDraws);
        // No composite areas at all: the lit image is reused as it is.
        EXPECT_EQ(editor.compositeAreas().length(), 0u);
        EXPECT_EQ(toVector(editor.disjointUpdateAreas()), (std::vector<IntRect>{badge->position}));
        // Still 1 from the first frame: the second badge lies outside the update area and does not
        // draw.
        EXPECT_EQ(editor.badges[1]->draws.load(), 1); // only elements inside the areas draw
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 600; ++x) {
                const ColorRGBA8 expected =
                    inside(badge->position, x, y) ? modelFinal(editor, x, y) : before[size_t(y * 600 + x)];
                ASSERT_TRUE(same(editor.finalImage().at(x, y), expected)) << x << "," << y;
            }
    }
    {
        SCOPED_TRACE("a lit and a raw element dirty in the same tick: raw over the new composite");
        edtest::SolidPBR* plate = editor.plates[0];
        plate->diffuse = ColorRGBA8{20, 220, 20, 255};
        plate->depth = 40000;
        plate->markDirtyWhole(DirtyLayer::own);
        // Both layers are dirty in one tick, so the raw badge must land over the new composite,
        // not over the old one.
        editor.badges[0]->markDirtyWhole(DirtyLayer::own);
        editor.frame();
        expectMaps(editor);
        const std::vector<IntRect> composite = toVector(editor.compositeAreas());
        // Coverage is compared instead of the list, so any split of the same area passes.
        EXPECT_EQ(recttest::coveredPixels(composite), recttest::coveredPixels({{80, 40, 280, 220}}));
        expectComposite(editor, composite);
        for (int32_t y = 40; y < 220; ++y)
            for (int32_t x = 80; x < 284; ++x)
                ASSERT_TRUE(same(editor.finalImage().at(x, y), modelFinal(editor, x, y))) << x << "," << y;
        writePicture(editor, "editor_frame_both");
    }
    {
        SCOPED_TRACE("nothing gathered: nothing to invalidate, a paint changes nothing");
        const std::vector<ColorRGBA8> before = snapshot(editor);
        // Draws of a plate and a badge, summed, so that any new draw in this step would show.
        const int draws = editor.plates[0]->draws.load() + editor.badges[0]->draws.load();
        editor.windowListener()->tick(0.015, 2.0);
        editor.windowListener()->collectDirtyAreas();
        // A tick with nothing marked gathers nothing, so the host has nothing to invalidate.
        EXPECT_TRUE(editor.windowListener()->dirtyBounds().isEmpty());
        editor.windowListener()->paint(WindowPixelLayout::bgra);
        EXPECT_EQ(editor.plates[0]->draws.load() + editor.badges[0]->draws.load(), draws);
        EXPECT_EQ(std::memcmp(before.data(), editor.finalImage().pixels, before.size() * 4), 0);
    }
}

// The higher zOrder draws on top. With equal orders the later badge wins. The INT32 extremes check
// that the whole range orders correctly.
TEST(EditorFrame, StackingOrderDecidesWhoDrawsOnTop)
{
    struct Case {
        int32_t firstOrder, secondOrder;
        int winner;
    };
    for (const Case c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{INT32_MAX, INT32_MIN, 0}, Case{INT32_MIN, INT32_MAX, 1}}) {
        SCOPED_TRACE(testing::Message() << c.firstOrder << " " << c.secondOrder);
        TestEditor editor;
        edtest::SolidRaw* first = editor.addBadge({10, 10, 50, 50}, ColorRGBA8{255, 0, 0, 255}, 255);
        edtest::SolidRaw* second = editor.addBadge({30, 30, 70, 70}, ColorRGBA8{0, 0, 255, 255}, 255);
        first->zOrder = c.firstOrder;
        second->zOrder = c.secondOrder;
        editor.windowListener()->resized(600, 300);
        editor.frame();
        const ColorRGBA8 winner = c.winner == 0 ? first->colour : second->colour;
        // (40, 40) lies where the badges overlap. (15, 15) lies in the first badge only.
        EXPECT_TRUE(same(editor.finalImage().at(40, 40), toBGRA(winner)));
        EXPECT_TRUE(same(editor.finalImage().at(15, 15), toBGRA(first->colour)));
    }
}

TEST(EditorFrame, EveryLayoutOfTheWindow)
{
    for (WindowPixelLayout layout : {WindowPixelLayout::bgra, WindowPixelLayout::argb, WindowPixelLayout::rgba}) {
        SCOPED_TRACE(int(layout));
        TestEditor editor;
        // An opaque badge, so its colour reaches the window unblended. The expected bytes follow
        // the same layouts as in ConvertArea.
        editor.addBadge({0, 0, 8, 8}, ColorRGBA8{10, 20, 30, 40}, 255);
        editor.windowListener()->resized(600, 300);
        editor.windowListener()->tick(0.015, 1.0);
        editor.windowListener()->collectDirtyAreas();
        editor.windowListener()->paint(layout);
        const ColorRGBA8 got = editor.finalImage().at(3, 3);
        const ColorRGBA8 expected = layout == WindowPixelLayout::bgra   ? ColorRGBA8{30, 20, 10, 255}
                                    : layout == WindowPixelLayout::argb ? ColorRGBA8{255, 10, 20, 30}
                                                                        : ColorRGBA8{10, 20, 30, 255};
        EXPECT_TRUE(same(got, expected));
    }
}

TEST(EditorFrameThreads, HostThreadMarksWhileFramesRender)
{
    TestEditor editor(2);
    edtest::buildScene(editor);
    editor.windowListener()->resized(600, 300);
    editor.frame();
    std::atomic<bool> stop{false};
    // Marks both raw badges and a lit plate over and over, from a thread other than the one
    // rendering, while the frames run.
    std::thread host([&] {
        while (!stop.load()) {
            for (edtest::SolidRaw* badge : editor.badges)
                badge->markDirtyWhole(DirtyLayer::own);
            editor.plates[1]->markDirtyWhole(DirtyLayer::own);
        }
    });
    for (int i = 0; i < 20; ++i)
        editor.frame();
    stop.store(true);
    host.join();
    // Marks made after the last of the 20 frames are drawn here, so the models below see only
    // finished state.
    editor.frame(); // everything marked is drawn by now
    expectMaps(editor);
    // Every third pixel in each direction is checked.
    for (int32_t y = 0; y < 300; y += 3)
        for (int32_t x = 0; x < 600; x += 3)
            ASSERT_TRUE(same(editor.finalImage().at(x, y), modelFinal(editor, x, y))) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Lifetime

// Marks itself dirty when it goes away, as a parameter-bound widget may when
// a host thread changes its parameter during the editor's destruction, and
// reads the mark back from its context's raw list: it is there only when the
// context still works at that moment.
class MarksOnDestruction : public UIElement {
public:
    MarksOnDestruction(UIContext* context, std::vector<IntRect>* marksFound)
        : UIElement(context, kLayerRaw), marksFound_(marksFound)
    {}
    ~MarksOnDestruction() override
    {
        // Marks its whole rectangle on the raw layer, then drains the raw list so that it sees
        // only what is listed at that moment.
        markDirtyWhole(DirtyLayer::raw);
        Vec<IntRect> listed;
        context->dirtyListRaw.drainInto(listed);
        *marksFound_ = toVector(listed);
    }

private:
    std::vector<IntRect>* marksFound_;
};

TEST(EditorLifetime, ChildrenLeaveBeforeTheContextTheyMark)
{
    // Seeded with a sentinel: if the destructor never runs, the sentinel stays and the check
    // fails.
    std::vector<IntRect> marksFound{{1, 1, 2, 2}};
    // Made on the heap so the editor can be destroyed with the child still attached.
    TestEditor* editor = createObject<TestEditor>();
    MarksOnDestruction* child = createObject<MarksOnDestruction>(editor->uiContext(), &marksFound);
    // A real place: an empty rectangle would be dropped before the list is touched.
    child->position = IntRect{10, 10, 50, 50};
    editor->attachChild(child);
    editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
    Vec<IntRect> before;
    // Emptied before the destruction, so the only rectangle the child can find is its own mark.
    editor->uiContext()->dirtyListRaw.drainInto(before); // nothing listed before
    // Under ASan also: no use of the freed context.
    destroyObject(editor);
    // The child went while its context still held the editor's lists: its
    // last mark is the one rectangle listed.
    EXPECT_EQ(marksFound, (std::vector<IntRect>{{10, 10, 50, 50}}));
}

// Takes every click and counts the drags it is given and the ones that end.
class CountsDrags : public UIElement {
public:
    using UIElement::UIElement;
    // Takes every press, so each press inside it starts a drag.
    bool mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState) override { return true; }
    void dragStarted() override { ++started; }
    void dragEnded() override { ++ended; }
    int started = 0;
    int ended = 0;
};

TEST(EditorLifetime, ClosingOrDestroyingTheEditorEndsADragInProgress)
{
    // A host may close the editor (or the whole plug-in) while the button is
    // still held: the drag ends then, once, and a later release ends nothing.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        TestEditor* editor = createObject<TestEditor>();
        CountsDrags* element = createObject<CountsDrags>(editor->uiContext(), kLayerRaw);
        element->position = IntRect{10, 10, 50, 50};
        editor->attachChild(element);
        editor->openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::otherPlatform);
        MouseInputState state{};
        // A press inside the element's rectangle starts the drag.
        ASSERT_TRUE(editor->windowListener()->mousePressed(20, 20, PointerButton::left, false, state));
        ASSERT_EQ(element->started, 1);
        if (destroy) {
            int ended = 0;
            struct Watch : UIElement {
                // Layer 0, since Watch only needs its destructor to run.
                Watch(UIContext* c, int* seen, CountsDrags* e) : UIElement(c, 0), seen_(seen), e_(e) {}
                ~Watch() override { *seen_ = e_->ended; }
                int* seen_;
                CountsDrags* e_;
            };
            // Attached after the counting element: destroyed before it, it
            // records what the counting element saw up to then.
            editor->attachChild(createObject<Watch>(editor->uiContext(), &ended, element));
            destroyObject(editor);
            // The drag was ended once while the editor was being destroyed, before its children
            // went.
            EXPECT_EQ(ended, 1);
            // The editor is freed by now, so the close path below must not run for it.
            continue;
        }
        editor->closeEditor();
        EXPECT_EQ(element->ended, 1);
        // Closing also clears the context's dragged element, so a later release reaches no one.
        EXPECT_EQ(editor->uiContext()->dragged, nullptr);
        editor->windowListener()->mouseReleased(20, 20, PointerButton::left, state);
        // The release after closing does not end the drag a second time.
        EXPECT_EQ(element->ended, 1);
        destroyObject(editor);
    }
}

TEST(EditorLifetime, OpenPlacesAndQueuesTheWholeEditorEachTime)
{
    TestEditor editor;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Opened with a null parent. Each open places the editor at its full 600 × 300 and queues
        // that whole rectangle on the PBR list. Closing clears neither.
        editor.openEditor(nullptr, nullptr, DawKind{}, NativeWindowKind::cocoaView);
        editor.closeEditor();
        EXPECT_EQ(editor.position, (IntRect{0, 0, 600, 300}));
        Vec<IntRect> pbr;
        editor.uiContext()->dirtyListPBR.drainInto(pbr);
        // Exactly one rectangle each time, since every pass drains the list before the next open.
        EXPECT_EQ(toVector(pbr), (std::vector<IntRect>{{0, 0, 600, 300}}));
    }
}

} // namespace
