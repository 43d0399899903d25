#include "tarrowin/gui.h"

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "tarrowin/assets.h"
#include "tarrowin/main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace plugkit;
using tarrowin::EditorAsset;
using tarrowin::Tarrowin;
using tarrowin::TarrowinGUI;

namespace {

// What the editor told the host, in order.
struct HostEvent {
    char kind; // 'b' begin, 'a' automate, 'e' end
    int32_t index;
    float value;
    bool operator==(const HostEvent& o) const { return kind == o.kind && index == o.index && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const HostEvent& e)
{
    return out << e.kind << "(" << e.index << ", " << e.value << ")";
}

class RecordingHost : public IHostCommand {
public:
    void beginEdit(int32_t index) override { events.push_back({'b', index, 0.0f}); }
    void automate(int32_t index, float normalized) override { events.push_back({'a', index, normalized}); }
    void endEdit(int32_t index) override { events.push_back({'e', index, 0.0f}); }
    bool askHostResize(int32_t, int32_t) override { return false; }
    DawKind hostKind() override { return DawKind::unknown; }

    std::vector<HostEvent> events;
};

// The layout the editor must have: class and rectangle of each child, in order.
enum class Kind { tarrowinKnob, filmstripKnob, tarrowinLabel, paramLabel, imageSwitch };

struct WidgetRow {
    Kind kind;
    int32_t parameter; // the delay time for the product's own widgets
    IntRect rect;
};

const WidgetRow layoutTable[21] = {
    {Kind::tarrowinKnob, 0, {41, 99, 105, 163}},     {Kind::filmstripKnob, 2, {141, 99, 205, 163}},
    {Kind::filmstripKnob, 3, {92, 183, 156, 247}},   {Kind::tarrowinKnob, 4, {397, 99, 461, 163}},
    {Kind::filmstripKnob, 6, {497, 99, 561, 163}},   {Kind::filmstripKnob, 7, {448, 183, 512, 247}},
    {Kind::tarrowinLabel, 0, {49, 183, 89, 198}},    {Kind::tarrowinLabel, 4, {405, 183, 445, 198}},
    {Kind::paramLabel, 2, {154, 183, 194, 198}},     {Kind::paramLabel, 6, {510, 183, 550, 198}},
    {Kind::paramLabel, 3, {105, 267, 140, 282}},     {Kind::paramLabel, 7, {461, 267, 501, 282}},
    {Kind::imageSwitch, 8, {283, 73, 317, 87}},      {Kind::filmstripKnob, 10, {243, 130, 293, 180}},
    {Kind::filmstripKnob, 11, {308, 130, 358, 180}}, {Kind::filmstripKnob, 12, {243, 222, 293, 272}},
    {Kind::filmstripKnob, 13, {308, 222, 358, 272}}, {Kind::paramLabel, 10, {242, 112, 292, 127}},
    {Kind::paramLabel, 11, {309, 112, 355, 127}},    {Kind::paramLabel, 12, {252, 204, 292, 219}},
    {Kind::paramLabel, 13, {317, 204, 357, 219}},
};

bool sameRect(const IntRect& a, const IntRect& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

OwnedImage<ColorRGBA8>* decodeAsset(EditorAsset asset)
{
    const tarrowin::AssetBytes bytes = tarrowin::editorAsset(asset);
    return loadImageRGBA8(bytes.data, bytes.length);
}

class ProductEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.setHostCommand(&host);
        // The delay engine listens to some parameters itself; count the editor's beside it.
        for (int32_t i = 0; i < client.parameterCount(); ++i)
            engineListeners.push_back(client.parameter(i)->listenerCount());
        editor = static_cast<TarrowinGUI*>(client.ensureEditor());
        ASSERT_NE(editor, nullptr);
        // No native window here: the editor is driven through its window listener.
        editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::platformDefault);
        listener = editor->windowListener();
        listener->resized(600, 300);
        background = decodeAsset(EditorAsset::background);
        knobLarge = decodeAsset(EditorAsset::knobLarge);
        knobSmall = decodeAsset(EditorAsset::knobSmall);
        switchOn = decodeAsset(EditorAsset::switchOn);
        switchOff = decodeAsset(EditorAsset::switchOff);
    }

    void TearDown() override
    {
        destroyObject(background);
        destroyObject(knobLarge);
        destroyObject(knobSmall);
        destroyObject(switchOn);
        destroyObject(switchOff);
    }

