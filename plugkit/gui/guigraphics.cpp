// The editor root: window events, the gathering of dirty areas and the frame.
#include "plugkit/gui/guigraphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "plugkit/core/sort.h"
#include "plugkit/core/thread.h"
#include "plugkit/gui/legacypbr.h"

namespace plugkit {

namespace {

// Alignment in bytes of the composited and final pixel blocks; the same value goes to every resize
// and free of them.
constexpr size_t kBufferAlignment = 16;
// Side of the square tiles: the compositor's surface tiling and the split of composite areas both
// use it, so a tile handed to composeTiles never spans more than 128×128 pixels.
constexpr int32_t kTileSize = 128;
constexpr int32_t kMaxDiffuseLevel = 5; // six levels at most
constexpr int32_t kMaxDepthLevel = 4;   // five levels at most

// Writes zeros over every row from -border to height+border-1, each starting border pixels left of
// x 0 and spanning border + width + borderRight pixels; an image without pixels is left alone.
template <class T>
void zeroImage(OwnedImage<T>& image)
{
    // The border ring included, so that nothing of the block is left undefined.
    if (!image.pixels)
        return;
    const size_t rowBytes = size_t(image.border + image.width + image.borderRight) * sizeof(T);
    for (int32_t y = -image.border; y < image.height + image.border; ++y)
        std::memset(image.row(y) - image.border, 0, rowBytes);
}

template <class T>
void zeroLevels(Mipmap<T>& map)
{
    for (int32_t k = 0; k < map.levelCount(); ++k)
        zeroImage(map.level(k));
}

// Replaces to's contents with from's, in order; makeBoxesDisjoint rewrites its input, so a list
// that must survive is copied to scratch first.
void copyList(const Vec<IntRect>& from, Vec<IntRect>& to)
{
    to.clear();
    for (const IntRect& r : from)
        to.append(r);
}

// Clamps every rectangle to the surface, dropping those that leave nothing.
void clampList(Vec<IntRect>& list, int32_t width, int32_t height)
{
    // Compacts in place: each survivor is written over the first free slot, so order is kept and
    // no extra storage is needed; e.g. on a 100×100 surface {90,90,120,120} becomes
    // {90,90,100,100} and {150,0,160,10} is dropped.
    size_t kept = 0;
    for (size_t i = 0; i < list.length(); ++i) {
        const IntRect r = clampRect(list[i], width, height);
        if (!r.isEmpty())
            list[kept++] = r;
    }
    list.resize(kept);
}

} // namespace

// ---------------------------------------------------------------------------
// Area helpers

void makeBoxesDisjoint(Vec<IntRect>& input, Vec<IntRect>& output)
{
    // Takes each rectangle a in turn and compares it with every later entry; input grows and
    // shrinks during the walk, which is why its length is re-read each time. Output receives only
    // rectangles that met no overlap, so its entries are pairwise disjoint and cover the same
    // pixels as input.
    size_t i = 0;
    while (i < input.length()) {
        const IntRect a = input[i];
        ++i;
        if (a.isEmpty())
            continue;
        bool dropped = false;
        size_t j = i;
        while (j < input.length()) {
            const IntRect b = input[j];
            const IntRect c = intersectRects(a, b);
            if (b.isEmpty() || c.isEmpty()) {
                ++j;
                continue;
            }
            // b lies inside a: b is removed by moving the last entry into its slot, which is then
            // examined without advancing j, so input's order is not kept.
            if (rectContains(a, b)) {
                input[j] = input[input.length() - 1];
                input.resize(input.length() - 1);
                continue;
            }
            if (!rectContains(b, a)) {
                // The parts of a around the overlap go on being examined.
                appendPartsOutside(a, c, input);
            }
            // a is dropped, either because b covers it or because its outer parts were queued;
            // e.g. a={0,0,10,10}, b={5,0,15,10} queues {0,0,5,10}, which later meets b without
            // overlap and is output beside it.
            dropped = true;
            break;
        }
        if (!dropped)
            output.append(a);
    }
}

// Cuts each non-empty area into tiles of at most tileWidth×tileHeight, row by row from its
// top-left, the last column and row trimmed to the area; e.g. {10,20,300,100} with 128×128 gives
// {10,20,138,100}, {138,20,266,100} and {266,20,300,100}. A non-positive tile size appends
// nothing.
void splitIntoTiles(int32_t tileWidth, int32_t tileHeight, const IntRect* areas, size_t areaCount, Vec<IntRect>& output)
{
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    for (size_t i = 0; i < areaCount; ++i) {
        const IntRect& a = areas[i];
        if (a.isEmpty())
            continue;
        // 64-bit: the extent of a rectangle spanning most of the 32-bit range still fits.
        const int64_t w = int64_t(a.maxX) - a.minX;
        const int64_t h = int64_t(a.maxY) - a.minY;
        for (int64_t top = 0; top < h; top += tileHeight) {
            for (int64_t left = 0; left < w; left += tileWidth) {
                output.append(IntRect{int32_t(a.minX + left), int32_t(a.minY + top),
                                      int32_t(a.minX + std::min(w, left + tileWidth)),
                                      int32_t(a.minY + std::min(h, top + tileHeight))});
            }
        }
    }
}

// Smallest rectangle holding every non-empty input; empty inputs are skipped so they cannot pull
// the bounds toward them, and when all are empty the default IntRect comes back.
IntRect boundingRect(const IntRect* rects, size_t count)
{
    IntRect bounds;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const IntRect& r = rects[i];
        if (r.isEmpty())
            continue;
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.minX = std::min(bounds.minX, r.minX);
        bounds.minY = std::min(bounds.minY, r.minY);
        bounds.maxX = std::max(bounds.maxX, r.maxX);
        bounds.maxY = std::max(bounds.maxY, r.maxY);
    }
    return bounds;
}

