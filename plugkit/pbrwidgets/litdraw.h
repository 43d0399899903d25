#pragma once
// What the lit widgets share: the coverage and height blends, the discs and
// the annulus sector they draw into the lighting maps, the gradients and
// clipped rectangle fills, the first-order animation step, the centred line
// of text and the x-height of a font.
#include <cstddef>
#include <cstdint>

#include "plugkit/graphics/color.h"
#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace plugkit {

// new = floor((value × weight + old × (65535 − weight)) / 65535), weight 0..65535.
inline uint16_t heightBlend(uint16_t old, uint16_t value, uint32_t weight)
{
    return static_cast<uint16_t>((uint32_t(value) * weight + uint32_t(old) * (65535u - weight)) / 65535u);
}

// The coverage blend: every byte of colour over the pixel at coverage a (0..255).
inline void coverageBlend(ColorRGBA8& pixel, ColorRGBA8 colour, uint32_t a)
{
    pixel = blendColor(colour, pixel, static_cast<uint8_t>(a));
}

// Where element pixel (0, 0) lies in the views an element's draw operation
// receives: they start at the part of the position inside the window, so an
// element reaching past the left or top edge is shifted left or up.
inline int32_t viewShiftX(const UIElement& e)
{
    return e.position.minX < 0 ? e.position.minX : 0;
}
inline int32_t viewShiftY(const UIElement& e)
{
    return e.position.minY < 0 ? e.position.minY : 0;
}

// The rectangle r kept inside (0, 0)-(width, height); false when nothing is left.
bool clipRectTo(IntRect& r, int32_t width, int32_t height);

// The part of view inside r (r already clipped to the view).
template <class T>
ImageView<T> rectView(const ImageView<T>& view, const IntRect& r)
{
    return view.subView(r.minX, r.minY, r.maxX, r.maxY);
}

// How a disc's height falls off between its inner and outer radius.
enum class DiscFalloff { linear, power };

// The shapes below take their centre in view coordinates and write only
// inside clip (a rectangle of the view). Distances are measured in view
// coordinates, so a shape drawn in pieces gives the pixels it gives whole.

// Blends a disc of height value into depth, centred at (x, y): full weight
// inside rIn, falling to 0 at rOut (linearly or as 1 − t^1.2 in the squared
// distance).
void drawDepthDisc(const ImageView<ColorL16>& depth, const IntRect& clip, float x, float y, float rIn, float rOut,
                   uint16_t value, DiscFalloff falloff);

// A part of a ring between two angles (radians clockwise from 3 o'clock).
struct AnnulusSector {
    float a0;
    float a1;
    ColorRGBA8 colour;
};

// Blends the sectors of the ring of radii rIn..rOut about (x, y) into
// diffuse, each in its colour with antialiased edges on all four sides, one
// after the other (a sector with equal angles draws nothing). Each pixel's
// distance and angle are computed once for all of them.
void drawAnnulusSectors(const ImageView<ColorRGBA8>& diffuse, const IntRect& clip, float x, float y, float rIn,
                        float rOut, const AnnulusSector* sectors, size_t count);

// The box trunc(centre ∓ reach) of a round shape, kept inside clip.
IntRect shapeBox(float x, float y, float reach, const IntRect& clip);

// Fills the rows of (x0, y0)-(x1, y1) that lie in the view with a value
// running from top to bottom: t = trunc((y − y0) / (y1 − y0) × 65535 + 0.5),
// value = floor((bottom × t + top × (65535 − t)) / 65535). An empty
// rectangle writes nothing.
void fillVerticalGradient(const ImageView<ColorL16>& depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          uint16_t top, uint16_t bottom);
// The same along the columns, from left to right.
void fillHorizontalGradient(const ImageView<ColorL16>& depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            uint16_t left, uint16_t right);

// Stores value in the half-open rectangle clipped to the view.
template <class T>
void fillRectClipped(const ImageView<T>& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, T value)
{
    IntRect r{x0, y0, x1, y1};
    if (!clipRectTo(r, view.width, view.height))
        return;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        T* row = view.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x)
            row[x] = value;
    }
}

// The antialiased rectangle fills with the rectangle first clipped to the
// view: pixels inside get the coverage they would get unclipped, nothing
// outside is touched.
void fillRectAntialiasedClipped(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                                ColorRGBA8 colour, float alpha);
void fillRectAntialiasedClippedL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2,
                                   uint16_t value, float alpha);

// One step of a first-order animation toward target at rate per second over
// dt seconds: next = old × f + target × (1 − f), f = exp(−rate × dt), rounded
// to float. True, with value updated, when it moved by more than 0.001;
// otherwise value is left alone.
bool animateToward(float& value, float target, double rate, double dt);

// The x-height of font at pixel size: the top of the glyph box of 'x' scaled
// by size / (ascent − descent), or ascent × size / (ascent − descent) without
// such a glyph; 0 for a font whose ascent equals its descent.
float fontXHeight(const Font& font, float size);

// Draws text (length bytes of UTF-8) centred on the element point (cx, cy)
// into the diffuse view's rectangle r (view coordinates), under the font's
// lock: the text's box from a layout at the origin is centred on the integer
// part of the point, the fractional part is the pen's start.
void drawCentredText(Font& font, const ImageView<ColorRGBA8>& diffuse, const IntRect& r, float cx, float cy,
                     const char* text, size_t length, float size, float letterSpacing, ColorRGBA8 colour);

} // namespace plugkit
