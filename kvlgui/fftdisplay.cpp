/*
 * Two meters for the raw layer. FFTDisplay draws eight vertical bars across a grid of columns_ by
 * rows_ pixels, each bar's height a fraction of rows_ taken from values_; it stores bar or
 * background colour over its dirty rectangles. When followParameter is set, the followed parameter
 * is copied into the first bar at each draw. SingleDisplay fills colour and opacity buffers with
 * one bar whose level goes through scale_, plus a dimmer band, a shade darkening away from the
 * centre, a marker and an optional mask picture.
 */
#include "kvlgui/fftdisplay.h"

#include <algorithm>
#include <cstdlib>

#include "plugkit/graphics/drawex.h"
#include "plugkit/pbrwidgets/litdraw.h"

using namespace plugkit;

namespace kvlgui {

namespace {

// Bar heights: the fraction of rows, kept to 0..rows (not a number gives 0).
int32_t barHeight(int32_t rows, float fraction)
{
    // Truncates: 100 rows at 0.375 give 37. Negatives and NaN give 0, and fractions of 1 or more
    // give all rows.
    const float h = static_cast<float>(rows) * fraction;
    if (!(h > 0.0f))
        return 0;
    return h >= static_cast<float>(rows) ? rows : static_cast<int32_t>(h);
}

uint8_t lowered(uint8_t c, int32_t by)
{
    // Lowers one channel by the given amount, never below 0 or above 255.
    return static_cast<uint8_t>(std::clamp(int32_t(c) - by, 0, 255));
}

} // namespace

FFTDisplay::FFTDisplay(UIContext* context, const IntRect& place, FloatParameter* followed)
    : UIElement(context, kLayerRaw), followedParameter_(followed)
{
    position = place;
    // The parameter is listened to only when given, and the destructor unregisters the same one.
    if (followedParameter_ != nullptr)
        followedParameter_->registerListener(this);
}

FFTDisplay::~FFTDisplay()
{
    if (followedParameter_ != nullptr)
        followedParameter_->unregisterListener(this);
}

void FFTDisplay::setGrid(int32_t columns, int32_t rows, ColorRGBA8 barColour)
{
    columns_ = columns;
    rows_ = rows;
    barColour_ = barColour;
    markDirtyWhole(DirtyLayer::own);
}

void FFTDisplay::setValues(const float values[8])
{
    // Exactly eight floats are copied; a null array only triggers a redraw.
    if (values != nullptr)
        std::copy(values, values + 8, values_);
    markDirtyWhole(DirtyLayer::own);
}

void FFTDisplay::setValue(int32_t index, float value)
{
    // An out-of-range index is ignored, with no redraw.
    if (index < 0 || index >= 8)
        return;
    values_[index] = value;
    markDirtyWhole(DirtyLayer::own);
}

void FFTDisplay::updateFromParameter()
{
    // This runs at the start of each draw, so the first bar shows the parameter's value at that
    // moment; parameterChanged only marks the element dirty.
    if (followParameter && followedParameter_ != nullptr)
        values_[0] = static_cast<float>(followedParameter_->valueUnlocked());
}

void FFTDisplay::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void FFTDisplay::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    updateFromParameter();
    const IntRect all{0, 0, rawImage.width, rawImage.height};
    if (dirtyRects == nullptr || rectCount == 0) {
        dirtyRects = &all;
        rectCount = 1;
    }
    // Each of the eight bars takes an eighth of the grid's width: 80 columns give bars 10 wide,
    // and column 25 falls in bar 2.
    const float barWidth = static_cast<float>(columns_) * 0.125f;
    for (size_t k = 0; k < rectCount; ++k) {
        // The grid's part inside the rectangle and the view.
        IntRect r = intersectRects(dirtyRects[k], IntRect{0, 0, columns_, rows_});
        if (!clipRectTo(r, rawImage.width, rawImage.height))
            continue;
        for (int32_t c = r.minX; c < r.maxX; ++c) {
            // min keeps the bar index at 7 even if float rounding brings the quotient to 8.
            const int32_t bar = std::min(7, static_cast<int32_t>(static_cast<float>(c) / barWidth));
            // Rows from top down to the bottom are bar, and the rows above are background.
            const int32_t top = rows_ - barHeight(rows_, values_[bar]);
            for (int32_t row = r.minY; row < r.maxY; ++row)
                rawImage.row(row)[c] = row >= top ? barColour_ : backgroundColour;
        }
    }
}

