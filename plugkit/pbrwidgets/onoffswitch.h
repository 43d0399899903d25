#pragma once
// The lit rocker switch: a paddle that tilts between two heights and lights
// up when on, bound to a bool parameter.
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A rocker switch that draws only in the lighting maps. Each click toggles
// the parameter (Alt sets its default); the paddle follows the parameter's
// value, whoever sets it, with a first-order animation.
class UIOnOffSwitch : public UIElement, public IParameterListener {
public:
    // The parameter is not owned; the switch listens to it until destroyed.
    UIOnOffSwitch(UIContext* context, const IntRect& place, BoolParameter* parameter);
    ~UIOnOffSwitch() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void pointerEntered() override;
    void pointerLeft() override;
    // Fills the whole view on every call, whatever is dirty.
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;
    void tick(double dt, double time) override;

    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

    float onAmount() const { return onAmount_; }

    ColorRGBA8 diffuseOff{230, 80, 43, 0};
    ColorRGBA8 diffuseOn{230, 80, 43, 200};
    ColorRGBA8 material{192, 10, 128, 255};
    float animationRate = 10.0f;
    uint16_t depthLow = 0;
    uint16_t depthHigh = 30000;
    uint16_t backgroundDepth = 0;
    int32_t orientation = 0; // 0: tilts top/bottom; otherwise left/right

protected:
    BoolParameter* parameter_;
    float onAmount_ = 0.0f;
};

} // namespace plugkit
