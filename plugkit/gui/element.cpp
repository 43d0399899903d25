// The element tree: routing, dirty marking, the dirty lists and the buffered elements.
#include "plugkit/gui/element.h"

#include <algorithm>
#include <mutex>

#include "plugkit/core/os.h"
#include "plugkit/core/sort.h"

namespace plugkit {

// Empty inputs come back unchanged. For disjoint rectangles the max calls keep max >= min, so the
// result is empty. Example: {0,0,10,10} and {20,0,30,10} give minX 20 and maxX max(20, 10) = 20.
IntRect intersectRects(const IntRect& a, const IntRect& b)
{
    if (a.isEmpty())
        return a;
    if (b.isEmpty())
        return b;
    IntRect c;
    c.minX = std::max(a.minX, b.minX);
    c.maxX = std::max(c.minX, std::min(a.maxX, b.maxX));
    c.minY = std::max(a.minY, b.minY);
    c.maxY = std::max(c.minY, std::min(a.maxY, b.maxY));
    return c;
}

// Expects inner to lie inside r and appends up to four non-overlapping strips covering r minus
// inner: top and bottom span r's full width, while left and right span only inner's rows. Example:
// r {0,0,10,10}, inner {2,3,5,10} give {0,0,10,3}, {0,3,2,10} and {5,3,10,10}.
void appendPartsOutside(const IntRect& r, const IntRect& inner, Vec<IntRect>& out)
{
    if (inner.minY != r.minY)
        out.append(IntRect{r.minX, r.minY, r.maxX, inner.minY});
    if (inner.minX != r.minX)
        out.append(IntRect{r.minX, inner.minY, inner.minX, inner.maxY});
    if (inner.maxX != r.maxX)
        out.append(IntRect{inner.maxX, inner.minY, r.maxX, inner.maxY});
    if (inner.maxY != r.maxY)
        out.append(IntRect{r.minX, inner.maxY, r.maxX, r.maxY});
}

// Each coordinate is clamped on its own into 0 … size, and a negative size counts as 0.
IntRect clampRect(const IntRect& r, int32_t width, int32_t height)
{
    return IntRect{std::clamp(r.minX, 0, std::max(width, 0)), std::clamp(r.minY, 0, std::max(height, 0)),
                   std::clamp(r.maxX, 0, std::max(width, 0)), std::clamp(r.maxY, 0, std::max(height, 0))};
}

// ---------------------------------------------------------------------------
// DirtyList

void DirtyList::insertRect(const IntRect& rect)
{
    // Both insertRect and drainInto hold mutex_, so marking and draining may run on different
    // threads. After each insert, the list holds no two overlapping rectangles.
    if (rect.isEmpty())
        return;
    std::lock_guard<FastMutex> hold(mutex_);
    size_t i = 0;
    while (i < rects_.length()) {
        const IntRect e = rects_[i];
        if (rectContains(e, rect))
            return;
        // Swap-remove: the last entry moves into slot i and i stays put, so the moved entry is
        // examined next. The list's order is not kept.
        if (rectContains(rect, e)) {
            rects_[i] = rects_[rects_.length() - 1];
            rects_.resize(rects_.length() - 1);
            continue;
        }
        const IntRect c = intersectRects(e, rect);
        if (c.isEmpty()) {
            ++i;
            continue;
        }
        // Keep the parts of e around the overlap; they never meet rect.
        rects_[i] = rects_[rects_.length() - 1];
        rects_.resize(rects_.length() - 1);
        // Example: e {0,0,10,10} and rect {5,5,15,15} give c {5,5,10,10}. e is replaced by
        // {0,0,10,5} and {0,5,5,10}, and rect is added after the loop, so the union is unchanged
        // and nothing overlaps.
        appendPartsOutside(e, c, rects_);
    }
    // Each remaining entry is now either disjoint from rect or a piece that lies outside it.
    rects_.append(rect);
}

// Appends to out without clearing it first, then empties the list.
void DirtyList::drainInto(Vec<IntRect>& out)
{
    std::lock_guard<FastMutex> hold(mutex_);
    for (const IntRect& r : rects_)
        out.append(r);
    rects_.clear();
}

UIContext* makeUIContext()
{
    return createObject<UIContext>();
}

// ---------------------------------------------------------------------------
// UIElement

UIElement::UIElement(UIContext* context, LayerFlags layerFlags) : layerFlags(layerFlags), context(context)
{}

UIElement::~UIElement()
{
    // Destroying the children also clears any focus, hover or drag held inside the subtree.
    destroyChildren();
}

namespace {

// Whether element is a descendant of ancestor (not ancestor itself).
bool isBelow(const UIElement* element, const UIElement* ancestor)
{
    // The walk starts at the parent, so an element is never below itself; a null element gives
    // false.
    for (const UIElement* e = element != nullptr ? element->parent : nullptr; e != nullptr; e = e->parent) {
        if (e == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Only descendants are checked. A focus, hover or drag that points at this element itself is left
// as it is.
void UIElement::releaseContextReferences()
{
    // An element without children has nothing below it (and may outlive its context).
    if (context == nullptr || children.length() == 0)
        return;
    if (isBelow(context->focused, this))
        context->focused = nullptr;
    if (isBelow(context->hovered, this))
        context->hovered = nullptr;
    // A drag held by an element that goes away ends first: whoever listens to
    // its gesture hears the end while the element and what it reads still exist.
    if (UIElement* dragged = context->dragged; isBelow(dragged, this)) {
        context->dragged = nullptr;
        // The drag is cleared before dragEnded runs, so anything reached from that call sees no
        // drag in progress.
        dragged->dragEnded();
    }
}

void UIElement::destroyChildren()
{
    releaseContextReferences();
    // Detach first: a child's destructor never finds itself among its parent's children.
    for (size_t i = children.length(); i > 0; --i) {
        UIElement* child = children[i - 1];
        children.resize(i - 1);
        destroyObject(child);
    }
    children.release();
}

// By default every descendant gets the same rectangle. Positions are in window coordinates, since
// routing and markDirty use position.minX/minY as the origin.
void UIElement::place(const IntRect& rect)
{
    position = rect;
    for (UIElement* child : children)
        child->place(rect);
}

// The default handlers report "not handled" (false), so routing moves on to the next element.
bool UIElement::mousePressed(int32_t, int32_t, PointerButton, bool, MouseInputState)
{
    return false;
}

bool UIElement::mouseWheeled(int32_t, int32_t, int32_t, int32_t, MouseInputState)
{
    return false;
}

void UIElement::mouseMoved(int32_t, int32_t, int32_t, int32_t, MouseInputState)
{}
void UIElement::dragStarted()
{}
void UIElement::dragMoved(int32_t, int32_t, int32_t, int32_t, MouseInputState)
{}
void UIElement::dragEnded()
{}
void UIElement::pointerEntered()
{}
void UIElement::pointerLeft()
{}
void UIElement::focusGained()
{}
void UIElement::focusLost()
{}

bool UIElement::keyPressed(KeyCode)
{
    return false;
}

bool UIElement::keyReleased(KeyCode)
{
    return false;
}

bool UIElement::hitTest(int32_t x, int32_t y)
{
    // Unsigned comparison: negative coordinates miss.
    return uint32_t(x) < uint32_t(width()) && uint32_t(y) < uint32_t(height());
}

// Only elements flagged kLayerAnimated tick, but children are always visited, so an unanimated
// parent still passes ticks on to animated descendants.
void UIElement::tickTree(double dt, double time)
{
    if (layerFlags & kLayerAnimated)
        tick(dt, time);
    for (size_t i = 0; i < children.length(); ++i)
        children[i]->tickTree(dt, time);
}

// Returns null when there is no context, or when the element's own flags name no layer.
DirtyList* UIElement::dirtyListFor(DirtyLayer layer) const
{
    if (!context)
        return nullptr;
    switch (layer) {
    case DirtyLayer::pbr:
        return &context->dirtyListPBR;
    case DirtyLayer::raw:
        return &context->dirtyListRaw;
    case DirtyLayer::own:
        // An element flagged for both layers marks its own area in the PBR list.
        if (layerFlags & kLayerPBR)
            return &context->dirtyListPBR;
        if (layerFlags & kLayerRaw)
            return &context->dirtyListRaw;
        return nullptr;
    }
    return nullptr;
}

void UIElement::markDirtyWhole(DirtyLayer layer)
{
    // position is already in window coordinates. Example: position {100,40,300,90} marks exactly
    // that rectangle.
    if (DirtyList* list = dirtyListFor(layer))
        list->insertRect(position);
}

void UIElement::markDirty(const IntRect& rect, DirtyLayer layer)
{
    // rect is element-local. Example: with position.minX 100 and minY 40, {0,0,10,10} becomes
    // {100,40,110,50}.
    if (DirtyList* list = dirtyListFor(layer))
        list->insertRect(translateRect(rect, position.minX, position.minY));
}

void UIElement::drawRawLayer(const ImageView<ColorRGBA8>&, const IntRect*, size_t)
{}

void UIElement::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                             const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects, size_t rectCount)
{
    drawBasePBRLayer(diffuse, depth, material, dirtyRects, rectCount);
}

void UIElement::tick(double, double)
{}

void UIElement::attachChild(UIElement* child)
{
    // The parent now owns the child: destroyChildren destroys it along with the others.
    child->parent = this;
    children.append(child);
}

// ---------------------------------------------------------------------------
// Routing

void UIElement::sortChildren()
{
    // The list is rebuilt on every walk, so children added since the last walk are included. The
    // stable sort keeps list order among equal stacking values.
    sortedChildren_.clear();
    for (UIElement* child : children)
        sortedChildren_.append(child);
    stableSortInPlace(sortedChildren_.ptr(), int32_t(sortedChildren_.length()), compareStackingDescending);
}

template <class AskChild, class AskSelf>
bool UIElement::walkInStackingOrder(AskChild askChild, AskSelf askSelf)
{
    sortChildren();
    // The walk reaches sortedChildren_ of this element only here: the children
    // sort their own.
    const size_t count = sortedChildren_.length();
    size_t i = 0;
    // Children with a zOrder at least the element's own are asked before it, so an equal zOrder
    // counts as above. Example: parent 0 with children 2, 0 and -1 asks 2, then 0, then itself,
    // then -1.
    for (; i < count && sortedChildren_[i]->zOrder >= zOrder; ++i) {
        if (askChild(sortedChildren_[i]))
            return true;
    }
    if (askSelf())
        return true;
    for (; i < count; ++i) {
        if (askChild(sortedChildren_[i]))
            return true;
    }
    return false;
}

bool UIElement::routeMouseClick(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                                MouseInputState mouseState)
{
    // The first element in stacking order that is hit and accepts the press handles it, and the
    // walk stops there.
    return walkInStackingOrder(
        [&](UIElement* child) { return child->routeMouseClick(x, y, button, isDoubleClick, mouseState); },
        [&] {
            const int32_t lx = x - position.minX;
            const int32_t ly = y - position.minY;
            if (!hitTest(lx, ly))
                return false;
            // closeCount is snapshotted here; a change after the callbacks shows that the editor
            // was closed from inside them.
            const uint32_t closes = context->closeCount;
            if (!mousePressed(lx, ly, button, isDoubleClick, mouseState))
                return false;
            // Cleared before the call: a host may close the editor from inside
            // it, and that close must not end the same drag again.
            if (UIElement* previous = context->dragged) {
                context->dragged = nullptr;
                previous->dragEnded();
            }
            // A host that closed the editor from inside the press (a reset's
            // gesture) or the previous drag's end hears no new drag: the
            // window whose release would end it is gone.
            if (context->closeCount == closes) {
                context->dragged = this;
                dragStarted();
            }
            // The previous holder hears focusLost before the new one hears focusGained.
            if (context->focused != this) {
                if (context->focused)
                    context->focused->focusLost();
                context->focused = this;
                focusGained();
            }
            return true;
        });
}

bool UIElement::routeMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                                MouseInputState mouseState)
{
    return walkInStackingOrder(
        [&](UIElement* child) { return child->routeMouseWheel(x, y, wheelDeltaX, wheelDeltaY, mouseState); },
        [&] {
            const int32_t lx = x - position.minX;
            const int32_t ly = y - position.minY;
            // The press stays with an element under the pointer only if its mouseWheeled accepts
            // it; otherwise the walk continues.
            return hitTest(lx, ly) && mouseWheeled(lx, ly, wheelDeltaX, wheelDeltaY, mouseState);
        });
}

bool UIElement::routeMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState,
                               bool hoverTaken)
{
    // Every element is visited: nothing ends this walk.
    walkInStackingOrder(
        [&](UIElement* child) {
            // hoverTaken is threaded through the whole tree, so only the first hit element in
            // stacking order becomes hovered. Later hit elements still get mouseMoved.
            hoverTaken = child->routeMouseMove(x, y, dx, dy, mouseState, hoverTaken);
            return false;
        },
        [&] {
            const int32_t lx = x - position.minX;
            const int32_t ly = y - position.minY;
            // The drag holder gets dragMoved even when the pointer is outside it.
            if (context->dragged == this)
                dragMoved(lx, ly, dx, dy, mouseState);
            // When no element is hit, the hover is not cleared here; the returned false tells the
            // caller that nothing took it.
            if (hitTest(lx, ly)) {
                if (!hoverTaken) {
                    hoverTaken = true;
                    if (context->hovered != this) {
                        if (context->hovered)
                            context->hovered->pointerLeft();
                        context->hovered = this;
                        pointerEntered();
                    }
                }
                mouseMoved(lx, ly, dx, dy, mouseState);
            }
            return false;
        });
    return hoverTaken;
}

// Depth first: the element is asked before its children, and children go in list order, not
// stacking order. The first handler that returns true stops the walk.
bool UIElement::routeKey(KeyCode key, bool (UIElement::*handler)(KeyCode))
{
    if ((this->*handler)(key))
        return true;
    for (size_t i = 0; i < children.length(); ++i) {
        if (children[i]->routeKey(key, handler))
            return true;
    }
    return false;
}

bool UIElement::routeKeyDown(KeyCode key)
{
    return routeKey(key, &UIElement::keyPressed);
}

bool UIElement::routeKeyUp(KeyCode key)
{
    return routeKey(key, &UIElement::keyReleased);
}

// ---------------------------------------------------------------------------
// Drawing

void UIElement::gatherDrawables(Vec<UIElement*>& rawList, Vec<UIElement*>& pbrList)
{
    // An invisible element hides its whole subtree from both lists.
    if (!visible)
        return;
    if (layerFlags & kLayerRaw)
        rawList.append(this);
    if (layerFlags & kLayerPBR)
        pbrList.append(this);
    for (size_t i = 0; i < children.length(); ++i)
        children[i]->gatherDrawables(rawList, pbrList);
}

namespace {

// The position clamped to a width × height image.
IntRect positionInImage(const IntRect& position, int32_t width, int32_t height)
{
    // Example: position {-20,5,50,300} in a 40 × 100 image gives {0,5,40,100}.
    IntRect p;
    p.minX = std::max(position.minX, 0);
    p.maxX = std::max(p.minX, std::min(position.maxX, width));
    p.minY = std::max(position.minY, 0);
    p.maxY = std::max(p.minY, std::min(position.maxY, height));
    return p;
}

// The pieces of areas inside p, relative to p's corner.
void collectPieces(const IntRect* areas, size_t areaCount, const IntRect& p, Vec<IntRect>& pieces)
{
    // The pieces are relative to the clipped rectangle, not to the element's origin. With
    // position.minX -20, the view starts 20 pixels into the element; blendBuffer adds that back
    // through bufferOffset.
    pieces.clear();
    for (size_t i = 0; i < areaCount; ++i) {
        const IntRect q = intersectRects(areas[i], p);
        if (!q.isEmpty())
            pieces.append(translateRect(q, -p.minX, -p.minY));
    }
}

} // namespace

void UIElement::paintRawInAreas(const IntRect* areas, size_t areaCount, const ImageView<ColorRGBA8>& image)
{
    // areas are in window coordinates, and the element draws into a sub-view cropped to its
    // visible part.
    if (position.isEmpty() || !image.pixels)
        return;
    const IntRect p = positionInImage(position, image.width, image.height);
    if (p.isEmpty())
        return;
    collectPieces(areas, areaCount, p, localDirtyPieces_);
    if (localDirtyPieces_.length() == 0)
        return;
    drawRawLayer(image.subView(p.minX, p.minY, p.maxX, p.maxY), localDirtyPieces_.ptr(), localDirtyPieces_.length());
}

void UIElement::paintPBRInAreas(const IntRect* areas, size_t areaCount, const ImageView<ColorRGBA8>& diffuse,
                                const ImageView<ColorL16>& depth, const ImageView<ColorRGBA8>& material)
{
    if (position.isEmpty() || !diffuse.pixels || !depth.pixels || !material.pixels)
        return;
    // Only diffuse's size is used to clip, so depth and material are expected to have the same
    // size.
    const IntRect p = positionInImage(position, diffuse.width, diffuse.height);
    if (p.isEmpty())
        return;
    collectPieces(areas, areaCount, p, localDirtyPieces_);
    if (localDirtyPieces_.length() == 0)
        return;
    drawPBRLayer(diffuse.subView(p.minX, p.minY, p.maxX, p.maxY), depth.subView(p.minX, p.minY, p.maxX, p.maxY),
                 material.subView(p.minX, p.minY, p.maxX, p.maxY), localDirtyPieces_.ptr(), localDirtyPieces_.length());
}

// ---------------------------------------------------------------------------
// Buffered elements

namespace {

template <class T>
void fillImage(const OwnedImage<T>& image, T value)
{
    // Writes width pixels per row, so any row padding is left untouched.
    for (int32_t y = 0; y < image.height; ++y) {
        T* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x)
            row[x] = value;
    }
}

// Where the buffer pixel of view pixel (0, 0) lies: the view starts at the
// part of the position inside the window.
int32_t bufferOffset(int32_t positionMin)
{
    // Example: position.minX -30 puts view column 0 at buffer column 30; a non-negative position
    // gives 0.
    return positionMin < 0 ? -positionMin : 0;
}

// The dirty rectangle kept inside the view and the buffer both (the views and
// rectangles are built that way; this only guards the arithmetic).
bool clipToBuffer(IntRect& r, int32_t ox, int32_t oy, int32_t viewWidth, int32_t viewHeight, int32_t bufferWidth,
                  int32_t bufferHeight)
{
    // Keeps x + ox inside 0 … bufferWidth and x inside the view, so every read and write stays
    // inside the images.
    r.minX = std::max(r.minX, std::max(0, -ox));
    r.minY = std::max(r.minY, std::max(0, -oy));
    r.maxX = std::min(r.maxX, std::min(viewWidth, bufferWidth - ox));
    r.maxY = std::min(r.maxY, std::min(viewHeight, bufferHeight - oy));
    return !r.isEmpty();
}

ColorRGBA8 blendPixel(ColorRGBA8 src, ColorRGBA8 dst, uint32_t a)
{
    return ColorRGBA8{blendBufferedChannel(src.r, dst.r, a), blendBufferedChannel(src.g, dst.g, a),
                      blendBufferedChannel(src.b, dst.b, a), blendBufferedChannel(src.a, dst.a, a)};
}

ColorL16 blendPixel(ColorL16 src, ColorL16 dst, uint32_t a)
{
    return ColorL16{blendBufferedDepth(src.l, dst.l, a)};
}

// Blends source over target at each pixel's opacity in the dirty rectangles
// (target coordinates; the buffers are read (ox, oy) further on).
template <class T>
void blendBuffer(const ImageView<T>& target, const OwnedImage<T>& source, const OwnedImage<uint8_t>& opacity,
                 const IntRect* rects, size_t count, int32_t ox, int32_t oy)
{
    for (size_t i = 0; i < count; ++i) {
        IntRect r = rects[i];
        if (!clipToBuffer(r, ox, oy, target.width, target.height, source.width, source.height))
            continue;
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            T* dst = target.row(y);
            // The row pointers are shifted by ox, so index x reads buffer column x + ox while
            // dst[x] is view column x.
            const T* src = source.row(y + oy) + ox;
            const uint8_t* alpha = opacity.row(y + oy) + ox;
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                // Pixels at zero opacity are skipped and the target keeps its value.
                if (alpha[x] != 0)
                    dst[x] = blendPixel(src[x], dst[x], alpha[x]);
            }
        }
    }
}

} // namespace

