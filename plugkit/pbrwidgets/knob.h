#pragma once
// The lit rotary knob: a value trail, a body with a height profile and a ring
// of dots drawn into the lighting maps, bound to one float parameter.
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/flatwidgets/flatknob.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// The square a knob is drawn in and its measures, element coordinates.
struct KnobGeometry {
    float cx = 0.0f; // centre
    float cy = 0.0f;
    float half = 0.0f; // half the square's side
};
KnobGeometry knobGeometry(int32_t width, int32_t height);

// A rotary knob that draws only in the lighting maps. Dragging down lowers
// the value (a quarter of the range per element height by default, a tenth of
// that with Control or Shift); Alt or a double click resets it. While dragged
// it sinks and its dots light up; the pointer over it makes it glow.
class UIKnob : public UIElement, public IParameterListener {
public:
    // The parameter is not owned; the knob listens to it until destroyed.
    UIKnob(UIContext* context, const IntRect& place, FloatParameter* parameter);
    ~UIKnob() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
    void dragStarted() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
    void dragEnded() override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;
    void tick(double dt, double time) override;

    virtual float dragSensitivity() const { return dragSensitivity_; }
    virtual void setDragSensitivity(float sensitivity) { dragSensitivity_ = sensitivity; }
    // The value trail, into the diffuse map only.
    virtual void drawTrail(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                           const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount);
    // The body and the dots.
    virtual void drawKnob(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                          const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount);

    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

    // Angles in screen radians clockwise from 3 o'clock, one turn added.
    virtual float minimumAngle() const;
    virtual float maximumAngle() const;
    virtual float originAngle() const;
    virtual float valueAngle() const;
    virtual void clearDragStops() { dragStops_.clear(); }

    float pressAmount() const { return pressAmount_; }
    bool hovered() const { return hovered_; }
    const DragStops& dragStops() const { return dragStops_; }

    float bodyRadius = 0.75f;
    ColorRGBA8 bodyDiffuse{233, 235, 236, 0};
    ColorRGBA8 bodyMaterial{0, 255, 128, 255};
    int32_t bodyStyle = 0;
    int32_t dotCount = 7;
    float dotRadiusMin = 0.127f;
    float dotRadiusMax = 0.127f;
    ColorRGBA8 dotDiffuseLit{255, 140, 220, 215};
    ColorRGBA8 dotDiffuseUnlit{255, 140, 220, 40};
    ColorRGBA8 dotMaterial{128, 128, 255, 255};
    float dotDistance = 0.8f;
    float dotDistancePressed = 0.7f;
    uint16_t dotDepth = 65000;
    bool trailEnabled = true;
    ColorRGBA8 trailLitColour{230, 80, 43, 192};
    ColorRGBA8 trailUnlitColour{150, 40, 20, 8};
    float trailInnerRadius = 0.85f;
    float trailOuterRadius = 0.97f;
    float trailOffsetX = 0.0f;
    float trailOffsetY = 0.0f;
    float angleMin = -2.35619449f;
    float angleOrigin = -2.35619449f;
    float angleMax = 2.35619449f;
    ColorRGBA8 trailLitColourBelow{43, 80, 230, 192};
    bool useTrailColourBelow = false;
    float pressRate = 40.0f;

protected:
    FloatParameter* parameter_;
    float pressAmount_ = 0.0f;
    float dragSensitivity_ = 0.25f;
    bool hovered_ = false;
    DragStops dragStops_;
};

} // namespace plugkit
