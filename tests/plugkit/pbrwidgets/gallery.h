/*
 * Builds a fixed 480 × 264 test editor: a GUIGraphics whose PBR layer is a flat background, with
 * one of each lit widget and a set of kvlgui widgets attached as children and bound to the
 * parameters of its own TestClient. The constructor loads a font and builds a knob-face mipmap and
 * a ring picture that several widgets share, and the destructor destroys the children before those
 * resources. setScene puts the parameters and the text box into a fixed state and opens a gesture.
 * frame then drives the window listener through one tick, dirty-area collection and paint. The
 * public widget pointers and place rectangles let tests read state and aim input.
 */
#pragma once
// A test-only editor with one of each lit widget and of the maker's widgets
// on a plain background, bound to the test client's parameters, for pictures
// through the real compositor and for input through the real routing.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kvlgui/bitmap.h"
#include "kvlgui/box.h"
#include "kvlgui/brakkendisplay.h"
#include "kvlgui/debugwindow.h"
#include "kvlgui/displaypanel.h"
#include "kvlgui/fftdisplay.h"
#include "kvlgui/floatlabel.h"
#include "kvlgui/imagelogo.h"
#include "kvlgui/paramlinker.h"
#include "plugkit/core/memory.h"
#include "plugkit/graphics/mipmap.h"
#include "plugkit/gui/guigraphics.h"
#include "plugkit/pbrwidgets/bargraph.h"
#include "plugkit/pbrwidgets/colorcorrection.h"
#include "plugkit/pbrwidgets/imageknob.h"
#include "plugkit/pbrwidgets/knob.h"
#include "plugkit/pbrwidgets/label.h"
#include "plugkit/pbrwidgets/logo.h"
#include "plugkit/pbrwidgets/onoffswitch.h"
#include "plugkit/pbrwidgets/paramhint.h"
#include "plugkit/pbrwidgets/slider.h"
#include "plugkit/pbrwidgets/textbox.h"
#include "tests/support/testclient.h"
#include "tests/support/readfile.h"

namespace gallerytest {

using namespace plugkit;

// The editor's size in pixels, passed to the GUIGraphics base; the picture tests expect a final
// image of exactly kWidth × kHeight.
inline constexpr int32_t kWidth = 480;
inline constexpr int32_t kHeight = 264;

// Where the widgets that take input lie.
inline constexpr IntRect kKnobPlace{10, 10, 74, 74};
// The window test aims its drags at points inside these rectangles: the switch click at (210, 22)
// is the centre of {190, 10, 230, 34}. Moving a rectangle means moving those points too.
inline constexpr IntRect kSliderPlace{160, 10, 180, 110};
inline constexpr IntRect kSwitchPlace{190, 10, 230, 34};

// A face of side 48 in four frames: a disc of coverage, a red face with a
// white pointer, a dome of height and a shiny material.
inline OwnedImage<ColorRGBA8>* makeKnobFace()
{
    // The image is four faces wide. Frame k fills columns k·side to k·side + side − 1, which the
    // writes at x + k·side cover.
    const int32_t side = 48;
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(4 * side, side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // 23.5 is the middle of a 48-pixel row counted between pixel centres, so every shape
            // is symmetric about the face's centre.
            const float dx = float(x) - 23.5f, dy = float(y) - 23.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Coverage is full within radius 21 and falls linearly over the next pixel: at d =
            // 21.5 it is uint8_t(0.5 × 255) = 127, and beyond 22 it is 0.
            const uint8_t cover = d < 21.0f ? 255 : (d < 22.0f ? uint8_t((22.0f - d) * 255.0f) : 0);
            // A strip 5 pixels wide running from 8 pixels above the centre to the edge, since
            // negative dy points up.
            const bool pointer = std::fabs(dx) < 2.5f && dy < -8.0f;
            // Height follows a paraboloid: 255 at the centre, 255 × (1 − 121/484) ≈ 191 at d = 11,
            // and 0 from radius 22 outward.
            const uint8_t dome = uint8_t(d < 22.0f ? 255.0f * (1.0f - d * d / (22.0f * 22.0f)) : 0.0f);
            ColorRGBA8* row = image->row(y);
            row[x] = ColorRGBA8{cover, 0, 0, 255};
            row[x + side] = pointer ? ColorRGBA8{250, 250, 250, 120} : ColorRGBA8{190, 50, 40, 0};
            row[x + 2 * side] = ColorRGBA8{dome, dome, dome, 255};
            row[x + 3 * side] = ColorRGBA8{40, 220, 140, 255};
        }
    return image;
}

// A 32 × 32 picture: a ring of colour, transparent outside.
inline OwnedImage<ColorRGBA8>* makeLogoPicture()
{
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The ring lies between 9 and 15 pixels from (15.5, 15.5). Red and blue grow with x
            // and y and reach at most 8 × 31 = 248, so both products fit in a byte.
            const bool ring = d > 9.0f && d < 15.0f;
            image->row(y)[x] = ring ? ColorRGBA8{uint8_t(8 * x), 90, uint8_t(8 * y), 255} : ColorRGBA8{0, 0, 0, 0};
        }
    return image;
}

