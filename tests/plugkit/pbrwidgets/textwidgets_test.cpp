/*
 * Tests the label, logo and text box widgets by drawing each into new lit maps whose diffuse,
 * depth and material views start at known values, then checking which pixels changed. Before each
 * test the fixture creates a UI context and loads a font from the test data; after each test it
 * destroys both. Most tests draw once over the whole element and compare that with draws over
 * split or partial dirty areas, so a widget must give identical pixels however its area is cut and
 * leave everything outside the dirty rectangles untouched. Glow tests set the context's hovered
 * and dragged pointers, and clear them again before the test ends.
 */
#include "plugkit/pbrwidgets/label.h"
#include "plugkit/pbrwidgets/litdraw.h"
#include "plugkit/pbrwidgets/logo.h"
#include "plugkit/pbrwidgets/textbox.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "litmaps.h"
#include "tests/support/readfile.h"

using namespace plugkit;
using namespace littest;

namespace {

// Every map is cleared to these values, so any pixel that differs from them was written by the
// widget. The diffuse alpha of 7 is the backdrop the logo glow test blends over.
constexpr ColorRGBA8 kStartDiffuse{200, 200, 200, 7};
constexpr uint16_t kStartDepth = 20000;
constexpr ColorRGBA8 kStartMaterial{40, 50, 60, 255};

class TextWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = makeUIContext();
        // A fatal assertion in SetUp only returns from SetUp; gtest then skips the test body, but
        // TearDown still runs.
        ASSERT_TRUE(testsupport::readWholeFile(TARROWIN_TEST_DATA "/fonts/DejaVuSans-ExtraLight.ttf", fontData));
        font = Font::create(fontData.data(), fontData.size());
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        destroyObject(font);
        destroyObject(context);
    }

    // The maps take the element's width and height, not its position. Each call builds fresh maps,
    // so two calls always start from identical contents and their results can be compared pixel
    // for pixel.
    LitMaps drawn(UIElement& e, const std::vector<IntRect>& rects)
    {
        LitMaps maps(e.width(), e.height());
        maps.clearViews(kStartDiffuse, kStartDepth, kStartMaterial);
        maps.draw(e, rects);
        return maps;
    }

    // The box of the diffuse pixels that changed.
    static IntRect changedBox(const LitMaps& maps, ColorRGBA8 background)
    {
        // The box starts inverted, so the first changed pixel sets all four sides. The max sides
        // are exclusive: one changed pixel at (3, 4) gives {3, 4, 4, 5}. If nothing changes, the
        // box stays inverted and isEmpty reports it.
        IntRect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (int32_t y = 0; y < maps.height; ++y)
            for (int32_t x = 0; x < maps.width; ++x)
                if (!sameColour(maps.d(x, y), background)) {
                    box.minX = std::min(box.minX, x);
                    box.minY = std::min(box.minY, y);
                    box.maxX = std::max(box.maxX, x + 1);
                    box.maxY = std::max(box.maxY, y + 1);
                }
        return box;
    }

    UIContext* context = nullptr;
    std::vector<uint8_t> fontData;
    Font* font = nullptr;
};

