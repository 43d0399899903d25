/*
 * Formats a float parameter's value within a digit budget and shows it as a centred label.
 * makeText builds the text, refreshText copies it in under textLock_, and drawRawLayer copies it
 * out under the same lock before laying out glyphs.
 */
#include "kvlgui/paramlabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace plugkit;

namespace kvlgui {

// Divides toward zero instead of negating, so INT32_MIN needs no special case: -123 counts 1 for
// the sign, then 2, 3, and stops at -1 with 4.
int32_t countIntegerDigits(int32_t n)
{
    if (n == 0)
        return 0;
    int32_t count = n < 0 ? 1 : 0;
    for (;;) {
        ++count;
        if (n >= -9 && n <= 9)
            return count;
        n /= 10;
    }
}

int32_t truncateForDigits(float v)
{
    // Converting NaN or an out-of-range float to an integer is undefined, hence these checks
    // before the cast.
    if (std::isnan(v))
        return 0;
    // 2^31 is the first float above the range; -2^31 is still inside it.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

size_t formatValueText(char* buffer, size_t capacity, float value, int32_t decimals, int32_t digitBudget,
                       std::string_view separator, std::string_view unit)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    const int32_t digits = countIntegerDigits(truncateForDigits(value));
    // Decimals are dropped to stay within the budget: 12345.6 with 2 decimals and budget 6 has 5
    // digits, 5 + 2 is not below 6, so precision is 1 and the text is 12345.6.
    const int32_t precision = digits + decimals < digitBudget ? decimals : std::max(0, digitBudget - digits);
    // The %.*s forms print the views by length, so neither needs a terminating zero.
    const int written =
        std::snprintf(buffer, capacity, "%.*f%.*s%.*s", precision, static_cast<double>(value),
                      static_cast<int>(separator.size()), separator.data(), static_cast<int>(unit.size()), unit.data());
    if (written < 0) {
        buffer[0] = 0;
        return 0;
    }
    return std::min(static_cast<size_t>(written), capacity - 1);
}

// ---------------------------------------------------------------------------
// UIParamLabel

UIParamLabel::UIParamLabel(UIContext* context, const IntRect& place, FloatParameter* parameter, Font* font,
                           ColorRGBA8 colour)
    : UIParamLabel(Unregistered{}, context, place, parameter, font, colour)
{
    // Runs after the delegated constructor has finished, so the first makeText and any
    // notification reach a fully built label.
    listen();
}

UIParamLabel::UIParamLabel(Unregistered, UIContext* context, const IntRect& place, FloatParameter* parameter,
                           Font* font, ColorRGBA8 colour)
    : UIElement(context, kLayerRaw), parameter_(parameter), colour_(colour), font_(font)
{
    position = place;
}

UIParamLabel::~UIParamLabel()
{
    unlisten();
}

void UIParamLabel::unlisten()
{
    if (parameter_ != nullptr)
        parameter_->unregisterListener(this);
}

void UIParamLabel::listen()
{
    if (parameter_ != nullptr)
        parameter_->registerListener(this);
    refreshText();
}

std::string_view UIParamLabel::makeText(char* buffer)
{
    if (parameter_ == nullptr)
        return {};
    const float v = static_cast<float>(parameter_->value());
    const size_t n =
        formatValueText(buffer, textCapacity, v, decimals_, digitBudget_, separator_, parameter_->unitLabel());
    return std::string_view(buffer, n);
}

void UIParamLabel::refreshText()
{
    // Formatting happens outside the lock so that only the copy runs under it; the dirty mark
    // follows after release.
    char buffer[textCapacity];
    const std::string_view made = makeText(buffer);
    {
        std::lock_guard<FastMutex> hold(textLock_);
        textLength_ = std::min(made.size(), textCapacity - 1);
        std::memcpy(text_, made.data(), textLength_);
        text_[textLength_] = 0;
    }
    markDirtyWhole(DirtyLayer::own);
}

void UIParamLabel::parameterChanged(Parameter*)
{
    refreshText();
}

void UIParamLabel::tick(double, double)
{
    // The text is also made anew on every tick, not only when the parameter notifies.
    refreshText();
}

size_t UIParamLabel::copyText(char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    std::lock_guard<FastMutex> hold(textLock_);
    const size_t n = std::min(textLength_, capacity - 1);
    std::memcpy(out, text_, n);
    out[n] = 0;
    return n;
}

void UIParamLabel::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    if (font_ == nullptr || rectCount == 0)
        return;
    char text[textCapacity];
    // Taking a copy releases textLock_ before the font's mutex is taken, so the two locks are
    // never held together.
    const size_t length = copyText(text, sizeof text);
    if (length == 0)
        return;
    const float size = static_cast<float>(fontSize_);
    const IntRect& p = position;
    for (size_t i = 0; i < rectCount; ++i) {
        const IntRect& r = dirtyRects[i];
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        const ImageView<ColorRGBA8> target = rawImage.subView(r.minX, r.minY, r.maxX, r.maxY);
        // The element's centre in the target's coordinates, split into whole
        // pixels and the pen's sub-pixel start.
        const float cx = static_cast<float>(p.width()) * 0.5f - static_cast<float>(r.minX);
        const float cy = static_cast<float>(p.height()) * 0.5f - static_cast<float>(r.minY);
        // Example: width 101 and a dirty rect starting at x 40 give cx 10.5, so ix is 10 and the
        // pen starts half a pixel in.
        const float ix = std::floor(cx);
        const float iy = std::floor(cy);
        std::lock_guard<FastMutex> hold(font_->mutex());
        IntRect box{};
        // This pass only measures the glyph box with the pen at zero; the offsets below move the
        // box's centre onto the whole-pixel centre.
        font_->layoutGlyphs(text, length, size, 0.5f, 0.0f, 0.0f, measureGlyphBox, &box);
        GlyphDrawContext draw;
        draw.offsetX = static_cast<int32_t>(ix) - (box.minX + box.maxX) / 2;
        draw.offsetY = static_cast<int32_t>(iy) - (box.minY + box.maxY) / 2;
        draw.font = font_;
        draw.target = &target;
        draw.clip = IntRect{0, 0, target.width, target.height};
        draw.colour = colour_;
        font_->layoutGlyphs(text, length, size, 0.5f, cx - ix, cy - iy, blendGlyphRGBA8, &draw);
    }
}

} // namespace kvlgui
