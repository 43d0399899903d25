/*
 * Implements the two-picture switch. A press flips the boolean parameter, or sets its default with
 * Alt, inside a gesture of its own. A parameter notification marks the switch dirty, and the next
 * draw blends the on or off picture chosen from the value read without its lock.
 */
#include "plugkit/flatwidgets/flatswitch.h"

#include "plugkit/flatwidgets/flatknob.h"

namespace plugkit {

UIImageSwitch::UIImageSwitch(UIContext* context, const IntRect& place, BoolParameter* parameter,
                             const OwnedImage<ColorRGBA8>* onImage, const OwnedImage<ColorRGBA8>* offImage)
    : UIElement(context, kLayerRaw), parameter_(parameter), onImage_(onImage), offImage_(offImage)
{
    position = place;
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UIImageSwitch::~UIImageSwitch()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

bool UIImageSwitch::isOn() const
{
    // Without a parameter the switch reads as off and shows the off picture.
    return parameter_ != nullptr && parameter_->valueUnlocked();
}

bool UIImageSwitch::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState mouseState)
{
    // The press is still claimed when there is no parameter.
    if (parameter_ == nullptr)
        return true;
    changeInOwnGesture(context, *parameter_, [&] {
        const bool next = mouseState.alt ? parameter_->defaultValue() : !parameter_->value();
        parameter_->setFromEditor(next);
    });
    return true;
}

void UIImageSwitch::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    const OwnedImage<ColorRGBA8>* picture = isOn() ? onImage_ : offImage_;
    if (picture == nullptr)
        return;
    // The whole picture is the source, anchored at the element's top-left corner.
    blendPictureAreas(rawImage, dirtyRects, rectCount, *picture, IntRect{0, 0, picture->width, picture->height});
}

void UIImageSwitch::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

} // namespace plugkit
