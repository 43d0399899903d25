#pragma once
// The parameter hint: a lit panel that slides in while a parameter is being
// edited and shows its value with its unit.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// Writes the parameter's value text (given at most valueCapacity bytes), a
// space and its unit label into buffer (capacity bytes), the unit cut so that
// the text and a terminating zero fit; returns the text's length.
size_t writeValueWithUnit(Parameter& parameter, char* buffer, size_t capacity, size_t valueCapacity);

// A panel that rises from the bottom of the element while a gesture on its
// parameter is under way and for holdTime seconds after it, fading in over
// fadeInTime and out over fadeOutTime seconds; an inner box grows to full
// size with the value text centred in it. Changes outside a gesture neither
// show it nor refresh its text. The listener operations may come from any
// thread and only set two flags; the tick does the rest.
class UIParamHint : public UIBufferedElementPBR, public IParameterListener {
public:
    // Neither the parameter nor the font is owned; without a font no text is drawn.
    UIParamHint(UIContext* context, const IntRect& place, Parameter* parameter, Font* font);
    ~UIParamHint() override;

    void tick(double dt, double time) override;
    void drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                         const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                         const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity) override;

    // Writes the value text, a space and the unit into the text buffer (the
    // unit cut to what fits) and returns its length.
    virtual size_t buildText();
    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override;
    void parameterEditEnded(Parameter* parameter) override;

    float visibility() const { return visibility_; }
    double timeSinceEdit() const { return timeSinceEdit_; }
    const char* text() const { return textBuffer_; }
    size_t textLength() const { return textLength_; }

    static constexpr size_t kTextCapacity = 256;
    static constexpr size_t kValueTextCapacity = 128;

    double fadeInTime = 0.15;
    double fadeOutTime = 0.3;
    double holdTime = 0.85;
    float textSize = 9.5f;
    ColorRGBA8 panelDiffuse{90, 90, 90, 0};
    ColorRGBA8 textColourStart{90, 90, 90, 0};
    ColorRGBA8 textColourEnd{42, 42, 42, 0};
    ColorRGBA8 boxDiffuseStart{90, 90, 90, 0};
    ColorRGBA8 boxDiffuseEnd{245, 245, 245, 30};
    ColorRGBA8 boxMaterial{0, 255, 192, 255};
    ColorRGBA8 aboveMaterial{155, 240, 69, 255};
    float aboveMaterialAlpha = 0.05f;
    uint16_t boxDepthStart = 0;
    uint16_t boxDepthEnd = 50000;

private:
    Parameter* parameter_;
    std::atomic<bool> editing_{false};
    std::atomic<bool> changed_{false};
    float visibility_ = 0.0f;
    double timeSinceEdit_;
    size_t textLength_ = 0;
    Font* font_;
    char textBuffer_[kTextCapacity] = {};
};

} // namespace plugkit