namespace {

// Rewrites every pixel of area as one 32-bit word (byte 0 is R): four words
// at a time by convertFour, the rest of a row one by one by convert.
template <class Convert, class ConvertFour>
void convertWords(const ImageView<ColorRGBA8>& area, Convert convert, ConvertFour convertFour)
{
    for (int32_t y = 0; y < area.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(area.row(y));
        int32_t x = 0;
        // Unaligned loads and stores, so a row may start at any address; the SSE path handles
        // whole groups of four and the scalar loop the 0 to 3 pixels left over.
        for (; x + 4 <= area.width; x += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(p, convertFour(_mm_loadu_si128(p)));
        }
        for (; x < area.width; ++x)
            row[x] = convert(row[x]);
    }
}

} // namespace

// Each word is shifted up one byte, dropping alpha and moving R, G, B into bytes 1 to 3, and byte
// 0 is set to 255, giving bytes A, R, G, B with A opaque.
void convertAreaRGBAToARGB(const ImageView<ColorRGBA8>& area)
{
    convertWords(
        area, [](uint32_t v) { return (v << 8) | 0xFFu; },
        [](__m128i v) { return _mm_or_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0xFF)); });
}

void convertAreaForLayout(const ImageView<ColorRGBA8>& area, WindowPixelLayout layout)
{
    // Every layout also forces alpha to 255, so the window gets opaque pixels whatever alpha the
    // layers left.
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    switch (layout) {
    // R moves from byte 0 to byte 2 and B from byte 2 to byte 0 while G stays in byte 1, giving
    // bytes B, G, R, 255.
    case WindowPixelLayout::bgra:
        convertWords(
            area, [](uint32_t v) { return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu) | 0xFF000000u; },
            [&](__m128i v) {
                const __m128i low = _mm_set1_epi32(0xFF);
                const __m128i red = _mm_slli_epi32(_mm_and_si128(v, low), 16);
                const __m128i green = _mm_and_si128(v, _mm_set1_epi32(0xFF00));
                const __m128i blue = _mm_and_si128(_mm_srli_epi32(v, 16), low);
                return _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(blue, opaque));
            });
        return;
    case WindowPixelLayout::argb:
        convertAreaRGBAToARGB(area);
        return;
    // Bytes are already in order: only byte 3 is set.
    case WindowPixelLayout::rgba:
        convertWords(
            area, [](uint32_t v) { return v | 0xFF000000u; }, [&](__m128i v) { return _mm_or_si128(v, opaque); });
        return;
    }
}

// ---------------------------------------------------------------------------
// GUIGraphics

GUIGraphics::GUIGraphics(int32_t width, int32_t height, LayerFlags layerFlags, int32_t maxThreads)
    : UIElement(makeUIContext(), layerFlags), uiContext_(context), windowListener_(this), editorWidth_(width),
      editorHeight_(height)
{
    // The compositor is handed the same pool that paintInBatches uses for the elements.
    threadPool_ = createObject<ThreadPool>(0, maxThreads, 0);
    CompositorSetup setup;
    setup.pool = threadPool_;
    compositor_ = makeCompositor(setup);
}

