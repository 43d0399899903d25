#pragma once
// The lit bar graph: columns of cells that light up to the levels pushed from
// any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// barCount columns, each a stack of cells (one colour per cell row, top row
// first), drawn into the lighting maps. Levels are pushed from any thread
// (typically the audio thread) under a short lock; the next tick redraws once
// however many pushes came. The cells are drawn inside the dirty rectangles
// only. A cell lights fully once the level exceeds the cell's own level by
// one cell; the top cell (level 1) never lights.
class UIBargraph : public UIElement {
public:
    // Inputs from minValue to maxValue are shown as 0 to 1. A range that is
    // empty or not finite is taken as 0 to 1. barCount below 0 is taken as 0.
    UIBargraph(UIContext* context, const IntRect& place, int32_t barCount, const ColorRGBA8* cellColours,
               size_t cellCount, float minValue, float maxValue);

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;
    void tick(double dt, double time) override;

    // Stores the first min(count, barCount) inputs as levels clamped to 0..1
    // (an input that is not a number counts as 0). Any thread.
    virtual void setValues(const float* values, size_t count);
    // The level of column index; 0 for an index outside the columns. Any thread.
    virtual float value(int32_t index);

    int32_t barCount() const { return barCount_; }

private:
    // The cells at the levels read for this drawing into views whose pixel
    // (0, 0) is element pixel (-shiftX, -shiftY).
    void drawCells(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                   const ImageView<ColorRGBA8>& material, int32_t shiftX, int32_t shiftY);

    Vec<ColorRGBA8> cellColours_;
    FastMutex valuesLock_;
    int32_t barCount_;
    Vec<float> values_; // under valuesLock_
    float minValue_;
    float maxValue_;
    std::atomic<bool> changed_{true};
    Vec<float> drawnValues_; // the levels one drawing reads once, used by the drawing only
};

} // namespace plugkit
