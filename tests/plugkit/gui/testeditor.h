#pragma once
// A small editor for the tests and benchmarks of the editor root: a lit root
// (the default checkerboard) with solid lit plates and buffered raw badges
// drawn over them, each counting its draws.
#include <atomic>
#include <cstdint>
#include <vector>

#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"

namespace edtest {

using namespace plugkit;

// Fills its dirty rectangles with one diffuse colour, depth and material.
class SolidPBR : public UIElement {
public:
    SolidPBR(UIContext* context, IntRect where, ColorRGBA8 diffuse, uint16_t depth, ColorRGBA8 material)
        : UIElement(context, kLayerPBR), diffuse(diffuse), depth(depth), material(material)
    {
        position = where;
    }
    void drawPBRLayer(const ImageView<ColorRGBA8>& d, const ImageView<ColorL16>& z, const ImageView<ColorRGBA8>& m,
                      const IntRect* rects, size_t count) override
    {
        draws.fetch_add(1);
        for (size_t i = 0; i < count; ++i)
            for (int32_t y = rects[i].minY; y < rects[i].maxY; ++y)
                for (int32_t x = rects[i].minX; x < rects[i].maxX; ++x) {
                    d.at(x, y) = diffuse;
                    z.at(x, y) = ColorL16{depth};
                    m.at(x, y) = material;
                }
    }
    ColorRGBA8 diffuse;
    uint16_t depth;
    ColorRGBA8 material;
    std::atomic<int> draws{0};
};

// One colour at one opacity over its whole position, through the raw buffers.
class SolidRaw : public UIBufferedElementRaw {
public:
    SolidRaw(UIContext* context, IntRect where, ColorRGBA8 colour, uint8_t opacity)
        : UIBufferedElementRaw(context, kLayerRaw), colour(colour), opacity(opacity)
    {
        position = where;
    }
    void drawBufferedRaw(const ImageView<ColorRGBA8>& c, const ImageView<uint8_t>& o) override
    {
        redraws.fetch_add(1);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                c.at(x, y) = colour;
                o.at(x, y) = opacity;
            }
    }
    void drawRawLayer(const ImageView<ColorRGBA8>& image, const IntRect* rects, size_t count) override
    {
        draws.fetch_add(1);
        UIBufferedElementRaw::drawRawLayer(image, rects, count);
    }
    ColorRGBA8 colour;
    uint8_t opacity;
    std::atomic<int> redraws{0};
    std::atomic<int> draws{0};
};

// 600 × 300 with a lit checkerboard root, the given plates and badges attached
// in order (plates first). Laying the root out leaves the children in place.
class TestEditor : public GUIGraphics {
public:
    explicit TestEditor(int32_t maxThreads = 2) : GUIGraphics(600, 300, kLayerPBR, maxThreads) {}

    SolidPBR* addPlate(IntRect where, ColorRGBA8 diffuse, uint16_t depth, ColorRGBA8 material)
    {
        SolidPBR* plate = createObject<SolidPBR>(uiContext(), where, diffuse, depth, material);
        attachChild(plate);
        plates.push_back(plate);
        return plate;
    }
    SolidRaw* addBadge(IntRect where, ColorRGBA8 colour, uint8_t opacity)
    {
        SolidRaw* badge = createObject<SolidRaw>(uiContext(), where, colour, opacity);
        attachChild(badge);
        badges.push_back(badge);
        return badge;
    }
    void place(const IntRect& rect) override { position = rect; }

    // One timer tick and one paint, as the window does them.
    void frame()
    {
        IWindowListener* listener = windowListener();
        listener->tick(0.015, 1.0);
        listener->collectDirtyAreas();
        listener->paint(WindowPixelLayout::bgra);
    }

    std::vector<SolidPBR*> plates;
    std::vector<SolidRaw*> badges;
};

// The standard scene: two plates and three 64 × 64 badges, one over a plate.
inline void buildScene(TestEditor& editor)
{
    editor.addPlate({100, 60, 260, 200}, ColorRGBA8{200, 60, 40, 255}, 30000, ColorRGBA8{90, 140, 60, 255});
    editor.addPlate({330, 40, 560, 260}, ColorRGBA8{40, 90, 210, 0}, 22000, ColorRGBA8{200, 30, 200, 255});
    editor.addBadge({220, 150, 284, 214}, ColorRGBA8{250, 240, 10, 255}, 180);
    editor.addBadge({20, 220, 84, 284}, ColorRGBA8{10, 250, 250, 128}, 255);
    editor.addBadge({480, 10, 544, 74}, ColorRGBA8{255, 255, 255, 255}, 60);
}

} // namespace edtest
