/*
 * A vertical slider bound to a float or integer parameter; any other kind is dropped at
 * construction, which leaves the slider inert. Dragging wraps the changes in beginGesture and
 * endGesture, maps the vertical movement through dragTarget and dragStops_, and, for integer
 * parameters, keeps the remainder between the position asked for and the value stored. Alt or a
 * double click restores the default. tick eases pressAmount_ toward 1 while dragged.
 * drawBufferedPBR draws the slot, its lit trail from trailOrigin to the value, then the handle,
 * slightly shrunk by pressAmount_ and given one of four depth profiles.
 */
#include "plugkit/pbrwidgets/slider.h"

#include <algorithm>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

namespace {

// Only the kinds the slider can set.
Parameter* acceptedParameter(Parameter* parameter)
{
    if (parameter == nullptr)
        return nullptr;
    // Only parameters that are a float or an integer are kept.
    if (parameter->asFloat() != nullptr || parameter->asInteger() != nullptr)
        return parameter;
    return nullptr;
}

template <class T>
void fillRows(const ImageView<T>& view, int32_t x0, int32_t x1, int32_t rowA, int32_t rowB, T value)
{
    // Sorting the rows lets callers pass rowOf(v) and rowOf(trailOrigin) in either order.
    fillRectClipped(view, x0, std::min(rowA, rowB), x1, std::max(rowA, rowB), value);
}

} // namespace

UISlider::UISlider(UIContext* context, const IntRect& place, Parameter* parameter)
    : UIBufferedElementPBR(context, kLayerPBR | kLayerAnimated), parameter_(acceptedParameter(parameter))
{
    position = place;
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UISlider::~UISlider()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

bool UISlider::mousePressed(int32_t, int32_t, PointerButton, bool isDoubleClick, MouseInputState mouseState)
{
    if ((mouseState.alt || isDoubleClick) && parameter_ != nullptr) {
        if (FloatParameter* f = parameter_->asFloat()) {
            // A float parameter goes through resetToDefault; an integer parameter is set to its
            // default inside a gesture of its own.
            resetToDefault(context, *f);
        } else if (IntegerParameter* n = parameter_->asInteger()) {
            changeInOwnGesture(context, *n, [n] { n->setFromEditor(n->defaultValue()); });
        }
    }
    return true;
}

void UISlider::dragStarted()
{
    if (parameter_ != nullptr)
        parameter_->beginGesture();
    markDirtyWhole(DirtyLayer::own);
}

void UISlider::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, MouseInputState mouseState)
{
    if (parameter_ == nullptr)
        return;
    // Adding the remainder continues from the unrounded position: if m was 0.34 and the integer
    // settled at 0.3, the drag resumes from 0.34.
    const double previous = parameter_->normalizedValue() + static_cast<double>(dragRemainder_);
    // Alt jumps straight to the normalized default.
    const double next = mouseState.alt ? parameter_->normalizedDefault()
                                       : dragTarget(previous, dy, height(), dragSensitivity_, mouseState);
    const float p = static_cast<float>(y);
    // A blocked pointer row leaves the parameter as it is.
    if (dragStops_.blocks(p))
        return;
    const double m = dragStops_.pin(previous, next, p);
    // When the stops leave the value unchanged, nothing is set.
    if (m == previous)
        return;
    if (FloatParameter* f = parameter_->asFloat()) {
        f->setFromEditorNormalized(m);
    } else if (IntegerParameter* n = parameter_->asInteger()) {
        n->setFromEditorNormalized(m);
        // Only integer parameters keep a remainder; a float keeps what it was given.
        dragRemainder_ = static_cast<float>(m - n->normalizedValue());
    }
}

void UISlider::dragEnded()
{
    if (parameter_ != nullptr)
        parameter_->endGesture();
    markDirtyWhole(DirtyLayer::own);
    // Clearing the remainder makes the next drag start from the stored value.
    dragRemainder_ = 0.0f;
}

void UISlider::pointerEntered()
{
    markDirtyWhole(DirtyLayer::own);
}

void UISlider::pointerLeft()
{
    markDirtyWhole(DirtyLayer::own);
}

void UISlider::tick(double dt, double)
{
    // Only dragging presses the handle; hovering does not.
    const float target = context != nullptr && context->dragged == this ? 1.0f : 0.0f;
    if (animateToward(pressAmount_, target, kPressRate, dt))
        markDirtyWhole(DirtyLayer::own);
}

