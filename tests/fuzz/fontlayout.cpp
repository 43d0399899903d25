// Text layout and blending over arbitrary bytes (invalid and cut UTF-8, empty,
// very long) with the test font. The font itself is built in and trusted: only
// the text is fuzzed. The text is copied into a block of exactly its size so
// that any read past its end is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/font.h"
#include "tests/support/readfile.h"

using namespace plugkit;

namespace {

Font* testFont()
{
    static std::vector<uint8_t> data;
    static Font* font = nullptr;
    static int32_t runs = 0;
    // The glyph cache keeps every code point it met; a fresh Font now and
    // then keeps a long run's memory bounded.
    if (font && ++runs % 20000 == 0) {
        destroyObject(font);
        font = Font::create(data.data(), data.size());
    }
    if (!font) {
        if (data.empty()) {
            std::string path = __FILE__;
            path = path.substr(0, path.find_last_of('/')) + "/../data/fonts/DejaVuSans-ExtraLight.ttf";
            testsupport::readWholeFile(path, data);
        }
        font = Font::create(data.data(), data.size());
        if (!font)
            std::abort(); // the fuzz target needs its font
    }
    return font;
}

struct Counting {
    int32_t calls = 0;
    int32_t lastIndex = -1;
};

void count(void* context, int32_t index, uint32_t codePoint, const IntRect& box, float, float, float)
{
    Counting& c = *static_cast<Counting*>(context);
    if (index != c.lastIndex + 1 || codePoint > 0x10FFFF || box.maxX < box.minX || box.maxY < box.minY)
        std::abort();
    c.lastIndex = index;
    ++c.calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Font* font = testFont();
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);

    Counting counting;
    font->layoutGlyphs(text, size, 11.0f, 0.5f, 0.25f, 12.0f, count, &counting);
    if (size_t(counting.calls) > size)
        std::abort(); // every code point takes at least one byte

    static std::vector<ColorRGBA8> pixels(64 * 24);
    const ImageView<ColorRGBA8> target{64, 24, 64 * 4, pixels.data()};
    {
        std::lock_guard<FastMutex> lock(font->mutex());
        IntRect box{};
        font->layoutGlyphs(text, size, 11.0f, 0.5f, 0.0f, 0.0f, measureGlyphBox, &box);
        GlyphDrawContext draw{32 - (box.minX + box.maxX) / 2, 12 - (box.minY + box.maxY) / 2, font, &target,
                              IntRect{2, 2, 60, 22},          ColorRGBA8{220, 220, 220, 255}};
        font->layoutGlyphs(text, size, 11.0f, 0.5f, 0.0f, 0.0f, blendGlyphRGBA8, &draw);
        SubViewGlyphDrawContext sub{
            -3, 4, font, target, IntRect{40, -5, 80, 20}, IntRect{0, 0, 30, 30}, ColorRGBA8{1, 2, 3, 4}};
        font->layoutGlyphs(text, size, 11.0f, 0.5f, 0.0f, 0.0f, blendGlyphIntoSubView, &sub);
    }
    std::free(text);
    return 0;
}
