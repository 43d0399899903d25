#pragma once
// The colour correction: an element of the raw layer that grades the
// finished pixels beneath it through one 256-entry table per channel.
#include <cstdint>

#include "plugkit/core/memory.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// The twelve grading values in the order buildTables takes them.
struct ColorLevels {
    float redLift, redGamma, redGain, redContrast;
    float greenLift, greenGamma, greenGain, greenContrast;
    float blueLift, blueGamma, blueGain, blueContrast;
};

// Maps red, green and blue of every pixel of its dirty area through its
// tables (alpha unchanged). It never takes the pointer. The tables start as
// the identity.
class UIColorCorrection : public UIElement {
public:
    UIColorCorrection(UIContext* context, const IntRect& place);

    bool hitTest(int32_t x, int32_t y) override { return false; }
    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;

    // The same lift, gamma, gain and contrast for every channel.
    virtual void setLevels(float lift, float gamma, float gain, float contrast);
    // Lift, gamma and gain per channel, contrast 0.
    virtual void setChannelLevels(float redLift, float redGamma, float redGain, float greenLift, float greenGamma,
                                  float greenGain, float blueLift, float blueGamma, float blueGain);
    // Per channel and input i: x = i / 255, y = clamp(((1 − x) × lift + x) ×
    // gain, 0, 1) ^ (1 / gamma), out = y × (1 − contrast) + smoothstep(y) ×
    // contrast kept to 0..1, the entry round(out × 255). Marks the element dirty.
    virtual void buildTables(float redLift, float redGamma, float redGain, float redContrast, float greenLift,
                             float greenGamma, float greenGain, float greenContrast, float blueLift, float blueGamma,
                             float blueGain, float blueContrast);
    virtual void setLevelsRecord(const ColorLevels& levels);

    const uint8_t* redTable() const { return tables_.ptr(); }
    const uint8_t* greenTable() const { return tables_.ptr() + 256; }
    const uint8_t* blueTable() const { return tables_.ptr() + 512; }

private:
    Vec<uint8_t> tables_; // red, green, blue: 256 entries each
};

// One grading table entry as buildTables computes it.
uint8_t colorCorrectionEntry(int32_t i, float lift, float gamma, float gain, float contrast);

} // namespace plugkit