SingleDisplay::SingleDisplay(UIContext* context, const IntRect& place, const OwnedImage<ColorRGBA8>* mask,
                             Parameter* markerParameter)
    : UIBufferedElementRaw(context, kLayerRaw), mask_(mask), markerParameter_(markerParameter)
{
    position = place;
    // scale_ is set up here and again in setup, before setLevels maps through it.
    scale_.init(0.00001f, 1.0f, 0.00001f, 1.0f);
}

void SingleDisplay::setup(int32_t columns, int32_t rows, ColorRGBA8 barColour)
{
    scale_.init(0.00001f, 1.0f, 0.00001f, 1.0f);
    columns_ = columns;
    rows_ = rows;
    barColour_ = barColour;
    // The dim colour is the bar colour with red, green and blue each lowered by 100, alpha kept.
    dimColour_ =
        ColorRGBA8{lowered(barColour.r, 100), lowered(barColour.g, 100), lowered(barColour.b, 100), barColour.a};
    markDirtyWhole(DirtyLayer::own);
}

void SingleDisplay::setLevels(float first, float second)
{
    // Only the first level goes through scale_; the second is kept as given.
    level_ = scale_.map(first);
    secondLevel_ = second;
    markDirtyWhole(DirtyLayer::own);
}

void SingleDisplay::drawBufferedRaw(const ImageView<ColorRGBA8>& colorImage, const ImageView<uint8_t>& opacityImage)
{
    // Drawing covers the smallest of the grid and both buffers.
    const int32_t rows = std::min({rows_, colorImage.height, opacityImage.height});
    const int32_t columns = std::min({columns_, colorImage.width, opacityImage.width});
    if (rows <= 0 || columns <= 0)
        return;
    const int32_t top = rows_ - barHeight(rows_, level_);
    const double marked = markerParameter_ != nullptr ? markerParameter_->normalizedValue() : 0.0;
    // The marker row counts from the top: rows_ 100 and a normalized value of 0.25 give row 75.
    const int32_t marker = static_cast<int32_t>((1.0 - marked) * rows_);
    // The dim band runs from top to top × (1 + secondLevel): top 40 and secondLevel 0.5 dim rows
    // 40..59, and the bar below gets the full colour.
    const int32_t dimEnd = static_cast<int32_t>(static_cast<float>(top) * secondLevel_ + static_cast<float>(top));
    for (int32_t r = 0; r < rows; ++r) {
        ColorRGBA8* out = colorImage.row(r);
        uint8_t* opacity = opacityImage.row(r);
        const bool maskRow = mask_ != nullptr && mask_->pixels != nullptr && r < mask_->height;
        for (int32_t c = 0; c < columns; ++c) {
            ColorRGBA8 colour = backgroundColour;
            if (r >= top) {
                const ColorRGBA8 base = r < dimEnd ? dimColour_ : barColour_;
                // Shading grows with distance from the centre column: with columns_ 40, column 5
                // is lowered by 15.
                const int32_t shade = std::abs(c - columns_ / 2);
                colour = ColorRGBA8{lowered(base.r, shade), lowered(base.g, shade), lowered(base.b, shade), base.a};
            }
            // Outside the mask picture nothing is laid over the meter.
            const ColorRGBA8 m = maskRow && c < mask_->width ? mask_->row(r)[c] : ColorRGBA8{0, 0, 0, 0};
            // The marker is a bracket: the full width on the marker row, plus the first and last
            // columns on the rows just above and below it.
            const bool onMarker = r >= marker - 1 && r <= marker + 1 && (c == 0 || c == columns_ - 1 || r == marker);
            // The mask pixel is blended over the meter at the mask's own alpha, and the result's
            // alpha also goes to the opacity buffer.
            const ColorRGBA8 pixel = blendColor(m, onMarker ? markerColour : colour, m.a);
            out[c] = pixel;
            opacity[c] = pixel.a;
        }
    }
}

} // namespace kvlgui
