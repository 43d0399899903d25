/*
 * Images that own a pixel block with a border ring are sized and allocated here, embedded PNG and
 * JPEG streams are decoded and checked, and rectangles are filled into RGBA8 and 16-bit depth
 * views. setSize lays out one block per image, with pixels pointing at (0, 0) inside it, and the
 * views built from it are what the fill and drawing functions write through. The antialiased fill
 * is one template driven by a small policy type per pixel format, which supplies the weight range,
 * a blend and a run store. decodeImageBytes picks a decoder by the stream's first bytes and then
 * checks that the size and pixel byte count agree before anything is handed on.
 */
#include "plugkit/graphics/drawex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/jpegload.h"

namespace plugkit {

// ---------------------------------------------------------------------------
// OwnedImage

template <class T>
OwnedImage<T>::~OwnedImage()
{
    // pixels points inside allocation, so only the block itself goes back to the aligned
    // allocator, border ring included.
    freeAlignedBlock(1, allocation);
}

template <class T>
void OwnedImage<T>::setSize(int32_t newWidth, int32_t newHeight, int32_t newBorder, int32_t newBorderRight)
{
    // Negative arguments count as 0. For example, setSize(10, 4, 2, 3) on uint8_t gives a pitch of
    // (2 + 10 + 3) × 1 = 15 bytes and 4 + 2 × 2 = 8 rows, 120 bytes, with pixel (0, 0) at
    // allocation + 2 × 15 + 2 = 32.
    const uint64_t w = newWidth > 0 ? static_cast<uint64_t>(newWidth) : 0;
    const uint64_t h = newHeight > 0 ? static_cast<uint64_t>(newHeight) : 0;
    const uint64_t b = newBorder > 0 ? static_cast<uint64_t>(newBorder) : 0;
    const uint64_t br = newBorderRight > 0 ? static_cast<uint64_t>(newBorderRight) : 0;

    const uint64_t pitchBytes = (b + w + br) * sizeof(T);
    const uint64_t rows = h + 2 * b;
    // pitch is stored as int32_t, so a row wider than that is refused before any allocation.
    if (pitchBytes > INT32_MAX)
        fatalError("image too large");
    // The accumulation buffer's rows start 16-byte aligned: 15 spare bytes let
    // pixel (0, 0) move up to the next multiple of 16.
    const uint64_t extra = std::is_same_v<T, ColorRGBAf> ? 15 : 0;
    // Dividing instead of multiplying keeps the check itself from overflowing, so that pitch ×
    // rows + extra fits size_t; with no rows there is nothing to multiply and the division by zero
    // is skipped.
    if (rows != 0 && pitchBytes > (static_cast<uint64_t>(SIZE_MAX) - extra) / rows)
        fatalError("image too large");
    const uint64_t bytes = pitchBytes * rows;

    // A layout of 0 bytes asks for size 0, and the spare alignment bytes are added only to a real
    // size. The fields are recorded even when no block comes back, so pixels is the thing to test.
    allocation = resizeAlignedBlock(1, bytes != 0 ? static_cast<size_t>(bytes + extra) : 0, allocation);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    border = static_cast<int32_t>(b);
    borderRight = static_cast<int32_t>(br);
    pitch = static_cast<int32_t>(pitchBytes);
    if (!allocation) {
        pixels = nullptr;
        return;
    }
    // Pixel (0, 0) is border rows down and border columns in from the start of the block.
    uintptr_t first = reinterpret_cast<uintptr_t>(allocation) + static_cast<uintptr_t>(b * pitchBytes + b * sizeof(T));
    if constexpr (std::is_same_v<T, ColorRGBAf>)
        first = (first + 15) & ~static_cast<uintptr_t>(15);
    pixels = reinterpret_cast<T*>(first);
}

// These instantiations are the ones the header declares extern, so other files use this copy of
// setSize and the destructor.
template class OwnedImage<uint8_t>;
template class OwnedImage<ColorRGBA8>;
template class OwnedImage<ColorL16>;
template class OwnedImage<ColorRGBf>;
template class OwnedImage<ColorRGBAf>;

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Compared against the first 8 bytes of the stream to choose the PNG decoder.
const uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The memory source is read through a callback by the JPEG decoder. The byte count is worked out
// from the component count that was asked for, not from the file, and a null result leaves the
// image at 0 × 0.
DecodedImage decodeJpegBytes(const uint8_t* bytes, size_t length, int32_t components)
{
    DecodedImage image;
    image.components = components;
    JpegMemorySource source;
    source.data = bytes;
    source.length = length;
    int32_t width = 0, height = 0, actual = 0;
    uint8_t* pixels = decodeJpegStream(&JpegMemorySource::read, &source, &width, &height, &actual, components);
    if (!pixels)
        return image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    image.length = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components);
    return image;
}