    // One timer tick and one paint, in the byte order R, G, B.
    void frame()
    {
        time += 0.015;
        listener->tick(0.015, time);
        listener->collectDirtyAreas();
        listener->paint(WindowPixelLayout::rgba);
    }

    UIElement* child(int32_t i) { return editor->children[size_t(i)]; }

    std::string labelText(int32_t i)
    {
        auto* label = static_cast<kvlgui::UIParamLabel*>(child(i));
        char text[300];
        label->copyText(text, sizeof text);
        return text;
    }

    static bool insideAnyLabel(int32_t x, int32_t y)
    {
        for (const WidgetRow& row : layoutTable)
            if ((row.kind == Kind::paramLabel || row.kind == Kind::tarrowinLabel) && x >= row.rect.minX &&
                x < row.rect.maxX && y >= row.rect.minY && y < row.rect.maxY)
                return true;
        return false;
    }

    // Counts the pixels of rect (window coordinates) that differ from the
    // picture area (sx, sy) of picture blended over the background; pixels
    // that a label covers are not looked at.
    int32_t mismatches(const IntRect& rect, const OwnedImage<ColorRGBA8>& picture, int32_t sy)
    {
        const ImageView<ColorRGBA8> shown = editor->finalImage();
        int32_t bad = 0;
        for (int32_t y = rect.minY; y < rect.maxY; ++y)
            for (int32_t x = rect.minX; x < rect.maxX; ++x) {
                if (insideAnyLabel(x, y))
                    continue;
                const ColorRGBA8 s = picture.row(sy + y - rect.minY)[x - rect.minX];
                const ColorRGBA8 b = background->row(y)[x];
                const ColorRGBA8 p = shown.row(y)[x];
                auto over = [&](uint8_t f, uint8_t g) { return uint8_t((f * s.a + g * (255 - s.a)) / 255); };
                if (p.r != over(s.r, b.r) || p.g != over(s.g, b.g) || p.b != over(s.b, b.b))
                    ++bad;
            }
        return bad;
    }

    int32_t knobMismatches(int32_t index, int32_t frame)
    {
        const IntRect r = layoutTable[index].rect;
        const OwnedImage<ColorRGBA8>& strip = r.width() == 64 ? *knobLarge : *knobSmall;
        return mismatches(r, strip, frame * r.height());
    }

    std::vector<ColorRGBA8> snapshot()
    {
        const ImageView<ColorRGBA8> shown = editor->finalImage();
        std::vector<ColorRGBA8> pixels;
        for (int32_t y = 0; y < shown.height; ++y)
            pixels.insert(pixels.end(), shown.row(y), shown.row(y) + shown.width);
        return pixels;
    }

    static bool samePixels(const std::vector<ColorRGBA8>& a, const std::vector<ColorRGBA8>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ColorRGBA8)) == 0;
    }

    RecordingHost host;
    Tarrowin client;
    std::vector<size_t> engineListeners;
    TarrowinGUI* editor = nullptr;
    IWindowListener* listener = nullptr;
    OwnedImage<ColorRGBA8>* background = nullptr;
    OwnedImage<ColorRGBA8>* knobLarge = nullptr;
    OwnedImage<ColorRGBA8>* knobSmall = nullptr;
    OwnedImage<ColorRGBA8>* switchOn = nullptr;
    OwnedImage<ColorRGBA8>* switchOff = nullptr;
    double time = 0.0;
    MouseInputState plain{};
};

TEST_F(ProductEditor, HasTheTwentyOneWidgetsOfTheLayout)
{
    int32_t w = 0, h = 0;
    editor->getEditorSize(w, h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
    ASSERT_EQ(editor->children.length(), 21u);
    for (int32_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i + 1);
        const WidgetRow& row = layoutTable[i];
        UIElement* e = child(i);
        EXPECT_TRUE(sameRect(e->position, row.rect));
        EXPECT_EQ(e->parent, editor);
        EXPECT_EQ(e->zOrder, 0);
        EXPECT_EQ(e->layerFlags, kLayerRaw);
        const std::type_info& type = typeid(*e);
        switch (row.kind) {
        case Kind::tarrowinKnob:
            EXPECT_TRUE(type == typeid(tarrowin::TarrowinKnob));
            break;
        case Kind::filmstripKnob:
            EXPECT_TRUE(type == typeid(UIFilmstripKnob));
            break;
        case Kind::tarrowinLabel:
            EXPECT_TRUE(type == typeid(tarrowin::TarrowinParamLabel));
            break;
        case Kind::paramLabel:
            EXPECT_TRUE(type == typeid(kvlgui::UIParamLabel));
            break;
        case Kind::imageSwitch:
            EXPECT_TRUE(type == typeid(UIImageSwitch));
            break;
        }
        // Each widget listens to its parameter: the product's delay widgets
        // also to the note and the sync.
        EXPECT_GE(client.parameter(row.parameter)->listenerCount(), engineListeners[size_t(row.parameter)] + 1);
    }
    // Both delay knobs, both delay labels and the switch listen to "Sync Left";
    // nothing listens to "Sync Right".
    EXPECT_EQ(client.parameter(8)->listenerCount(), engineListeners[8] + 5);
    EXPECT_EQ(client.parameter(9)->listenerCount(), engineListeners[9]);
}

