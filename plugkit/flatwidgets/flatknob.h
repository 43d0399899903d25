#pragma once
// The filmstrip knob of editors made of pre-rendered pictures, with what the
// flat widgets share: the knob hit test, the drag speed table, the pinning of
// a drag at the ends of the range, the frame choice and the clipped blend of
// a picture area into the raw layer.
#include <cstdint>
#include <limits>

#include "plugkit/client/params.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// Drag speed: [0] with Control or Shift held (fine), [1] otherwise.
inline constexpr float DragSpeedFactors[2] = {0.1f, 1.0f};

// True when the element-local point lies strictly inside the circle that fills
// the largest centred square of the element.
bool isInKnobCircle(const UIElement& element, int32_t x, int32_t y);

// The frame of a filmstrip of frameCount frames that shows a normalized value:
// round((frameCount - 1) × normalized), halves away from zero, kept within
// [0, frameCount - 1]; NaN gives 0, and so does a filmstrip without frames.
int32_t filmstripFrameIndex(double normalized, int32_t frameCount);

// The rows of frame index of a filmstrip of frameCount frames stacked top to
// bottom (each image height / frameCount rows), all columns, clipped to the
// image: empty for an empty image or no frames.
IntRect filmstripFrameArea(const OwnedImage<ColorRGBA8>& filmstrip, int32_t frameCount, int32_t frameIndex);

// Blends the picture area source (image coordinates, inside image) over the
// element's raw-layer view in the dirty rectangle (element coordinates): the
// element's pixel (x, y) takes the picture's pixel (source.minX + x,
// source.minY + y). Pixels of the rectangle outside the view or beyond the
// area are left alone, so a picture smaller than the element draws only where
// it has pixels.
void blendPictureArea(const ImageView<ColorRGBA8>& view, const IntRect& dirty, const OwnedImage<ColorRGBA8>& image,
                      const IntRect& source);

// blendPictureArea over each of count dirty rectangles.
void blendPictureAreas(const ImageView<ColorRGBA8>& view, const IntRect* dirty, size_t count,
                       const OwnedImage<ColorRGBA8>& image, const IntRect& source);

// The pointer positions at which a vertical drag pinned the value at 0 (low)
// and at 1 (high). While the pointer is beyond such a stop, further travel is
// ignored, so reversing the direction takes effect at once. Stops that are not
// a number never block.
struct DragStops {
    float low = std::numeric_limits<float>::quiet_NaN();
    float high = std::numeric_limits<float>::quiet_NaN();

    bool blocks(float pointerY) const { return pointerY > low || pointerY < high; }
    // Records the stops that a step from previous to next reaches at pointer
    // row pointerY, and returns next clamped to [0, 1]; a clamped value away
    // from an end releases that end's stop.
    double pin(double previous, double next, float pointerY);
    // No stop: low = +infinity, high = -infinity.
    void clear();
};

// The normalized value after a vertical drag of dy pixels over an element of
// height pixels: previous - dy / height × factor × sensitivity, the product in
// 32-bit floats, factor from DragSpeedFactors by the modifier keys. A height
// that is not positive moves nothing.
double dragTarget(double previous, int32_t dy, int32_t height, float sensitivity, const MouseInputState& state);

// A change of parameter inside one event as a gesture of its own (ownGesture):
// beginGesture, the change (an editor-side write, which tells the host the new
// value), endGesture. A host that closes the editor from inside the begin
// hears only the end, and the value stays as it was.
template <class Change>
void changeInOwnGesture(const UIContext* context, Parameter& parameter, Change change)
{
    ownGesture(
        context, [&] { parameter.beginGesture(); }, change, [&] { parameter.endGesture(); });
}

// The reset of a float parameter to its default as a gesture of its own
// (changeInOwnGesture): the host hears begin, the new value and end.
void resetToDefault(const UIContext* context, FloatParameter& parameter);

// One vertical drag step on a float parameter from the normalized position
// previous, the pointer at row y after moving dy: the target is dragTarget (the
// default with Alt), pinned by the stops, and set when it differs from
// previous. False when a stop blocked the step: nothing changed and nothing
// needs redrawing.
bool dragFloatStep(FloatParameter& parameter, DragStops& stops, double previous, int32_t y, int32_t dy, int32_t height,
                   float sensitivity, const MouseInputState& state);

// A rotary control drawn as one frame of a vertical filmstrip, bound to one
// float parameter. Dragging the pointer down lowers the value: one element
// height of travel changes it by the drag sensitivity (a quarter of the range
// by default, a tenth of that with Control or Shift). Alt or a double click
// inside the circle resets it to its default. It draws in the raw layer only.
class UIFilmstripKnob : public UIElement, public IParameterListener {
public:
    // The knob takes its place before it listens to the parameter, so a
    // notification from another thread never reads a half-set position. The
    // filmstrip is not owned.
    UIFilmstripKnob(UIContext* context, const IntRect& place, FloatParameter* parameter,
                    const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount);
    ~UIFilmstripKnob() override;

    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                      MouseInputState mouseState) override;
    void dragStarted() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
    void dragEnded() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;

    virtual float dragSensitivity() const { return dragSensitivity_; }
    virtual void setDragSensitivity(float sensitivity) { dragSensitivity_ = sensitivity; }
    // Drags change nothing from now on; clicks keep working.
    virtual void blockDragging() { draggingBlocked_ = true; }
    // Computes the current frame and its area in the filmstrip from the parameter.
    virtual void selectFrame();

    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

    virtual void clearDragStops() { dragStops_.clear(); }

    int32_t frameIndex() const { return frameIndex_; }
    const DragStops& dragStops() const { return dragStops_; }

protected:
    // For subclasses that listen to more than one parameter: nothing is
    // registered; the subclass calls listen() at the end of its constructor.
    struct Unregistered {};
    UIFilmstripKnob(Unregistered, UIContext* context, const IntRect& place, FloatParameter* parameter,
                    const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount);
    // Registers the listener face with the parameter.
    void listen();
    // Unregisters it; a subclass calls this first in its destructor, so that
    // no notification runs while its part is being destroyed. Calling it
    // again changes nothing.
    void unlisten();
    // The frame rule for a normalized value.
    void selectFrameFor(double normalized);

    FloatParameter* parameter_;
    const OwnedImage<ColorRGBA8>* filmstrip_;
    int32_t frameCount_;
    IntRect frameArea_;
    int32_t frameIndex_ = 0;
    float dragSensitivity_ = 0.25f;
    DragStops dragStops_;
    bool draggingBlocked_ = false;
};

} // namespace plugkit