UIBufferedElement::UIBufferedElement(UIContext* context, LayerFlags layerFlags) : UIElement(context, layerFlags)
{}

void UIBufferedElement::markDirtyWhole(DirtyLayer layer)
{
    UIElement::markDirtyWhole(layer);
    // Any mark, even a small one, makes the whole buffer redraw on the next draw call.
    mustRedraw_.store(true);
}

void UIBufferedElement::markDirty(const IntRect& rect, DirtyLayer layer)
{
    UIElement::markDirty(rect, layer);
    mustRedraw_.store(true);
}

void UIBufferedElementRaw::drawRawLayer(const ImageView<ColorRGBA8>& rawImage, const IntRect* dirtyRects,
                                        size_t rectCount)
{
    // A negative size counts as 0.
    const int32_t w = std::max(width(), 0);
    const int32_t h = std::max(height(), 0);
    // The opacity buffer is resized together with the colour buffer, so checking the colour
    // buffer's size alone covers both.
    if (colorBuffer_.width != w || colorBuffer_.height != h) {
        opacityBuffer_.setSize(w, h);
        colorBuffer_.setSize(w, h);
        mustRedraw_.store(true);
    }
    // exchange clears the flag in one step; a mark that lands after it causes another redraw on
    // the next call.
    if (mustRedraw_.exchange(false)) {
        // drawBufferedRaw starts from zero opacity over opaque black, so any pixel it leaves at
        // opacity 0 is never blended into the window.
        fillImage<uint8_t>(opacityBuffer_, 0);
        fillImage(colorBuffer_, ColorRGBA8{0, 0, 0, 255});
        drawBufferedRaw(colorBuffer_.view(), opacityBuffer_.view());
    }
    blendBuffer(rawImage, colorBuffer_, opacityBuffer_, dirtyRects, rectCount, bufferOffset(position.minX),
                bufferOffset(position.minY));
}

