#pragma once
// The maker's value label: the value of one float parameter with its unit,
// centred in its rectangle, and the number formatting it uses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugkit/client/params.h"
#include "plugkit/core/sync.h"
#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace kvlgui {

// Digits of n before the decimal point, with one more for a minus sign; 0 for 0.
int32_t countIntegerDigits(int32_t n);

// v truncated toward zero as a 32-bit integer, for counting its digits: NaN
// gives 0, values beyond the integer range give its ends.
int32_t truncateForDigits(float v);

// Writes value, separator and unit into buffer (at most capacity - 1
// characters and a zero, as snprintf writes) with decimals digits after the
// point, fewer when the whole text would pass digitBudget digits. Returns the
// length of the text written.
size_t formatValueText(char* buffer, size_t capacity, float value, int32_t decimals, int32_t digitBudget,
                       std::string_view separator, std::string_view unit);

// A text label that shows the value of one float parameter: whole numbers, a
// space and the unit label, centred on the element in the label font at size
// 10. The text is made when the parameter changes and drawn by the editor's
// workers; it passes between them under a small lock of its own. Raw layer.
class UIParamLabel : public plugkit::UIElement, public plugkit::IParameterListener {
public:
    static constexpr size_t textCapacity = 256;

    // The label takes its place, listens to the parameter and makes its first
    // text. The font is shared and not owned.
    UIParamLabel(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::FloatParameter* parameter,
                 plugkit::Font* font, plugkit::ColorRGBA8 colour);
    ~UIParamLabel() override;

    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;
    void tick(double dt, double time) override;

    // Formats the text for the current value into buffer (textCapacity
    // bytes) and returns it; it may also return a constant text instead.
    virtual std::string_view makeText(char* buffer);
    // Makes the text anew and marks the label for redrawing.
    void parameterChanged(plugkit::Parameter* parameter) override;
    void parameterEditBegan(plugkit::Parameter* parameter) override {}
    void parameterEditEnded(plugkit::Parameter* parameter) override {}

    // Copies the current text into out (at most capacity - 1 bytes and a
    // zero) and returns its length.
    size_t copyText(char* out, size_t capacity);

protected:
    // For subclasses with a text of their own: nothing is registered and no
    // text is made; the subclass calls listen() at the end of its constructor,
    // when its own makeText can run.
    struct Unregistered {};
    UIParamLabel(Unregistered, plugkit::UIContext* context, const plugkit::IntRect& place,
                 plugkit::FloatParameter* parameter, plugkit::Font* font, plugkit::ColorRGBA8 colour);
    // Registers the listener face with the parameter and makes the first text.
    void listen();
    // Unregisters it; a subclass calls this first in its destructor, so that
    // no notification runs while its part is being destroyed. Calling it
    // again changes nothing.
    void unlisten();
    // Stores a new text from makeText and marks the label dirty.
    void refreshText();

    plugkit::FloatParameter* parameter_;
    plugkit::ColorRGBA8 colour_;
    plugkit::Font* font_;
    int32_t fontSize_ = 10;
    int32_t decimals_ = 0;
    int32_t digitBudget_ = 10;
    std::string_view separator_ = " ";

private:
    plugkit::FastMutex textLock_;
    char text_[textCapacity] = {};
    size_t textLength_ = 0;
};

} // namespace kvlgui
