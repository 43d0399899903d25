#pragma once
// The two-picture toggle of editors made of pre-rendered pictures.
#include "plugkit/client/params.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// A switch bound to one boolean parameter, drawn as one of two pictures. A
// press anywhere in it toggles the value inside a gesture of its own; with
// Alt it sets the default instead. It draws in the raw layer only.
class UIImageSwitch : public UIElement, public IParameterListener {
public:
    // The switch takes its place before it listens to the parameter. The
    // pictures are not owned.
    UIImageSwitch(UIContext* context, const IntRect& place, BoolParameter* parameter,
                  const OwnedImage<ColorRGBA8>* onImage, const OwnedImage<ColorRGBA8>* offImage);
    ~UIImageSwitch() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;

    // The parameter's value, a single byte read without its lock.
    virtual bool isOn() const;

    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

private:
    BoolParameter* parameter_;
    const OwnedImage<ColorRGBA8>* onImage_;
    const OwnedImage<ColorRGBA8>* offImage_;
};

} // namespace plugkit
