#pragma once
// The filmstrip slider of editors made of pre-rendered pictures.
#include "plugkit/flatwidgets/flatknob.h"

namespace plugkit {

// A vertical control drawn as one frame of a filmstrip, bound to one float
// parameter; it drags like the filmstrip knob but accepts a press anywhere in
// its rectangle, and eases a press amount toward 1 while it is dragged (the
// picture does not depend on it). Raw layer, animated.
class UIFilmstripSlider : public UIElement, public IParameterListener {
public:
    // The slider takes its place before it listens to the parameter. The
    // filmstrip is not owned.
    UIFilmstripSlider(UIContext* context, const IntRect& place, FloatParameter* parameter,
                      const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount);
    ~UIFilmstripSlider() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void dragStarted() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
    void dragEnded() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;
    void tick(double dt, double time) override;

    virtual float dragSensitivity() const { return dragSensitivity_; }
    virtual void setDragSensitivity(float sensitivity) { dragSensitivity_ = sensitivity; }
    virtual void selectFrame();

    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

    virtual void blockDragging() { draggingBlocked_ = true; }
    virtual void clearDragStops() { dragStops_.clear(); }

    int32_t frameIndex() const { return frameIndex_; }
    float pressAmount() const { return pressAmount_; }
    const DragStops& dragStops() const { return dragStops_; }

private:
    FloatParameter* parameter_;
    const OwnedImage<ColorRGBA8>* filmstrip_;
    int32_t frameCount_;
    IntRect frameArea_;
    int32_t frameIndex_ = 0;
    float dragSensitivity_ = 0.25f;
    float pressAmount_ = 0.0f;
    DragStops dragStops_;
    float dragRemainder_ = 0.0f;
    bool draggingBlocked_ = false;
};

} // namespace plugkit