DecodedImage emptyDecodedImage(int32_t components)
{
    DecodedImage image;
    image.components = components;
    return image;
}

} // namespace

DecodedImage decodeImageBytes(const uint8_t* bytes, size_t length, int32_t components)
{
    // Null input or a component count outside 1 to 4 returns the empty result before any byte is
    // read.
    if (!bytes || components < 1 || components > 4)
        return emptyDecodedImage(components);

    DecodedImage image = emptyDecodedImage(components);
    // A PNG needs the full 8-byte signature and a JPEG only its 2-byte start marker; any other
    // prefix leaves the empty image from the line above.
    if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) {
        image = decodePngBytes(bytes, length, components);
    } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        image = decodeJpegBytes(bytes, length, components);
    }
    // Anything else has no decoder. A decode that failed after reading a size
    // must not leave a size without pixels.
    const uint64_t expected = static_cast<uint64_t>(image.width > 0 ? image.width : 0) *
                              static_cast<uint64_t>(image.height > 0 ? image.height : 0) *
                              static_cast<uint64_t>(components);
    // For example, a 3 × 2 decode at 4 components must report 24 bytes. Any mismatch, a
    // non-positive size or no pixels frees whatever came back and returns empty.
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.length != expected) {
        std::free(image.pixels);
        return emptyDecodedImage(components);
    }
    // The result always carries the count that was asked for, whatever the decoder stored.
    image.components = components;
    return image;
}

// An image object is always returned, empty when decoding fails. Rows are copied one by one
// through row(y), so the copy follows the image's own pitch. The decoder's buffer is freed here.
OwnedImage<ColorRGBA8>* loadImageRGBA8(const uint8_t* bytes, size_t length)
{
    DecodedImage decoded = decodeImageBytes(bytes, length, 4);
    OwnedImage<ColorRGBA8>* image = createObject<OwnedImage<ColorRGBA8>>();
    if (!decoded.pixels)
        return image;
    image->setSize(decoded.width, decoded.height, 0, 0);
    const size_t rowBytes = static_cast<size_t>(decoded.width) * 4;
    for (int32_t y = 0; y < decoded.height; y++)
        std::memcpy(image->row(y), decoded.pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
    std::free(decoded.pixels);
    return image;
}

// ---------------------------------------------------------------------------
// Antialiased fills

namespace {

// A pixel-format policy for fillRectAntialiasedWith: weights run 0 to kFull, and kScale turns a
// 0..1 coverage into such a weight.
struct FillRGBA8 {
    using Pixel = ColorRGBA8;
    using Value = ColorRGBA8;
    using Weight = uint8_t;
    static constexpr uint32_t kFull = 255;
    static constexpr float kScale = 255.0f;

    static void blend(Pixel& p, Value v, Weight w) { p = blendColor(v, p, w); }

    static void store(Pixel* p, int32_t count, Value v)
    {
        // colorBits gives the pixel as one 32-bit pattern, so each unaligned vector store writes 4
        // pixels. For example, a count of 10 takes two vector stores and 2 single stores.
        const __m128i fill = _mm_set1_epi32(static_cast<int>(colorBits(v)));
        int32_t i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), fill);
        for (; i < count; i++)
            p[i] = v;
    }
};

