/*
 * Turns pushed input values into per-column levels and draws them as cells into the diffuse, depth
 * and material maps. setValues can run on any thread: it maps inputs to 0..1 under valuesLock_ and
 * raises changed_. tick clears that flag and marks the element dirty, so any number of pushes
 * between ticks cause one redraw. drawPBRLayer copies every level once into drawnValues_ and hands
 * each clipped dirty rectangle to drawCells, which places the cells and sets each one's brightness
 * from its row and the column's level.
 */
#include "plugkit/pbrwidgets/bargraph.h"

#include <cmath>
#include <mutex>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

UIBargraph::UIBargraph(UIContext* context, const IntRect& place, int32_t barCount, const ColorRGBA8* cellColours,
                       size_t cellCount, float minValue, float maxValue)
    : UIElement(context, kLayerPBR | kLayerAnimated), barCount_(barCount > 0 ? barCount : 0), minValue_(minValue),
      maxValue_(maxValue)
{
    position = place;
    // The span is checked as well as the ends, because finite ends can still overflow, as -3e38 to
    // 3e38 does. A zero or infinite span would make the division in setValues give infinities or
    // not-a-number.
    if (!(std::isfinite(minValue) && std::isfinite(maxValue) && minValue != maxValue &&
          std::isfinite(maxValue - minValue))) {
        minValue_ = 0.0f;
        maxValue_ = 1.0f;
    }
    if (cellColours != nullptr)
        for (size_t i = 0; i < cellCount; ++i)
            cellColours_.append(cellColours[i]);
    // Zeroed so that value() reads 0 for every column until the first push. drawnValues_ needs no
    // start value because drawPBRLayer overwrites it before drawCells reads it.
    values_.resize(static_cast<size_t>(barCount_));
    for (float& v : values_)
        v = 0.0f;
    drawnValues_.resize(static_cast<size_t>(barCount_));
}

void UIBargraph::setValues(const float* values, size_t count)
{
    if (values == nullptr)
        return;
    if (count > static_cast<size_t>(barCount_))
        count = static_cast<size_t>(barCount_);
    {
        std::lock_guard<FastMutex> hold(valuesLock_);
        for (size_t i = 0; i < count; ++i) {
            // Example with the range -60 to 0: an input of -15 gives 45 / 60 = 0.75. Not-a-number
            // fails both comparisons below and is stored as 0.
            const float level = (values[i] - minValue_) / (maxValue_ - minValue_);
            values_[i] = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;
        }
    }
    // Raised only after the lock is released, so a tick that sees the flag reads the new levels.
    changed_.exchange(true);
}

float UIBargraph::value(int32_t index)
{
    if (index < 0 || index >= barCount_)
        return 0.0f;
    std::lock_guard<FastMutex> hold(valuesLock_);
    return values_[static_cast<size_t>(index)];
}

void UIBargraph::tick(double, double)
{
    bool expected = true;
    // Test and clear happen in one step. A push that arrives after this sets the flag again and is
    // drawn on the next tick instead of being lost.
    if (changed_.compare_exchange_strong(expected, false))
        markDirtyWhole(DirtyLayer::own);
}

void UIBargraph::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                              const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    const int32_t cells = static_cast<int32_t>(cellColours_.length());
    if (barCount_ < 1 || cells < 1)
        return;
    // Each column is read under its own short lock. The copy keeps the levels fixed across all the
    // dirty rectangles of this drawing.
    for (int32_t i = 0; i < barCount_; ++i)
        drawnValues_[static_cast<size_t>(i)] = value(i);
    // Every cell is drawn, but only inside the dirty rectangles: the edges
    // of a cell are blended, and blending them again where the maps beneath
    // were not redrawn would darken them.
    for (size_t k = 0; k < rectCount; ++k) {
        IntRect r = dirtyRects[k];
        if (!clipRectTo(r, diffuse.width, diffuse.height))
            continue;
        // The shift moves element coordinates into the clipped view, whose pixel (0, 0) is view
        // pixel (r.minX, r.minY).
        drawCells(rectView(diffuse, r), rectView(depth, r), rectView(material, r), viewShiftX(*this) - r.minX,
                  viewShiftY(*this) - r.minY);
    }
}

