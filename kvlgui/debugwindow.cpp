/*
 * Draws a parameter console into the raw layer. watch registers the window as a listener and
 * appends the parameter, a NameRef and the name's bytes to three parallel lists, so row i finds
 * its name in nameText_ through names_[i]. Any watched change or any mouse press marks the whole
 * window dirty. drawRawLayer then reads every value afresh through valueText into the one shared
 * buffer.
 */
#include "kvlgui/debugwindow.h"

#include <cstring>

#include "plugkit/pbrwidgets/litdraw.h"
#include "plugkit/pbrwidgets/paramhint.h"

using namespace plugkit;

namespace kvlgui {

namespace {

constexpr char kTitle[] = "~DEBUG CONSOLE V1.0~";

} // namespace

DebugWindow::DebugWindow(UIContext* context, const IntRect& place, Font* font)
    : UIElement(context, kLayerRaw), font_(font)
{
    position = place;
}

DebugWindow::~DebugWindow()
{
    // watch never stores a null, so every entry can be unregistered.
    for (Parameter* p : watched_)
        p->unregisterListener(this);
}

size_t DebugWindow::valueText(Parameter* parameter)
{
    // The buffer is emptied first, so a null parameter leaves an empty string and length 0.
    textBuffer_[0] = 0;
    if (parameter == nullptr)
        return 0;
    return writeValueWithUnit(*parameter, textBuffer_, sizeof textBuffer_, 128);
}

void DebugWindow::watch(Parameter* parameter, const char* name, size_t length)
{
    if (parameter == nullptr)
        return;
    if (name == nullptr)
        length = 0;
    parameter->registerListener(this);
    watched_.append(parameter);
    // The name is copied without a terminator, and drawing uses only its offset and length; a null
    // name gets length 0.
    names_.append(NameRef{nameText_.length(), length});
    for (size_t i = 0; i < length; ++i)
        nameText_.append(name[i]);
}

bool DebugWindow::mousePressed(int32_t x, int32_t y, PointerButton, bool, MouseInputState)
{
    // The box is the rowHeight square at the top-right corner, edges excluded: with width 200 and
    // rowHeight 15, a press toggles for x 186..199 and y 1..14.
    if (width() - rowHeight < x && x < width() && 0 < y && y < rowHeight)
        collapsed_ = !collapsed_;
    // Every press redraws and is reported as handled, whether it falls inside the box or not.
    markDirtyWhole(DirtyLayer::own);
    return true;
}

void DebugWindow::parameterChanged(Parameter*)
{
    markDirtyWhole(DirtyLayer::own);
}

void DebugWindow::drawCollapseBox(const ImageView<ColorRGBA8>& view)
{
    const IntRect all{0, 0, view.width, view.height};
    drawCollapseBoxIn(view, all);
}

void DebugWindow::drawCollapseBoxIn(const ImageView<ColorRGBA8>& view, const IntRect& r)
{
    const float w = static_cast<float>(width());
    const float x0 = static_cast<float>(r.minX);
    const float y0 = static_cast<float>(r.minY);
    // rectView's origin is r's corner, so the box's coordinates are shifted back by that corner to
    // land at the element's top-right.
    fillRectAntialiasedClipped(rectView(view, r), w - static_cast<float>(rowHeight) - x0, -y0, w - x0,
                               static_cast<float>(rowHeight) - y0, ColorRGBA8{200, 200, 200, backgroundAlpha},
                               fillAlpha);
}

void DebugWindow::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    // The fills are blended: each dirty rectangle is drawn once, and nothing
    // outside them, where the window beneath was not refreshed.
    const IntRect all{0, 0, rawImage.width, rawImage.height};
    if (dirtyRects == nullptr || rectCount == 0) {
        dirtyRects = &all;
        rectCount = 1;
    }
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const ColorRGBA8 colour{200, 200, 200, backgroundAlpha};
    for (size_t k = 0; k < rectCount; ++k) {
        IntRect r = dirtyRects[k];
        if (!clipRectTo(r, rawImage.width, rawImage.height))
            continue;
        // When collapsed, only the box is drawn and the panel is not filled.
        if (collapsed_) {
            drawCollapseBoxIn(rawImage, r);
            continue;
        }
        const float x0 = static_cast<float>(r.minX);
        const float y0 = static_cast<float>(r.minY);
        fillRectAntialiasedClipped(rectView(rawImage, r), -x0, -y0, w - x0, h - y0,
                                   ColorRGBA8{0, 0, 0, backgroundAlpha}, fillAlpha);
        // The box is drawn after the panel so it lies on top of it.
        drawCollapseBoxIn(rawImage, r);
        if (font_ == nullptr)
            continue;
        // Subtracting one from sizeof leaves out the terminating zero.
        drawCentredText(*font_, rawImage, r, w / 2.0f, static_cast<float>(rowHeight), kTitle, sizeof kTitle - 1, 20.0f,
                        0.5f, colour);
        for (size_t i = 0; i < watched_.length(); ++i) {
            // Rows start three row heights down and are 10 pixels apart: 45, 55, 65 with the
            // default height.
            const float y = static_cast<float>(3 * rowHeight + 10 * static_cast<int32_t>(i));
            const NameRef& name = names_[i];
            drawCentredText(*font_, rawImage, r, w / 4.0f, y, nameText_.ptr() + name.offset, name.length, 10.0f, 0.5f,
                            colour);
            // The buffer is shared, so each value is drawn before the next row overwrites it.
            const size_t n = valueText(watched_[i]);
            drawCentredText(*font_, rawImage, r, w / 2.0f + w / 4.0f, y, textBuffer_, n, 10.0f, 0.5f, colour);
        }
    }
}

} // namespace kvlgui