GUIGraphics::~GUIGraphics()
{
    // closeEditor runs first: it ends a held drag and destroys the window while the children a
    // drag or a window callback might reach still exist.
    closeEditor();
    // The children may be parameter listeners that mark themselves dirty from
    // other threads: they go before the context they mark.
    destroyChildren();
    // The base's pointer is cleared before the context it points to is destroyed.
    context = nullptr;
    destroyObject(uiContext_);
    uiContext_ = nullptr;
    destroyObject(threadPool_);
    destroyObject(compositor_);
    freeAlignedBlock(kBufferAlignment, compositedBuffer_);
    freeAlignedBlock(kBufferAlignment, finalBuffer_);
}

void* GUIGraphics::openEditor(void* parentWindow, void*, DawKind, NativeWindowKind windowKind)
{
    // One window at a time: a second open replaces the first, whose timer
    // ends with it.
    closeEditor();
    // The editor is laid out at its own size and wholly marked dirty, so the first frame after
    // opening draws everything.
    place(IntRect{0, 0, editorWidth_, editorHeight_});
    markDirtyWhole(DirtyLayer::pbr);
    window_ = openNativeWindow(parentWindow, &windowListener_, editorWidth_, editorHeight_, windowKind);
    return window_ ? window_->nativeHandle() : nullptr;
}

void GUIGraphics::closeEditor()
{
    // A drag still held when the host closes the editor ends here: its
    // release will never come, and the host must hear the gesture end.
    ++uiContext_->closeCount;
    windowListener_.endDrag();
    if (!window_)
        return;
    // window_ is cleared before destroyObject: a call back into closeEditor during the window's
    // destruction then finds no window and destroys nothing twice.
    IWindow* window = window_;
    window_ = nullptr;
    destroyObject(window);
}

void GUIGraphics::getEditorSize(int32_t& width, int32_t& height)
{
    width = editorWidth_;
    height = editorHeight_;
}

ICompositor* GUIGraphics::getCompositor()
{
    return compositor_;
}

ICompositor* GUIGraphics::makeCompositor(const CompositorSetup& setup)
{
    return createObject<PBRCompositor>(setup);
}

void GUIGraphics::setCompositeMargin(int32_t margin)
{
    // Takes effect at the next gatherDirtyAreas, which grows each PBR area by this many pixels on
    // every side.
    compositeMargin_ = margin;
}

ImageView<ColorRGBA8> GUIGraphics::finalImage() const
{
    // Tightly packed rows, 4 bytes a pixel, at the current surface size; compositedImage has the
    // same shape.
    return ImageView<ColorRGBA8>{width_, height_, intptr_t(width_) * 4, finalBuffer_};
}

ImageView<ColorRGBA8> GUIGraphics::compositedImage() const
{
    return ImageView<ColorRGBA8>{width_, height_, intptr_t(width_) * 4, compositedBuffer_};
}

ImageView<ColorRGBA8> GUIGraphics::resizeSurfaces(int32_t width, int32_t height)
{
    // Negative sizes count as 0; the surface is then empty, has no map levels, and renderFrame
    // draws nothing.
    width = std::max(width, 0);
    height = std::max(height, 0);
    width_ = width;
    height_ = height;
    place(IntRect{0, 0, width, height});
    compositor_->setSurfaceSize(width, height, kTileSize, kTileSize);

    // Level counts follow the size both ways; an empty surface has no levels.
    diffuseMap_.allocateLevels(kMaxDiffuseLevel, width, height);
    depthMap_.allocateLevels(kMaxDepthLevel, width, height);
    if (depthMap_.levelCount() > 0)
        depthMap_.level(0).setSize(width, height, 1, 2);
    materialMap_.allocateLevels(0, width, height);
    zeroLevels(diffuseMap_);
    zeroLevels(depthMap_);
    zeroLevels(materialMap_);

    // Bytes of each pixel buffer: width × height × 4, e.g. 200×100 gives 80000.
    const size_t bytes = checkedByteCount(checkedByteCount(size_t(width), size_t(height)), 4);
    compositedBuffer_ = static_cast<ColorRGBA8*>(resizeAlignedBlock(kBufferAlignment, bytes, compositedBuffer_));
    finalBuffer_ = static_cast<ColorRGBA8*>(resizeAlignedBlock(kBufferAlignment, bytes, finalBuffer_));
    std::memset(compositedBuffer_, 0, bytes);
    std::memset(finalBuffer_, 0, bytes);

    // Everything the surfaces held is gone: the whole editor is drawn again.
    uiContext_->dirtyListPBR.insertRect(IntRect{0, 0, width, height});
    return finalImage();
}

