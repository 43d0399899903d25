#pragma once
// GUIGraphics, the root element of an editor and the editor the adapters open
// and close: it owns the element context, the native window and the listener
// that turns window events into editor work, the drawing thread pool, the
// compositor, the three lighting maps and the two window-sized pixel buffers,
// and renders a frame from the dirty areas. Also the area helpers of the frame
// (disjoint boxes, tiles, pixel conversion).
#include <cstddef>
#include <cstdint>

#include "plugkit/client/graphics.h"
#include "plugkit/core/memory.h"
#include "plugkit/graphics/color.h"
#include "plugkit/graphics/mipmap.h"
#include "plugkit/gui/compositor.h"
#include "plugkit/gui/element.h"
#include "plugkit/window/window.h"

namespace plugkit {

class ThreadPool;

// The root element of an editor. A product's editor derives from it, attaches
// its widgets in its constructor (each built with the root's context) and, when
// it owns fonts or pictures its widgets use, calls destroyChildren() first in
// its own destructor.
//
// A frame: the window's timer calls tick, collectDirtyAreas and dirtyBounds and
// invalidates those bounds; its paint calls resized (on a size change) and
// paint, which draws the PBR elements into the maps, rebuilds their mip levels,
// lights the changed areas tile by tile, copies them to the final buffer, draws
// the raw elements over it and converts it to the window's byte order.
class GUIGraphics : public UIElement, public IGraphics {
public:
    // The events of the editor's window, applied to the root and its context.
    class WindowListener : public IWindowListener {
    public:
        explicit WindowListener(GUIGraphics* editor) : editor_(editor) {}

        bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                          MouseInputState mouseState) override;
        bool mouseReleased(int32_t x, int32_t y, PointerButton button, MouseInputState mouseState) override;
        bool mouseWheeled(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                          MouseInputState mouseState) override;
        void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState) override;
        bool keyPressed(KeyCode key) override;
        bool keyReleased(KeyCode key) override;
        void paint(WindowPixelLayout layout) override;
        ImageView<ColorRGBA8> resized(int32_t width, int32_t height) override;
        void collectDirtyAreas() override;
        IntRect dirtyBounds() override;
        void captureLost() override;
        void tick(double dt, double time) override;
        // Counts as a close of the editor for what the event in progress still
        // reports; a drag held ends when the host closes the editor.
        void windowDestroyed() override;

        // Ends the drag, if any (also when the editor closes with a button held).
        void endDrag();

    private:
        GUIGraphics* editor_;
    };

    // width × height pixels; maxThreads caps the drawing pool (one worker per
    // processor up to it).
    GUIGraphics(int32_t width, int32_t height, LayerFlags layerFlags, int32_t maxThreads = 2);
    ~GUIGraphics() override;

    // IGraphics. openEditor lays the root out over the whole editor, queues it
    // whole for drawing and opens the window (closing one still open first);
    // it gives null, with no window, when the kind or the platform has none.
    void* openEditor(void* parentWindow, void* controlInfo, DawKind dawKind, NativeWindowKind windowKind) override;
    // Ends a drag in progress and destroys the window; the editor stays and
    // may be opened again.
    void closeEditor() override;
    // The size the editor was built with (a host that sizes the window
    // differently changes the surfaces, not this).
    void getEditorSize(int32_t& width, int32_t& height) override;

    virtual ICompositor* getCompositor();
    // Builds the compositor; called once, by this class's constructor (so the
    // constructor reaches this class's version, not an override).
    virtual ICompositor* makeCompositor(const CompositorSetup& setup);
    // How far PBR dirty areas are grown to form the areas that are lit anew (20 at first).
    virtual void setCompositeMargin(int32_t margin);
    virtual void collectDrawLists();
    virtual void renderFrame(WindowPixelLayout layout);
    virtual void gatherDirtyAreas();
    // Sizes the maps and buffers for a client area of width × height (all
    // zero-filled) and returns the final buffer.
    virtual ImageView<ColorRGBA8> resizeSurfaces(int32_t width, int32_t height);
    virtual void paintRawElements();
    virtual void paintPBRElements();
    virtual void runCompositor(const ImageView<ColorRGBA8>& output);
    virtual void updateMipLevels();
    virtual void convertForWindow(WindowPixelLayout layout);

    // The listener of the editor's window (also what drives it without one).
    IWindowListener* windowListener() { return &windowListener_; }
    // The open window, or null.
    IWindow* window() const { return window_; }
    UIContext* uiContext() const { return uiContext_; }
    ThreadPool* threadPool() const { return threadPool_; }

    // The surfaces, as last sized.
    int32_t surfaceWidth() const { return width_; }
    int32_t surfaceHeight() const { return height_; }
    ImageView<ColorRGBA8> finalImage() const;
    ImageView<ColorRGBA8> compositedImage() const;
    const Mipmap<ColorRGBA8>& diffuseMap() const { return diffuseMap_; }
    const Mipmap<ColorL16>& depthMap() const { return depthMap_; }
    const Mipmap<ColorRGBA8>& materialMap() const { return materialMap_; }

    // The area lists of the last gathering.
    const Vec<IntRect>& rawAreas() const { return rawAreas_; }
    const Vec<IntRect>& pbrAreas() const { return pbrAreas_; }
    const Vec<IntRect>& compositeAreas() const { return compositeAreas_; }
    const Vec<IntRect>& updateAreas() const { return updateAreas_; }
    const Vec<IntRect>& disjointUpdateAreas() const { return disjointUpdateAreas_; }
    const Vec<IntRect>& tiles() const { return tiles_; }
    const Vec<UIElement*>& rawDrawList() const { return rawDrawList_; }
    const Vec<UIElement*>& pbrDrawList() const { return pbrDrawList_; }

