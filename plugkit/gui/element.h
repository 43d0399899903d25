#pragma once
// The editor's element tree: UIElement, the base of every element, with the
// routing of mouse and key events through the tree and the dirty marking;
// UIContext, the state every element of one editor shares, with its two
// DirtyLists; the buffered element bases that draw into buffers of their own;
// and openInBrowser, the link opener of the clickable logo and label widgets.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"
#include "plugkit/graphics/color.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/window/window.h"

namespace plugkit {

class UIElement;

// The layers an element draws in, and whether it ticks (a combination).
using LayerFlags = uint32_t;
constexpr LayerFlags kLayerRaw = 1;
constexpr LayerFlags kLayerPBR = 2;
constexpr LayerFlags kLayerAnimated = 4;

// Which list a dirty mark goes to: the list of the element's own layer (the
// PBR list when it draws there, else the raw list when it draws there, else
// none), the raw list or the PBR list. Any other value marks nothing.
enum class DirtyLayer : int32_t {
    own = 0,
    raw = 1,
    pbr = 2,
};

// A's part inside B; an empty rectangle when they do not overlap (the empty
// operand itself when one of them is empty).
IntRect intersectRects(const IntRect& a, const IntRect& b);
inline bool rectsIntersect(const IntRect& a, const IntRect& b)
{
    return !intersectRects(a, b).isEmpty();
}
// A contains B.
inline bool rectContains(const IntRect& a, const IntRect& b)
{
    return a.minX <= b.minX && a.minY <= b.minY && b.maxX <= a.maxX && b.maxY <= a.maxY;
}
inline IntRect translateRect(const IntRect& r, int32_t dx, int32_t dy)
{
    return IntRect{r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
}
// Appends the parts of r around inner (a non-empty part of r), each only when
// not empty: the band above inner, the pieces left and right of it, the band below.
void appendPartsOutside(const IntRect& r, const IntRect& inner, Vec<IntRect>& out);
// The rectangle with each x clamped to [0, width] and each y to [0, height].
IntRect clampRect(const IntRect& r, int32_t width, int32_t height);

// A list of pairwise disjoint, non-empty rectangles waiting to be redrawn,
// behind its own lock: any thread may insert, the UI thread drains.
class DirtyList {
public:
    DirtyList() = default;
    DirtyList(const DirtyList&) = delete;
    DirtyList& operator=(const DirtyList&) = delete;

    // Adds rect whole, cutting the rectangles already listed around it; an
    // empty rectangle, or one already covered, changes nothing.
    void insertRect(const IntRect& rect);
    // Appends every rectangle to out and empties the list (storage kept).
    void drainInto(Vec<IntRect>& out);

private:
    FastMutex mutex_;
    Vec<IntRect> rects_;
};

// What every element of one editor shares. The three element references and
// the close count are used on the UI thread only; the references are not owned.
struct UIContext {
    UIElement* focused = nullptr; // receives keys first
    UIElement* dragged = nullptr; // took the last accepted click, no dragEnded yet
    UIElement* hovered = nullptr; // under the pointer
    // How often the editor has been closed (closeEditor, or its window
    // destroyed). A host may close the editor from inside anything an element
    // reports to it: what one event still has to report is left out once the
    // count differs from the one read before the first report, except the end
    // of a gesture whose begin the host has heard.
    uint32_t closeCount = 0;
    // The PBR list's lock is created first, the raw list's last (and destroyed first).
    DirtyList dirtyListPBR;
    DirtyList dirtyListRaw;
};

// A new context with no element references and empty lists; release with destroyObject.
UIContext* makeUIContext();

// A gesture of its own inside one event (a reset click, a toggle): begin()
// reports the gesture's begin, change() the new value, end() its end. A host
// that closes the editor from inside the begin (the context's close count
// moves) hears no value, only the end that pairs its begin, and change() is
// left out. A null context never closes.
template <class Begin, class Change, class End>
void ownGesture(const UIContext* context, Begin begin, Change change, End end)
{
    const uint32_t closes = context != nullptr ? context->closeCount : 0;
    begin();
    if (context == nullptr || context->closeCount == closes)
        change();
    end();
}

// An element of the editor. Positions are window coordinates (not relative to
// the parent); the handlers receive coordinates local to the element.
//
// Order rules: among siblings the higher zOrder is on top; equal zOrders keep
// attach order, the later-attached drawing on top while the earlier-attached
// one is offered events first. Event operations return true when handled, and
// the first element that handles a click, wheel or key ends the walk.
class UIElement {
public:
    UIElement(UIContext* context, LayerFlags layerFlags);
    // Destroys every child.
    virtual ~UIElement();

    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // Sets position, then places every child with the same rectangle.
    virtual void place(const IntRect& rect);
    virtual bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                              MouseInputState mouseState);
    virtual bool mouseWheeled(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                              MouseInputState mouseState);
    virtual void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState);
    virtual void dragStarted();
    // Called for every move while dragged, inside the element or not.
    virtual void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState);
    virtual void dragEnded();
    virtual void pointerEntered();
    virtual void pointerLeft();
    virtual void focusGained();
    virtual void focusLost();
    virtual bool keyPressed(KeyCode key);
    virtual bool keyReleased(KeyCode key);
    // Local coordinates; true inside (0, 0)-(width, height).
    virtual bool hitTest(int32_t x, int32_t y);
    // tick on this element when it is animated, then tickTree on every child.
    virtual void tickTree(double dt, double time);
    // Marks the whole position dirty. Any thread.
    virtual void markDirtyWhole(DirtyLayer layer);
    // Marks rect (element coordinates, not clipped) dirty. Any thread.
    virtual void markDirty(const IntRect& rect, DirtyLayer layer);
    // The draw operations get views that start at the part of the position
    // inside the window, and dirty rectangles relative to that origin, clipped
    // to it and not empty. They write only inside their dirty rectangles and
    // run on pool workers next to other elements whose positions do not intersect.
    virtual void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount);
    // Default: a checkerboard of 8-pixel grey squares, depth 15000, a plain material.
    virtual void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                              const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount);
    // dt: seconds since the previous tick; time: seconds since the window was created.
    virtual void tick(double dt, double time);

    // Takes child over: its parent becomes this, and it is appended to children.
    void attachChild(UIElement* child);

    // Event routing, window coordinates.
    bool routeMouseClick(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, MouseInputState mouseState);
    bool routeMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY, MouseInputState mouseState);
    // Returns whether some element (this walk's or an earlier one, hoverTaken) took the hover.
    bool routeMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState, bool hoverTaken);
    bool routeKeyDown(KeyCode key);
    bool routeKeyUp(KeyCode key);

    // Appends this element (when visible) and its visible descendants, in tree
    // pre-order, to the list of each layer it draws in.
    void gatherDrawables(Vec<UIElement*>& rawList, Vec<UIElement*>& pbrList);
    // Lets the element draw the parts of areas (window coordinates) that lie
    // inside its position and the image.
    void paintRawInAreas(const IntRect* areas, size_t areaCount, const ImageView<ColorRGBA8>& image);
    void paintPBRInAreas(const IntRect* areas, size_t areaCount, const ImageView<ColorRGBA8>& diffuse,
                         const ImageView<ColorL16>& depth, const ImageView<ColorRGBA8>& material);

    int32_t width() const { return position.maxX - position.minX; }
    int32_t height() const { return position.maxY - position.minY; }

    UIElement* parent = nullptr;
    IntRect position;         // window coordinates
    Vec<UIElement*> children; // owned, in attach order
    bool visible = true;      // gates drawing, not input
    LayerFlags layerFlags;
    int32_t zOrder = 0;
    UIContext* context; // not owned