void GUIGraphics::gatherDirtyAreas()
{
    // Both lists are drained here on the UI thread; marks inserted from other threads after this
    // point wait for the next frame.
    uiContext_->dirtyListRaw.drainInto(rawAreas_);
    uiContext_->dirtyListPBR.drainInto(pbrAreas_);

    // Marks may lie outside a window the host made smaller than the editor.
    clampList(rawAreas_, width_, height_);
    // makeBoxesDisjoint consumes its input, so each list is copied to scratch and rebuilt disjoint
    // in its own storage.
    copyList(rawAreas_, scratchAreas_);
    rawAreas_.clear();
    makeBoxesDisjoint(scratchAreas_, rawAreas_);
    copyList(pbrAreas_, scratchAreas_);
    pbrAreas_.clear();
    makeBoxesDisjoint(scratchAreas_, pbrAreas_);

    grownPBRAreas_.clear();
    const int32_t m = compositeMargin_;
    // Each PBR area grows by the margin on every side, saturating at the 32-bit limits, then is
    // clamped; e.g. margin 4 on {10,10,20,20} in a 100×100 surface gives {6,6,24,24}, and
    // {0,0,5,5} gives {0,0,9,9}.
    for (const IntRect& r : pbrAreas_) {
        const IntRect grown{int32_t(std::max<int64_t>(int64_t(r.minX) - m, INT32_MIN)),
                            int32_t(std::max<int64_t>(int64_t(r.minY) - m, INT32_MIN)),
                            int32_t(std::min<int64_t>(int64_t(r.maxX) + m, INT32_MAX)),
                            int32_t(std::min<int64_t>(int64_t(r.maxY) + m, INT32_MAX))};
        grownPBRAreas_.append(clampRect(grown, width_, height_));
    }
    compositeAreas_.clear();
    // The grown areas overlap each other again and are made disjoint for tiling. The pass reorders
    // and extends grownPBRAreas_, yet every removed entry lies inside one that stays, so the list
    // still covers the same pixels and can seed updateAreas_.
    makeBoxesDisjoint(grownPBRAreas_, compositeAreas_);

    // updateAreas_ is every pixel the window must receive: grown PBR areas plus raw areas,
    // overlaps allowed; dirtyBounds reads it, and its disjoint copy drives the copying, raw
    // painting and conversion.
    copyList(grownPBRAreas_, updateAreas_);
    for (const IntRect& r : rawAreas_)
        updateAreas_.append(r);
    copyList(updateAreas_, scratchAreas_);
    disjointUpdateAreas_.clear();
    makeBoxesDisjoint(scratchAreas_, disjointUpdateAreas_);
}

void GUIGraphics::collectDrawLists()
{
    rawDrawList_.clear();
    pbrDrawList_.clear();
    gatherDrawables(rawDrawList_, pbrDrawList_);
    // Stable sorts, so elements that compare equal keep tree pre-order.
    stableSortInPlace(rawDrawList_.ptr(), int32_t(rawDrawList_.length()), compareStackingAscending);
    stableSortInPlace(pbrDrawList_.ptr(), int32_t(pbrDrawList_.length()), compareStackingAscending);
}

template <class Paint>
void GUIGraphics::paintInBatches(Vec<UIElement*>& list, Paint& paint)
{
    // Greedy batches of consecutive entries: a batch ends just before the first element whose
    // position intersects any already in it, so elements painted together never overlap. E.g.
    // A{0,0,10,10}, B{20,0,30,10}, C{5,5,15,15} give batches {A, B} and {C}. Batches follow list
    // order.
    size_t start = 0;
    while (start < list.length()) {
        size_t end = start + 1;
        for (; end < list.length(); ++end) {
            bool overlaps = false;
            for (size_t k = start; k < end && !overlaps; ++k)
                overlaps = rectsIntersect(list[end]->position, list[k]->position);
            if (overlaps)
                break;
        }
        UIElement* const* batch = list.ptr() + start;
        threadPool_->runParallel([&](int32_t taskIndex, int32_t) { paint(batch[taskIndex]); }, int32_t(end - start));
        start = end;
    }
}