void UIBargraph::drawCells(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                           const ImageView<ColorRGBA8>& material, int32_t shiftX, int32_t shiftY)
{
    const int32_t cells = static_cast<int32_t>(cellColours_.length());
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const float sx = static_cast<float>(shiftX);
    const float sy = static_cast<float>(shiftY);
    // The margin comes from the width on both axes. Example: width 100, height 200, 4 bars and 10
    // cells give margin 6, columns 22 wide, rows 18.8 high and cells 15.4 by 15.04, and column 0
    // starts at x = 0.15 × 22 + 6 = 9.3.
    const float margin = 0.06f * w;
    const float columnWidth = (w - 2.0f * margin) / static_cast<float>(barCount_);
    const float cellHeight = (h - 2.0f * margin) / static_cast<float>(cells);
    const float cellWidth = 0.7f * columnWidth;
    const float cellBoxHeight = 0.8f * cellHeight;
    const float step = 1.0f / static_cast<float>(cells);
    for (int32_t i = 0; i < barCount_; ++i) {
        const float v = drawnValues_[static_cast<size_t>(i)];
        // Element coordinates first, then the shift into the view: the same
        // pixels whether drawn whole, in pieces or past the window's edge.
        const float ex0 = (static_cast<float>(i) + 0.15f) * columnWidth + margin;
        const float x0 = ex0 + sx;
        const float x1 = (ex0 + cellWidth) + sx;
        // Columns wholly left or right of the view are skipped; the fill calls clip the ones that
        // are partly inside.
        if (x1 <= 0.0f || x0 >= static_cast<float>(diffuse.width))
            continue;
        for (int32_t j = 0; j < cells; ++j) {
            const float ey0 = (static_cast<float>(j) + 0.1f) * cellHeight + margin;
            const float y0 = ey0 + sy;
            const float y1 = (ey0 + cellBoxHeight) + sy;
            if (y1 <= 0.0f || y0 >= static_cast<float>(diffuse.height))
                continue;
            fillRectAntialiasedClippedL16(depth, x0, y0, x1, y1, 16000, 1.0f);
            // A single cell has level 0.
            const float t = cells > 1 ? 1.0f - static_cast<float>(j) / static_cast<float>(cells - 1) : 0.0f;
            float unlit;
            // A cell is fully lit when the level is at least one step above t and unlit when the
            // level is at or below t, with a smoothstep between. Example: 5 cells (step 0.2),
            // level 0.6 and t 0.5 give s = 0.5, unlit 0.5 and alpha 80.
            if (t <= v - step) {
                unlit = 0.0f;
            } else if (t >= v) {
                unlit = 1.0f;
            } else {
                const float s = (t - (v - step)) / step;
                unlit = s * s * (3.0f - 2.0f * s);
            }
            const uint32_t a = static_cast<uint32_t>((1.0f - unlit) * 160.0f + 0.5f);
            const ColorRGBA8 c = cellColours_[static_cast<size_t>(j)];
            // Each channel is scaled by (a + 255) / 510 with rounding: about half the cell colour
            // when unlit and about 0.81 of it at full alpha 160. For a channel of 200 that gives
            // 100 and 163.
            const ColorRGBA8 colour{uint8_t((c.r * (a + 255u) + 255u) / 510u),
                                    uint8_t((c.g * (a + 255u) + 255u) / 510u),
                                    uint8_t((c.b * (a + 255u) + 255u) / 510u), uint8_t(a)};
            fillRectAntialiasedClipped(diffuse, x0, y0, x1, y1, colour, 1.0f);
            // The material map gets one fixed value over every cell, lit or not.
            fillRectAntialiasedClipped(material, x0, y0, x1, y1, ColorRGBA8{0, 128, 255, 255}, 1.0f);
        }
    }
}

} // namespace plugkit