struct FillL16 {
    using Pixel = ColorL16;
    using Value = uint16_t;
    using Weight = uint16_t;
    static constexpr uint32_t kFull = 65535;
    static constexpr float kScale = 65535.0f;

    // A weight of 65535 gives v and 0 keeps p.l. For example, v = 40000, p.l = 20000 and w = 32768
    // give 1966060000 / 65535 = 30000, truncated.
    static void blend(Pixel& p, Value v, Weight w)
    {
        // At most 65535 × 65535: fits 32 unsigned bits.
        p.l = static_cast<uint16_t>((uint32_t(v) * w + uint32_t(p.l) * (65535u - w)) / 65535u);
    }

    static void store(Pixel* p, int32_t count, Value v)
    {
        // Eight 16-bit values go in each vector store; the remainder is written one at a time.
        const __m128i fill = _mm_set1_epi16(static_cast<short>(v));
        int32_t i = 0;
        for (; i + 8 <= count; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), fill);
        for (; i < count; i++)
            p[i].l = v;
    }
};

// One axis of a fill: the first pixel (partly covered), the full pixels between,
// the last pixel (partly covered). A rectangle whose edges fall into one pixel
// has only the first pixel, covered by the distance between the edges, so that
// no pixel is blended twice.
struct FillAxis {
    int32_t first = 0;
    float firstCoverage = 0;
    int32_t last = 0;
    float lastCoverage = 0;
    bool hasLast = false;
    int32_t innerBegin = 0; // full pixels innerBegin … innerEnd - 1
    int32_t innerEnd = 0;
};

// For example, 1.25 to 3.5 gives first 1 at coverage 0.75, pixel 2 full, and last 3 at 0.5. 1.2 to
// 1.7 gives pixel 1 alone at 0.5 with an empty inner range. 1.25 to 3.0 gives last 3 at coverage
// 0, which the weight checks then skip.
FillAxis makeFillAxis(float a, float b)
{
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    FillAxis axis;
    axis.first = static_cast<int32_t>(std::floor(lo));
    axis.last = static_cast<int32_t>(std::floor(hi));
    if (axis.first == axis.last) {
        axis.firstCoverage = hi - lo;
        axis.hasLast = false;
        axis.innerBegin = axis.innerEnd = axis.first + 1;
    } else {
        axis.firstCoverage = static_cast<float>(axis.first + 1) - lo;
        axis.lastCoverage = hi - static_cast<float>(axis.last);
        axis.hasLast = true;
        axis.innerBegin = axis.first + 1;
        axis.innerEnd = axis.last;
    }
    return axis;
}

// Coordinates far outside any image (or not numbers) would make the integer
// conversions undefined; such rectangles are outside every view anyway.
bool isUsableCoordinate(float v)
{
    // NaN fails both comparisons, so it is refused too.
    return v > -1.0e9f && v < 1.0e9f;
}