void UISlider::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void UISlider::drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                               const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                               const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity)
{
    const int32_t w = diffuse.width;
    const int32_t h = diffuse.height;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float v = parameter_ != nullptr ? static_cast<float>(parameter_->normalizedValue()) : 0.0f;
    const float p = pressAmount_;
    const bool dragged = context != nullptr && context->dragged == this;
    const bool hovered = context != nullptr && context->hovered == this;

    // The slot.
    const int32_t sw = static_cast<int32_t>(fw * holeWidthRatio + 0.5f);
    const int32_t rawHandle = static_cast<int32_t>(fh * handleHeightRatio + 0.5f);
    // The slot is inset from the top and bottom by half of handle height minus slot width: w 20 at
    // ratio 0.25 gives sw = trunc(5.5) = 5, and a handle of 20 gives hy = trunc(7.5 + 0.5) = 8.
    const int32_t hy = std::max(0, static_cast<int32_t>(static_cast<float>(rawHandle - sw) * 0.5f + 0.5f));
    // Centred horizontally; for an odd difference, the extra pixel goes to the right.
    const int32_t sx = (w - sw) / 2;
    const int32_t sh = h - 2 * hy;
    if (sh > 0 && sw > 0) {
        fillRectClipped(depth, sx, hy, sx + sw, hy + sh, ColorL16{holeDepth});
        fillRectClipped<uint8_t>(diffuseOpacity, sx, hy, sx + sw, hy + sh, 255);
        fillRectClipped<uint8_t>(depthOpacity, sx, hy, sx + sw, hy + sh, 255);
    }

    // Handle size and the rows of normalized values along its travel.
    const int32_t hh = static_cast<int32_t>((1.0f - 0.12f * p) * fh * handleHeightRatio + 0.5f);
    const int32_t hw = static_cast<int32_t>((1.0f - 0.06f * p) * fw * handleWidthRatio + 0.5f);
    // For h 100 and hh 20, travel is 84, so rowOf(1) = trunc(8.5) = 8 and rowOf(0) = trunc(92.5) =
    // 92, 2 px short of the handle's centre at the ends of its travel.
    const float travel = static_cast<float>(h - hh + 4);
    const int32_t halfHandle = hh / 2;
    auto rowOf = [&](float u) {
        return static_cast<int32_t>((1.0f - u) * travel + 0.5f + static_cast<float>(halfHandle) - 2.0f);
    };

    // The slot's colour, then its lit part from the origin to the value.
    if (sw > 0) {
        fillRows(diffuse, sx, sx + sw, rowOf(1.0f), rowOf(0.0f), holeDiffuse);
        // The colour depends on which side of the origin the value lies.
        ColorRGBA8 lit = v >= trailOrigin ? trailLitColour : trailLitColourBelow;
        if (dragged)
            lit.a = static_cast<uint8_t>(std::min(int32_t(lit.a) * 3 / 2, 255));
        fillRows(diffuse, sx, sx + sw, rowOf(v), rowOf(trailOrigin), lit);
    }

    // The handle.
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(w - hw) * 0.5f + 0.5f);
    // At v 1 the handle touches the top and at v 0 the bottom: h 100, hh 20 and v 0.25 give y0 =
    // trunc(60.5) = 60.
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(h - hh) * (1.0f - v) + 0.5f);
    // The slot is already drawn; an empty handle stops here.
    if (hh < 1 || hw <= 0)
        return;
    const int32_t x1 = x0 + hw;
    const int32_t y1 = y0 + hh;
    ColorRGBA8 colour = handleDiffuse;
    // The hover highlight is skipped while dragging.
    if (hovered && !dragged)
        colour.a = static_cast<uint8_t>(std::min(int32_t(colour.a) + 50, 255));
    fillRectClipped(diffuse, x0, y0, x1, y1, colour);

    // Quarter rows, rounded: y0 60 and y1 80 give q1 = 262/4 = 65, q2 = 70 and q3 = 302/4 = 75.
    const int32_t q1 = (3 * y0 + y1 + 2) / 4;
    const int32_t q2 = (y0 + y1) / 2;
    const int32_t q3 = (y0 + 3 * y1 + 2) / 4;
    // Style 0 gives two ridges with a dip at the middle, 1 a single ridge, 2 a groove and 3 a flat
    // top; any other value leaves the depth under the handle as it was.
    switch (static_cast<uint32_t>(handleStyle)) {
    case 0:
        fillVerticalGradient(depth, x0, y0, x1, q1, 15000, 65535);
        fillVerticalGradient(depth, x0, q1, x1, q2, 65535, 51400);
        fillVerticalGradient(depth, x0, q2, x1, q3, 51400, 65535);
        fillVerticalGradient(depth, x0, q3, x1, y1, 65535, 15000);
        break;
    case 1:
        fillVerticalGradient(depth, x0, y0, x1, q2, 20000, 50000);
        fillVerticalGradient(depth, x0, q2, x1, y1, 50000, 20000);
        break;
    case 2:
        fillVerticalGradient(depth, x0, y0, x1, q2, 50000, 20000);
        fillVerticalGradient(depth, x0, q2, x1, y1, 20000, 50000);
        break;
    case 3:
        fillVerticalGradient(depth, x0, y0, x1, y1, 50000, 50000);
        break;
    default:
        break;
    }
    fillRectClipped(material, x0, y0, x1, y1, handleMaterial);
    // The handle is fully opaque in all three maps; the slot above set only diffuse and depth.
    fillRectClipped<uint8_t>(diffuseOpacity, x0, y0, x1, y1, 255);
    fillRectClipped<uint8_t>(depthOpacity, x0, y0, x1, y1, 255);
    fillRectClipped<uint8_t>(materialOpacity, x0, y0, x1, y1, 255);
}

} // namespace plugkit
