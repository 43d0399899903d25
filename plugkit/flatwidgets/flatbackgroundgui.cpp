/*
 * Draws the editor's background by copying one decoded picture into the raw layer, row by row,
 * clipped to each dirty rectangle. The constructor decodes and owns the picture, and the
 * destructor releases it. place() sets the source and destination areas and zeroes the offsets,
 * and drawRawLayer() reads those values. Before the first place() both areas are empty, so nothing
 * is copied.
 */
#include "plugkit/flatwidgets/flatbackgroundgui.h"

#include <algorithm>
#include <cstring>

namespace plugkit {

namespace {

// Takes the larger minimum and the smaller maximum on each axis, and keeps each maximum at least
// its minimum so that an empty overlap has zero size rather than negative size. For example,
// {0,0,10,10} and {20,0,30,10} give minX 20 and maxX max(20, 10) = 20, so the width is 0.
IntRect intersect(const IntRect& a, const IntRect& b)
{
    IntRect r;
    r.minX = std::max(a.minX, b.minX);
    r.minY = std::max(a.minY, b.minY);
    r.maxX = std::max(r.minX, std::min(a.maxX, b.maxX));
    r.maxY = std::max(r.minY, std::min(a.maxY, b.maxY));
    return r;
}

} // namespace

FlatBackgroundGUI::FlatBackgroundGUI(int32_t width, int32_t height, const uint8_t* backgroundBytes,
                                     size_t backgroundLength)
    : GUIGraphics(width, height, kLayerRaw)
{
    // The picture is owned from here until the destructor's destroyObject.
    background_ = loadImageRGBA8(backgroundBytes, backgroundLength);
    setCompositeMargin(0);
}

FlatBackgroundGUI::~FlatBackgroundGUI()
{
    destroyObject(background_);
}

void FlatBackgroundGUI::place(const IntRect& rect)
{
    position = rect;
    // The top-left part of the picture that fits both the picture and the new rectangle, never
    // negative. For example, an 800×600 picture placed in a 1000×500 rectangle gives
    // {0,0,800,500}.
    sourceArea_ = IntRect{0, 0, std::max(0, std::min(background_->width, rect.width())),
                          std::max(0, std::min(background_->height, rect.height()))};
    // With zero offsets, view pixel (x, y) takes picture pixel (x, y).
    destinationArea_ = sourceArea_;
    backgroundOffsetX_ = 0;
    backgroundOffsetY_ = 0;
}

void FlatBackgroundGUI::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount)
{
    const IntRect view{0, 0, rawImage.width, rawImage.height};
    for (size_t i = 0; i < rectCount; ++i) {
        const IntRect& r = dirtyRects[i];
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        const IntRect moved{r.minX + backgroundOffsetX_, r.minY + backgroundOffsetY_, r.maxX + backgroundOffsetX_,
                            r.maxY + backgroundOffsetY_};
        const IntRect source = intersect(moved, sourceArea_);
        // The destination is also cut to the view, because the dirty rectangle may reach past the
        // buffer.
        const IntRect destination = intersect(intersect(r, destinationArea_), view);
        // Both are cut to what they have in common, so the copy never reads
        // beyond the picture nor writes beyond the view.
        const int32_t w = std::min(source.width(), destination.width());
        // For example, dirty {700,0,900,100} with source area {0,0,800,500} and a 1000-wide view
        // gives source and destination {700,0,800,100}, so w is 100.
        const int32_t h = std::min(source.height(), destination.height());
        if (w <= 0 || h <= 0)
            continue;
        // Copies row by row through row(), because the view and the picture each step by their own
        // pitch.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(rawImage.row(destination.minY + y) + destination.minX,
                        background_->row(source.minY + y) + source.minX, size_t(w) * sizeof(ColorRGBA8));
    }
}

} // namespace plugkit
