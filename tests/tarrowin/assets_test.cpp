/*
 * Checks the editor's embedded assets both against the files of the asset folder and against what
 * the editor needs. Each asset's bytes must equal its file. Each picture must decode as 8-bit RGBA
 * at its listed size. Knob strips must split into square frames, each differing from the one
 * before. The two switch pictures must differ widely, and the label font must fit the widest value
 * into the narrowest label. Every image and font the tests create is released with destroyObject.
 */
#include "tarrowin/assets.h"

#include "plugkit/core/memory.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/graphics/font.h"
#include "tests/support/readfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace plugkit;
using tarrowin::AssetBytes;
using tarrowin::EditorAsset;
using tarrowin::editorAsset;

namespace {

// One row per picture; width and height are those of the whole picture, so a filmstrip's height is
// frames × frame height.
struct AssetCase {
    EditorAsset asset;
    const char* file;
    int32_t width;
    int32_t height;
    int32_t frames; // frames stacked top to bottom (1 for a single picture)
};

// The large knob strip is 64 wide and 64 × 65 = 4160 high, 65 square frames; the small one is 50 ×
// 3000 with 60 frames.
const AssetCase imageCases[] = {
    {EditorAsset::background, "background.png", 600, 300, 1},
    {EditorAsset::knobLarge, "knob-large.png", 64, 64 * 65, 65},
    {EditorAsset::knobSmall, "knob-small.png", 50, 50 * 60, 60},
    {EditorAsset::switchOn, "switch-on.png", 34, 14, 1},
    {EditorAsset::switchOff, "switch-off.png", 34, 14, 1},
};

// Goes from TARROWIN_TEST_DATA up two folders into tarrowin/assets, where the source pictures and
// font lie.
std::string assetPath(const char* file)
{
    return std::string(TARROWIN_TEST_DATA) + "/../../tarrowin/assets/" + file;
}

// The PNG header's own fields: width, height, bit depth and colour type.
struct PngHeader {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colourType = 0;
};

// Reads IHDR at fixed offsets: 8 signature bytes, a 4-byte length, the chunk type at 12, then
// big-endian width at 16 and height at 20, depth at 24 and colour type at 25. Fewer than 33 bytes
// or another first chunk leaves every field zero, so the size checks fail instead of reading past
// the end.
PngHeader readPngHeader(const AssetBytes& bytes)
{
    PngHeader h;
    if (bytes.length < 33 || std::memcmp(bytes.data + 12, "IHDR", 4) != 0)
        return h;
    auto be32 = [&](size_t at) {
        return uint32_t(bytes.data[at]) << 24 | uint32_t(bytes.data[at + 1]) << 16 | uint32_t(bytes.data[at + 2]) << 8 |
               bytes.data[at + 3];
    };
    h.width = be32(16);
    h.height = be32(20);
    h.depth = bytes.data[24];
    h.colourType = bytes.data[25];
    return h;
}

// Compares frames a and b byte by byte, row by row; frame f begins at row f × frameHeight.
bool sameFrame(const OwnedImage<ColorRGBA8>& image, int32_t frameHeight, int32_t a, int32_t b)
{
    for (int32_t y = 0; y < frameHeight; ++y)
        if (std::memcmp(image.row(a * frameHeight + y), image.row(b * frameHeight + y),
                        size_t(image.width) * sizeof(ColorRGBA8)) != 0)
            return false;
    return true;
}

TEST(EditorAssets, EmbeddedBytesAreTheFilesOfTheAssetFolder)
{
    const EditorAsset all[] = {EditorAsset::background, EditorAsset::knobLarge, EditorAsset::knobSmall,
                               EditorAsset::switchOn,   EditorAsset::switchOff, EditorAsset::labelFont};
    const char* files[] = {"background.png", "knob-large.png", "knob-small.png",
                           "switch-on.png",  "switch-off.png", "label-font.ttf"};
    // Six entries, matching both arrays above.
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(files[i]);
        std::vector<uint8_t> file;
        ASSERT_TRUE(testsupport::readWholeFile(assetPath(files[i]), file));
        const AssetBytes bytes = editorAsset(all[i]);
        ASSERT_EQ(bytes.length, file.size());
        EXPECT_EQ(std::memcmp(bytes.data, file.data(), file.size()), 0);
    }
    // A value outside the enum must answer a null pointer, not another asset.
    EXPECT_EQ(editorAsset(EditorAsset(99)).data, nullptr);
}