void GUIGraphics::paintRawElements()
{
    // Raw elements repaint every disjoint update area, not only raw marks, because renderFrame has
    // just copied the composited PBR result over those areas of the final image.
    if (disjointUpdateAreas_.length() == 0)
        return;
    const ImageView<ColorRGBA8> image = finalImage();
    auto paint = [&](UIElement* element) {
        element->paintRawInAreas(disjointUpdateAreas_.ptr(), disjointUpdateAreas_.length(), image);
    };
    paintInBatches(rawDrawList_, paint);
}

void GUIGraphics::paintPBRElements()
{
    // A map without levels (an empty surface) leaves nothing to paint into.
    if (pbrAreas_.length() == 0 || diffuseMap_.levelCount() == 0 || depthMap_.levelCount() == 0 ||
        materialMap_.levelCount() == 0)
        return;
    const ImageView<ColorRGBA8> diffuse = diffuseMap_.level(0).view();
    const ImageView<ColorL16> depth = depthMap_.level(0).view();
    const ImageView<ColorRGBA8> material = materialMap_.level(0).view();
    auto paint = [&](UIElement* element) {
        // PBR elements get the ungrown areas; the margin only widens what is composited and shown.
        element->paintPBRInAreas(pbrAreas_.ptr(), pbrAreas_.length(), diffuse, depth, material);
    };
    paintInBatches(pbrDrawList_, paint);
}

void GUIGraphics::updateMipLevels()
{
    if (pbrAreas_.length() == 0)
        return;
    // Separate copies, because downsampleArea turns each area into its extent at level k, which is
    // then the input for level k+1.
    copyList(pbrAreas_, diffuseMipAreas_);
    copyList(pbrAreas_, depthMipAreas_);
    for (int32_t k = 1; k < diffuseMap_.levelCount(); ++k) {
        // Level 1 of the diffuse map uses a premultiplied box filter and deeper levels cubic; the
        // depth map below uses box for levels 1 and 2 and cubic deeper.
        const DownsampleFilter filter = k == 1 ? DownsampleFilter::premultipliedBox : DownsampleFilter::cubic;
        for (IntRect& area : diffuseMipAreas_)
            area = diffuseMap_.downsampleArea(k, area, filter);
    }
    if (depthMap_.levelCount() > 0) {
        // extendEdgesIntoBorder runs on depth level 0 for every painted area before any depth
        // level is downsampled from it.
        for (const IntRect& area : depthMipAreas_)
            depthMap_.level(0).extendEdgesIntoBorder(area);
    }
    for (int32_t k = 1; k < depthMap_.levelCount(); ++k) {
        const DownsampleFilter filter = k <= 2 ? DownsampleFilter::box : DownsampleFilter::cubic;
        for (IntRect& area : depthMipAreas_)
            area = depthMap_.downsampleArea(k, area, filter);
    }
}

void GUIGraphics::runCompositor(const ImageView<ColorRGBA8>& output)
{
    tiles_.clear();
    // Only compositeAreas_ (grown, clamped, disjoint) are tiled, so no pixel is composed twice in
    // one frame; no tiles means no compositor call.
    splitIntoTiles(kTileSize, kTileSize, compositeAreas_.ptr(), compositeAreas_.length(), tiles_);
    if (tiles_.length() == 0)
        return;
    compositor_->composeTiles(output, tiles_.ptr(), tiles_.length(), diffuseMap_, materialMap_, depthMap_);
}

void GUIGraphics::convertForWindow(WindowPixelLayout layout)
{
    const ImageView<ColorRGBA8> image = finalImage();
    for (const IntRect& area : disjointUpdateAreas_) {
        const IntRect r = clampRect(area, width_, height_);
        if (!r.isEmpty())
            convertAreaForLayout(image.subView(r.minX, r.minY, r.maxX, r.maxY), layout);
    }
}