TEST_F(ProductEditor, DefaultTextsAndSyncOffTexts)
{
    const std::pair<int32_t, const char*> defaults[] = {
        {6, "1/4"},   {7, "3/8"},    {8, "30 %"},      {9, "30 %"}, {10, "50 %"},
        {11, "50 %"}, {17, "20 Hz"}, {18, "22000 Hz"}, {19, "0 %"}, {20, "0 %"},
    };
    for (const auto& [index, text] : defaults) {
        SCOPED_TRACE(index + 1);
        EXPECT_EQ(labelText(index), text);
    }
    client.hostSetsParameter(tarrowin::syncLeftParameter, 0.0f);
    EXPECT_EQ(labelText(6), "1000 ");
    EXPECT_EQ(labelText(7), "500 ");
    // Note changes while sync is off leave the time shown.
    client.hostSetsParameter(tarrowin::noteLeftParameter, 1.0f);
    EXPECT_EQ(labelText(6), "1000 ");
    client.hostSetsParameter(tarrowin::syncLeftParameter, 1.0f);
    EXPECT_EQ(labelText(6), "1");
}

TEST_F(ProductEditor, FirstFrameShowsEveryKnobAtItsValueOverTheBackground)
{
    frame();
    // Frame = round(64 × normalized) for the large knobs, round(59 × normalized)
    // for the small ones: notes 3 and 5 of 0..15 with sync on, feedback 30 of
    // 100, mix 50 of 100, low-pass at its top, the rest at their bottoms.
    const std::pair<int32_t, int32_t> frames[] = {
        {0, 13}, {1, 19}, {2, 32}, {3, 21}, {4, 19}, {5, 32}, {13, 0}, {14, 59}, {15, 0}, {16, 0},
    };
    for (const auto& [index, expected] : frames) {
        SCOPED_TRACE(index + 1);
        EXPECT_EQ(knobMismatches(index, expected), 0);
    }
    EXPECT_EQ(mismatches(layoutTable[12].rect, *switchOn, 0), 0);

    // Outside the widgets the background shows unchanged.
    const ImageView<ColorRGBA8> shown = editor->finalImage();
    for (const auto& [x, y] : {std::pair{5, 5}, {300, 20}, {590, 295}, {20, 250}}) {
        EXPECT_EQ(shown.row(y)[x].r, background->row(y)[x].r);
        EXPECT_EQ(shown.row(y)[x].g, background->row(y)[x].g);
        EXPECT_EQ(shown.row(y)[x].b, background->row(y)[x].b);
    }
    // Each label draws its text inside its rectangle, in a light colour.
    for (int32_t i : {6, 7, 8, 9, 10, 11, 17, 18, 19, 20}) {
        SCOPED_TRACE(i + 1);
        const IntRect r = layoutTable[i].rect;
        int32_t lit = 0;
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                lit += shown.row(y)[x].r > background->row(y)[x].r + 80;
        EXPECT_GT(lit, 5);
    }

    // With sync off, the delay knobs show their times: 1000 and 500 of 2000.
    client.hostSetsParameter(tarrowin::syncLeftParameter, 0.0f);
    frame();
    EXPECT_EQ(knobMismatches(0, 32), 0);
    EXPECT_EQ(knobMismatches(3, 16), 0);
    EXPECT_EQ(mismatches(layoutTable[12].rect, *switchOff, 0), 0);
}

// The frame a filmstrip knob of the given frame count shows at a normalized
// value: the nearest one, halves away from zero.
int32_t filmstripFrame(double normalized, int32_t frameCount)
{
    return std::max(0, int32_t(std::roundf(float(frameCount - 1) * float(normalized))));
}

