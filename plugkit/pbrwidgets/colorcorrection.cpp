/*
 * Builds three 256-entry lookup tables, one per colour channel, from lift, gamma, gain and
 * contrast, and applies them to the finished raw image inside the dirty rectangles. Every setter
 * goes through buildTables. It fills each third of tables_ through colorCorrectionEntry and marks
 * the element dirty, so drawRawLayer remaps the pixels on the next drawing.
 */
#include "plugkit/pbrwidgets/colorcorrection.h"

#include <cmath>

namespace plugkit {

namespace {

// Kept to [0, 1]; not a number gives 0.
double unitClamp(double v)
{
    // Not-a-number fails the first comparison and comes out as 0.
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

void fillTable(uint8_t* table, float lift, float gamma, float gain, float contrast)
{
    for (int32_t i = 0; i < 256; ++i)
        table[i] = colorCorrectionEntry(i, lift, gamma, gain, contrast);
}

} // namespace

uint8_t colorCorrectionEntry(int32_t i, float lift, float gamma, float gain, float contrast)
{
    const double x = static_cast<double>(i) / 255.0;
    // Lift raises the dark end and leaves white alone, while gain scales the whole range. Example:
    // i = 0, lift 0.2, gain 1, gamma 1 and contrast 0 give 0.2 and the entry 51.
    const double graded = unitClamp(((1.0 - x) * lift + x) * gain);
    const double y = unitClamp(std::pow(graded, 1.0 / static_cast<double>(gamma)));
    // This is the smoothstep of y. Contrast blends linearly toward it, so contrast 0 leaves y
    // unchanged.
    const double smooth = y * y * (3.0 - 2.0 * y);
    // A contrast above 1 would push the ends past the byte range.
    const double out = unitClamp(y * (1.0 - contrast) + smooth * contrast);
    // Adding 0.5 before truncation rounds the result. With lift 0, gamma 1, gain 1 and contrast 0,
    // each entry equals its index.
    return static_cast<uint8_t>(out * 255.0 + 0.5);
}

UIColorCorrection::UIColorCorrection(UIContext* context, const IntRect& place) : UIElement(context, kLayerRaw)
{
    position = place;
    // Red takes 0..255, green 256..511 and blue 512..767. Each is filled with the identity, so the
    // element changes nothing until a setter runs.
    tables_.resize(768);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            tables_[size_t(c * 256 + i)] = static_cast<uint8_t>(i);
}

void UIColorCorrection::setLevels(float lift, float gamma, float gain, float contrast)
{
    buildTables(lift, gamma, gain, contrast, lift, gamma, gain, contrast, lift, gamma, gain, contrast);
}

void UIColorCorrection::setChannelLevels(float redLift, float redGamma, float redGain, float greenLift,
                                         float greenGamma, float greenGain, float blueLift, float blueGamma,
                                         float blueGain)
{
    buildTables(redLift, redGamma, redGain, 0.0f, greenLift, greenGamma, greenGain, 0.0f, blueLift, blueGamma, blueGain,
                0.0f);
}

void UIColorCorrection::buildTables(float redLift, float redGamma, float redGain, float redContrast, float greenLift,
                                    float greenGamma, float greenGain, float greenContrast, float blueLift,
                                    float blueGamma, float blueGain, float blueContrast)
{
    fillTable(tables_.ptr(), redLift, redGamma, redGain, redContrast);
    fillTable(tables_.ptr() + 256, greenLift, greenGamma, greenGain, greenContrast);
    fillTable(tables_.ptr() + 512, blueLift, blueGamma, blueGain, blueContrast);
    markDirtyWhole(DirtyLayer::own);
}

void UIColorCorrection::setLevelsRecord(const ColorLevels& l)
{
    buildTables(l.redLift, l.redGamma, l.redGain, l.redContrast, l.greenLift, l.greenGamma, l.greenGain,
                l.greenContrast, l.blueLift, l.blueGamma, l.blueGain, l.blueContrast);
}

void UIColorCorrection::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    const uint8_t* red = redTable();
    const uint8_t* green = greenTable();
    const uint8_t* blue = blueTable();
    for (size_t i = 0; i < rectCount; ++i) {
        // Each dirty rectangle is cut to the image bounds before rows and pixels are indexed.
        IntRect r = intersectRects(dirtyRects[i], IntRect{0, 0, rawImage.width, rawImage.height});
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            ColorRGBA8* row = rawImage.row(y);
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                ColorRGBA8& p = row[x];
                // Alpha is left as it is. Each channel indexes its own table with its current
                // byte.
                p.r = red[p.r];
                p.g = green[p.g];
                p.b = blue[p.b];
            }
        }
    }
}

} // namespace plugkit
