/*
 * Tests the flat widgets against a UIContext. The free-standing tests cover the drawing helpers:
 * the knob's hit circle, the filmstrip frame index and area, and the clipped alpha blend of a
 * picture. The fixture tests build a filmstrip knob, a slider or an image switch over the Amount
 * or Sync parameter. They set host values, drive drags and presses, and read the pixels drawn into
 * a Canvas. Later tests check that listeners are detached when a widget is destroyed, how clicks
 * behave as gestures against a test host, and how the background editor decodes and places a PNG
 * picture. Each test frees its strips with destroyObject.
 */
#include "plugkit/flatwidgets/flatbackgroundgui.h"
#include "plugkit/flatwidgets/flatknob.h"
#include "plugkit/flatwidgets/flatslider.h"
#include "plugkit/flatwidgets/flatswitch.h"

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "tests/plugkit/graphics/pngwriter.h"
#include "tests/support/gesturehost.h"
#include "tests/support/owngestureclicks.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace plugkit;

namespace {

// A filmstrip whose frame f is filled with (f, 0, 0, 255).
OwnedImage<ColorRGBA8>* makeStrip(int32_t width, int32_t frameHeight, int32_t frames, int32_t extraRows = 0)
{
    // The caller owns the strip and frees it with destroyObject.
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(width, frameHeight * frames + extraRows);
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image->row(y)[x] = ColorRGBA8{uint8_t(y / frameHeight), 0, 0, 255};
    return image;
}

// A view over a block filled with (0, 0, 200, 255).
struct Canvas {
    // Every pixel starts with blue 200, and strip pixels have blue 0, so touched() counts the
    // pixels a draw wrote.
    Canvas(int32_t w, int32_t h) : pixels(size_t(w * h), ColorRGBA8{0, 0, 200, 255}), width(w), height(h) {}
    // Rows are packed: the pitch is width × 4 bytes, one ColorRGBA8 per pixel.
    ImageView<ColorRGBA8> view() { return ImageView<ColorRGBA8>{width, height, width * 4, pixels.data()}; }
    ColorRGBA8 at(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
    // Pixels that are no longer the fill colour.
    int32_t touched() const
    {
        int32_t n = 0;
        for (const ColorRGBA8& p : pixels)
            n += p.b != 200;
        return n;
    }
    std::vector<ColorRGBA8> pixels;
    int32_t width, height;
};

class FlatWidgets : public ::testing::Test {
protected:
    // Each test gets its own context, destroyed after the test body has ended.
    void SetUp() override { context = makeUIContext(); }
    void TearDown() override { destroyObject(context); }

    IntRect whole(const UIElement& e) const { return IntRect{0, 0, e.width(), e.height()}; }