template <class Ops>
void fillRectAntialiasedWith(const ImageView<typename Ops::Pixel>& view, float x1, float y1, float x2, float y2,
                             typename Ops::Value value, float alpha)
{
    if (!(alpha > 0.0f)) // 0, negative or not a number: nothing
        return;
    if (alpha > 1.0f)
        alpha = 1.0f;
    if (!isUsableCoordinate(x1) || !isUsableCoordinate(x2) || !isUsableCoordinate(y1) || !isUsableCoordinate(y2))
        return;

    const FillAxis xs = makeFillAxis(x1, x2);
    const FillAxis ys = makeFillAxis(y1, y2);

    using Weight = typename Ops::Weight;
    // The weight is rounded to nearest. For example, with RGBA8 a factor of 0.375 gives 95.625 +
    // 0.5, which truncates to 96.
    auto weightOf = [](float factor) -> Weight {
        return static_cast<Weight>(static_cast<int32_t>(Ops::kScale * factor + 0.5f));
    };
    // A corner: blended unless its weight is 0 (a pixel without coverage
    // belongs to a neighbour's area and is not touched).
    auto corner = [&](int32_t x, int32_t y, float factor) {
        const Weight w = weightOf(factor);
        if (w != 0)
            Ops::blend(view.at(x, y), value, w);
    };
    // An edge run: skipped at weight 0, stored at full weight, blended otherwise.
    auto rowRun = [&](int32_t y, int32_t xBegin, int32_t xEnd, float factor) {
        const Weight w = weightOf(factor);
        // An empty inner range in x means a one-pixel-wide axis, so there is no run.
        if (w == 0 || xBegin >= xEnd)
            return;
        typename Ops::Pixel* p = view.row(y);
        if (w == Ops::kFull) {
            Ops::store(p + xBegin, xEnd - xBegin, value);
            return;
        }
        for (int32_t x = xBegin; x < xEnd; x++)
            Ops::blend(p[x], value, w);
    };
    auto columnRun = [&](int32_t x, int32_t yBegin, int32_t yEnd, float factor) {
        const Weight w = weightOf(factor);
        if (w == 0)
            return;
        for (int32_t y = yBegin; y < yEnd; y++) {
            if (w == Ops::kFull)
                Ops::store(&view.at(x, y), 1, value);
            else
                Ops::blend(view.at(x, y), value, w);
        }
    };

    const float cl = xs.firstCoverage;
    const float cr = xs.lastCoverage;
    const float ct = ys.firstCoverage;
    const float cb = ys.lastCoverage;

    // Each border pixel takes the product of its two axis coverages and alpha. Corners and runs
    // are visited once each, and the hasLast tests keep a one-pixel axis from being blended twice.
    corner(xs.first, ys.first, cl * ct * alpha);
    rowRun(ys.first, xs.innerBegin, xs.innerEnd, ct * alpha);
    if (xs.hasLast)
        corner(xs.last, ys.first, ct * cr * alpha);
    columnRun(xs.first, ys.innerBegin, ys.innerEnd, cl * alpha);
    if (xs.hasLast)
        columnRun(xs.last, ys.innerBegin, ys.innerEnd, cr * alpha);
    if (ys.hasLast) {
        corner(xs.first, ys.last, cl * cb * alpha);
        rowRun(ys.last, xs.innerBegin, xs.innerEnd, cb * alpha);
        if (xs.hasLast)
            corner(xs.last, ys.last, cr * cb * alpha);
    }

    // Interior: stored at alpha 1, otherwise blended.
    if (xs.innerBegin >= xs.innerEnd)
        return;
    const int32_t count = xs.innerEnd - xs.innerBegin;
    // Only an alpha of exactly 1 stores; below that the rounded weight blends, and an alpha under
    // half a weight step blends nothing.
    if (alpha == 1.0f) {
        for (int32_t y = ys.innerBegin; y < ys.innerEnd; y++)
            Ops::store(view.row(y) + xs.innerBegin, count, value);
        return;
    }
    const Weight w = weightOf(alpha);
    if (w == 0)
        return;
    for (int32_t y = ys.innerBegin; y < ys.innerEnd; y++) {
        typename Ops::Pixel* p = view.row(y) + xs.innerBegin;
        for (int32_t i = 0; i < count; i++)
            Ops::blend(p[i], value, w);
    }
}

} // namespace

void fillRectAntialiased(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2, ColorRGBA8 colour,
                         float alpha)
{
    fillRectAntialiasedWith<FillRGBA8>(view, x1, y1, x2, y2, colour, alpha);
}

void fillRectAntialiasedL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2, uint16_t value,
                            float alpha)
{
    fillRectAntialiasedWith<FillL16>(view, x1, y1, x2, y2, value, alpha);
}