protected:
    // Destroys every child now. An element that owns what its children use
    // (fonts, pictures, parameter bindings) calls this first in its destructor,
    // so that no child outlives what it reads. A drag held by one of them ends
    // first (dragEnded), and the context's references to them are cleared.
    void destroyChildren();

private:
    // Ends a drag held below this element and clears the context's focused
    // and hovered references to elements below it.
    void releaseContextReferences();
    // The list a dirty mark of layer goes to, or null.
    DirtyList* dirtyListFor(DirtyLayer layer) const;
    // Fills sortedChildren_ with the children, highest zOrder first.
    void sortChildren();
    // Asks the children of zOrder at least this element's (highest first,
    // equal ones in attach order), then this element, then the other
    // children, until one answers true; returns whether one did.
    template <class AskChild, class AskSelf>
    bool walkInStackingOrder(AskChild askChild, AskSelf askSelf);
    // handler on this element, then the same walk on each child in attach order.
    bool routeKey(KeyCode key, bool (UIElement::*handler)(KeyCode));

    Vec<IntRect> localDirtyPieces_;  // scratch of the draw operations
    Vec<UIElement*> sortedChildren_; // scratch of the routing
};

// What the two buffered elements share: a dirty mark also asks for the
// buffers to be drawn again before they are next blended.
class UIBufferedElement : public UIElement {
public:
    UIBufferedElement(UIContext* context, LayerFlags layerFlags);

