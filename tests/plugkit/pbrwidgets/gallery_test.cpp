// The gallery of lit and maker's widgets rendered through the real frame
// pipeline and compositor, compared with the reference picture that was
// inspected when it was made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gallery.h"
#include "plugkit/graphics/drawex.h"
#include "tests/plugkit/graphics/pngwriter.h"

using namespace plugkit;
using namespace gallerytest;

namespace {

const char* const kReference = TARROWIN_TEST_DATA "/gallery/litwidgets.png";

std::vector<uint8_t> renderGallery()
{
    Gallery gallery;
    gallery.windowListener()->resized(kWidth, kHeight);
    gallery.setScene();
    // 0.3 s of frames: the hint is fully shown, the switch has settled.
    for (int i = 0; i < 20; ++i)
        gallery.frame();
    const ImageView<ColorRGBA8> image = gallery.finalImage();
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const ColorRGBA8 p = image.at(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    return rgb;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

TEST(Gallery, RendersLikeTheReferencePicture)
{
    const std::vector<uint8_t> rgb = renderGallery();
    ASSERT_EQ(rgb.size(), size_t(kWidth * kHeight * 3));
    // The picture for a new reference, when one is asked for; the comparison
    // below is made all the same, so the test passes again only once the new
    // picture has replaced the reference.
    if (const char* path = std::getenv("TARROWIN_WRITE_GALLERY")) {
        EXPECT_TRUE(writeFile(path, pngtest::encodePng(kWidth, kHeight, 2, rgb))) << "cannot write " << path;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testsupport::readWholeFile(kReference, bytes));
    DecodedImage reference = decodeImageBytes(bytes.data(), bytes.size(), 3);
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
#ifdef _WIN32
    // Another C library may move a rounding of its sine, power or arctangent.
    const int32_t tolerance = 1;
#else
    const int32_t tolerance = 0;
#endif
    int32_t different = 0, largest = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        const int32_t d = std::abs(int32_t(rgb[i]) - int32_t(reference.pixels[i]));
        largest = std::max(largest, d);
        different += d > tolerance;
    }
    std::free(reference.pixels);
    if (different > 0)
        writeFile(::testing::TempDir() + "gallery-actual.png", pngtest::encodePng(kWidth, kHeight, 2, rgb));
    EXPECT_EQ(different, 0) << "largest difference " << largest << "; picture written to " << ::testing::TempDir()
                            << "gallery-actual.png";
}

TEST(Gallery, TheSamePictureTwice)
{
    EXPECT_TRUE(renderGallery() == renderGallery());
}

} // namespace
