#pragma once
// The lit vertical slider: a slot with a lit part and a handle drawn into its
// own lighting buffers, bound to a float or an integer parameter.
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/flatwidgets/flatknob.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A vertical slider that draws only in the lighting maps. A click anywhere
// takes it; dragging down lowers the value (a quarter of the range per
// element height by default, a tenth of that with Control or Shift); Alt or a
// double click resets it. An integer parameter keeps the part of a drag it
// did not take until the drag ends, so slow drags still step it.
class UISlider : public UIBufferedElementPBR, public IParameterListener {
public:
    // parameter must be a float or an integer parameter (not owned); any other
    // kind is refused: the slider then stays inert and draws at value 0.
    UISlider(UIContext* context, const IntRect& place, Parameter* parameter);
    ~UISlider() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override {}
    void dragStarted() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void tick(double dt, double time) override;
    void drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                         const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                         const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity) override;

    virtual float dragSensitivity() const { return dragSensitivity_; }
    virtual void setDragSensitivity(float sensitivity) { dragSensitivity_ = sensitivity; }
    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}
    virtual void clearDragStops() { dragStops_.clear(); }

    Parameter* parameter() const { return parameter_; }
    float pressAmount() const { return pressAmount_; }
    float dragRemainder() const { return dragRemainder_; }
    const DragStops& dragStops() const { return dragStops_; }

    // The rate of the pressed animation, per second.
    static constexpr double kPressRate = 30.0;

    uint16_t holeDepth = 30000;
    ColorRGBA8 holeDiffuse{130, 90, 45, 5};
    ColorRGBA8 trailLitColour{240, 165, 102, 130};
    float holeWidthRatio = 0.2f;
    ColorRGBA8 trailLitColourBelow{240, 165, 102, 130};
    float trailOrigin = 0.0f;
    int32_t handleStyle = 0;
    float handleHeightRatio = 0.25f;
    float handleWidthRatio = 0.7f;
    ColorRGBA8 handleDiffuse{248, 245, 233, 16};
    ColorRGBA8 handleMaterial{0, 255, 128, 255};

protected:
    Parameter* parameter_;
    float dragSensitivity_ = 0.25f;
    float pressAmount_ = 0.0f;
    DragStops dragStops_;
    float dragRemainder_ = 0.0f;
};

} // namespace plugkit
