/*
 * Holds the helpers shared by the flat widgets and the filmstrip knob built from them. A press is
 * hit-tested against the knob's circle and may reset the parameter. A drag brackets its moves with
 * beginGesture and endGesture. Each move goes through dragFloatStep, which applies dragTarget and
 * then the DragStops pinning, and the end of the drag clears the stops. Parameter notifications
 * only mark the knob dirty. drawRawLayer picks the frame from the current value and blends that
 * frame's area into each dirty rectangle.
 */
#include "plugkit/flatwidgets/flatknob.h"

#include <algorithm>
#include <cmath>

namespace plugkit {

bool isInKnobCircle(const UIElement& element, int32_t x, int32_t y)
{
    const IntRect& p = element.position;
    const int32_t w = p.width();
    const int32_t h = p.height();
    int32_t sx0 = 0, sy0 = 0, sx1 = w, sy1 = h;
    if (w > h) {
        sx0 = (w - h) / 2;
        sx1 = sx0 + h;
    } else {
        sy0 = (h - w) / 2;
        sy1 = sy0 + w;
    }
    // The -1 centres the circle between pixel centres. For example, w 40 and h 30 give the square
    // columns 5..35, so cx = (5+35-1) × 0.5 = 19.5, cy = 14.5 and the radius is 15.
    const float cx = static_cast<float>(sx0 + sx1 - 1) * 0.5f;
    const float cy = static_cast<float>(sy0 + sy1 - 1) * 0.5f;
    const float ddx = cx - static_cast<float>(x);
    const float ddy = cy - static_cast<float>(y);
    return std::sqrt(ddx * ddx + ddy * ddy) < static_cast<float>(std::min(w, h)) * 0.5f;
}

int32_t filmstripFrameIndex(double normalized, int32_t frameCount)
{
    if (frameCount <= 0)
        return 0;
    const float v = static_cast<float>(normalized);
    // For example, 64 frames at 0.5 give roundf(63 × 0.5) = roundf(31.5) = 32.
    const float scaled = std::roundf(static_cast<float>(frameCount - 1) * v);
    // Also false for NaN.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(frameCount - 1))
        return frameCount - 1;
    return static_cast<int32_t>(scaled);
}

IntRect filmstripFrameArea(const OwnedImage<ColorRGBA8>& filmstrip, int32_t frameCount, int32_t frameIndex)
{
    if (frameCount <= 0 || filmstrip.width <= 0 || filmstrip.height <= 0 || frameIndex < 0 || frameIndex >= frameCount)
        return IntRect{};
    // Integer division, so leftover rows at the bottom are never shown. For example, height 6400
    // with 64 frames gives 100 rows, and frame 32 covers rows 3200..3300.
    const int32_t frameHeight = filmstrip.height / frameCount;
    const int32_t y0 = frameHeight * frameIndex;
    return IntRect{0, y0, filmstrip.width, std::min(y0 + frameHeight, filmstrip.height)};
}

void blendPictureArea(const ImageView<ColorRGBA8>& view, const IntRect& dirty, const OwnedImage<ColorRGBA8>& image,
                      const IntRect& source)
{
    if (image.pixels == nullptr || view.pixels == nullptr)
        return;
    // The source clipped to the image; one that starts outside it draws nothing.
    if (source.minX < 0 || source.minY < 0)
        return;
    const int32_t sx0 = source.minX;
    const int32_t sy0 = source.minY;
    const int32_t sx1 = std::min(source.maxX, image.width);
    const int32_t sy1 = std::min(source.maxY, image.height);
    if (sx1 <= sx0 || sy1 <= sy0)
        return;
    const int32_t x0 = std::max(dirty.minX, 0);
    const int32_t y0 = std::max(dirty.minY, 0);
    // Capping x at the source width makes element column x read picture column sx0 + x only within
    // the clipped area.
    const int32_t x1 = std::min({dirty.maxX, view.width, sx1 - sx0});
    const int32_t y1 = std::min({dirty.maxY, view.height, sy1 - sy0});
    for (int32_t y = y0; y < y1; ++y) {
        const ColorRGBA8* from = image.row(sy0 + y) + sx0;
        ColorRGBA8* to = view.row(y);
        for (int32_t x = x0; x < x1; ++x) {
            const ColorRGBA8 s = from[x];
            // The picture's own alpha is the blend weight, so transparent filmstrip pixels leave
            // what is beneath them.
            to[x] = blendColor(s, to[x], s.a);
        }
    }
}

void blendPictureAreas(const ImageView<ColorRGBA8>& view, const IntRect* dirty, size_t count,
                       const OwnedImage<ColorRGBA8>& image, const IntRect& source)
{
    for (size_t i = 0; i < count; ++i)
        blendPictureArea(view, dirty[i], image, source);
}

double DragStops::pin(double previous, double next, float pointerY)
{
    // A step that crosses onto or past an end records the pointer row where that happened. For
    // example, previous 0.05 and next -0.02 at row 300 set low to 300, and blocks() then rejects
    // rows below 300 (y > 300).
    if (previous > 0.0 && next <= 0.0)
        low = pointerY;
    if (previous < 1.0 && next >= 1.0)
        high = pointerY;
    const double m = std::clamp(next, 0.0, 1.0);
    // Once the value is off an end, that stop becomes an infinity, which no pointer row exceeds,
    // so the stop no longer blocks.
    if (m > 0.0)
        low = std::numeric_limits<float>::infinity();
    if (m < 1.0)
        high = -std::numeric_limits<float>::infinity();
    return m;
}

void DragStops::clear()
{
    low = std::numeric_limits<float>::infinity();
    high = -std::numeric_limits<float>::infinity();
}

double dragTarget(double previous, int32_t dy, int32_t height, float sensitivity, const MouseInputState& state)
{
    if (height <= 0)
        return previous;
    // For example, dy 10 over height 100 at sensitivity 0.25 gives a step of 0.025 without
    // modifiers, or 0.0025 with Control or Shift. 0.5 then becomes 0.475, so dragging down lowers
    // the value.
    const float factor = DragSpeedFactors[(state.control || state.shift) ? 0 : 1];
    const float step = static_cast<float>(dy) / static_cast<float>(height) * factor * sensitivity;
    return previous - static_cast<double>(step);
}

void resetToDefault(const UIContext* context, FloatParameter& parameter)
{
    changeInOwnGesture(context, parameter, [&] { parameter.setFromEditor(parameter.defaultValue()); });
}

bool dragFloatStep(FloatParameter& parameter, DragStops& stops, double previous, int32_t y, int32_t dy, int32_t height,
                   float sensitivity, const MouseInputState& state)
{
    // Alt jumps straight to the default instead of following the pointer.
    const double next =
        state.alt ? parameter.normalizedDefault() : dragTarget(previous, dy, height, sensitivity, state);
    const float p = static_cast<float>(y);
    // Tested before pin, so a blocked move neither records stops nor changes the value.
    if (stops.blocks(p))
        return false;
    const double m = stops.pin(previous, next, p);
    // An unchanged value is not written, though the step still counts as taken.
    if (m != previous)
        parameter.setFromEditorNormalized(m);
    return true;
}

// ---------------------------------------------------------------------------
// UIFilmstripKnob

UIFilmstripKnob::UIFilmstripKnob(UIContext* context, const IntRect& place, FloatParameter* parameter,
                                 const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount)
    : UIFilmstripKnob(Unregistered{}, context, place, parameter, filmstrip, frameCount)
{
    // Runs only after the delegated constructor has set position, so a notification never sees the
    // knob unplaced.
    listen();
}

UIFilmstripKnob::UIFilmstripKnob(Unregistered, UIContext* context, const IntRect& place, FloatParameter* parameter,
                                 const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount)
    : UIElement(context, kLayerRaw), parameter_(parameter), filmstrip_(filmstrip), frameCount_(frameCount)
{
    position = place;
}

UIFilmstripKnob::~UIFilmstripKnob()
{
    unlisten();
}

void UIFilmstripKnob::unlisten()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

void UIFilmstripKnob::listen()
{
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

bool UIFilmstripKnob::mousePressed(int32_t x, int32_t y, PointerButton, bool isDoubleClick, MouseInputState mouseState)
{
    if (!isInKnobCircle(*this, x, y))
        return false;
    // A press outside the circle returns false and does nothing. A press inside is claimed whether
    // or not it resets.
    if ((mouseState.alt || isDoubleClick) && parameter_ != nullptr)
        resetToDefault(context, *parameter_);
    return true;
}

void UIFilmstripKnob::dragStarted()
{
    if (parameter_ != nullptr)
        parameter_->beginGesture();
    markDirtyWhole(DirtyLayer::own);
}

void UIFilmstripKnob::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, MouseInputState mouseState)
{
    if (draggingBlocked_ || parameter_ == nullptr)
        return;
    // The step starts from the parameter's current normalized value on each move.
    if (dragFloatStep(*parameter_, dragStops_, parameter_->normalizedValue(), y, dy, position.height(),
                      dragSensitivity_, mouseState))
        markDirtyWhole(DirtyLayer::own);
}

void UIFilmstripKnob::dragEnded()
{
    if (parameter_ != nullptr)
        parameter_->endGesture();
    // Clearing here makes the next drag start with no stops.
    clearDragStops();
    markDirtyWhole(DirtyLayer::own);
}

void UIFilmstripKnob::selectFrameFor(double normalized)
{
    frameIndex_ = filmstripFrameIndex(normalized, frameCount_);
    // Without a filmstrip the area is empty, which blendPictureArea draws as nothing.
    frameArea_ = filmstrip_ != nullptr ? filmstripFrameArea(*filmstrip_, frameCount_, frameIndex_) : IntRect{};
}

void UIFilmstripKnob::selectFrame()
{
    selectFrameFor(parameter_ != nullptr ? parameter_->normalizedValue() : 0.0);
}

void UIFilmstripKnob::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    // The frame is recomputed at each draw from the live value, so parameterChanged only needs to
    // mark the knob dirty.
    selectFrame();
    if (filmstrip_ != nullptr)
        blendPictureAreas(rawImage, dirtyRects, rectCount, *filmstrip_, frameArea_);
}

void UIFilmstripKnob::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

} // namespace plugkit