// The plain lit background the widgets sit on.
class Gallery : public GUIGraphics {
public:
    Gallery() : GUIGraphics(kWidth, kHeight, kLayerPBR, 2)
    {
        // fontData is a member, so the bytes Font::create is pointed at stay alive for as long as
        // the gallery does.
        testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData);
        font = Font::create(fontData.data(), fontData.size());
        // Only the mipmap that makeMipmapFromImage returns is kept, as face; the destructor
        // destroys it.
        face = makeMipmapFromImage(makeKnobFace(), 0);
        bitmapPicture = makeLogoPicture();
        UIContext* c = uiContext();

        // Each add attaches the widget as a child and returns its typed pointer, so the widget can
        // be configured and kept. The knob and the hint share client.delay(), so the gesture that
        // setScene opens concerns both.
        knob = add(createObject<UIKnob>(c, kKnobPlace, client.delay()));
        imageKnob = add(createObject<UIImageKnob>(c, IntRect{84, 10, 148, 74}, client.curve(), face));
        slider = add(createObject<UISlider>(c, kSliderPlace, client.note()));
        onOff = add(createObject<UIOnOffSwitch>(c, kSwitchPlace, client.sync()));
        label = add(createObject<UILabel>(c, IntRect{240, 10, 340, 32}, font));
        label->setText("Tarrowin", 8);
        label->setTextColour(ColorRGBA8{30, 30, 40, 60});
        label->setTextSize(18.0f);
        add(createObject<UILogo>(c, IntRect{350, 6, 382, 38}, makeLogoPicture()));
        textBox = add(createObject<UITextBox>(c, IntRect{240, 40, 340, 62}, font, 14));
        textBox->backgroundColour = ColorRGBA8{235, 235, 225, 10};
        textBox->textColour = ColorRGBA8{20, 20, 20, 0};
        // One colour per bar-graph cell; the 8 passed with it at construction is this array's
        // length.
        const ColorRGBA8 cells[8] = {{255, 40, 30, 255}, {255, 120, 30, 255}, {255, 200, 30, 255}, {200, 255, 30, 255},
                                     {90, 255, 40, 255}, {40, 230, 60, 255},  {40, 200, 80, 255},  {40, 170, 90, 255}};
        bargraph = add(createObject<UIBargraph>(c, IntRect{10, 90, 90, 190}, 4, cells, 8, -60.0f, 0.0f));
        // One level per bar, matching the 4 bars requested at construction, and each inside the
        // −60 to 0 range given there.
        const float levels[4] = {-3.0f, -12.0f, -30.0f, -50.0f};
        bargraph->setValues(levels, 4);
        hint = add(createObject<UIParamHint>(c, IntRect{100, 150, 200, 186}, client.delay(), font));

