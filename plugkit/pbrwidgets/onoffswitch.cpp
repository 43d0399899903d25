/*
 * Draws a rocker paddle only in the lighting maps, from onAmount_, which tick eases toward the
 * bool parameter's value at animationRate. A click flips the parameter inside a gesture of its
 * own, or restores its default with Alt; the listener callback and the pointer entering or leaving
 * only mark the element dirty. drawPBRLayer repaints the whole view on each call: background depth
 * first, then a paddle over the middle 80% of the element whose colour, alpha and two-ended depth
 * gradient mix the off and on settings by onAmount_.
 */
#include "plugkit/pbrwidgets/onoffswitch.h"

#include <algorithm>

#include "plugkit/flatwidgets/flatknob.h"
#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

UIOnOffSwitch::UIOnOffSwitch(UIContext* context, const IntRect& place, BoolParameter* parameter)
    : UIElement(context, kLayerPBR | kLayerAnimated), parameter_(parameter)
{
    position = place;
    // Paired with the unregistering in the destructor; the parameter has to outlive the switch.
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UIOnOffSwitch::~UIOnOffSwitch()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

bool UIOnOffSwitch::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState mouseState)
{
    if (parameter_ == nullptr)
        return true;
    changeInOwnGesture(context, *parameter_, [&] {
        // Alt restores the default; otherwise the current value is inverted.
        parameter_->setFromEditor(mouseState.alt ? parameter_->defaultValue() : !parameter_->value());
    });
    return true;
}

void UIOnOffSwitch::pointerEntered()
{
    // The hover state adds 40 to the paddle's alpha in drawPBRLayer, so entering and leaving need
    // a redraw.
    markDirtyWhole(DirtyLayer::own);
}

void UIOnOffSwitch::pointerLeft()
{
    markDirtyWhole(DirtyLayer::own);
}

void UIOnOffSwitch::tick(double dt, double)
{
    // A one-byte relaxed load: the host may set the value on another thread.
    const float target = parameter_ != nullptr && parameter_->valueUnlocked() ? 1.0f : 0.0f;
    if (animateToward(onAmount_, target, animationRate, dt))
        markDirtyWhole(DirtyLayer::own);
}

void UIOnOffSwitch::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void UIOnOffSwitch::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                                 const ImageView<ColorRGBA8>& materialMap, const IntRect*, size_t)
{
    const float p = onAmount_;
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const int32_t sx = viewShiftX(*this);
    const int32_t sy = viewShiftY(*this);
    // The whole view's depth is reset, whatever rectangles are dirty.
    fillRectClipped(depth, 0, 0, depth.width, depth.height, ColorL16{backgroundDepth});

    // The paddle spans 10%..90% of each side, rounded: a width of 50 gives x0 = trunc(5.5) = 5 and
    // x1 = trunc(45.5) = 45, before the view shift.
    const int32_t x0 = static_cast<int32_t>(0.1f * w + 0.5f) + sx;
    const int32_t y0 = static_cast<int32_t>(0.1f * h + 0.5f) + sy;
    const int32_t x1 = static_cast<int32_t>(0.9f * w + 0.5f) + sx;
    const int32_t y1 = static_cast<int32_t>(0.9f * h + 0.5f) + sy;

    auto mix = [p](uint8_t off, uint8_t on) {
        // Truncates toward zero: alpha from 0 to 200 at p 0.5 gives 100.
        return static_cast<int32_t>(static_cast<float>(off) * (1.0f - p) + static_cast<float>(on) * p);
    };
    const bool lit = context != nullptr && (context->hovered == this || context->dragged == this);
    const int32_t alpha = std::min(mix(diffuseOff.a, diffuseOn.a) + (lit ? 40 : 0), 255);
    const ColorRGBA8 colour{uint8_t(mix(diffuseOff.r, diffuseOn.r)), uint8_t(mix(diffuseOff.g, diffuseOn.g)),
                            uint8_t(mix(diffuseOff.b, diffuseOn.b)), uint8_t(alpha)};
    fillRectClipped(diffuse, x0, y0, x1, y1, colour);

    const float low = static_cast<float>(depthLow);
    const float high = static_cast<float>(depthHigh);
    // The edges swap heights as p goes 0 to 1: off gives first 30000 and second 0, on gives first
    // 0 and second 30000, which tilts the paddle.
    const uint16_t first = static_cast<uint16_t>(low * p + high * (1.0f - p));
    const uint16_t second = static_cast<uint16_t>(low * (1.0f - p) + high * p);
    if (orientation == 0)
        fillVerticalGradient(depth, x0, y0, x1, y1, first, second);
    else
        fillHorizontalGradient(depth, x0, y0, x1, y1, first, second);
    fillRectClipped(materialMap, x0, y0, x1, y1, material);
}

} // namespace plugkit
