/*
 * Tests the parameter label and its helpers: digit counting, clamped truncation and bounded value
 * formatting, then, with a real font, that the label follows its parameter's text, draws centred
 * and clip-respecting pixels, drops its listener when destroyed, and keeps working while a host
 * thread changes the value during drawing. The ParamLabelFont fixture loads the font and creates a
 * UI context in SetUp and destroys both in TearDown; each font test builds its label on the
 * fixture's feedback parameter.
 */
#include "kvlgui/paramlabel.h"

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "tests/support/readfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace plugkit;
using kvlgui::UIParamLabel;

namespace {

TEST(ParamLabelDigits, CountsDigitsAndSign)
{
    // The minus sign counts as a position, so -5 gives 2 and INT32_MIN, ten digits plus the sign,
    // gives 11, while zero gives 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {7, 1},   {10, 2},         {999, 3},
                                                 {-5, 2}, {-10, 3}, {INT32_MAX, 10}, {INT32_MIN, 11}};
    for (const auto& [n, digits] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kvlgui::countIntegerDigits(n), digits);
    }
}

TEST(ParamLabelDigits, TruncationIsClampedBeforeConversion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values truncate toward zero (12.7 to 12, -3.9 to -3); NaN becomes 0, and anything beyond the
    // int32 range, including 2147483648 just past INT32_MAX, saturates instead of reaching a
    // float-to-int conversion whose result would be undefined.
    const std::pair<float, int32_t> cases[] = {
        {12.7f, 12},
        {-3.9f, -3},
        {nan, 0},
        {1e20f, INT32_MAX},
        {-1e20f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {2147483648.0f, INT32_MAX},
    };
    for (const auto& [v, n] : cases) {
        SCOPED_TRACE(v);
        EXPECT_EQ(kvlgui::truncateForDigits(v), n);
    }
}

TEST(ParamLabelText, FormatsWithinTheBuffer)
{
    struct Case {
        float value;
        int32_t decimals;
        const char* unit;
        const char* expected;
    } cases[] = {
        {30.0f, 0, "%", "30 %"},
        {20.0f, 0, "Hz", "20 Hz"},
        {22000.0f, 0, "Hz", "22000 Hz"},
        {1000.0f, 0, "", "1000 "},
        {12.7f, 0, "", "13 "},
        {123.456f, 2, "ms", "123.46 ms"},
        {123456789.0f, 2, "", "123456792.0 "}, // nine digits leave one of the ten for decimals
        {-2.5f, 1, "dB", "-2.5 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char buffer[256];
        // The arguments after the decimal count are a digit budget of 10, the separator and the
        // unit; the return value must equal the written string's length. Formatting rounds (12.7
        // shows as 13), unlike truncateForDigits, and 123456789.0f is stored as the nearest float,
        // 123456792, which is why that case prints ...792.
        const size_t n = kvlgui::formatValueText(buffer, sizeof buffer, c.value, c.decimals, 10, " ", c.unit);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    // A small buffer keeps capacity - 1 characters and the zero.
    char small[6];
    // A 6-byte buffer holds five characters and the terminator, so "22000" fits while the
    // separator and unit are dropped, and the returned count is the 5 characters written.
    EXPECT_EQ(kvlgui::formatValueText(small, sizeof small, 22000.0f, 0, 10, " ", "Hz"), 5u);
    EXPECT_STREQ(small, "22000");
    // Huge and NaN values neither crash nor overrun.
    char buffer[256];
    kvlgui::formatValueText(buffer, sizeof buffer, 3e38f, 0, 10, " ", "Hz");
    // The digit string of a float near 3e38 runs to 39 digits, so only its first three are
    // checked; what matters is that it is produced without overrunning the 256 bytes.
    EXPECT_EQ(std::string(buffer).substr(0, 3), "300");
    kvlgui::formatValueText(buffer, sizeof buffer, std::numeric_limits<float>::quiet_NaN(), 0, 10, " ", "");
    EXPECT_NE(std::string(buffer).find("nan"), std::string::npos);
    // A unit longer than the buffer is cut.
    const std::string longUnit(400, 'u');
    // The 400-character unit is cut to fill the 256-byte buffer: 255 characters plus the
    // terminator, and the returned count stops at 255 as well.
    EXPECT_EQ(kvlgui::formatValueText(buffer, sizeof buffer, 1.0f, 0, 10, " ", longUnit), 255u);
    EXPECT_EQ(std::strlen(buffer), 255u);
}

class ParamLabelFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::readWholeFile(std::string(TARROWIN_TEST_DATA) + "/fonts/DejaVuSans-ExtraLight.ttf",
                                               fontBytes));
        font = Font::create(fontBytes.data(), fontBytes.size());
        ASSERT_NE(font, nullptr);
        context = makeUIContext();
    }
    void TearDown() override
    {
        destroyObject(context);
        destroyObject(font);
    }

    // copyText writes a terminated string into the 300-byte stack buffer, which is copied into the
    // returned string up to that terminator.
    std::string textOf(UIParamLabel& label)
    {
        char text[300];
        label.copyText(text, sizeof text);
        return text;
    }

    std::vector<uint8_t> fontBytes;
    Font* font = nullptr;
    UIContext* context = nullptr;
    // Range 0 to 100 with a default of 30, so a new label shows "30 %".
    LinearFloatParameter feedback{2, "FB L", "%", 0.0f, 100.0f, 30.0f};
};