void UIBufferedElementPBR::drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                                        const ImageView<ColorRGBA8>& material, const IntRect* dirtyRects,
                                        size_t rectCount)
{
    const int32_t w = std::max(width(), 0);
    const int32_t h = std::max(height(), 0);
    if (diffuseBuffer_.width != w || diffuseBuffer_.height != h) {
        diffuseBuffer_.setSize(w, h);
        depthBuffer_.setSize(w, h);
        materialBuffer_.setSize(w, h);
        diffuseOpacity_.setSize(w, h);
        depthOpacity_.setSize(w, h);
        materialOpacity_.setSize(w, h);
        mustRedraw_.store(true);
    }
    if (mustRedraw_.exchange(false)) {
        fillImage<uint8_t>(diffuseOpacity_, 0);
        fillImage<uint8_t>(depthOpacity_, 0);
        fillImage<uint8_t>(materialOpacity_, 0);
        // Starting values for the PBR buffers; any pixel whose opacity stays 0 never reaches the
        // target views.
        fillImage(diffuseBuffer_, ColorRGBA8{128, 128, 128, 0});
        fillImage(depthBuffer_, ColorL16{15000});
        fillImage(materialBuffer_, ColorRGBA8{128, 255, 128, 255});
        drawBufferedPBR(diffuseBuffer_.view(), depthBuffer_.view(), materialBuffer_.view(), diffuseOpacity_.view(),
                        depthOpacity_.view(), materialOpacity_.view());
    }
    const int32_t ox = bufferOffset(position.minX);
    const int32_t oy = bufferOffset(position.minY);
    // All three layers use the same rectangles and offsets, and each is blended with its own
    // opacity buffer.
    blendBuffer(diffuse, diffuseBuffer_, diffuseOpacity_, dirtyRects, rectCount, ox, oy);
    blendBuffer(depth, depthBuffer_, depthOpacity_, dirtyRects, rectCount, ox, oy);
    blendBuffer(material, materialBuffer_, materialOpacity_, dirtyRects, rectCount, ox, oy);
}

// ---------------------------------------------------------------------------

void openInBrowser(const char* url, size_t length)
{
    // The shell wants a zero-terminated copy.
    if (!url)
        length = 0;
    // A null url becomes an empty, zero-terminated string before it reaches shellOpen.
    Vec<char> text;
    text.resize(length + 1);
    for (size_t i = 0; i < length; ++i)
        text[i] = url[i];
    text[length] = 0;
    os::shellOpen(text.ptr());
}

} // namespace plugkit