private:
    // Runs paint on each batch of consecutive elements whose positions do not intersect.
    template <class Paint>
    void paintInBatches(Vec<UIElement*>& list, Paint& paint);

    UIContext* uiContext_;
    ICompositor* compositor_ = nullptr;
    WindowListener windowListener_;
    IWindow* window_ = nullptr;
    ThreadPool* threadPool_ = nullptr;
    int32_t editorWidth_; // the size the editor is opened at
    int32_t editorHeight_;
    int32_t width_ = 0; // the surfaces' size: the window's client area
    int32_t height_ = 0;
    Mipmap<ColorRGBA8> diffuseMap_;
    Mipmap<ColorL16> depthMap_;
    Mipmap<ColorRGBA8> materialMap_;

    Vec<IntRect> rawAreas_;
    Vec<IntRect> pbrAreas_;
    Vec<IntRect> scratchAreas_;
    Vec<IntRect> diffuseMipAreas_;
    Vec<IntRect> depthMipAreas_;
    Vec<IntRect> grownPBRAreas_;
    Vec<IntRect> compositeAreas_;
    Vec<IntRect> tiles_;
    Vec<IntRect> updateAreas_;
    Vec<IntRect> disjointUpdateAreas_;
    Vec<UIElement*> rawDrawList_;
    Vec<UIElement*> pbrDrawList_;

    int32_t compositeMargin_ = 20;
    ColorRGBA8* compositedBuffer_ = nullptr; // width × height, 16-byte aligned
    ColorRGBA8* finalBuffer_ = nullptr;      // the image the window shows
};

// Appends to output rectangles that are pairwise disjoint, not empty, and cover
// the union of input's non-empty rectangles; of two overlapping rectangles the
// later one is kept whole and the earlier one cut. input is rewritten.
void makeBoxesDisjoint(Vec<IntRect>& input, Vec<IntRect>& output);

// Appends the tiles of each area, row by row, left to right, each at most
// tileWidth × tileHeight; empty areas give none.
void splitIntoTiles(int32_t tileWidth, int32_t tileHeight, const IntRect* areas, size_t areaCount,
                    Vec<IntRect>& output);

// The smallest rectangle holding every non-empty rectangle; (0, 0, 0, 0) when none.
IntRect boundingRect(const IntRect* rects, size_t count);

// In place: R, G, B, A becomes 255, R, G, B.
void convertAreaRGBAToARGB(const ImageView<ColorRGBA8>& area);
// In place: R, G, B, A becomes the layout's byte order with alpha 255; an
// unknown layout changes nothing.
void convertAreaForLayout(const ImageView<ColorRGBA8>& area, WindowPixelLayout layout);

} // namespace plugkit