TEST_F(ParamLabelFont, FollowsItsParameterAndDrawsCentredText)
{
    // Construction must queue exactly one dirty rectangle, the label's own position, whose left
    // edge is 100.
    UIParamLabel label(context, {100, 50, 140, 65}, &feedback, font, ColorRGBA8{220, 220, 220, 255});
    EXPECT_EQ(textOf(label), "30 %");
    Vec<IntRect> dirty;
    context->dirtyListRaw.drainInto(dirty);
    ASSERT_EQ(dirty.length(), 1u);
    EXPECT_EQ(dirty[0].minX, 100);
    // A normalized 0.555 on the 0 to 100 range is 55.5, shown with no decimals as "56 %".
    feedback.applyHostValue(0.555);
    EXPECT_EQ(textOf(label), "56 %");

    // Drawn on black: light pixels only inside the label, balanced around its centre.
    std::vector<ColorRGBA8> pixels(40 * 15, ColorRGBA8{0, 0, 0, 255});
    const ImageView<ColorRGBA8> view{40, 15, 40 * 4, pixels.data()};
    const IntRect all{0, 0, 40, 15};
    label.drawRawLayer(view, &all, 1);
    int32_t minX = 40, maxX = -1, lit = 0;
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (pixels[size_t(y * 40 + x)].r > 40) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(lit, 10);
    // (minX + maxX + 1) / 2 is the middle of the lit columns; it must be within 2 pixels of column
    // 20, the middle of the 40-pixel view.
    EXPECT_LE(std::abs((minX + maxX + 1) / 2 - 20), 2);

    // Drawing only the right half gives the same pixels there.
    std::vector<ColorRGBA8> half(40 * 15, ColorRGBA8{0, 0, 0, 255});
    const ImageView<ColorRGBA8> halfView{40, 15, 40 * 4, half.data()};
    const IntRect right{20, 0, 40, 15};
    // With only the right half dirty, the left half must stay black and the right half must match
    // the full draw exactly, so clipping changes no pixel inside the rectangle.
    label.drawRawLayer(halfView, &right, 1);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 40; ++x)
            EXPECT_EQ(half[size_t(y * 40 + x)].r, x >= 20 ? pixels[size_t(y * 40 + x)].r : 0);
}

TEST_F(ParamLabelFont, LeavesItsParameterWhenDestroyed)
{
    {
        UIParamLabel label(context, {0, 0, 40, 15}, &feedback, font, ColorRGBA8{220, 220, 220, 255});
        EXPECT_EQ(feedback.listenerCount(), 1u);
    }
    EXPECT_EQ(feedback.listenerCount(), 0u);
}

// A host thread changes the value while a worker draws the label.
TEST_F(ParamLabelFont, ThreadsFormatWhileDrawing)
{
    UIParamLabel label(context, {0, 0, 40, 15}, &feedback, font, ColorRGBA8{220, 220, 220, 255});
    std::atomic<bool> stop{false};
    // Cycles the normalized value through 1000 steps from 0 to 1 until told to stop, racing the
    // draws below.
    std::thread host([&] {
        for (int32_t i = 0; !stop.load(); ++i)
            feedback.applyHostValue(double(i % 1000) / 999.0);
    });
    std::vector<ColorRGBA8> pixels(40 * 15);
    const ImageView<ColorRGBA8> view{40, 15, 40 * 4, pixels.data()};
    const IntRect all{0, 0, 40, 15};
    // Each pass drains the dirty list, which would otherwise keep growing with the host thread's
    // updates.
    for (int32_t i = 0; i < 300; ++i) {
        label.drawRawLayer(view, &all, 1);
        Vec<IntRect> dirty;
        context->dirtyListRaw.drainInto(dirty);
    }
    stop = true;
    host.join();
    // After the join the text must still be a complete value followed by the unit.
    const std::string text = textOf(label);
    EXPECT_EQ(text.substr(text.size() - 2), " %");
}

} // namespace