    UIContext* context = nullptr;
    // Amount runs from 0 to 100 with default 50, so its normalized default is 0.5. Alt and
    // double-click resets are expected to give that value.
    LinearFloatParameter parameter{0, "Amount", "%", 0.0f, 100.0f, 50.0f};
    MouseInputState plain{};
};

// The cases take the largest centred square of side min(w, h). For 64 × 50 that square spans x 7
// to 56, so (7, 24) is in and (6, 24) is out; the 50 × 64 cases mirror this on y. A corner of the
// bounds, (0, 0), is out, while the middle of an edge, (31, 0), is in.
TEST(KnobCircle, StrictInsideTheLargestCentredSquare)
{
    UIContext* context = makeUIContext();
    struct Case {
        int32_t w, h, x, y;
        bool inside;
    } cases[] = {
        {64, 64, 31, 0, true},  {64, 64, 0, 0, false}, {64, 64, 31, 31, true},
        {64, 64, 63, 31, true}, {64, 50, 7, 24, true}, {64, 50, 6, 24, false},
        {64, 50, 31, 49, true}, {50, 64, 24, 7, true}, {50, 64, 24, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        UIElement e(context, kLayerRaw);
        // The element sits at (10, 20) while the cases pass points from 0, so the points are read
        // relative to the element.
        e.position = IntRect{10, 20, 10 + c.w, 20 + c.h};
        EXPECT_EQ(isInKnobCircle(e, c.x, c.y), c.inside);
    }
    destroyObject(context);
}

TEST(FilmstripFrame, RoundsAndStaysInsideTheStrip)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int32_t frames, expected;
    } cases[] = {
        {0.0, 65, 0},  {1.0, 65, 64}, {0.5, 65, 32}, {1.0 / 128.0, 65, 1}, {nan, 65, 0}, {2.0, 65, 64},
        {-1.0, 65, 0}, {inf, 65, 64}, {-inf, 65, 0}, {0.7, 1, 0},          {0.7, 0, 0},  {1.0, 100, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v << " of " << c.frames);
        EXPECT_EQ(filmstripFrameIndex(c.v, c.frames), c.expected);
    }
}

TEST(FilmstripFrame, AreaIsClippedToTheImage)
{
    OwnedImage<ColorRGBA8>* strip = makeStrip(8, 4, 3, 2); // 14 rows: 3 frames of 4 and 2 spare
    // The frame height is the strip height divided by the count, 14 / 3 = 4, so frame 2 covers
    // rows 8 to 12 and spans the full width of 8. The spare rows are never shown.
    const IntRect f2 = filmstripFrameArea(*strip, 3, 2);
    EXPECT_EQ(f2.minY, 8);
    EXPECT_EQ(f2.maxY, 12);
    EXPECT_EQ(f2.maxX, 8);
    // More frames than rows: frames of 0 rows draw nothing.
    EXPECT_TRUE(filmstripFrameArea(*strip, 20, 5).isEmpty());
    // A default image has no pixels, so any frame gives an empty area.
    OwnedImage<ColorRGBA8> empty;
    EXPECT_TRUE(filmstripFrameArea(empty, 65, 3).isEmpty());
    destroyObject(strip);
}

TEST(PictureBlend, DrawsOnlyWherePicturePixelsExist)
{
    OwnedImage<ColorRGBA8>* small = makeStrip(4, 4, 1);
    // In the second case the dirty rectangle meets the 4 × 4 picture only in the 2 × 2 block from
    // (2, 2). In the third, source rows 2 to 6 are cut at the picture height of 4, leaving 2 rows
    // of 4 pixels.
    struct Case {
        IntRect source, dirty;
        int32_t expected;
    } cases[] = {
        {{0, 0, 4, 4}, {0, 0, 8, 8}, 16},     // picture smaller than the element
        {{0, 0, 4, 4}, {2, 2, 8, 8}, 4},      // dirty rectangle partly over it
        {{0, 2, 4, 6}, {0, 0, 8, 8}, 8},      // area running past the image's bottom
        {{0, 0, 4, 4}, {-5, -5, 20, 20}, 16}, // dirty beyond the view
        {{-1, 0, 4, 4}, {0, 0, 8, 8}, 0},     // area starting outside the image
        {{0, 0, 4, 4}, {3, 3, 3, 8}, 0},      // empty dirty rectangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.expected);
        Canvas canvas(8, 8);
        blendPictureArea(canvas.view(), c.dirty, *small, c.source);
        EXPECT_EQ(canvas.touched(), c.expected);
    }
    // An empty picture writes nothing even under a full dirty rectangle.
    OwnedImage<ColorRGBA8> empty;
    Canvas canvas(8, 8);
    blendPictureArea(canvas.view(), {0, 0, 8, 8}, empty, {0, 0, 8, 8});
    EXPECT_EQ(canvas.touched(), 0);
    destroyObject(small);
}

TEST(PictureBlend, IsTheFlooredBlendOnEveryChannel)
{
    OwnedImage<ColorRGBA8> picture;
    picture.setSize(3, 1);
    picture.row(0)[0] = ColorRGBA8{255, 10, 0, 128};
    picture.row(0)[1] = ColorRGBA8{1, 2, 3, 0};
    picture.row(0)[2] = ColorRGBA8{9, 8, 7, 255};
    Canvas canvas(3, 1);
    canvas.pixels[0] = ColorRGBA8{0, 200, 100, 255};
    blendPictureArea(canvas.view(), {0, 0, 3, 1}, picture, {0, 0, 3, 1});
    // floor((s × a + d × (255 - a)) / 255), alpha included.
    EXPECT_EQ(canvas.at(0, 0).r, (255 * 128 + 0 * 127) / 255);
    EXPECT_EQ(canvas.at(0, 0).g, (10 * 128 + 200 * 127) / 255);
    EXPECT_EQ(canvas.at(0, 0).b, (0 * 128 + 100 * 127) / 255);
    EXPECT_EQ(canvas.at(0, 0).a, (128 * 128 + 255 * 127) / 255);
    // Alpha 0 leaves the destination as it was, with blue still 200; alpha 255 copies the source
    // exactly, alpha included.
    EXPECT_EQ(canvas.at(1, 0).b, 200);
    EXPECT_EQ(canvas.at(2, 0).r, 9);
    EXPECT_EQ(canvas.at(2, 0).a, 255);
}

TEST_F(FlatWidgets, KnobDrawsTheFrameOfItsValueAndNothingBeyondItsPicture)
{
    // The red under the knob names the frame drawn: 0.77 gives 64 × 0.77 = 49.28, so frame 49.
    OwnedImage<ColorRGBA8>* strip = makeStrip(64, 64, 65);
    UIFilmstripKnob knob(context, {0, 0, 64, 64}, &parameter, strip, 65);
    const double values[] = {0.0, 0.3, 0.5, 0.77, 1.0};
    for (double v : values) {
        SCOPED_TRACE(v);
        parameter.applyHostValue(v);
        Canvas canvas(64, 64);
        const IntRect all = whole(knob);
        knob.drawRawLayer(canvas.view(), &all, 1);
        EXPECT_EQ(int32_t(canvas.at(40, 40).r), int32_t(std::lround(64.0 * v)));
        EXPECT_EQ(knob.frameIndex(), int32_t(std::lround(64.0 * v)));
    }
    destroyObject(strip);

    // A filmstrip of 10 frames of 32 rows under a 64 × 64 knob: only the
    // frame's 32 × 32 pixels are drawn.
    OwnedImage<ColorRGBA8>* narrow = makeStrip(32, 32, 10);
    UIFilmstripKnob big(context, {0, 0, 64, 64}, &parameter, narrow, 10);
    // Value 1 selects the last of the 10 frames, which has red 9.
    parameter.applyHostValue(1.0);
    Canvas canvas(64, 64);
    const IntRect all = whole(big);
    big.drawRawLayer(canvas.view(), &all, 1);
    EXPECT_EQ(canvas.touched(), 32 * 32);
    EXPECT_EQ(canvas.at(10, 10).r, 9);
    destroyObject(narrow);
}

TEST_F(FlatWidgets, KnobDragSteps)
{
    OwnedImage<ColorRGBA8>* strip = makeStrip(50, 50, 60);
    // A 50-pixel knob placed away from the origin; one knob height of drag moves a quarter of the
    // range.
    UIFilmstripKnob knob(context, {100, 100, 150, 150}, &parameter, strip, 60);
    MouseInputState fine{};
    // Shift and Control both give a tenth of the plain step: 50 rows move 0.025 instead of 0.25.
    fine.shift = 1;
    MouseInputState control{};
    control.control = 1;
    MouseInputState alt{};
    alt.alt = 1;
    struct Case {
        double start;
        int32_t dy;
        MouseInputState state;
        double expected;
    } cases[] = {
        {0.5, 50, plain, 0.25}, // one height down: a quarter of the range
        {0.5, 10, plain, 0.45}, // a fifth of the height: 10 / 50, not 0
        {0.5, -25, plain, 0.625},  {0.5, 50, fine, 0.475},
        {0.5, 50, control, 0.475}, {0.2, 7, alt, 0.5}, // Alt goes to the default
        {0.1, 50, plain, 0.0},                         // pinned at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " dy " << c.dy);
        parameter.applyHostValue(c.start);
        // Each case runs a whole drag from start to end, so nothing carries over from one case to
        // the next.
        knob.dragStarted();
        // The pointer moves from the knob's centre row 25 to row 25 + dy, and dy is also passed as
        // the move.
        knob.dragMoved(25, 25 + c.dy, 0, c.dy, c.state);
        EXPECT_NEAR(parameter.normalizedValue(), c.expected, 1e-6);
        knob.dragEnded();
    }
    destroyObject(strip);
}

TEST_F(FlatWidgets, KnobDragPinsAtTheEndsUntilThePointerComesBack)
{
    OwnedImage<ColorRGBA8>* strip = makeStrip(64, 64, 65);
    UIFilmstripKnob knob(context, {0, 0, 64, 64}, &parameter, strip, 65);
    parameter.applyHostValue(0.1);
    knob.dragStarted();
    // 32 rows on a 64-row knob is 0.125, and 0.1 - 0.125 = -0.025 is held at 0; the pointer's row
    // becomes the low stop.
    knob.dragMoved(32, 64, 0, 32, plain); // 0.1 - 0.125: pinned at 0, stop at row 64
    EXPECT_EQ(parameter.normalizedValue(), 0.0);
    EXPECT_EQ(knob.dragStops().low, 64.0f);
    knob.dragMoved(32, 80, 0, 16, plain);  // further down: ignored
    knob.dragMoved(32, 70, 0, -10, plain); // back up but still below the stop: ignored
    EXPECT_EQ(parameter.normalizedValue(), 0.0);
    knob.dragMoved(32, 48, 0, -16, plain); // above it: takes effect at once
    // Measured from 0: 16 / 64 × 0.25 = 0.0625.
    EXPECT_NEAR(parameter.normalizedValue(), 0.0625, 1e-9);
    knob.dragEnded();
    // Ending the drag empties both stops: low goes back to +inf and high to -inf.
    EXPECT_EQ(knob.dragStops().low, std::numeric_limits<float>::infinity());
    EXPECT_EQ(knob.dragStops().high, -std::numeric_limits<float>::infinity());

    // A blocked knob keeps its value; clicks still reset.
    knob.blockDragging();
    knob.dragStarted();
    knob.dragMoved(32, 64, 0, 32, plain);
    knob.dragEnded();
    EXPECT_NEAR(parameter.normalizedValue(), 0.0625, 1e-9);
    // The flag passed as true marks a double click; at the centre it resets Amount to 0.5. The
    // corner (0, 0) is outside the knob's circle, so that press is refused.
    EXPECT_TRUE(knob.mousePressed(32, 32, PointerButton::left, true, plain));
    EXPECT_EQ(parameter.normalizedValue(), 0.5);
    EXPECT_FALSE(knob.mousePressed(0, 0, PointerButton::left, true, plain));
    destroyObject(strip);
}

TEST_F(FlatWidgets, SliderUsesEveryFrameAndForgetsItsStopsAfterADrag)
{
    OwnedImage<ColorRGBA8>* strip = makeStrip(20, 10, 100);
    // A 20 × 10 slider over 100 frames of 10 rows: at value 1 it draws frame 99.
    UIFilmstripSlider slider(context, {0, 0, 20, 10}, &parameter, strip, 100);
    EXPECT_EQ(slider.layerFlags, kLayerRaw | kLayerAnimated);
    parameter.applyHostValue(1.0);
    Canvas canvas(20, 10);
    const IntRect all = whole(slider);
    slider.drawRawLayer(canvas.view(), &all, 1);
    EXPECT_EQ(slider.frameIndex(), 99);
    EXPECT_EQ(canvas.at(5, 5).r, 99);

    // Pinned at 1 on the way up, then released: the next drag starts free.
    slider.dragStarted();
    // Moving 30 rows up from 1 holds the value at 1 and sets the high stop at row -20.
    slider.dragMoved(5, -20, 0, -30, plain);
    EXPECT_EQ(parameter.normalizedValue(), 1.0);
    slider.dragEnded();
    EXPECT_EQ(slider.dragStops().high, -std::numeric_limits<float>::infinity());
    slider.dragStarted();
    slider.dragMoved(5, -25, 0, 4, plain); // above the old stop row, moving down
    // With the stops cleared, 4 rows down on a 10-row slider lower the value by 4 / 10 × 0.25 =
    // 0.1, the same quarter-range-per-height rate as the knob.
    EXPECT_NEAR(parameter.normalizedValue(), 0.9, 1e-6);
    slider.dragEnded();

    // A press anywhere is taken; Alt resets.
    MouseInputState alt{};
    alt.alt = 1;
    // Unlike the knob, the slider takes a press at its corner; without Alt the press leaves 0.9
    // unchanged.
    EXPECT_TRUE(slider.mousePressed(0, 0, PointerButton::left, false, plain));
    EXPECT_NEAR(parameter.normalizedValue(), 0.9, 1e-6);
    EXPECT_TRUE(slider.mousePressed(0, 0, PointerButton::left, false, alt));
    EXPECT_EQ(parameter.normalizedValue(), 0.5);

    // The press amount eases toward 1 while dragged and back when not.
    context->dragged = &slider;
    for (int32_t i = 0; i < 20; ++i)
        slider.tick(0.015, 0.0);
    EXPECT_GT(slider.pressAmount(), 0.98f);
    context->dragged = nullptr;
    for (int32_t i = 0; i < 40; ++i)
        slider.tick(0.015, 0.0);
    EXPECT_LT(slider.pressAmount(), 0.01f);
    destroyObject(strip);
}

TEST_F(FlatWidgets, SwitchTogglesAndDrawsThePictureOfItsState)
{
    // Sync defaults to on. The on picture fills the 34 × 14 switch, while the off picture is a 20
    // × 10 block of red 77.
    BoolParameter sync{8, "Sync", "", true};
    OwnedImage<ColorRGBA8>* on = makeStrip(34, 14, 1);
    OwnedImage<ColorRGBA8>* off = makeStrip(20, 10, 1); // smaller than the switch
    for (int32_t y = 0; y < off->height; ++y)
        for (int32_t x = 0; x < off->width; ++x)
            off->row(y)[x] = ColorRGBA8{77, 0, 0, 255};
    UIImageSwitch button(context, {0, 0, 34, 14}, &sync, on, off);
    const IntRect all = whole(button);
    Canvas shownOn(34, 14);
    button.drawRawLayer(shownOn.view(), &all, 1);
    EXPECT_EQ(shownOn.touched(), 34 * 14);
    EXPECT_EQ(shownOn.at(3, 3).r, 0);

    // A plain click toggles from on to off and is taken.
    EXPECT_TRUE(button.mousePressed(1, 1, PointerButton::left, false, plain));
    EXPECT_FALSE(sync.value());
    Canvas shownOff(34, 14);
    button.drawRawLayer(shownOff.view(), &all, 1);
    // Only the off picture's 20 × 10 = 200 pixels are drawn; the rest of the switch keeps the fill
    // colour.
    EXPECT_EQ(shownOff.touched(), 20 * 10);
    EXPECT_EQ(shownOff.at(3, 3).r, 77);

    // A double click is two toggles; Alt sets the default whatever the state.
    EXPECT_TRUE(button.mousePressed(1, 1, PointerButton::left, true, plain));
    EXPECT_TRUE(sync.value());
    MouseInputState alt{};
    alt.alt = 1;
    // Alt sets the default, on, which the state already is, so it stays on.
    EXPECT_TRUE(button.mousePressed(1, 1, PointerButton::left, false, alt));
    EXPECT_TRUE(sync.value());
    destroyObject(on);
    destroyObject(off);
}

TEST_F(FlatWidgets, WidgetsListenFromConstructionToDestruction)
{
    // One strip serves all three widgets and outlives the inner scope.
    OwnedImage<ColorRGBA8>* strip = makeStrip(8, 8, 4);
    BoolParameter sync{8, "Sync", "", true};
    {
        UIFilmstripKnob knob(context, {0, 0, 8, 8}, &parameter, strip, 4);
        UIFilmstripSlider slider(context, {0, 0, 8, 8}, &parameter, strip, 4);
        UIImageSwitch button(context, {0, 0, 8, 8}, &sync, strip, strip);
        // The knob and the slider listen to Amount and the switch listens to Sync; leaving the
        // scope must detach all three.
        EXPECT_EQ(parameter.listenerCount(), 2u);
        EXPECT_EQ(sync.listenerCount(), 1u);
        // A change marks the widget's whole rectangle dirty in the raw list.
        parameter.applyHostValue(0.25);
        // The knob and the slider both listen and share the rectangle 0 to 8, and the raw list
        // yields a single entry for them.
        Vec<IntRect> dirty;
        context->dirtyListRaw.drainInto(dirty);
        ASSERT_EQ(dirty.length(), 1u);
        EXPECT_EQ(dirty[0].maxX, 8);
    }
    EXPECT_EQ(parameter.listenerCount(), 0u);
    EXPECT_EQ(sync.listenerCount(), 0u);
    destroyObject(strip);
}

TEST(FlatWidgetGestures, AHostThatClosesTheEditorInsideAClicksBeginHearsOnlyItsEnd)
{
    // The clicks that change a value in a gesture of their own, with a host
    // that listens and one that closes the editor inside the begin.
    using plugkit_test::TestClient;
    auto knob = [](UIContext* c, TestClient& t) {
        // No picture and a single frame: only the parameter side of each click is checked. The
        // parameters come from the TestClient.
        return createObject<UIFilmstripKnob>(c, IntRect{0, 0, 64, 64}, t.delay(), nullptr, 1);
    };
    auto slider = [](UIContext* c, TestClient& t) {
        return createObject<UIFilmstripSlider>(c, IntRect{0, 0, 64, 64}, t.delay(), nullptr, 1);
    };
    auto button = [](UIContext* c, TestClient& t) {
        return createObject<UIImageSwitch>(c, IntRect{0, 0, 64, 64}, t.sync(), nullptr, nullptr);
    };
    // Delay: 0..2000, default 1000; sync: default on.
    gesturetest::checkOwnGestureClicks({
        {"knob, Alt-click", knob, false, true, plugkit_test::kDelay, 0.005, 0.5},
        {"knob, double click", knob, true, false, plugkit_test::kDelay, 0.005, 0.5},
        {"slider, Alt-click", slider, false, true, plugkit_test::kDelay, 0.005, 0.5},
        {"slider, double click", slider, true, false, plugkit_test::kDelay, 0.005, 0.5},
        {"switch, click", button, false, false, plugkit_test::kSync, 1.0, 0.0},
        {"switch, Alt-click", button, false, true, plugkit_test::kSync, 0.0, 1.0},
    });
}

TEST(FlatBackground, CopiesThePictureAndNothingBeyondIt)
{
    // An 8 × 4 picture whose pixel (x, y) is (x, y, 9, 255).
    std::vector<uint8_t> rgba;
    for (uint8_t y = 0; y < 4; ++y)
        for (uint8_t x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), {x, y, 9, 255});
    // Colour type 6 is 8-bit RGBA in PNG. The 8 × 4 picture sits in a 10 × 6 editor, leaving 2
    // columns on the right and 2 rows below it undrawn.
    const std::vector<uint8_t> png = pngtest::encodePng(8, 4, 6, rgba);
    FlatBackgroundGUI editor(10, 6, png.data(), png.size());
    ASSERT_EQ(editor.background().width, 8);
    editor.place({0, 0, 10, 6});
    Canvas canvas(10, 6);
    // The two areas split the editor at x = 5 and together cover it, yet only the 32 picture
    // pixels change.
    const IntRect areas[] = {{0, 0, 5, 6}, {5, 0, 10, 6}};
    editor.drawRawLayer(canvas.view(), areas, 2);
    EXPECT_EQ(canvas.touched(), 8 * 4);
    EXPECT_EQ(canvas.at(7, 3).r, 7);
    EXPECT_EQ(canvas.at(7, 3).g, 3);
    // (8, 3) lies right of the picture and (2, 4) below it.
    EXPECT_EQ(canvas.at(8, 3).b, 200);
    EXPECT_EQ(canvas.at(2, 4).b, 200);
    // Placing it does not move its children.
    UIElement* child = createObject<UIElement>(editor.uiContext(), kLayerRaw);
    child->position = IntRect{1, 1, 3, 3};
    editor.attachChild(child);
    // Placing the editor again at the same rectangle leaves the child where it was set.
    editor.place({0, 0, 10, 6});
    EXPECT_EQ(child->position.maxX, 3);

    // Bytes that do not decode give an empty picture that draws nothing.
    const uint8_t junk[] = {1, 2, 3};
    // Three bytes decode to nothing; the editor is still built and draws nothing.
    FlatBackgroundGUI broken(10, 6, junk, sizeof junk);
    broken.place({0, 0, 10, 6});
    Canvas untouched(10, 6);
    broken.drawRawLayer(untouched.view(), areas, 2);
    EXPECT_EQ(untouched.touched(), 0);
}

} // namespace