    void markDirtyWhole(DirtyLayer layer) override;
    void markDirty(const IntRect& rect, DirtyLayer layer) override;

protected:
    std::atomic<bool> mustRedraw_{false}; // set by any thread, taken by the drawing
};

// An element that draws into colour and opacity buffers of its own size, only
// when it was marked dirty, and blends them into the raw layer.
class UIBufferedElementRaw : public UIBufferedElement {
public:
    using UIBufferedElement::UIBufferedElement;

    void drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects, size_t rectCount) override;

    // Draws the element into colorImage (filled with (0, 0, 0, 255)) and
    // opacityImage (filled with 0), both of the element's size.
    virtual void drawBufferedRaw(const ImageView<ColorRGBA8>& colorImage, const ImageView<uint8_t>& opacityImage) = 0;

protected:
    OwnedImage<ColorRGBA8> colorBuffer_;
    OwnedImage<uint8_t> opacityBuffer_;
};

// The same for the three lighting maps, each with its own opacity.
class UIBufferedElementPBR : public UIBufferedElement {
public:
    using UIBufferedElement::UIBufferedElement;

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount) override;

    // Draws into buffers of the element's size: diffuse filled with
    // (128, 128, 128, 0), depth with 15000, material with (128, 255, 128, 255),
    // the opacities with 0.
    virtual void drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                                 const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                                 const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity) = 0;

protected:
    OwnedImage<ColorRGBA8> diffuseBuffer_;
    OwnedImage<ColorL16> depthBuffer_;
    OwnedImage<ColorRGBA8> materialBuffer_;
    OwnedImage<uint8_t> diffuseOpacity_;
    OwnedImage<uint8_t> depthOpacity_;
    OwnedImage<uint8_t> materialOpacity_;
};

// The 8-bit blend of the buffered elements: (src × a + dst × (255 − a) + 127) / 255.
inline uint8_t blendBufferedChannel(uint32_t src, uint32_t dst, uint32_t alpha)
{
    return static_cast<uint8_t>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}
// The 16-bit depth blend at an opacity of 0..255 (scaled to 0..65535).
inline uint16_t blendBufferedDepth(uint32_t src, uint32_t dst, uint32_t alpha)
{
    const uint64_t a16 = uint64_t(alpha) * 257u;
    return static_cast<uint16_t>((uint64_t(src) * a16 + uint64_t(dst) * (65535u - a16) + 32768u) >> 16);
}

// Opens url (length bytes, no terminating zero needed) with the system's shell.
// Nothing is reported.
void openInBrowser(const char* url, size_t length);

} // namespace plugkit