        add(createObject<kvlgui::DisplayPanel>(c, IntRect{400, 10, 470, 36}, ColorRGBA8{30, 60, 120, 255}));
        add(createObject<kvlgui::UIBox>(c, IntRect{420, 24, 470, 60}, ColorRGBA8{250, 200, 40, 160}));
        auto* number = add(createObject<kvlgui::FloatLabel>(c, IntRect{240, 70, 340, 90}, font, 12.0f, 0.5f,
                                                            ColorRGBA8{250, 250, 250, 255}, "dB"));
        number->setValue(-12.5f);
        auto* fft = add(createObject<kvlgui::FFTDisplay>(c, IntRect{400, 70, 464, 110}, nullptr));
        fft->setGrid(64, 40, ColorRGBA8{40, 224, 59, 255});
        // ratio is a member, built before the constructor body runs, so the address handed to the
        // display refers to a constructed parameter that lives as long as the gallery.
        curve = add(createObject<kvlgui::BrakkenDisplay>(c, IntRect{300, 100, 380, 180}, client.level(), client.curve(),
                                                         &ratio));
        curve->setLevel(0.6f);
        auto* bitmap = add(createObject<kvlgui::UIBitmap>(c, bitmapPicture));
        bitmap->position = IntRect{420, 150, 452, 182};
        // The bottom row: the console, the meter, the link toggle and the picture link.
        auto* console = add(createObject<kvlgui::DebugWindow>(c, IntRect{10, 200, 230, 258}, font));
        console->watch(client.delay(), "Delay", 5);
        console->watch(client.note(), "Note", 4);
        auto* meter = add(createObject<kvlgui::SingleDisplay>(c, IntRect{244, 200, 260, 258}, nullptr, client.curve()));
        meter->setup(16, 58, ColorRGBA8{40, 224, 59, 255});
        meter->setLevels(0.95f, 0.2f);
        auto* linker = add(createObject<kvlgui::ParamLinker>(c, bitmapPicture));
        linker->position = IntRect{280, 210, 312, 242};
        const char url[] = "https://example.com";
        // sizeof counts the array's terminating zero, so subtracting 1 passes the length of the
        // text alone.
        auto* pictureLink = add(createObject<kvlgui::UIImageLogo>(c, bitmapPicture, url, sizeof url - 1));
        pictureLink->position = IntRect{330, 210, 362, 242};
        // Grades the lower left corner, over the bar graph.
        colourCorrection = add(createObject<UIColorCorrection>(c, IntRect{10, 150, 90, 190}));
        colourCorrection->setLevels(0.0f, 1.0f, 1.0f, 1.0f);
    }

    ~Gallery() override
    {
        // The children come first because they were given font, face and bitmapPicture. Destroying
        // those first would leave live widgets holding pointers to destroyed objects.
        destroyChildren();
        destroyObject(face);
        destroyObject(bitmapPicture);
        destroyObject(font);
    }

    // Widgets keep the places given here.
    void place(const IntRect& rect) override { position = rect; }

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const IntRect* rects, size_t count) override
    {
        // Only the rectangles passed in are filled, each half-open (min inclusive, max exclusive),
        // so a repaint costs only the dirty area. Every such pixel gets the same diffuse, depth
        // and material.
        for (size_t i = 0; i < count; ++i)
            for (int32_t y = rects[i].minY; y < rects[i].maxY; ++y)
                for (int32_t x = rects[i].minX; x < rects[i].maxX; ++x) {
                    diffuse.at(x, y) = ColorRGBA8{160, 165, 170, 0};
                    depth.at(x, y) = ColorL16{15000};
                    material.at(x, y) = ColorRGBA8{128, 40, 128, 255};
                }
    }

    // The state the picture shows: a value on each control, text typed, the
    // hint during a gesture on the knob's parameter.
    void setScene()
    {
        // These are the values the reference picture was made with, so changing any of them
        // changes the expected image.
        client.delay()->setFromEditorNormalized(0.7);
        client.curve()->setFromEditorNormalized(0.3);
        client.note()->setFromEditor(10);
        client.sync()->setFromEditor(true);
        client.level()->setFromEditor(-12.0);
        // The press on the text box comes before the keys, and the keys are passed to textBox
        // directly rather than routed through the editor.
        textBox->mousePressed(1, 1, PointerButton::left, false, MouseInputState{});
        const KeyCode keys[] = {KeyCode(26), KeyCode(23), KeyCode(34), KeyCode::space, KeyCode(9), KeyCode(7)};
        for (KeyCode k : keys)
            textBox->keyPressed(k);
        // Nothing in the gallery ends this gesture, so it stays open for every frame that follows.
        client.delay()->beginGesture();
    }

    // One timer tick and one paint, as the window does them.
    void frame()
    {
        IWindowListener* listener = windowListener();
        // Each tick advances 0.015 s, so the picture test's 20 frames span 0.3 s. The tick runs
        // before the dirty areas are collected, so areas it marks are painted in the same frame.
        listener->tick(0.015, 1.0);
        listener->collectDirtyAreas();
        listener->paint(WindowPixelLayout::rgba);
    }

    // Keeps the element's concrete type so callers can set its fields after attaching it.
    template <class T>
    T* add(T* element)
    {
        attachChild(element);
        return element;
    }

    // Holds the parameters the widgets are bound to; tests reach it directly to set values, read
    // them and install a host command.
    plugkit_test::TestClient client;
    // Belongs to the gallery rather than the client and is given only to the curve display.
    LinearFloatParameter ratio{9, "Ratio", "", 1.0f, 20.0f, 4.0f};
    std::vector<uint8_t> fontData;
    Font* font = nullptr;
    Mipmap<ColorRGBA8>* face = nullptr;
    OwnedImage<ColorRGBA8>* bitmapPicture = nullptr;
    // These widgets are children, so destroyChildren disposes of them; the destructor does not
    // destroy them separately. The pointers are kept only so tests can reach the widgets.
    UIKnob* knob = nullptr;
    UIImageKnob* imageKnob = nullptr;
    UISlider* slider = nullptr;
    UIOnOffSwitch* onOff = nullptr;
    UILabel* label = nullptr;
    UITextBox* textBox = nullptr;
    UIBargraph* bargraph = nullptr;
    UIParamHint* hint = nullptr;
    UIColorCorrection* colourCorrection = nullptr;
    kvlgui::BrakkenDisplay* curve = nullptr;
};

} // namespace gallerytest