TEST_F(TextWidgets, LabelCentresItsCopiedTextInTheDiffuseMapOnly)
{
    UILabel label(context, IntRect{0, 0, 120, 40}, font);
    // A writable array, so the strcpy below can overwrite the caller's buffer after setText.
    char text[] = "Level";
    label.setText(text, 5);
    std::strcpy(text, "XXXXX"); // the label keeps its own copy
    label.setTextColour(ColorRGBA8{10, 20, 30, 60});
    label.setTextSize(20.0f);
    const LitMaps maps = drawn(label, {IntRect{0, 0, 120, 40}});
    EXPECT_EQ(maps.guardChanges(), 0);
    // The glyphs' box from the font's own measure, centred on (60, 20).
    IntRect measured;
    // Measures the same text at size 20 through the font itself, independent of the widget, for
    // the width checks below.
    font->layoutGlyphs("Level", 5, 20.0f, 0.0f, 0.0f, 0.0f, measureGlyphBox, &measured);
    const IntRect box = changedBox(maps, kStartDiffuse);
    ASSERT_FALSE(box.isEmpty());
    // The sum of the min and max sides is twice the centre, so comparing it with 120 (2 × 60)
    // within 3 allows the centre to be off by up to 1.5 pixels.
    EXPECT_LE(std::abs((box.minX + box.maxX) - 120), 3);
    EXPECT_LE(std::abs((box.minY + box.maxY) - 40), 3);
    // Antialiased edges may or may not change a pixel, so the drawn width may be up to 2 below or
    // 1 above the measured width.
    EXPECT_LE(box.width(), measured.width() + 1);
    EXPECT_GE(box.width(), measured.width() - 2);
    // Glyph pixels carry the colour's alpha as their emission; depth and
    // material stay as they were.
    EXPECT_EQ(maps.d((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2).a == 60 ||
                  sameColour(maps.d((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2), kStartDiffuse),
              true);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            ASSERT_EQ(maps.z(x, y), kStartDepth);
            ASSERT_TRUE(sameColour(maps.m(x, y), kStartMaterial));
            const ColorRGBA8 d = maps.d(x, y);
            ASSERT_TRUE(sameColour(d, kStartDiffuse) || d.a == 60);
        }
    // Drawn in four pieces or only partly: the same pixels, nothing outside.
    EXPECT_EQ(differences(maps, drawn(label, quarters(IntRect{0, 0, 120, 40}, 61, 17))), 0);
    // A vertical strip through the middle of the text, so some glyphs are cut by its edges.
    const std::vector<IntRect> part = {IntRect{50, 0, 70, 40}};
    const LitMaps some = drawn(label, part);
    EXPECT_EQ(changesOutside(some, part, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 50; x < 70; ++x)
            ASSERT_TRUE(sameColour(some.d(x, y), maps.d(x, y)));
}

TEST_F(TextWidgets, LabelWithoutFontOrTextDrawsNothing)
{
    // No font. The text is still set, but nothing may be drawn: an empty list for changesOutside
    // means no pixel anywhere may change.
    UILabel label(context, IntRect{0, 0, 50, 20}, nullptr);
    label.setText("abc", 3);
    LitMaps maps = drawn(label, {IntRect{0, 0, 50, 20}});
    EXPECT_EQ(changesOutside(maps, {}, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    label.setFont(font);
    // A null text pointer yields length 0 whatever length is passed.
    label.setText(nullptr, 7);
    EXPECT_EQ(label.textLength(), 0u);
    maps = drawn(label, {IntRect{0, 0, 50, 20}});
    EXPECT_EQ(changesOutside(maps, {}, kStartDiffuse, kStartDepth, kStartMaterial), 0);
}

TEST_F(TextWidgets, ClickableLabelGlows)
{
    // A root element is needed so routeMouseClick can locate the label by its position.
    UIElement root(context, 0);
    root.position = IntRect{0, 0, 100, 30};
    auto* label = createObject<UILabel>(context, IntRect{0, 0, 100, 30}, font);
    root.attachChild(label);
    label->setText("Go", 2);
    label->setTextColour(ColorRGBA8{0, 0, 0, 100});
    MouseInputState none{};
    // Not clickable: the click falls through.
    EXPECT_FALSE(root.routeMouseClick(50, 15, PointerButton::left, false, none));
    label->clickable = true;

    // The expected alpha per state. With both hovered and dragged set, the expected value is
    // hovered's 140, not dragged's 180.
    struct Case {
        const char* name;
        bool hovered, dragged;
        int32_t alpha;
    } cases[] = {{"rest", false, false, 100},
                 {"hovered", true, false, 140},
                 {"dragged", false, true, 180},
                 {"both", true, true, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The widget reads hover and drag from the shared context; they are reset after the loop
        // so the context keeps no pointer to a label that root owns.
        context->hovered = c.hovered ? label : nullptr;
        context->dragged = c.dragged ? label : nullptr;
        const LitMaps maps = drawn(*label, {IntRect{0, 0, 100, 30}});
        int32_t glyphPixels = 0, wrong = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 100; ++x)
                if (!sameColour(maps.d(x, y), kStartDiffuse)) {
                    ++glyphPixels;
                    // Every changed pixel, antialiased edge pixels included, must carry exactly
                    // the state's alpha.
                    wrong += maps.d(x, y).a != c.alpha;
                }
        EXPECT_GT(glyphPixels, 20);
        EXPECT_EQ(wrong, 0);
    }
    context->hovered = nullptr;
    context->dragged = nullptr;
}

TEST_F(TextWidgets, FitAroundPlacesTheLabelOnItsTextBox)
{
    UILabel label(context, IntRect{0, 0, 10, 10}, font);
    // With no text, the box is the point widened by 1 on each side: 39..41 by 29..31.
    label.fitAround(40, 30);
    EXPECT_EQ(label.position.minX, 39);
    EXPECT_EQ(label.position.minY, 29);
    EXPECT_EQ(label.position.maxX, 41);
    EXPECT_EQ(label.position.maxY, 31);
    label.setText("Wide text", 9);
    label.setTextSize(24.0f);
    label.setLetterSpacing(2.0f);
    IntRect measured;
    font->layoutGlyphs("Wide text", 9, 24.0f, 2.0f, 0.0f, 0.0f, measureGlyphBox, &measured);
    label.fitAround(100, 50);
    // Half the measured size plus a 1-pixel margin on each side, using integer division. A
    // measured width of 81 gives minX 100 − 40 − 1 = 59 and maxX 141.
    EXPECT_EQ(label.position.minX, 100 - measured.width() / 2 - 1);
    EXPECT_EQ(label.position.maxX, 100 + measured.width() / 2 + 1);
    EXPECT_EQ(label.position.minY, 50 - measured.height() / 2 - 1);
    EXPECT_EQ(label.position.maxY, 50 + measured.height() / 2 + 1);
}

TEST_F(TextWidgets, XHeightOfAFontAndOfNone)
{
    // The x of this font reaches a little above half of its ascent − descent span.
    const float xh = fontXHeight(*font, 20.0f);
    EXPECT_GT(xh, 8.0f);
    EXPECT_LT(xh, 12.0f);
    // The x-height scales linearly with the size asked for.
    EXPECT_FLOAT_EQ(fontXHeight(*font, 40.0f), 2.0f * xh);
    // Sixteen bytes that are no usable font: fontXHeight answers 0 instead of failing.
    const uint8_t junk[16] = {1, 2, 3};
    Font unusable(junk, sizeof junk);
    EXPECT_EQ(fontXHeight(unusable, 20.0f), 0.0f);
}

// ---------------------------------------------------------------------------

OwnedImage<ColorRGBA8>* gradientImage(int32_t w, int32_t h)
{
    // For the 8 × 6 pictures used here, channels stay below 256. The largest alpha is 7·20 + 5·10
    // = 190, and the largest red is 7·30 = 210.
    auto* image = createObject<OwnedImage<ColorRGBA8>>();
    image->setSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->row(y)[x] = ColorRGBA8{uint8_t(x * 30), uint8_t(y * 30), 90, uint8_t(x * 20 + y * 10)};
    return image;
}

TEST_F(TextWidgets, LogoBlendsItsPictureOnlyWhereItHasPixels)
{
    // The picture is smaller than the element: the rest stays as it was.
    UILogo logo(context, IntRect{0, 0, 12, 10}, gradientImage(8, 6));
    const LitMaps maps = drawn(logo, {IntRect{0, 0, 12, 10}});
    EXPECT_EQ(maps.guardChanges(), 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            ColorRGBA8 expect = kStartDiffuse;
            // Inside the picture, each channel is blended by the picture's alpha. For pixel (5,
            // 3), a = 130 and red = (150·130 + 200·125) / 255 = 174.
            if (x < 8 && y < 6) {
                const uint32_t a = uint32_t(x * 20 + y * 10);
                auto mix = [a](uint32_t f, uint32_t b) { return uint8_t((f * a + b * (255 - a)) / 255); };
                // At rest with the defaults the emission factor is 0: (alpha × 0 + 0 + 128) >> 8 = 0.
                expect = ColorRGBA8{mix(uint32_t(x * 30), 200), mix(uint32_t(y * 30), 200), mix(90, 200), 0};
            }
            // Each bad pixel adds 1, so one count covers diffuse, depth and material together.
            wrong += !sameColour(maps.d(x, y), expect) || maps.z(x, y) != kStartDepth ||
                     !sameColour(maps.m(x, y), kStartMaterial);
        }
    EXPECT_EQ(wrong, 0);
    // Only a part dirty: the same pixels there, nothing elsewhere.
    const std::vector<IntRect> part = {IntRect{2, 1, 6, 4}, IntRect{7, 5, 12, 10}};
    const LitMaps some = drawn(logo, part);
    EXPECT_EQ(changesOutside(some, part, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    // Only the first rectangle is compared with the full draw; the second is covered by the
    // changesOutside check.
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_TRUE(sameColour(some.d(x, y), maps.d(x, y)));
}

TEST_F(TextWidgets, LogoGlowsWhileHovered)
{
    UILogo logo(context, IntRect{0, 0, 8, 6}, gradientImage(8, 6));
    logo.emissionBase = 10;
    context->hovered = &logo;
    // One tick of 1/30 s while hovered must bring the glow to 1 − e^−1 ≈ 0.632.
    logo.tick(1.0 / 30.0, 0.0);
    const float g = logo.glowAmount();
    EXPECT_NEAR(g, 1.0 - std::exp(-1.0), 1e-6);
    const LitMaps maps = drawn(logo, {IntRect{0, 0, 8, 6}});
    // 40 × 0.632 + 0.5 = 25.78, which truncates to 25.
    const uint32_t e = uint32_t(40.0f * g + 0.5f); // 25
    EXPECT_EQ(e, 25u);
    // Pixel (5, 3): alpha 130 blended over 7 at 130 gives 67.
    const uint32_t blended = (130 * 130 + 7 * 125) / 255;
    // The emission base enters as 10 × 256, so after the shift it adds 10. The +128 rounds the
    // blended × e part to the nearest step.
    EXPECT_EQ(maps.d(5, 3).a, (blended * e + 10 * 256 + 128) >> 8);
    context->hovered = nullptr;
    // Unhovered, the glow must fall back toward 0 within 100 ticks of 1/30 s, about 3.3 s.
    for (int i = 0; i < 100; ++i)
        logo.tick(1.0 / 30.0, 0.0);
    EXPECT_LT(logo.glowAmount(), 0.002f);
}

TEST_F(TextWidgets, LogoWithoutPictureDrawsNothing)
{
    UILogo logo(context, IntRect{0, 0, 8, 6}, nullptr);
    const LitMaps maps = drawn(logo, {IntRect{0, 0, 8, 6}});
    EXPECT_EQ(changesOutside(maps, {}, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    // The layer flags stay the same even without a picture.
    EXPECT_EQ(logo.layerFlags, kLayerPBR | kLayerAnimated);
}

// ---------------------------------------------------------------------------

TEST_F(TextWidgets, TextBoxMapsKeysWhileTyping)
{
    // Each key with the character textBoxCharacter must return; keys listed with 0 give no
    // character.
    struct Key {
        KeyCode key;
        char c;
    } keys[] = {{KeyCode::space, ' '},   {KeyCode::digit0, '0'}, {KeyCode::digit9, '9'}, {KeyCode(7), '2'},
                {KeyCode::lowerA, 'a'},  {KeyCode::lowerZ, 'z'}, {KeyCode::upperA, 'A'}, {KeyCode::upperZ, 'Z'},
                {KeyCode::backspace, 9}, {KeyCode::up, 0},       {KeyCode::enter, 0},    {KeyCode::escape, 0},
                {KeyCode::other, 0}};
    for (const Key& k : keys) {
        SCOPED_TRACE(int(k.key));
        EXPECT_EQ(textBoxCharacter(k.key), k.c);
    }

    UIElement root(context, 0);
    root.position = IntRect{0, 0, 80, 20};
    auto* box = createObject<UITextBox>(context, IntRect{0, 0, 80, 20}, font, 12);
    root.attachChild(box);
    // Before a click the box is not typing, so it does not consume keys.
    EXPECT_FALSE(box->keyPressed(KeyCode::lowerA)); // not typing yet
    MouseInputState none{};
    // A left click inside the box, routed through root, starts typing.
    ASSERT_TRUE(root.routeMouseClick(5, 5, PointerButton::left, false, none));
    EXPECT_TRUE(box->typing());
    EXPECT_TRUE(box->keyPressed(KeyCode::backspace)); // empty: nothing to erase
    EXPECT_EQ(box->textLength(), 0u);
    // Enter and left are still consumed while typing but add no character, so these six keys leave
    // four characters.
    const KeyCode typed[] = {KeyCode::upperA, KeyCode(16), KeyCode::space, KeyCode(6), KeyCode::enter, KeyCode::left};
    for (KeyCode k : typed)
        EXPECT_TRUE(root.routeKeyDown(k));
    EXPECT_EQ(std::string(box->text(), box->textLength()), "Ab 1");
    EXPECT_TRUE(box->keyPressed(KeyCode::backspace));
    EXPECT_EQ(std::string(box->text(), box->textLength()), "Ab ");
    // Many keys: the buffer grows.
    for (int i = 0; i < 300; ++i)
        box->keyPressed(KeyCode::lowerZ);
    // Three kept characters plus 300 z's make 303, so no length limit cuts the text here.
    EXPECT_EQ(box->textLength(), 303u);
    EXPECT_EQ(box->text()[302], 'z');
    // The pointer leaving ends typing; keys then go on to others.
    box->pointerLeft();
    EXPECT_FALSE(box->typing());
    // Once typing has ended, the key is not consumed and the text is unchanged.
    EXPECT_FALSE(root.routeKeyDown(KeyCode::lowerA));
    EXPECT_EQ(box->textLength(), 303u);
    box->focusLost();
}

TEST_F(TextWidgets, TextBoxFillsItsDirtyAreaAndCentresItsText)
{
    UITextBox box(context, IntRect{0, 0, 60, 24}, font, 14);
    box.backgroundColour = ColorRGBA8{1, 2, 3, 4};
    box.textColour = ColorRGBA8{250, 250, 250, 90};
    MouseInputState none{};
    // Pressing the box directly, without routing, also starts typing, so the keys below are
    // accepted.
    box.mousePressed(1, 1, PointerButton::left, false, none);
    box.keyPressed(KeyCode::upperA);
    box.keyPressed(KeyCode::upperA);
    const LitMaps maps = drawn(box, {IntRect{0, 0, 60, 24}});
    EXPECT_EQ(maps.guardChanges(), 0);
    // The background fills the dirty area, so the glyphs are the pixels that differ from the
    // background colour, and they should centre on (30, 12).
    const IntRect glyphs = changedBox(maps, ColorRGBA8{1, 2, 3, 4});
    ASSERT_FALSE(glyphs.isEmpty());
    EXPECT_LE(std::abs(glyphs.minX + glyphs.maxX - 60), 3);
    EXPECT_LE(std::abs(glyphs.minY + glyphs.maxY - 24), 3);
    EXPECT_EQ(differences(maps, drawn(box, quarters(IntRect{0, 0, 60, 24}, 30, 12))), 0);
    const std::vector<IntRect> part = {IntRect{0, 0, 10, 24}};
    const LitMaps some = drawn(box, part);
    EXPECT_EQ(changesOutside(some, part, kStartDiffuse, kStartDepth, kStartMaterial), 0);
    // A partial draw still fills the background inside its rectangle, here at (0, 0).
    EXPECT_TRUE(sameColour(some.d(0, 0), ColorRGBA8{1, 2, 3, 4}));

    // Without a font: only the background.
    UITextBox bare(context, IntRect{0, 0, 60, 24}, nullptr, 14);
    bare.backgroundColour = ColorRGBA8{1, 2, 3, 4};
    bare.mousePressed(1, 1, PointerButton::left, false, none);
    bare.keyPressed(KeyCode::upperA);
    const LitMaps plain = drawn(bare, {IntRect{0, 0, 60, 24}});
    // Without a font the typed key draws nothing, so every pixel is background and the changed box
    // stays empty.
    EXPECT_TRUE(changedBox(plain, ColorRGBA8{1, 2, 3, 4}).isEmpty());
}

} // namespace