double linearNormalized(double value, double min, double max)
{
    return (value - min) / (max - min);
}

double logNormalized(double value, double min, double max)
{
    return std::log(value / min) / std::log(max / min);
}

TEST_F(ProductEditor, EveryLabelAndKnobShowsItsOwnParameter)
{
    // Every parameter at a value of its own: no two labels read alike and no
    // two knobs of one size show the same frame, so a widget bound to the
    // wrong parameter shows.
    client.parameter(0)->asFloat()->setFromEditor(1234.0);  // Delay L
    client.parameter(1)->asInteger()->setFromEditor(6);     // Note L
    client.parameter(2)->asFloat()->setFromEditor(11.0);    // FB L
    client.parameter(3)->asFloat()->setFromEditor(23.0);    // Mix L
    client.parameter(4)->asFloat()->setFromEditor(567.0);   // Delay R
    client.parameter(5)->asInteger()->setFromEditor(10);    // Note R
    client.parameter(6)->asFloat()->setFromEditor(87.0);    // FB R
    client.parameter(7)->asFloat()->setFromEditor(64.0);    // Mix R
    client.parameter(9)->asBool()->setFromEditor(true);     // Sync Right: shown nowhere
    client.parameter(10)->asFloat()->setFromEditor(250.0);  // Highpass
    client.parameter(11)->asFloat()->setFromEditor(8000.0); // Lowpass
    client.parameter(12)->asFloat()->setFromEditor(42.0);   // Drive
    client.parameter(13)->asFloat()->setFromEditor(76.0);   // Gain

    struct LabelRow {
        int32_t child;
        const char* text;
    };
    struct KnobRow {
        int32_t child;
        double normalized;
    };
    // The shared rows, then those of the delay lines with sync on and off.
    const std::vector<LabelRow> labels = {
        {8, "11 %"},    {9, "87 %"},     {10, "23 %"}, {11, "64 %"},
        {17, "250 Hz"}, {18, "8000 Hz"}, {19, "42 %"}, {20, "76 %"},
    };
    const std::vector<KnobRow> knobs = {
        {1, linearNormalized(11.0, 0.0, 100.0)},  {4, linearNormalized(87.0, 0.0, 100.0)},
        {2, linearNormalized(23.0, 0.0, 100.0)},  {5, linearNormalized(64.0, 0.0, 100.0)},
        {13, logNormalized(250.0, 20.0, 5000.0)}, {14, logNormalized(8000.0, 1000.0, 22000.0)},
        {15, linearNormalized(42.0, 0.0, 100.0)}, {16, linearNormalized(76.0, 0.0, 100.0)},
    };
    struct Mode {
        bool sync;
        LabelRow delayLabels[2];
        KnobRow delayKnobs[2];
    };
    const Mode modes[] = {
        {true, {{6, "7/16"}, {7, "11/16"}}, {{0, 6.0 / 15.0}, {3, 10.0 / 15.0}}},
        {false,
         {{6, "1234 "}, {7, "567 "}},
         {{0, linearNormalized(1234.0, 0.0, 2000.0)}, {3, linearNormalized(567.0, 0.0, 2000.0)}}},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.sync ? "sync on" : "sync off");
        client.parameter(8)->asBool()->setFromEditor(mode.sync);
        frame();
        std::vector<LabelRow> allLabels = labels;
        allLabels.insert(allLabels.end(), std::begin(mode.delayLabels), std::end(mode.delayLabels));
        std::vector<KnobRow> allKnobs = knobs;
        allKnobs.insert(allKnobs.end(), std::begin(mode.delayKnobs), std::end(mode.delayKnobs));
        ASSERT_EQ(allLabels.size(), 10u);
        ASSERT_EQ(allKnobs.size(), 10u);
        for (size_t i = 0; i < allLabels.size(); ++i) {
            SCOPED_TRACE(allLabels[i].child + 1);
            EXPECT_EQ(labelText(allLabels[i].child), allLabels[i].text);
            for (size_t j = 0; j < i; ++j)
                ASSERT_STRNE(allLabels[i].text, allLabels[j].text);
        }
        for (size_t i = 0; i < allKnobs.size(); ++i) {
            SCOPED_TRACE(allKnobs[i].child + 1);
            const int32_t frames = layoutTable[allKnobs[i].child].rect.width() == 64 ? 65 : 60;
            const int32_t expected = filmstripFrame(allKnobs[i].normalized, frames);
            EXPECT_EQ(knobMismatches(allKnobs[i].child, expected), 0) << "frame " << expected;
            for (size_t j = 0; j < i; ++j)
                if (frames == (layoutTable[allKnobs[j].child].rect.width() == 64 ? 65 : 60))
                    ASSERT_NE(expected, filmstripFrame(allKnobs[j].normalized, frames));
        }
        EXPECT_EQ(mismatches(layoutTable[12].rect, mode.sync ? *switchOn : *switchOff, 0), 0);
    }
}

