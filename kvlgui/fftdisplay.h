#pragma once
// The maker's level displays: eight bars on a grid, and a single meter with a
// second level, a mask picture and a marker line.
#include <cstddef>
#include <cstdint>

#include "dspkit/util/scale.h"
#include "plugkit/client/params.h"
#include "plugkit/gui/element.h"

namespace kvlgui {

// Eight bars side by side over a grid of columns × rows pixels from the
// element's top-left corner; the first bar may follow a parameter's value.
// The grid is drawn inside the dirty rectangles (all of it when given none),
// clipped to the view. Raw layer.
class FFTDisplay : public plugkit::UIElement, public plugkit::IParameterListener {
public:
    // followed may be null; when given, the display redraws when it changes.
    FFTDisplay(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::FloatParameter* followed);
    ~FFTDisplay() override;

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;

    virtual void setGrid(int32_t columns, int32_t rows, plugkit::ColorRGBA8 barColour);
    virtual void setValues(const float values[8]);
    // Index outside 0..7: nothing changes.
    virtual void setValue(int32_t index, float value);
    // When following, the first bar takes the parameter's value (a lock-free read).
    virtual void updateFromParameter();
    void parameterChanged(plugkit::Parameter* parameter) override;
    void parameterEditBegan(plugkit::Parameter*) override {}
    void parameterEditEnded(plugkit::Parameter*) override {}

    float value(int32_t index) const { return index >= 0 && index < 8 ? values_[index] : 0.0f; }

    plugkit::ColorRGBA8 backgroundColour{0, 0, 0, 0};
    bool followParameter = false;

private:
    plugkit::FloatParameter* followedParameter_;
    float values_[8] = {0.1f, 0.3f, 0.4f, 0.2f, 0.5f, 0.9f, 0.8f, 1.0f};
    plugkit::ColorRGBA8 barColour_{40, 224, 59, 255};
    int32_t columns_ = 0;
    int32_t rows_ = 0;
};

// A vertical meter of columns × rows pixels through the raw layer's buffers:
// the level (mapped logarithmically) rises from the bottom in the bar colour,
// its lower part up to the second level in the dim colour, both shaded toward
// the sides; a mask picture is laid over it and a marker line with ticks at
// both edges shows a parameter's normalized value.
class SingleDisplay : public plugkit::UIBufferedElementRaw {
public:
    // Neither the mask nor the parameter is owned; either may be null.
    SingleDisplay(plugkit::UIContext* context, const plugkit::IntRect& place,
                  const plugkit::OwnedImage<plugkit::ColorRGBA8>* mask, plugkit::Parameter* markerParameter);

    // The colour buffer gets the meter, the opacity buffer the alpha of each pixel.
    void drawBufferedRaw(const plugkit::ImageView<plugkit::ColorRGBA8>& colorImage,
                         const plugkit::ImageView<uint8_t>& opacityImage) override;

    virtual void setup(int32_t columns, int32_t rows, plugkit::ColorRGBA8 barColour);
    virtual void setLevels(float first, float second);
    virtual const char* text() const { return "test"; }

    float level() const { return level_; }
    float secondLevel() const { return secondLevel_; }
    plugkit::ColorRGBA8 dimColour() const { return dimColour_; }

    plugkit::ColorRGBA8 backgroundColour{0, 0, 0, 0};
    plugkit::ColorRGBA8 markerColour{0, 255, 242, 255};

private:
    float level_ = 0.0f;
    float secondLevel_ = 0.0f;
    plugkit::ColorRGBA8 barColour_{40, 224, 59, 255};
    plugkit::ColorRGBA8 dimColour_{196, 0, 0, 255};
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    const plugkit::OwnedImage<plugkit::ColorRGBA8>* mask_;
    plugkit::Parameter* markerParameter_;
    dspkit::LogToLinearScale scale_;
};

} // namespace kvlgui
