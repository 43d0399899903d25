#pragma once
// The maker's compressor curve: the transfer curve of a threshold, knee and
// ratio, with the area under it shaded up to the current level.
#include <cstddef>
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "plugkit/gui/element.h"

namespace kvlgui {

// Draws over its whole view (raw layer): a white line of slope 1 from the
// bottom-left corner to the knee, the knee as a quadratic curve through the
// threshold point (in green), and a white line of slope 1 / ratio from the
// knee to the right edge; the columns left of the level are shaded blue
// under the curve. Redrawn when any of its three parameters changes; it draws
// inside its dirty rectangles only (all of it when given none).
class BrakkenDisplay : public plugkit::UIElement, public plugkit::IParameterListener {
public:
    // threshold in decibels, knee read as its normalized value, ratio its
    // value; none is owned, any may be null (then 0 dB, no knee, ratio 1).
    BrakkenDisplay(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::FloatParameter* threshold,
                   plugkit::Parameter* knee, plugkit::FloatParameter* ratio);
    ~BrakkenDisplay() override;

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;
    void parameterChanged(plugkit::Parameter* parameter) override;
    void parameterEditBegan(plugkit::Parameter*) override {}
    void parameterEditEnded(plugkit::Parameter*) override {}
    // The level shown, 0..1 across the width.
    virtual void setLevel(float level);

    float level() const { return level_; }

private:
    plugkit::FloatParameter* thresholdParameter_;
    plugkit::Parameter* kneeParameter_;
    plugkit::FloatParameter* ratioParameter_;
    float level_ = 0.0f;
    // The curve's row in every column, kept from frame to frame: made for the
    // width it is placed with, grown only when it is drawn wider.
    plugkit::Vec<double> curve_;
};

} // namespace kvlgui