TEST_F(ProductEditor, PressOutsideTheKnobCircleIsHandledByNobody)
{
    frame();
    EXPECT_FALSE(listener->mousePressed(155, 190, PointerButton::left, false, plain));
    EXPECT_EQ(editor->uiContext()->dragged, nullptr);
    listener->mouseReleased(155, 190, PointerButton::left, plain);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(ProductEditor, DraggingMixLeftDownAQuarter)
{
    frame();
    ASSERT_TRUE(listener->mousePressed(124, 215, PointerButton::left, false, plain));
    EXPECT_EQ(editor->uiContext()->dragged, child(2));
    // A plain press opens the gesture; the value waits for a movement.
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], (HostEvent{'b', 3, 0.0f}));

    listener->mouseMoved(124, 279, 0, 64, plain);
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[1], (HostEvent{'a', 3, 0.25f}));
    EXPECT_EQ(labelText(10), "25 %");
    listener->mouseReleased(124, 279, PointerButton::left, plain);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[2], (HostEvent{'e', 3, 0.0f}));
    frame();
    EXPECT_EQ(knobMismatches(2, 16), 0);

    // Alt-click: back to the default inside a gesture of its own, then the drag's.
    host.events.clear();
    MouseInputState alt{};
    alt.alt = 1;
    ASSERT_TRUE(listener->mousePressed(124, 215, PointerButton::left, false, alt));
    listener->mouseReleased(124, 215, PointerButton::left, alt);
    const std::vector<HostEvent> expected = {
        {'b', 3, 0.0f}, {'a', 3, 0.5f}, {'e', 3, 0.0f}, {'b', 3, 0.0f}, {'e', 3, 0.0f}};
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(labelText(10), "50 %");
    frame();
    EXPECT_EQ(knobMismatches(2, 32), 0);
}

TEST_F(ProductEditor, HostClosingTheEditorMidDragHearsTheEditEnd)
{
    frame();
    ASSERT_TRUE(listener->mousePressed(124, 215, PointerButton::left, false, plain));
    listener->mouseMoved(124, 279, 0, 64, plain);
    editor->closeEditor();
    const std::vector<HostEvent> expected = {{'b', 3, 0.0f}, {'a', 3, 0.25f}, {'e', 3, 0.0f}};
    EXPECT_EQ(host.events, expected);
    // Reopened, the next click starts a gesture of its own and closes no other.
    editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::platformDefault);
    host.events.clear();
    ASSERT_TRUE(listener->mousePressed(124, 215, PointerButton::left, false, plain));
    listener->mouseReleased(124, 215, PointerButton::left, plain);
    const std::vector<HostEvent> again = {{'b', 3, 0.0f}, {'e', 3, 0.0f}};
    EXPECT_EQ(host.events, again);
}

TEST_F(ProductEditor, SwitchClickTogglesSyncAndBothDelayWidgetsFollow)
{
    frame();
    ASSERT_TRUE(listener->mousePressed(300, 80, PointerButton::left, false, plain));
    listener->mouseReleased(300, 80, PointerButton::left, plain);
    const std::vector<HostEvent> expected = {{'b', 8, 0.0f}, {'a', 8, 0.0f}, {'e', 8, 0.0f}};
    EXPECT_EQ(host.events, expected);
    EXPECT_FALSE(client.parameter(8)->asBool()->value());
    frame();
    EXPECT_EQ(knobMismatches(0, 32), 0);
    EXPECT_EQ(knobMismatches(3, 16), 0);
    EXPECT_EQ(labelText(6), "1000 ");
    EXPECT_EQ(labelText(7), "500 ");
    EXPECT_EQ(mismatches(layoutTable[12].rect, *switchOff, 0), 0);

    // And back.
    ASSERT_TRUE(listener->mousePressed(300, 80, PointerButton::left, false, plain));
    listener->mouseReleased(300, 80, PointerButton::left, plain);
    frame();
    EXPECT_EQ(knobMismatches(0, 13), 0);
    EXPECT_EQ(knobMismatches(3, 21), 0);
    EXPECT_EQ(labelText(6), "1/4");
}

