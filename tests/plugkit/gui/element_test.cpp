/*
 * Exercises the GUI element layer: rectangle helpers, DirtyList insertion and draining, event
 * routing through a small UIElement tree, per-layer dirty marking, drawable gathering, clipped
 * painting and the blending of buffered elements. Probe overrides the handlers to log its name and
 * the coordinates it receives into a shared vector. Tree builds a fixed four-element hierarchy
 * whose press and move helpers reproduce what a window listener does with unhandled events. The
 * buffered tests draw known patterns into an element's buffers and compare the composited image
 * with integer blend formulas worked out here.
 */
#include "plugkit/gui/element.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/graphics/mipmap.h"
#include "recttest.h"

using namespace plugkit;
using recttest::toVector;

namespace {

// ---------------------------------------------------------------------------
// Rectangles and the dirty list

TEST(RectRules, EmptyIntersectionAndContainment)
{
    // Rectangles are half-open, [min, max). Zero width or height and inverted rectangles all count
    // as empty.
    EXPECT_TRUE((IntRect{3, 3, 3, 9}).isEmpty());
    EXPECT_TRUE((IntRect{5, 5, 2, 9}).isEmpty()); // inverted
    EXPECT_TRUE((IntRect{0, 9, 4, 2}).isEmpty());
    EXPECT_FALSE((IntRect{0, 0, 1, 1}).isEmpty());

    EXPECT_EQ(intersectRects({0, 0, 10, 10}, {5, 5, 15, 15}), (IntRect{5, 5, 10, 10}));
    // Under half-open bounds, a shared edge is not an intersection.
    EXPECT_TRUE(intersectRects({0, 0, 10, 10}, {10, 0, 20, 10}).isEmpty()); // touching edges
    EXPECT_FALSE(rectsIntersect({0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_FALSE(rectsIntersect({0, 0, 10, 10}, {8, 8, 2, 2})); // an inverted one meets nothing
    EXPECT_TRUE(rectContains({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_FALSE(rectContains({0, 0, 10, 10}, {0, 0, 11, 10}));
    // Clamps to [0, width) × [0, height) of the given size.
    EXPECT_EQ(clampRect({-5, -5, 700, 20}, 600, 300), (IntRect{0, 0, 600, 20}));
}

// One DirtyList scenario: rectangles inserted first, one more inserted, and the exact drained list
// expected, in order.
struct InsertCase {
    const char* name;
    std::vector<IntRect> before;
    IntRect inserted;
    std::vector<IntRect> after;
};

TEST(DirtyList, InsertRectCases)
{
    // The expected lists show the rule. An older rectangle overlapped by the new one is replaced
    // by its uncovered pieces: first a band across its full width, then side parts. The new
    // rectangle is appended last. For example, {0,0,10,10} under {5,5,15,15} leaves {0,0,10,5} and
    // {0,5,5,10}. Empty, inverted and fully covered inserts leave the list unchanged.
    const InsertCase cases[] = {
        {"empty changes nothing", {{0, 0, 10, 10}}, {4, 4, 4, 8}, {{0, 0, 10, 10}}},
        {"inverted is never stored", {}, {10, 10, 5, 5}, {}},
        {"inverted into a list", {{0, 0, 10, 10}}, {20, 20, 0, 0}, {{0, 0, 10, 10}}},
        {"covered changes nothing", {{0, 0, 10, 10}}, {2, 2, 4, 4}, {{0, 0, 10, 10}}},
        {"covering removes", {{0, 0, 10, 10}, {12, 12, 14, 14}}, {0, 0, 20, 20}, {{0, 0, 20, 20}}},
        {"overlap cuts the old one", {{0, 0, 10, 10}}, {5, 5, 15, 15}, {{0, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 15, 15}}},
        {"three parts", {{0, 0, 10, 10}}, {4, 4, 6, 20}, {{0, 0, 10, 4}, {0, 4, 4, 10}, {6, 4, 10, 10}, {4, 4, 6, 20}}},
        {"disjoint appends", {{0, 0, 10, 10}}, {10, 0, 20, 10}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        DirtyList list;
        for (const IntRect& r : c.before)
            list.insertRect(r);
        list.insertRect(c.inserted);
        Vec<IntRect> out;
        list.drainInto(out);
        EXPECT_EQ(toVector(out), c.after);
        // drainInto appends without clearing out, so an unchanged length shows the second drain
        // added nothing.
        list.drainInto(out); // drained means empty
        EXPECT_EQ(out.length(), c.after.size());
    }
}

TEST(DirtyList, RandomInsertionsStayDisjointAndCoverTheUnion)
{
    std::mt19937 random(7);
    // The range −4..36 yields many empty and inverted rectangles, as well as heavy overlaps.
    std::uniform_int_distribution<int32_t> coordinate(-4, 36);
    for (int round = 0; round < 50; ++round) {
        DirtyList list;
        std::vector<IntRect> inserted;
        for (int i = 0; i < 30; ++i) {
            const IntRect r{coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
            inserted.push_back(r);
            list.insertRect(r);
        }
        Vec<IntRect> out;
        list.drainInto(out);
        const std::vector<IntRect> result = toVector(out);
        SCOPED_TRACE(round);
        EXPECT_TRUE(recttest::disjointAndNonEmpty(result));
        // Pixel sets are compared rather than rectangle lists, because the cut pieces depend on
        // insertion order.
        EXPECT_EQ(recttest::coveredPixels(result), recttest::coveredPixels(inserted));
    }
}

// ---------------------------------------------------------------------------
// Routing

// An element that records what happens to it.
class Probe : public UIElement {
public:
    // log is held by reference, so all probes of a tree write into one shared vector in call
    // order.
    Probe(UIContext* context, std::string name, std::vector<std::string>& log, LayerFlags flags = 0)
        : UIElement(context, flags), name(std::move(name)), log(log)
    {}

    // Logs the coordinates the router passes in. The tests show these are relative to the
    // element's position.
    bool mousePressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, MouseInputState) override
    {
        record("pressed " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(int(button)) +
               (isDoubleClick ? " double" : ""));
        // Returning true claims the press; the router then starts a drag and moves focus to this
        // element.
        return acceptsClick;
    }
    bool mouseWheeled(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState) override
    {
        record("wheel " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dy));
        return acceptsWheel;
    }
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseInputState) override
    {
        record("moved " + std::to_string(x) + "," + std::to_string(y));
    }
    void dragStarted() override { record("dragStarted"); }
    void dragMoved(int32_t x, int32_t y, int32_t, int32_t, MouseInputState) override
    {
        record("dragMoved " + std::to_string(x) + "," + std::to_string(y));
    }
    void dragEnded() override { record("dragEnded"); }
    void pointerEntered() override { record("entered"); }
    void pointerLeft() override { record("left"); }
    void focusGained() override { record("focusGained"); }
    void focusLost() override { record("focusLost"); }
    bool keyPressed(KeyCode key) override
    {
        record("key " + std::to_string(int(key)));
        // Reports a key as handled only when handlesKeys is set; otherwise routing keeps walking.
        return handlesKeys;
    }
    bool keyReleased(KeyCode key) override
    {
        record("keyUp " + std::to_string(int(key)));
        return handlesKeys;
    }
    void tick(double, double) override { record("tick"); }

    // Each entry is prefixed with the probe's name, so one log shows which element saw what.
    void record(const std::string& what) { log.push_back(name + ": " + what); }

    std::string name;
    std::vector<std::string>& log;
    bool acceptsClick = true;
    bool acceptsWheel = true;
    bool handlesKeys = false;
};

// root (0,0)-(100,100) accepts nothing; a (10,10)-(50,50) and b (30,30)-(70,70)
// overlap; c (80,80)-(90,90) is a child of b.
struct Tree {
    // context and log get their member initialisers before this body runs, so the probes can use
    // both. All positions are in the root's coordinates; c lies outside its parent b.
    Tree()
    {
        root = createObject<Probe>(context, "root", log);
        root->acceptsClick = root->acceptsWheel = false;
        a = createObject<Probe>(context, "a", log);
        b = createObject<Probe>(context, "b", log);
        c = createObject<Probe>(context, "c", log);
        root->attachChild(a);
        root->attachChild(b);
        b->attachChild(c);
        root->position = {0, 0, 100, 100};
        a->position = {10, 10, 50, 50};
        b->position = {30, 30, 70, 70};
        c->position = {80, 80, 90, 90};
    }
    ~Tree()
    {
        // The root is destroyed before the context it was created in.
        destroyObject(root);
        destroyObject(context);
    }

    // What the window's listener does with a press that nobody accepts.
    bool press(int32_t x, int32_t y)
    {
        // Unlike the router, the listener clears focus when no element takes the press; the drag
        // is left alone.
        const bool handled = root->routeMouseClick(x, y, PointerButton::left, false, MouseInputState{});
        if (!handled && context->focused) {
            context->focused->focusLost();
            context->focused = nullptr;
        }
        return handled;
    }
    void move(int32_t x, int32_t y)
    {
        // A move that reaches no element ends the hover here, and only once, because hovered is
        // then null.
        if (!root->routeMouseMove(x, y, 0, 0, MouseInputState{}, false) && context->hovered) {
            context->hovered->pointerLeft();
            context->hovered = nullptr;
        }
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping returns everything logged so far and leaves the log empty for the next step.
        out.swap(log);
        return out;
    }

    // Each Tree gets its own context, so every case starts with nothing hovered, dragged or
    // focused.
    UIContext* context = makeUIContext();
    std::vector<std::string> log;
    Probe* root;
    Probe* a;
    Probe* b;
    Probe* c;
};

using Log = std::vector<std::string>;

TEST(Routing, AcceptedClickStartsDragAndTakesFocus)
{
    Tree t;
    // (15,12) lies only inside a, at local (5,2). The left button logs as 0.
    EXPECT_TRUE(t.press(15, 12));
    // The handler comes first, then dragStarted, then focusGained.
    EXPECT_EQ(t.take(), (Log{"a: pressed 5,2 b0", "a: dragStarted", "a: focusGained"}));
    EXPECT_EQ(t.context->dragged, t.a);
    EXPECT_EQ(t.context->focused, t.a);
}

TEST(Routing, UnacceptedClickClearsFocusAndKeepsTheDrag)
{
    Tree t;
    t.press(15, 12);
    t.take();
    EXPECT_FALSE(t.press(5, 5)); // only the root is there, and it accepts nothing
    EXPECT_EQ(t.take(), (Log{"root: pressed 5,5 b0", "a: focusLost"}));
    EXPECT_EQ(t.context->focused, nullptr);
    // The drag on a survives a press that nobody accepts.
    EXPECT_EQ(t.context->dragged, t.a);
}

TEST(Routing, SecondAcceptedClickEndsTheFirstDragFirst)
{
    Tree t;
    t.press(15, 12);
    t.take();
    t.press(60, 60);
    // The old drag ends before the new one starts, and focus is lost before it is gained.
    EXPECT_EQ(t.take(),
              (Log{"b: pressed 30,30 b0", "a: dragEnded", "b: dragStarted", "a: focusLost", "b: focusGained"}));
    t.press(60, 60); // the same element again
    // Pressing the focused element again restarts its drag but sends no focus events.
    EXPECT_EQ(t.take(), (Log{"b: pressed 30,30 b0", "b: dragEnded", "b: dragStarted"}));
}

TEST(Routing, StackingOrderOfSiblingsAndParent)
{
    {
        SCOPED_TRACE("equal zOrder: the earlier-attached sibling is asked first");
        Tree t;
        // (40,40) is inside both a and b.
        t.press(40, 40);
        EXPECT_EQ(t.take()[0], "a: pressed 30,30 b0");
    }
    {
        SCOPED_TRACE("a higher zOrder goes first");
        Tree t;
        t.b->zOrder = 1;
        t.press(40, 40);
        EXPECT_EQ(t.take()[0], "b: pressed 10,10 b0");
    }
    {
        SCOPED_TRACE("extreme orders compare without overflow");
        Tree t;
        t.a->zOrder = INT32_MIN;
        t.b->zOrder = INT32_MAX;
        t.root->zOrder = INT32_MIN;
        t.press(40, 40);
        // b still wins. The orders must be compared without subtracting them, since INT32_MAX −
        // INT32_MIN overflows.
        EXPECT_EQ(t.take()[0], "b: pressed 10,10 b0");
    }
    {
        SCOPED_TRACE("children below the parent's zOrder come after the parent");
        Tree t;
        t.root->acceptsClick = true;
        t.a->zOrder = -1;
        t.b->zOrder = -1;
        t.press(40, 40);
        // With both children at −1 and the root at 0, the root is asked before them and accepts
        // the press.
        EXPECT_EQ(t.take()[0], "root: pressed 40,40 b0");
    }
    {
        SCOPED_TRACE("an element that misses is not asked, its children are");
        Tree t;
        // (85,85) misses b's (30,30)–(70,70) but hits its child c.
        t.press(85, 85);
        EXPECT_EQ(t.take(), (Log{"c: pressed 5,5 b0", "c: dragStarted", "c: focusGained"}));
    }
    {
        SCOPED_TRACE("the wheel walks the same way and touches neither drag nor focus");
        Tree t;
        EXPECT_TRUE(t.root->routeMouseWheel(40, 40, 0, -2, MouseInputState{}));
        EXPECT_EQ(t.take(), (Log{"a: wheel 30,30 -2"}));
        EXPECT_EQ(t.context->dragged, nullptr);
        EXPECT_EQ(t.context->focused, nullptr);
    }
}

TEST(Routing, HoverFollowsTheFirstElementUnderThePointer)
{
    Tree t;
    t.move(40, 40); // a and b both: both move, a is hovered
    // Every element under the pointer is moved, in stacking order with the root last. entered
    // precedes the first element's move.
    EXPECT_EQ(t.take(), (Log{"a: entered", "a: moved 30,30", "b: moved 10,10", "root: moved 40,40"}));
    EXPECT_EQ(t.context->hovered, t.a);
    t.move(60, 60);
    // The old hover's left comes before the new one's entered.
    EXPECT_EQ(t.take(), (Log{"a: left", "b: entered", "b: moved 30,30", "root: moved 60,60"}));
    t.move(5, 5);
    EXPECT_EQ(t.take(), (Log{"b: left", "root: entered", "root: moved 5,5"}));
    t.move(150, 150); // off every element: pointerLeft once
    // routeMouseMove finds nothing under the pointer, so move() ends the root's hover.
    EXPECT_EQ(t.take(), (Log{"root: left"}));
    EXPECT_EQ(t.context->hovered, nullptr);
    t.move(160, 160);
    // Nothing is hovered any more, so a further miss logs nothing.
    EXPECT_TRUE(t.take().empty());
}

TEST(Routing, DraggedElementFollowsThePointerOutside)
{
    Tree t;
    t.press(15, 12);
    t.take();
    t.move(95, 5);
    // a keeps receiving drag moves in its local coordinates, negative here, and gets no ordinary
    // move. Hover is tracked separately.
    EXPECT_EQ(t.take(), (Log{"a: dragMoved 85,-5", "root: entered", "root: moved 95,5"}));
}

TEST(Routing, KeysWalkTheTreeInAttachOrder)
{
    Tree t;
    t.c->handlesKeys = true;
    EXPECT_TRUE(t.root->routeKeyDown(KeyCode::enter));
    // A pre-order walk: the parent first, then its children depth-first in attach order. The walk
    // stops only when a handler returns true, here the last one.
    EXPECT_EQ(t.take(), (Log{"root: key 68", "a: key 68", "b: key 68", "c: key 68"}));
    t.c->handlesKeys = false;
    EXPECT_FALSE(t.root->routeKeyUp(KeyCode::space));
    // No element handles the release, so every element sees it and the result is false.
    EXPECT_EQ(t.take(), (Log{"root: keyUp 0", "a: keyUp 0", "b: keyUp 0", "c: keyUp 0"}));
}

TEST(Routing, HitTestEdges)
{
    Tree t;
    // hitTest takes local coordinates. a is 40×40, so 0..39 hit and 40 misses.
    EXPECT_FALSE(t.a->hitTest(-1, 0));
    EXPECT_FALSE(t.a->hitTest(0, -1));
    EXPECT_TRUE(t.a->hitTest(0, 0));
    EXPECT_TRUE(t.a->hitTest(39, 39));
    EXPECT_FALSE(t.a->hitTest(40, 39));
    t.a->position = {10, 10, 10, 50};
    // A position of zero width hits nothing.
    EXPECT_FALSE(t.a->hitTest(0, 0));
}

TEST(Routing, TickReachesAnimatedElementsVisibleOrNot)
{
    UIContext* context = makeUIContext();
    std::vector<std::string> log;
    Probe* root = createObject<Probe>(context, "root", log, kLayerRaw);
    Probe* hidden = createObject<Probe>(context, "hidden", log, kLayerAnimated);
    Probe* still = createObject<Probe>(context, "still", log, kLayerPBR);
    Probe* inner = createObject<Probe>(context, "inner", log, kLayerAnimated | kLayerRaw);
    root->attachChild(hidden);
    root->attachChild(still);
    still->attachChild(inner);
    hidden->visible = false;
    // Only elements flagged kLayerAnimated tick, even hidden ones and those under a parent without
    // the flag. The checks below show that ticking leaves the tree's structure unchanged.
    root->tickTree(0.015, 1.0);
    EXPECT_EQ(log, (Log{"hidden: tick", "inner: tick"}));
    EXPECT_EQ(inner->parent, still);
    EXPECT_EQ(root->children.length(), 2u);
    destroyObject(root);
    destroyObject(context);
}

// ---------------------------------------------------------------------------
// Dirty marking and drawables

TEST(DirtyMarking, LayerChoiceAndTranslation)
{
    struct Case {
        LayerFlags flags;
        DirtyLayer layer;
        bool toPBR;
        bool toRaw;
    };
    // own follows the flags: raw alone marks raw, PBR alone or with raw marks PBR, and animated
    // alone marks neither. An explicit raw or pbr layer overrides the flags, and values outside
    // the enum mark nothing.
    const Case cases[] = {
        {kLayerRaw, DirtyLayer::own, false, true},
        {kLayerPBR, DirtyLayer::own, true, false},
        {kLayerRaw | kLayerPBR, DirtyLayer::own, true, false},
        {kLayerAnimated, DirtyLayer::own, false, false},
        {kLayerAnimated, DirtyLayer::raw, false, true},
        {kLayerRaw, DirtyLayer::pbr, true, false},
        {kLayerRaw, DirtyLayer(3), false, false},
        {kLayerRaw, DirtyLayer(-1), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " layer " << int(c.layer));
        UIContext* context = makeUIContext();
        UIElement element(context, c.flags);
        element.position = {100, 50, 140, 70};
        element.markDirtyWhole(c.layer);
        // The rectangle is local: offset by the position (100,50), it becomes {90,55,105,80},
        // reaching outside the element.
        element.markDirty({-10, 5, 5, 30}, c.layer); // partly outside: inserted unclipped
        Vec<IntRect> pbr, raw;
        context->dirtyListPBR.drainInto(pbr);
        context->dirtyListRaw.drainInto(raw);
        const std::vector<IntRect> expected{{100, 50, 140, 70}, {90, 55, 105, 80}};
        const std::vector<IntRect> none;
        // The second mark cuts the first around itself.
        const auto covered = recttest::coveredPixels(expected);
        EXPECT_EQ(recttest::coveredPixels(toVector(pbr)), c.toPBR ? covered : recttest::coveredPixels(none));
        EXPECT_EQ(recttest::coveredPixels(toVector(raw)), c.toRaw ? covered : recttest::coveredPixels(none));
        destroyObject(context);
    }
}

TEST(DirtyMarking, GatherDrawablesSkipsInvisibleSubtrees)
{
    UIContext* context = makeUIContext();
    std::vector<std::string> log;
    Probe* root = createObject<Probe>(context, "root", log, kLayerRaw);
    Probe* both = createObject<Probe>(context, "both", log, kLayerRaw | kLayerPBR);
    Probe* hidden = createObject<Probe>(context, "hidden", log, kLayerPBR);
    Probe* underHidden = createObject<Probe>(context, "underHidden", log, kLayerRaw);
    Probe* pbrOnly = createObject<Probe>(context, "pbrOnly", log, kLayerPBR);
    root->attachChild(both);
    root->attachChild(hidden);
    hidden->attachChild(underHidden);
    both->attachChild(pbrOnly);
    hidden->visible = false;
    Vec<UIElement*> raw, pbr;
    root->gatherDrawables(raw, pbr);
    // Each list is built in pre-order from the layer flags. both appears in both lists, and
    // hidden's whole subtree is skipped, its child included.
    EXPECT_EQ(std::vector<UIElement*>(raw.begin(), raw.end()), (std::vector<UIElement*>{root, both}));
    EXPECT_EQ(std::vector<UIElement*>(pbr.begin(), pbr.end()), (std::vector<UIElement*>{both, pbrOnly}));
    destroyObject(root);
    destroyObject(context);
}

// Records the views and rectangles it is asked to draw.
class DrawProbe : public UIElement {
public:
    using UIElement::UIElement;
    // Records what paintRawInAreas passes: the view's origin and size, and the rectangles relative
    // to that view.
    void drawRawLayer(const ImageView<ColorRGBA8>& image, const IntRect* rects, size_t count) override
    {
        origin = image.pixels;
        viewWidth = image.width;
        viewHeight = image.height;
        pieces.assign(rects, rects + count);
        ++calls;
    }
    ColorRGBA8* origin = nullptr;
    int32_t viewWidth = 0, viewHeight = 0;
    std::vector<IntRect> pieces;
    int calls = 0;
};

TEST(DirtyMarking, PaintInAreasClipsToPositionAndImage)
{
    std::vector<ColorRGBA8> pixels(20 * 10);
    const ImageView<ColorRGBA8> image{20, 10, 80, pixels.data()};
    UIContext* context = makeUIContext();
    DrawProbe element(context, kLayerRaw);
    element.position = {-4, 2, 8, 14}; // sticks out left and below
    const IntRect areas[] = {{0, 0, 3, 3}, {5, 5, 30, 30}, {10, 0, 20, 10}, {2, 2, 2, 9}};
    element.paintRawInAreas(areas, 4, image);
    EXPECT_EQ(element.calls, 1);
    // The position clipped to the image is {0,2,8,10}, so the view starts at row 2, column 0, and
    // is 8×8.
    EXPECT_EQ(element.origin, pixels.data() + 2 * 20);
    EXPECT_EQ(element.viewWidth, 8);
    EXPECT_EQ(element.viewHeight, 8);
    // Areas are clipped to that rectangle and made relative to it. {0,0,3,3} becomes {0,2,3,3},
    // then {0,0,3,1}; {5,5,30,30} becomes {5,5,8,10}, then {5,3,8,8}. The other two areas are
    // empty and dropped, and both pieces arrive in one call.
    EXPECT_EQ(element.pieces, (std::vector<IntRect>{{0, 0, 3, 1}, {5, 3, 8, 8}}));

    element.paintRawInAreas(areas + 2, 1, image); // nothing inside: no call
    EXPECT_EQ(element.calls, 1);
    element.position = {20, 0, 30, 10}; // outside the image
    element.paintRawInAreas(areas, 4, image);
    EXPECT_EQ(element.calls, 1);
    destroyObject(context);
}

// ---------------------------------------------------------------------------
// Buffered elements

// Colour (x * 10, y * 10, 7, 200), opacity (x + y) * 20 clamped to 255.
class PatternRaw : public UIBufferedElementRaw {
public:
    using UIBufferedElementRaw::UIBufferedElementRaw;
    // These checks require every draw, redraws included, to start from buffers with opacity 0 and
    // colour alpha 255.
    void drawBufferedRaw(const ImageView<ColorRGBA8>& color, const ImageView<uint8_t>& opacity) override
    {
        ++draws;
        for (int32_t y = 0; y < color.height; ++y)
            for (int32_t x = 0; x < color.width; ++x) {
                EXPECT_EQ(opacity.at(x, y), 0);
                EXPECT_EQ(color.at(x, y).a, 255);
                color.at(x, y) = ColorRGBA8{uint8_t(x * 10), uint8_t(y * 10), 7, 200};
                opacity.at(x, y) = uint8_t(std::min((x + y) * 20, 255));
            }
    }
    int draws = 0;
};

// Rounded 8-bit blend of src over dst at alpha a. Example: src 200 over dst 80 at 128 gives (25600
// + 10160 + 127) / 255 = 140.
uint8_t modelBlend(int src, int dst, int a)
{
    return uint8_t((src * a + dst * (255 - a) + 127) / 255);
}

TEST(BufferedElements, RawBlendsAtTheRightBufferOffsetWhenClipped)
{
    // One position sticks out above and left of the image; the other lies inside it.
    for (const IntRect position : {IntRect{-3, -2, 5, 4}, IntRect{2, 1, 10, 7}}) {
        SCOPED_TRACE(testing::Message() << position.minX << "," << position.minY);
        std::vector<ColorRGBA8> pixels(12 * 8, ColorRGBA8{50, 60, 70, 80});
        const ImageView<ColorRGBA8> image{12, 8, 48, pixels.data()};
        UIContext* context = makeUIContext();
        PatternRaw element(context, kLayerRaw);
        element.position = position;
        const IntRect whole{0, 0, 12, 8};
        element.paintRawInAreas(&whole, 1, image);
        EXPECT_EQ(element.draws, 1);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                ColorRGBA8 expected{50, 60, 70, 80};
                // Buffer coordinates: at position (−3,−2), image pixel (0,0) shows buffer pixel
                // (3,2).
                const int bx = x - position.minX, by = y - position.minY;
                if (bx >= 0 && by >= 0 && x < position.maxX && y < position.maxY) {
                    const int a = std::min((bx + by) * 20, 255);
                    // Where opacity is 0, the destination stays as it was.
                    if (a != 0)
                        expected = ColorRGBA8{modelBlend(bx * 10, 50, a), modelBlend(by * 10, 60, a),
                                              modelBlend(7, 70, a), modelBlend(200, 80, a)};
                }
                const ColorRGBA8 got = image.at(x, y);
                ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << x << "," << y;
            }
        // Redrawn into the buffers only after a dirty mark.
        element.paintRawInAreas(&whole, 1, image);
        // Still one draw: the buffers are reused until the element is marked dirty.
        EXPECT_EQ(element.draws, 1);
        element.markDirtyWhole(DirtyLayer::own);
        element.paintRawInAreas(&whole, 1, image);
        EXPECT_EQ(element.draws, 2);
        destroyObject(context);
    }
}

// Depth src everywhere with the given opacity; diffuse and material plain.
class DepthPBR : public UIBufferedElementPBR {
public:
    using UIBufferedElementPBR::UIBufferedElementPBR;
    // These checks fix the starting buffers: depth 15000, diffuse red 128, material green 255.
    // Each column gets its own depth value and depth opacity. Diffuse is opaque only on row 0,
    // material opacity is 128 everywhere, and the material colour is left as it starts.
    void drawBufferedPBR(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                         const ImageView<ColorRGBA8>& material, const ImageView<uint8_t>& diffuseOpacity,
                         const ImageView<uint8_t>& depthOpacity, const ImageView<uint8_t>& materialOpacity) override
    {
        for (int32_t y = 0; y < depth.height; ++y)
            for (int32_t x = 0; x < depth.width; ++x) {
                EXPECT_EQ(depth.at(x, y).l, 15000);
                EXPECT_EQ(diffuse.at(x, y).r, 128);
                EXPECT_EQ(material.at(x, y).g, 255);
                depth.at(x, y).l = depthValues[size_t(x)];
                depthOpacity.at(x, y) = depthAlphas[size_t(x)];
                diffuse.at(x, y) = ColorRGBA8{10, 20, 30, 40};
                diffuseOpacity.at(x, y) = uint8_t(y == 0 ? 255 : 0);
                materialOpacity.at(x, y) = 128;
            }
    }
    std::vector<uint16_t> depthValues;
    std::vector<uint8_t> depthAlphas;
};

TEST(BufferedElements, PBRDepthBlendIsExactAtTheExtremes)
{
    // The columns cover full, half, zero-source, minimal, middling and zero opacity.
    const std::vector<uint16_t> src{65535, 65535, 0, 40000, 12345, 65535};
    const std::vector<uint8_t> alpha{255, 128, 255, 1, 200, 0};
    const uint16_t dst = 30000;
    Mipmap<ColorRGBA8> diffuse, material;
    Mipmap<ColorL16> depth;
    diffuse.allocateLevels(0, 6, 2);
    material.allocateLevels(0, 6, 2);
    depth.allocateLevels(0, 6, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            diffuse.level(0).row(y)[x] = ColorRGBA8{200, 200, 200, 200};
            material.level(0).row(y)[x] = ColorRGBA8{0, 0, 0, 0};
            depth.level(0).row(y)[x] = ColorL16{dst};
        }
    UIContext* context = makeUIContext();
    DepthPBR element(context, kLayerPBR);
    element.depthValues = src;
    element.depthAlphas = alpha;
    element.position = {0, 0, 6, 2};
    const IntRect whole{0, 0, 6, 2};
    // Composites into the level-0 views of the three maps, with one area covering the whole
    // element.
    element.paintPBRInAreas(&whole, 1, diffuse.level(0).view(), depth.level(0).view(), material.level(0).view());
    for (int32_t x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        // (src × a16 + dst × (65535 − a16) + 32768) >> 16 with a16 = a × 257, in exact integers.
        const uint64_t a16 = uint64_t(alpha[size_t(x)]) * 257;
        // a16 = a × 257 maps 255 to 65535. At a = 255 with src 65535, the sum is 65535² + 32768 =
        // 4294868993, which shifts down to 65534, matching the blendBufferedDepth check below. At
        // a = 0, dst must come back exactly.
        const uint64_t expected = alpha[size_t(x)] == 0
                                      ? dst
                                      : (uint64_t(src[size_t(x)]) * a16 + uint64_t(dst) * (65535 - a16) + 32768) >> 16;
        EXPECT_EQ(depth.level(0).row(0)[x].l, expected);
        EXPECT_EQ(depth.level(0).row(1)[x].l, expected);
    }
    EXPECT_EQ(blendBufferedDepth(65535, 0, 255), 65534);
    // Diffuse only where its opacity is set; material blended at 128.
    EXPECT_EQ(diffuse.level(0).row(0)[0].g, 20);
    EXPECT_EQ(diffuse.level(0).row(1)[0].g, 200);
    // The material buffer colour, 255 in these channels, blends over 0 at opacity 128: (32640 +
    // 127) / 255 = 128.
    EXPECT_EQ(material.level(0).row(1)[3].a, modelBlend(255, 0, 128));
    EXPECT_EQ(material.level(0).row(1)[3].g, modelBlend(255, 0, 128));
    destroyObject(context);
}

} // namespace