void GUIGraphics::renderFrame(WindowPixelLayout layout)
{
    // An empty or unallocated surface skips all drawing, but the area lists are still cleared
    // below so marks do not pile up.
    if (width_ > 0 && height_ > 0 && finalBuffer_) {
        collectDrawLists();
        paintPBRElements();
        updateMipLevels();
        runCompositor(compositedImage());
        const ImageView<ColorRGBA8> composited = compositedImage();
        const ImageView<ColorRGBA8> image = finalImage();
        // The composited buffer keeps the PBR result between frames; copying it into the final
        // image over each update area removes the raw layer and the earlier conversion there, so
        // raw elements draw fresh on top and convertForWindow converts each pixel once.
        for (const IntRect& area : disjointUpdateAreas_) {
            const IntRect r = clampRect(area, width_, height_);
            if (r.isEmpty())
                continue;
            const size_t rowBytes = size_t(r.maxX - r.minX) * sizeof(ColorRGBA8);
            for (int32_t y = r.minY; y < r.maxY; ++y)
                std::memcpy(image.row(y) + r.minX, composited.row(y) + r.minX, rowBytes);
        }
        paintRawElements();
        convertForWindow(layout);
    }
    pbrAreas_.clear();
    rawAreas_.clear();
}

// ---------------------------------------------------------------------------
// Window listener

void GUIGraphics::WindowListener::endDrag()
{
    UIContext* context = editor_->uiContext_;
    if (UIElement* dragged = context->dragged) {
        // Cleared before the call: a host may close the editor from inside it
        // (some close it on a gesture's end), and closing ends a drag too.
        context->dragged = nullptr;
        dragged->dragEnded();
    }
}

bool GUIGraphics::WindowListener::mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                                               MouseInputState mouseState)
{
    UIContext* context = editor_->uiContext_;
    // Read before routing so the comparison below sees any close made during it.
    const uint32_t closes = context->closeCount;
    const bool handled = editor_->routeMouseClick(x, y, button, isDoubleClick, mouseState);
    // A host that closed the editor during the press (inside a gesture the
    // element made) gets no drag that outlives the window: its release will
    // never come.
    if (context->closeCount != closes)
        endDrag();
    // A press no element handled takes focus away from the focused element.
    if (!handled && context->focused) {
        context->focused->focusLost();
        context->focused = nullptr;
    }
    return handled;
}

bool GUIGraphics::WindowListener::mouseReleased(int32_t, int32_t, PointerButton, MouseInputState)
{
    // Every release ends any held drag and counts as handled, whatever the button or position.
    endDrag();
    return true;
}

bool GUIGraphics::WindowListener::mouseWheeled(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                                               MouseInputState mouseState)
{
    return editor_->routeMouseWheel(x, y, wheelDeltaX, wheelDeltaY, mouseState);
}

void GUIGraphics::WindowListener::mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState mouseState)
{
    UIContext* context = editor_->uiContext_;
    // No element took the hover in this walk: the last hovered element hears pointerLeft and the
    // reference is cleared.
    if (!editor_->routeMouseMove(x, y, dx, dy, mouseState, false) && context->hovered) {
        context->hovered->pointerLeft();
        context->hovered = nullptr;
    }
}

bool GUIGraphics::WindowListener::keyPressed(KeyCode key)
{
    // The focused element sees the key first; only when it declines does the key walk the tree
    // from the root.
    UIElement* focused = editor_->uiContext_->focused;
    if (focused && focused->keyPressed(key))
        return true;
    return editor_->routeKeyDown(key);
}

bool GUIGraphics::WindowListener::keyReleased(KeyCode key)
{
    UIElement* focused = editor_->uiContext_->focused;
    if (focused && focused->keyReleased(key))
        return true;
    return editor_->routeKeyUp(key);
}

void GUIGraphics::WindowListener::paint(WindowPixelLayout layout)
{
    editor_->renderFrame(layout);
}

ImageView<ColorRGBA8> GUIGraphics::WindowListener::resized(int32_t width, int32_t height)
{
    return editor_->resizeSurfaces(width, height);
}

void GUIGraphics::WindowListener::collectDirtyAreas()
{
    editor_->gatherDirtyAreas();
}

IntRect GUIGraphics::WindowListener::dirtyBounds()
{
    // Bounds of updateAreas_, which covers the same pixels as its disjoint copy; current only
    // after gatherDirtyAreas for the frame.
    return boundingRect(editor_->updateAreas_.ptr(), editor_->updateAreas_.length());
}

void GUIGraphics::WindowListener::captureLost()
{
    // Losing the pointer capture ends a drag as a release would.
    endDrag();
}

void GUIGraphics::WindowListener::tick(double dt, double time)
{
    editor_->tickTree(dt, time);
}

void GUIGraphics::WindowListener::windowDestroyed()
{
    // Nothing is reported from here: the host is destroying windows. The
    // event in progress, if any, reports nothing more, and closeEditor, which
    // the host still calls, ends a drag held.
    ++editor_->uiContext_->closeCount;
}

} // namespace plugkit