TEST(EditorAssets, PicturesDecodeAtTheirSizesAndFrameLayouts)
{
    for (const AssetCase& c : imageCases) {
        SCOPED_TRACE(c.file);
        const AssetBytes bytes = editorAsset(c.asset);
        // 8-bit RGBA as stored.
        const PngHeader header = readPngHeader(bytes);
        EXPECT_EQ(header.width, uint32_t(c.width));
        EXPECT_EQ(header.height, uint32_t(c.height));
        EXPECT_EQ(header.depth, 8);
        // Colour type 6 is PNG truecolour with alpha.
        EXPECT_EQ(header.colourType, 6);

        OwnedImage<ColorRGBA8>* image = loadImageRGBA8(bytes.data, bytes.length);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // The height must split evenly into frames; asserting here stops the frame checks from
        // running with a wrong frame height.
        ASSERT_EQ(image->height % c.frames, 0);
        const int32_t frameHeight = image->height / c.frames;

        if (c.asset == EditorAsset::background) {
            bool opaque = true;
            for (int32_t y = 0; y < image->height; ++y)
                for (int32_t x = 0; x < image->width; ++x)
                    opaque = opaque && image->row(y)[x].a == 255;
            EXPECT_TRUE(opaque);
        }
        if (c.frames > 1) {
            // Square frames, clear outside the knob's circle, solid at its
            // centre, and each frame differs from the one before it.
            EXPECT_EQ(frameHeight, c.width);
            for (int32_t f = 0; f < c.frames; ++f) {
                SCOPED_TRACE(f);
                // Top-left and bottom-right corners of each frame lie outside the circle, so they
                // must be fully transparent; the centre lies inside, so it must be opaque.
                EXPECT_EQ(image->row(f * frameHeight)[0].a, 0);
                EXPECT_EQ(image->row(f * frameHeight + frameHeight - 1)[c.width - 1].a, 0);
                EXPECT_EQ(image->row(f * frameHeight + frameHeight / 2)[c.width / 2].a, 255);
                if (f > 0)
                    EXPECT_FALSE(sameFrame(*image, frameHeight, f - 1, f));
            }
        }
        destroyObject(image);
    }
}

TEST(EditorAssets, SwitchPicturesDiffer)
{
    const AssetBytes on = editorAsset(EditorAsset::switchOn);
    const AssetBytes off = editorAsset(EditorAsset::switchOff);
    OwnedImage<ColorRGBA8>* a = loadImageRGBA8(on.data, on.length);
    OwnedImage<ColorRGBA8>* b = loadImageRGBA8(off.data, off.length);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    size_t differing = 0;
    for (int32_t y = 0; y < a->height; ++y)
        for (int32_t x = 0; x < a->width; ++x)
            differing += std::memcmp(&a->row(y)[x], &b->row(y)[x], 4) != 0;
    // Not a pixel here or there: the two states look clearly apart.
    EXPECT_GT(differing, size_t(a->width * a->height / 4));
    destroyObject(a);
    destroyObject(b);
}

TEST(EditorAssets, LabelFontFitsTheWidestValueIntoTheNarrowestLabel)
{
    const AssetBytes bytes = editorAsset(EditorAsset::labelFont);
    ASSERT_GE(bytes.length, 12u);
    // sfnt version 1.0: a TrueType outline font.
    EXPECT_EQ(bytes.data[0], 0);
    EXPECT_EQ(bytes.data[1], 1);
    EXPECT_EQ(bytes.data[2], 0);
    EXPECT_EQ(bytes.data[3], 0);
    Font* font = Font::create(bytes.data, bytes.length);
    ASSERT_NE(font, nullptr);
    // The labels draw at size 10 with 0.5 pixels between letters; the
    // low-pass label is 46 pixels wide and 15 high.
    const char* text = "22000 Hz";
    IntRect box{};
    // Lays out the text at size 10 with 0.5 pixels of letter spacing from the origin;
    // measureGlyphBox receives box through the last argument.
    font->layoutGlyphs(text, std::strlen(text), 10.0f, 0.5f, 0.0f, 0.0f, measureGlyphBox, &box);
    // The lower bound rejects a layout that yields little or nothing, which would pass the upper
    // bounds trivially.
    EXPECT_GT(box.width(), 30);
    EXPECT_LE(box.width(), 46);
    EXPECT_LE(box.height(), 15);
    destroyObject(font);
}

} // namespace