TEST_F(ProductEditor, HostChangeOfSyncRightChangesNoPixel)
{
    frame();
    frame();
    const std::vector<ColorRGBA8> before = snapshot();
    client.hostSetsParameter(tarrowin::syncRightParameter, 1.0f);
    frame();
    EXPECT_TRUE(samePixels(before, snapshot()));
    // A host change of a shown parameter does change the picture.
    client.hostSetsParameter(tarrowin::feedbackLeftParameter, 1.0f);
    frame();
    EXPECT_FALSE(samePixels(before, snapshot()));
    EXPECT_EQ(knobMismatches(1, 64), 0);
}

TEST_F(ProductEditor, SlowSyncedDragAddsUpUntilTheNoteChanges)
{
    frame();
    // Delay L knob centre (73, 131); note 3 of 0..15 is 0.2 normalized.
    ASSERT_TRUE(listener->mousePressed(73, 131, PointerButton::left, false, plain));
    IntegerParameter* note = client.parameter(tarrowin::noteLeftParameter)->asInteger();
    // Each 1-pixel step lowers the dragged position by 1/64 × 0.25; the note
    // is round(15 × position), which drops below 3 once 0.2 − k/256 < 1/6,
    // at the ninth step.
    for (int32_t step = 1; step <= 9; ++step) {
        SCOPED_TRACE(step);
        listener->mouseMoved(73, 131 + step, 0, 1, plain);
        const double position = 0.2 - step * (1.0 / 256.0);
        const int32_t expectedNote = int32_t(15.0 * position + 0.5);
        EXPECT_EQ(note->value(), expectedNote);
        EXPECT_EQ(expectedNote, step < 9 ? 3 : 2);
    }
    listener->mouseReleased(73, 140, PointerButton::left, plain);
    // Gestures on both the delay and the note; automation only for the note,
    // once per step.
    std::vector<HostEvent> expected = {{'b', 0, 0.0f}, {'b', 1, 0.0f}};
    for (int32_t step = 1; step <= 9; ++step)
        expected.push_back({'a', 1, step < 9 ? float(3.0 / 15.0) : float(2.0 / 15.0)});
    expected.push_back({'e', 0, 0.0f});
    expected.push_back({'e', 1, 0.0f});
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(labelText(6), "3/16");
    frame();
    EXPECT_EQ(knobMismatches(0, int32_t(std::lround(64.0 * 2.0 / 15.0))), 0);
}

TEST_F(ProductEditor, ClosingAndReopeningRedrawsTheWholeEditor)
{
    frame();
    const std::vector<ColorRGBA8> first = snapshot();
    editor->closeEditor();
    editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::platformDefault);
    listener->resized(600, 300); // fresh, zeroed surfaces
    frame();
    EXPECT_TRUE(samePixels(first, snapshot()));
}

// A host thread automates every parameter while the editor paints, and while
// it is destroyed.
TEST(ProductEditorThreads, HostAutomationWhilePaintingAndDestroying)
{
    Tarrowin client;
    std::vector<size_t> engineListeners;
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        engineListeners.push_back(client.parameter(i)->listenerCount());
    std::atomic<bool> stop{false};
    std::thread host([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            for (int32_t i = 0; i < client.parameterCount(); ++i)
                client.hostSetsParameter(i, float((n * 7 + uint32_t(i) * 13) % 101) / 100.0f);
            ++n;
        }
    });
    for (int32_t round = 0; round < 3; ++round) {
        TarrowinGUI* editor = createObject<TarrowinGUI>(&client);
        editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::platformDefault);
        IWindowListener* listener = editor->windowListener();
        listener->resized(600, 300);
        for (int32_t i = 0; i < 20; ++i) {
            listener->tick(0.015, 0.015 * i);
            listener->collectDirtyAreas();
            listener->paint(WindowPixelLayout::bgra);
        }
        destroyObject(editor);
        // Nothing of the editor stays registered.
        for (int32_t i = 0; i < client.parameterCount(); ++i)
            EXPECT_EQ(client.parameter(i)->listenerCount(), engineListeners[size_t(i)]);
    }
    stop = true;
    host.join();
}

} // namespace
