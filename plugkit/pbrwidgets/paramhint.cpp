/*
 * Shows a panel with a parameter's value text while a gesture on it runs and for a while
 * afterwards. The listener callbacks, which may come on any thread, only set the editing_ and
 * changed_ atomics. tick consumes them: it rebuilds textBuffer_ when a change arrives during an
 * edit, resets timeSinceEdit_, and steps visibility_ linearly toward 1 or 0. drawBufferedPBR
 * splits visibility_ into two halves: the first raises the panel from the bottom, the second grows
 * and brightens the inner box and its text. It then writes one opacity into all three opacity
 * maps.
 */
#include "plugkit/pbrwidgets/paramhint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "plugkit/pbrwidgets/litdraw.h"

namespace plugkit {

namespace {

uint8_t mixByte(uint8_t start, uint8_t end, float k)
{
    // Rounds by adding 0.5 before truncating: 90 to 245 at k 0.5 gives 167.5 + 0.5, which becomes
    // 168.
    return static_cast<uint8_t>(static_cast<int32_t>(float(start) * (1.0f - k) + float(end) * k + 0.5f));
}

ColorRGBA8 mixColour(ColorRGBA8 start, ColorRGBA8 end, float k)
{
    return ColorRGBA8{mixByte(start.r, end.r, k), mixByte(start.g, end.g, k), mixByte(start.b, end.b, k),
                      mixByte(start.a, end.a, k)};
}

} // namespace

UIParamHint::UIParamHint(UIContext* context, const IntRect& place, Parameter* parameter, Font* font)
    : UIBufferedElementPBR(context, kLayerPBR | kLayerAnimated), parameter_(parameter),
      timeSinceEdit_(std::numeric_limits<double>::infinity()), font_(font)
{
    position = place;
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
}

UIParamHint::~UIParamHint()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

size_t writeValueWithUnit(Parameter& parameter, char* buffer, size_t capacity, size_t valueCapacity)
{
    if (buffer == nullptr || capacity < 2)
        return 0;
    // Capping at capacity − 1 leaves room behind the value text for at least the terminating zero.
    valueCapacity = std::min(valueCapacity, capacity - 1);
    buffer[0] = 0;
    parameter.valueText(buffer, valueCapacity);
    // n is at most valueCapacity − 2, so the space lands no later than index capacity − 3 and is
    // always followed by a zero.
    const size_t n = strnlen(buffer, valueCapacity - 1);
    buffer[n] = ' ';
    const std::string_view unit = parameter.unitLabel();
    // Room for the unit and a terminating zero.
    const size_t unitLength = std::min(unit.size(), capacity - (n + 1) - 1);
    if (unitLength > 0)
        std::memcpy(buffer + n + 1, unit.data(), unitLength);
    buffer[n + 1 + unitLength] = 0;
    return n + 1 + unitLength;
}

size_t UIParamHint::buildText()
{
    textBuffer_[0] = 0;
    textLength_ =
        parameter_ != nullptr ? writeValueWithUnit(*parameter_, textBuffer_, kTextCapacity, kValueTextCapacity) : 0;
    return textLength_;
}

void UIParamHint::parameterChanged(Parameter*)
{
    // Only sets the flag; tick clears it.
    changed_.exchange(true);
}

void UIParamHint::parameterEditBegan(Parameter*)
{
    editing_.exchange(true);
    // Setting changed_ makes the gesture's first tick build the text even when the value has not
    // moved yet.
    changed_.exchange(true);
}

void UIParamHint::parameterEditEnded(Parameter*)
{
    editing_.exchange(false);
}

void UIParamHint::tick(double dt, double)
{
    const bool editing = editing_.load();
    bool expected = true;
    // Takes the flag and clears it in one step. A change that arrives outside an edit is cleared
    // here without rebuilding the text.
    const bool changed = changed_.compare_exchange_strong(expected, false);
    bool refreshed = false;
    if (editing) {
        timeSinceEdit_ = 0.0;
        if (changed) {
            buildText();
            refreshed = true;
        }
    }
    // While editing, timeSinceEdit_ is 0 on every tick; after the edit it grows by dt, so the
    // target stays 1 for holdTime seconds.
    const float target = holdTime > timeSinceEdit_ ? 1.0f : 0.0f;
    if (visibility_ < target) {
        // The fade is linear: fadeInTime 0.15 and dt 1/60 add about 0.111 per tick, so it takes
        // about 9 ticks.
        visibility_ = std::min(target, static_cast<float>(visibility_ + dt / fadeInTime));
        markDirtyWhole(DirtyLayer::own);
    } else if (visibility_ > target) {
        visibility_ = std::max(target, static_cast<float>(visibility_ - dt / fadeOutTime));
        markDirtyWhole(DirtyLayer::own);
    } else if (refreshed) {
        markDirtyWhole(DirtyLayer::own);
    }
    timeSinceEdit_ += dt;
}

void UIParamHint::drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                                  const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                                  const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity)
{
    const float w = static_cast<float>(diffuse.width);
    const float h = static_cast<float>(diffuse.height);
    // f reaches 1 at visibility 0.5; g is the panel's top: h 40 at visibility 0.25 gives f 0.5 and
    // g 20.
    const float f = std::min(1.0f, 2.0f * visibility_);
    const float g = h - f * h;
    // The area above the panel gets the faint material at aboveMaterialAlpha.
    fillRectAntialiasedClipped(material, 0.0f, 0.0f, w, g, aboveMaterial, aboveMaterialAlpha);
    // With f 0 the panel has no height, so nothing below is drawn.
    if (diffuse.width == 0 || g == h)
        return;
    fillRectAntialiasedClippedL16(depth, 0.0f, g, w, h, 0, 1.0f);
    fillRectAntialiasedClipped(diffuse, 0.0f, g, w, h, panelDiffuse, 1.0f);

    // k stays 0 until visibility 0.5 and then rises to 1; the box scale o rises from 0.8 to 1. For
    // w 100 and k 0, left is 10 and right 90.
    const float k = std::max(0.0f, 2.0f * visibility_ - 1.0f);
    const float o = 0.2f * k + 0.8f;
    const float left = (w - o * w) / 2.0f;
    const float right = w - left;
    const float top = (h - o * h) / 2.0f;
    const float bottom = h - top;
    if (left == right || top == bottom)
        return;
    const float cl = std::max(left, 0.0f);
    const float cr = std::min(right, w);
    const float ct = std::max(top, g);
    // The box's top is held at g, so it never shows above the panel while the panel is still
    // rising.
    const float cb = std::min(bottom, h);
    if (cl < cr && ct < cb) {
        const uint16_t z =
            static_cast<uint16_t>(float(boxDepthStart) + (float(boxDepthEnd) - float(boxDepthStart)) * k);
        fillRectAntialiasedClippedL16(depth, cl, ct, cr, cb, z, 1.0f);
        fillRectAntialiasedClipped(material, cl, ct, cr, cb, boxMaterial, 1.0f);
        fillRectAntialiasedClipped(diffuse, cl, ct, cr, cb, mixColour(boxDiffuseStart, boxDiffuseEnd, k), 1.0f);

        if (font_ != nullptr && textLength_ > 0) {
            const float size = o * textSize;
            const float xh = fontXHeight(*font_, size);
            IntRect box{static_cast<int32_t>(cl + 0.5f), static_cast<int32_t>(ct + 0.5f),
                        static_cast<int32_t>(cr + 0.5f), static_cast<int32_t>(cb + 0.5f)};
            // The text's centre on the box's: both axes measured from the
            // clipped integer box, less half the unclipped size.
            const float x = static_cast<float>(box.width()) - (right - left) / 2.0f;
            // Adding half the x-height moves the pen down so the lower-case letters sit around the
            // centre.
            const float y = static_cast<float>(box.height()) - (bottom - top) / 2.0f + xh / 2.0f;
            const float fx = std::floor(x);
            const float fy = std::floor(y);
            if (clipRectTo(box, diffuse.width, diffuse.height)) {
                // The font's lock is held across both layouts.
                std::lock_guard<FastMutex> hold(font_->mutex());
                IntRect measured;
                // The first layout only measures the text at the origin; offsetX then subtracts
                // the midpoint of its horizontal extent.
                font_->layoutGlyphs(textBuffer_, textLength_, size, 0.0f, 0.0f, 0.0f, measureGlyphBox, &measured);
                SubViewGlyphDrawContext draw;
                draw.offsetX = static_cast<int32_t>(fx) - (measured.minX + measured.maxX) / 2;
                draw.offsetY = static_cast<int32_t>(fy);
                draw.font = font_;
                draw.image = diffuse;
                draw.subRect = box;
                // Clip in sub-view coordinates: the whole box.
                draw.clip = IntRect{0, 0, box.width(), box.height()};
                draw.colour = mixColour(textColourStart, textColourEnd, k);
                font_->layoutGlyphs(textBuffer_, textLength_, size, 0.0f, x - fx, y - fy, blendGlyphIntoSubView, &draw);
            }
        }
    }
    // f 0.5 gives trunc(128.0) = 128 in each opacity map.
    const uint8_t opacity = static_cast<uint8_t>(static_cast<int32_t>(f * 255.0f + 0.5f));
    fillRectClipped<uint8_t>(diffuseOpacity, 0, 0, diffuseOpacity.width, diffuseOpacity.height, opacity);
    fillRectClipped<uint8_t>(depthOpacity, 0, 0, depthOpacity.width, depthOpacity.height, opacity);
    fillRectClipped<uint8_t>(materialOpacity, 0, 0, materialOpacity.width, materialOpacity.height, opacity);
}

} // namespace plugkit