void blendFillL16(const ImageView<ColorL16>& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value,
                  float opacity)
{
    // Corners may come in any order, and the rectangle is half-open. A rectangle with no width or
    // height, or lying wholly outside the view, returns before clipping.
    if (!(opacity > 0.0f)) // 0, negative or not a number: nothing
        return;
    if (x2 < x1) {
        const int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y2 < y1) {
        const int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    if (x1 >= view.width || y1 == y2 || x1 == x2 || y2 <= 0 || x2 <= 0 || y1 >= view.height)
        return;
    // For example, x1 = -5 and x2 = 20 on a view 100 wide clip to columns 0 to 19.
    x1 = x1 > 0 ? x1 : 0;
    y1 = y1 > 0 ? y1 : 0;
    x2 = x2 < view.width ? x2 : view.width;
    y2 = y2 < view.height ? y2 : view.height;

    if (opacity >= 1.0f) {
        for (int32_t y = y1; y < y2; y++)
            FillL16::store(view.row(y) + x1, x2 - x1, value);
        return;
    }
    // For example, an opacity of 0.5 gives 32768.
    const uint16_t m = static_cast<uint16_t>(static_cast<int32_t>(opacity * 65535.0f + 0.5f));
    for (int32_t y = y1; y < y2; y++) {
        ColorL16* p = view.row(y);
        for (int32_t x = x1; x < x2; x++)
            FillL16::blend(p[x], value, m);
    }
}

// ---------------------------------------------------------------------------
// Base drawing into the lighting maps

namespace {

// The rectangle is clamped to the view; the result is false when nothing is left or the view has
// no pixels. The order of the corners is not checked here, so callers skip empty rectangles first.
template <class T>
bool clipToView(const ImageView<T>& view, const IntRect& r, IntRect& out)
{
    out.minX = r.minX > 0 ? r.minX : 0;
    out.minY = r.minY > 0 ? r.minY : 0;
    out.maxX = r.maxX < view.width ? r.maxX : view.width;
    out.maxY = r.maxY < view.height ? r.maxY : view.height;
    return out.minX < out.maxX && out.minY < out.maxY && view.pixels;
}

} // namespace

void drawBasePBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    // The alpha of 0 on both grey squares matches the header's description of the diffuse
    // checkerboard.
    const ColorRGBA8 dark{100, 100, 100, 0};
    const ColorRGBA8 light{150, 150, 150, 0};
    const ColorRGBA8 surface{128, 25, 128, 255};
    for (size_t i = 0; i < rectCount; i++) {
        const IntRect& rect = dirtyRects[i];
        if (rect.isEmpty())
            continue;
        IntRect c;
        if (clipToView(diffuse, rect, c)) {
            // Squares of 8 × 8: runs of up to 8 pixels of one colour along a row.
            for (int32_t y = c.minY; y < c.maxY; y++) {
                ColorRGBA8* p = diffuse.row(y);
                for (int32_t x = c.minX; x < c.maxX;) {
                    // A run ends at the next multiple of 8 above x, or at the clip edge. For
                    // example, x = 5 gives pixels 5 to 7, then x = 8 gives 8 to 15. Clipping keeps
                    // x non-negative, so the bit trick holds.
                    const int32_t end = std::min((x | 7) + 1, c.maxX);
                    // The colour changes where bit 3 of x and y differ. (0, 0) is light and (8, 0)
                    // is dark.
                    FillRGBA8::store(p + x, end - x, ((x ^ y) & 8) != 0 ? dark : light);
                    x = end;
                }
            }
        }
        // Depth and material ignore the square pattern and take one value across the whole clipped
        // rectangle.
        if (clipToView(depth, rect, c)) {
            for (int32_t y = c.minY; y < c.maxY; y++)
                FillL16::store(depth.row(y) + c.minX, c.maxX - c.minX, 15000);
        }
        if (clipToView(material, rect, c)) {
            for (int32_t y = c.minY; y < c.maxY; y++)
                FillRGBA8::store(material.row(y) + c.minX, c.maxX - c.minX, surface);
        }
    }
}

} // namespace plugkit
