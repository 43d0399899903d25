/*
 * Implements the filmstrip slider. Its drag, reset and drawing reuse the knob's helpers, but it
 * registers directly in its constructor and claims every press. tick() eases a press amount toward
 * 1 while the context's dragged element is this slider and toward 0 otherwise, marking the slider
 * dirty only on visible changes.
 */
#include "plugkit/flatwidgets/flatslider.h"

#include <cmath>

namespace plugkit {

UIFilmstripSlider::UIFilmstripSlider(UIContext* context, const IntRect& place, FloatParameter* parameter,
                                     const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount)
    : UIElement(context, kLayerRaw | kLayerAnimated), parameter_(parameter), filmstrip_(filmstrip),
      frameCount_(frameCount)
{
    position = place;
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UIFilmstripSlider::~UIFilmstripSlider()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

bool UIFilmstripSlider::mousePressed(int32_t, int32_t, PointerButton, bool isDoubleClick, MouseInputState mouseState)
{
    if ((mouseState.alt || isDoubleClick) && parameter_ != nullptr)
        resetToDefault(context, *parameter_);
    // Returns true for any press, with or without a reset, so the slider claims every click in its
    // rectangle.
    return true;
}

void UIFilmstripSlider::dragStarted()
{
    if (parameter_ != nullptr)
        parameter_->beginGesture();
    markDirtyWhole(DirtyLayer::own);
}

void UIFilmstripSlider::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, MouseInputState mouseState)
{
    if (draggingBlocked_ || parameter_ == nullptr)
        return;
    // The step starts from the current normalized value plus dragRemainder_.
    const double old = parameter_->normalizedValue() + static_cast<double>(dragRemainder_);
    if (dragFloatStep(*parameter_, dragStops_, old, y, dy, position.height(), dragSensitivity_, mouseState))
        markDirtyWhole(DirtyLayer::own);
}

void UIFilmstripSlider::dragEnded()
{
    if (parameter_ != nullptr)
        parameter_->endGesture();
    // Like the knob: the next drag starts without stops.
    clearDragStops();
    markDirtyWhole(DirtyLayer::own);
    // Resetting the remainder keeps the next drag from starting with an offset.
    dragRemainder_ = 0.0f;
}

void UIFilmstripSlider::tick(double dt, double)
{
    const double target = context->dragged == this ? 1.0 : 0.0;
    // Exponential easing. At dt = 1/60, k = e^-0.5 ≈ 0.607, so from 0 the amount reaches about
    // 0.393 after one frame of dragging.
    const double k = std::exp(-30.0 * dt);
    const float next = static_cast<float>(pressAmount_ * k + target * (1.0 - k));
    // Changes of 0.001 or less are dropped, so the easing settles instead of redrawing every tick.
    if (std::fabs(next - pressAmount_) > 0.001f) {
        pressAmount_ = next;
        markDirtyWhole(DirtyLayer::own);
    }
}

void UIFilmstripSlider::selectFrame()
{
    // Uses the same frame rule as the knob, with 0 when there is no parameter.
    frameIndex_ = filmstripFrameIndex(parameter_ != nullptr ? parameter_->normalizedValue() : 0.0, frameCount_);
    frameArea_ = filmstrip_ != nullptr ? filmstripFrameArea(*filmstrip_, frameCount_, frameIndex_) : IntRect{};
}

void UIFilmstripSlider::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    selectFrame();
    if (filmstrip_ != nullptr)
        blendPictureAreas(rawImage, dirtyRects, rectCount, *filmstrip_, frameArea_);
}

void UIFilmstripSlider::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

} // namespace plugkit
