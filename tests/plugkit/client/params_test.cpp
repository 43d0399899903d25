/*
 * Exercises the parameter kinds of the client library against independent models of their
 * mappings. Each kind's test stores raw normalized values with storeNormalized and pushes the same
 * values through the checked applyHostValue entry. It also formats and parses text, comparing
 * everything with hand-computed results through the shared table helpers. A fixture registers two
 * recording listeners on every parameter of a TestClient to pin the order in which the host
 * command and listeners hear of editor writes, gestures and host values, including listeners that
 * add or remove listeners from inside a notification. The last tests run writers and readers on
 * separate threads to check listener removal, torn values, and that the host and listeners are
 * called without the value lock held.
 */
#include "plugkit/client/params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testclient.h"

using namespace plugkit;
using namespace plugkit_test;

namespace {

// NaN and the infinities are fed through every entry point to show which entries refuse them and
// which clamp them.
const double kNaN = std::nan("");
const double inf = INFINITY;

// Independent models of the mappings, written from their definitions.
double logValue(double x)
{
    // Log mapping over 20..5000: 20 times 250 to the power x. So x = 0.5 gives 20 * sqrt(250) ≈
    // 316.23, x = 1.5 gives about 79056.9, negative x goes below 20 and minus infinity gives 0.
    return 20.0 * std::exp(std::log(5000.0 / 20.0) * x);
}
double gainValue(double x)
{
    // Gain in dB from a normalized x: x = 0.5 gives 6 - 12.04 = -6.04, x = 2 gives about 18.04,
    // and x = 0 gives minus infinity.
    return 6.0 + 40.0 * std::log10(x);
} // -60..6 dB, shape 2
double gainNormalized(double db)
{
    // Inverse of gainValue: 0 dB gives 10^(-0.15) ≈ 0.708, which is where the level parameter's
    // default sits.
    return std::pow(10.0, (db - 6.0) / 40.0);
}

std::string formatCurrent(Parameter* p, size_t capacity = 64)
{
    char buffer[64];
    // Filling with 'x' first means the result only matches when the formatter wrote its own
    // terminator within capacity bytes. Capacity may be smaller than the buffer, as the enum test
    // does with 3 and 1.
    std::memset(buffer, 'x', sizeof buffer);
    p->formatCurrent(buffer, capacity);
    return buffer;
}

std::string formatNormalized(Parameter* p, double normalized)
{
    char buffer[64];
    // Uses the whole buffer, so only the mapping and the text are under test here.
    p->formatNormalized(normalized, buffer, sizeof buffer);
    return buffer;
}

// One row: a normalized value given to storeNormalized (as it stands) and to
// applyHostValue (the checked entry), and the value each leaves behind.
struct StoreCase {
    // Fed unchanged to both entries, so NaN, infinities and values outside [0, 1] reach
    // storeNormalized without any clamping.
    double normalized;
    double stored;     // after storeNormalized
    bool hostAccepted; // applyHostValue's result
    double afterHost;  // after applyHostValue from a known starting value
};

struct ParseCase {
    const char* text;
    bool ok;
    // Expected parse result. It is ignored when ok is false, since a refused parse must leave NaN
    // instead.
    double normalized;
};

void expectClose(double actual, double expected, double tolerance)
{
    // Infinite expectations need an exact comparison because EXPECT_NEAR would subtract infinity
    // from infinity and get NaN. A NaN expectation accepts only a NaN result.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(actual, expected, tolerance);
}

// Works for every kind through a pointer to its value getter, converting an int32_t, bool or
// double result to double so one expectation path covers all of them. A tolerance of 0 makes the
// integer and bool rows exact.
template <class P, class V>
void checkStoreTable(P* p, V (P::*value)(), const std::vector<StoreCase>& cases, double start, double tolerance)
{
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "normalized " << c.normalized);
        // Raw store first: this shows the mapping as it stands, which for some kinds leaves values
        // outside the range or stores NaN.
        p->storeNormalized(c.normalized);
        expectClose(double((p->*value)()), c.stored, tolerance);
        // Resetting before each host call means a refused call must leave exactly this starting
        // value, compared without tolerance.
        p->storeNormalized(start);
        const double before = double((p->*value)());
        // The result reports whether the host value was taken; in every table below only the NaN
        // rows are refused.
        EXPECT_EQ(p->applyHostValue(c.normalized), c.hostAccepted);
        if (c.hostAccepted)
            expectClose(double((p->*value)()), c.afterHost, tolerance);
        else
            EXPECT_EQ(double((p->*value)()), before);
    }
}

void checkParseTable(Parameter* p, const std::vector<ParseCase>& cases, double tolerance = 1e-12)
{
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        // Seeded with 0.25 so the test sees whether parseNormalized wrote n: success must
        // overwrite it with a value in [0, 1], and failure must leave NaN there.
        double n = 0.25;
        EXPECT_EQ(p->parseNormalized(c.text, n), c.ok);
        if (c.ok) {
            EXPECT_NEAR(n, c.normalized, tolerance);
            EXPECT_TRUE(n >= 0.0 && n <= 1.0);
        } else {
            EXPECT_TRUE(std::isnan(n));
        }
    }
}

// One character longer than text63: the 64-character string is refused while the 63-character one
// parses, so the parse accepts at most 63 characters.
const std::string text64(64, '1');
const std::string text63(63, '1');

} // namespace

TEST(LinearFloatParameter, MapsAndFormats)
{
    TestClient client;
    // delay is the linear kind over 0..2000 with default 1000, so 0.5 normalized; 0.25 formats as
    // 500.00, with two decimals.
    LinearFloatParameter* p = client.delay();
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.5);
    EXPECT_DOUBLE_EQ(p->normalizedDefault(), 0.5);
    EXPECT_EQ(formatCurrent(p), "1000.00");
    EXPECT_EQ(formatNormalized(p, 0.25), "500.00");
    EXPECT_FALSE(p->isStepped());

    // For this kind even storeNormalized clamps inputs outside [0, 1] and infinities, and a raw
    // NaN store lands on 0. The host entry refuses NaN.
    checkStoreTable<FloatParameter, double>(p, &FloatParameter::value,
                                            {
                                                {0.0, 0.0, true, 0.0},
                                                {0.5, 1000.0, true, 1000.0},
                                                {1.0, 2000.0, true, 2000.0},
                                                {1.5, 2000.0, true, 2000.0},
                                                {-1.0, 0.0, true, 0.0},
                                                {kNaN, 0.0, false, 0.0},
                                                {inf, 2000.0, true, 2000.0},
                                                {-inf, 0.0, true, 0.0},
                                            },
                                            0.3, 1e-9);

    struct {
        double value, normalized;
    } toNormalized[] = {{0.0, 0.0}, {1000.0, 0.5}, {2000.0, 1.0}, {2500.0, 1.0}, {-5.0, 0.0}, {kNaN, 0.0}};
    // valueToNormalized clamps plain values into [0, 1] and maps NaN to 0, unlike the parse, which
    // refuses NaN.
    for (auto c : toNormalized)
        EXPECT_DOUBLE_EQ(p->valueToNormalized(c.value), c.normalized) << c.value;

    // Parsing reads a leading number, ignores trailing text such as a unit, clamps into range, and
    // refuses NaN or text with no number. "1e999" overflows to infinity and lands on 1.0; the hex
    // row gives 1024 / 2000 = 0.512, and "1e" reads as 1, so 1 / 2000.
    checkParseTable(p, {
                           {"500", true, 0.25},
                           {"1000", true, 0.5},
                           {"  2000 ms", true, 1.0},
                           {"-5", true, 0.0},
                           {"1e999", true, 1.0},
                           {"inf", true, 1.0},
                           {"nan", false, 0.0},
                           {"abc", false, 0.0},
                           {"", false, 0.0},
                           {text64.c_str(), false, 0.0},
                           {text63.c_str(), true, 1.0},
                           // What the C library's scanf takes for a number, and only that.
                           {"0x1p10", true, 1024.0 / 2000.0},
                           {"1e", true, 1.0 / 2000.0},
                           {"0x", false, 0.0},
                           {"infin", false, 0.0},
                           {"-", false, 0.0},
                           {".", false, 0.0},
                       });
}

TEST(LogFloatParameter, MapsAndFormats)
{
    TestClient client;
    // cutoff is the log kind over 20..5000 with its default at the bottom, so normalized 0 and
    // "20.00"; normalized 0.5 formats as logValue(0.5) rounded to 316.23.
    LogFloatParameter* p = client.cutoff();
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.0);
    EXPECT_EQ(formatNormalized(p, 0.5), "316.23");
    EXPECT_EQ(formatCurrent(p), "20.00");

    // Raw stores keep whatever the log mapping gives: NaN stays NaN, infinity stays infinite and
    // minus infinity reaches 0, below the 20 Hz bottom. Only applyHostValue clamps into 20..5000.
    checkStoreTable<FloatParameter, double>(p, &FloatParameter::value,
                                            {
                                                {0.0, 20.0, true, 20.0},
                                                {0.5, logValue(0.5), true, logValue(0.5)},
                                                {1.0, 5000.0, true, 5000.0},
                                                // storeNormalized itself does not clamp; the host entry does.
                                                {1.5, logValue(1.5), true, 5000.0},
                                                {-1.0, logValue(-1.0), true, 20.0},
                                                {kNaN, kNaN, false, 0.0},
                                                {inf, inf, true, 5000.0},
                                                {-inf, 0.0, true, 20.0},
                                            },
                                            0.7, 1e-9);
    p->storeNormalized(1.5);
    // logValue(1.5) = 20 * 250^1.5 ≈ 79056.94, far above the 5000 maximum, and the raw store keeps
    // it.
    EXPECT_NEAR(p->value(), 79056.94, 0.01);

    // Positive values below 20 clamp to 0, and large or infinite ones clamp to 1, while negative
    // values and minus infinity are refused.
    checkParseTable(p,
                    {
                        {"20", true, 0.0},
                        {"5000", true, 1.0},
                        {"316.227766016838", true, 0.5},
                        {"10", true, 0.0},
                        {"1e6", true, 1.0},
                        {"inf", true, 1.0},
                        {"nan", false, 0.0},
                        {"-5", false, 0.0},
                        {"-inf", false, 0.0},
                    },
                    1e-9);
}

TEST(GainParameter, MapsAndFormats)
{
    TestClient client;
    // level is the gain kind; its default is 0 dB, which sits at gainNormalized(0) ≈ 0.708 rather
    // than at a round position.
    GainParameter* p = client.level();
    EXPECT_NEAR(p->normalizedValue(), gainNormalized(0.0), 1e-12);
    EXPECT_NEAR(p->normalizedDefault(), gainNormalized(0.0), 1e-12);

    // Raw stores follow gainValue even past the top: 2.0 stores about 18.04 dB and infinity stays
    // infinite, while the host entry clamps both to 6 dB.
    checkStoreTable<FloatParameter, double>(p, &FloatParameter::value,
                                            {
                                                {1.0, 6.0, true, 6.0},
                                                {0.5, gainValue(0.5), true, gainValue(0.5)},
                                                {0.25, gainValue(0.25), true, gainValue(0.25)},
                                                {2.0, gainValue(2.0), true, 6.0},
                                                {kNaN, kNaN, false, 0.0},
                                                {inf, inf, true, 6.0},
                                            },
                                            0.5, 1e-9);
    EXPECT_EQ(formatNormalized(p, 1.0), "6.00");
    // 0.5 normalized is 6 + 40 * log10(0.5) ≈ -6.04 dB, rounded to two decimals.
    EXPECT_EQ(formatNormalized(p, 0.5), "-6.04");

    // The looser tolerance covers "-6.0412", which equals gainValue(0.5) only to four decimals.
    // Minus infinity dB maps to exactly 0, and 100 dB clamps to 1.
    checkParseTable(p,
                    {
                        {"6", true, 1.0},
                        {"-6.0412", true, 0.5},
                        {"0", true, gainNormalized(0.0)},
                        {"100", true, 1.0},
                        {"-inf", true, 0.0},
                        {"nan", false, 0.0},
                    },
                    1e-5);
}

TEST(PowFloatParameter, MapsAndFormats)
{
    TestClient client;
    // curve is the power kind over 0..100 with shape 2, so value = 100 * x^2 and 25 sits at x =
    // 0.5.
    PowFloatParameter* p = client.curve();
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.5); // 25 of 0..100 with shape 2
    EXPECT_EQ(formatCurrent(p), "25.00");

    // 1.5 stores 100, not 225, so the raw store keeps this kind within its range. The host entry
    // clamps its input first, which is why -1 ends at 0 there.
    checkStoreTable<FloatParameter, double>(p, &FloatParameter::value,
                                            {
                                                {0.0, 0.0, true, 0.0},
                                                {0.5, 25.0, true, 25.0},
                                                {1.0, 100.0, true, 100.0},
                                                {1.5, 100.0, true, 100.0},
                                                {-1.0, 100.0, true, 0.0}, // (-1)^2 = 1: the stored mapping squares
                                                {kNaN, 0.0, false, 0.0},
                                            },
                                            0.3, 1e-9);

    // 25 maps back to 0.5, the inverse of 100 * x^2; values past 100 clamp to 1 and negative ones
    // clamp to 0.
    checkParseTable(p, {
                           {"25", true, 0.5},
                           {"100", true, 1.0},
                           {"250", true, 1.0},
                           {"-3", true, 0.0},
                           {"nan", false, 0.0},
                       });
}

TEST(IntegerParameter, MapsAndFormats)
{
    TestClient client;
    // note is the integer kind over 0..15 with default 3, so 3 / 15 = 0.2 normalized; 0.5 gives
    // 7.5, shown as 8.
    IntegerParameter* p = client.note();
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.2);
    EXPECT_EQ(formatCurrent(p), "3");
    EXPECT_EQ(formatNormalized(p, 0.5), "8");
    EXPECT_TRUE(p->isStepped());

    // Normalized inputs are scaled by 15 and rounded: 0.499 gives 7.485, so 7, and -0.1 gives
    // -1.5, which is rounded and then held at 0.
    checkStoreTable<IntegerParameter, int32_t>(p, &IntegerParameter::value,
                                               {
                                                   {0.0, 0, true, 0},
                                                   {0.5, 8, true, 8}, // 7.5 rounds away from zero
                                                   {0.499, 7, true, 7},
                                                   {1.0, 15, true, 15},
                                                   {-0.1, 0, true, 0},
                                                   {1.5, 15, true, 15},
                                                   {kNaN, 0, false, 0}, // NaN becomes the smallest int, then min
                                                   {inf, 0, true, 15},  // outside int32: smallest, then min
                                                   {-inf, 0, true, 0},
                                               },
                                               0.4, 0.0);

    // A range reaching below zero: halves round away from zero on both sides.
    IntegerParameter offset(0, "offset", "", -10, 10, 0);
    // The offset range is -10..10 with default 0, so x maps to -10 + 20x: 0.125 gives -7.5, shown
    // as -8, and 0.875 gives 7.5, shown as 8.
    EXPECT_EQ(formatNormalized(&offset, 0.125), "-8");
    EXPECT_EQ(formatNormalized(&offset, 0.875), "8");
    // Start 0.25 stores -5, which differs from every accepted row's result, so each host call is
    // seen to change the value. The NaN row must leave -5 untouched.
    checkStoreTable<IntegerParameter, int32_t>(&offset, &IntegerParameter::value,
                                               {
                                                   {0.0, -10, true, -10},
                                                   {0.125, -8, true, -8},  // -7.5
                                                   {0.375, -3, true, -3},  // -2.5
                                                   {0.4375, -1, true, -1}, // -1.25
                                                   {0.5, 0, true, 0},
                                                   {0.625, 3, true, 3}, // 2.5
                                                   {0.875, 8, true, 8}, // 7.5
                                                   {1.0, 10, true, 10},
                                                   {-0.1, -10, true, -10},
                                                   {kNaN, -10, false, -10},
                                               },
                                               0.25, 0.0);

    // Integer text is read as a number and truncated, not rounded: "7.9" gives 7, so 7 / 15. Signs
    // and leading spaces are allowed, and digit strings far past int32 clamp to the ends instead
    // of failing.
    checkParseTable(p, {
                           {"12", true, 0.8},
                           {"40", true, 1.0},
                           {" -3", true, 0.0},
                           {"+15", true, 1.0},
                           {"7.9", true, 7.0 / 15.0},
                           {"99999999999999999999999", true, 1.0},
                           {"-99999999999999999999999", true, 0.0},
                           {"abc", false, 0.0},
                           {"", false, 0.0},
                           {text64.c_str(), false, 0.0},
                       });
}

// A mapping whose result is not finite gives no value; a finite one outside
// [0, 1] is clamped. A negative shape makes the power kind's mapping 1 / x.
TEST(FloatParameter, ParsedResultsMustBeFinite)
{
    // Arguments are index, name, unit label, minimum, maximum, default and shape; shape -1 is what
    // turns the mapping into 1 / x.
    PowFloatParameter p(0, "p", "", 0.0f, 100.0f, 50.0f, -1.0);
    checkParseTable(&p, {
                            {"0", false, 0.0},  // 1 / 0
                            {"50", true, 1.0},  // 1 / 0.5 = 2, clamped
                            {"100", true, 1.0}, // 1 / 1
                        });
}

TEST(IntegerParameter, ClampsTheDefault)
{
    // A default above the maximum is held at 15 for both the current and the default value; -4
    // below a minimum of 2 becomes 2.
    IntegerParameter high(0, "n", "", 0, 15, 40);
    IntegerParameter low(1, "n", "", 2, 15, -4);
    EXPECT_EQ(high.value(), 15);
    EXPECT_EQ(high.defaultValue(), 15);
    EXPECT_EQ(low.value(), 2);
}

TEST(EnumParameter, NamesItsValues)
{
    TestClient client;
    EnumParameter* p = client.mode();
    // mode is an enum over three names, Off, Slow and Fast, at indices 0, 1 and 2; its current
    // index 1 is 0.5 normalized.
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 0.5);
    EXPECT_EQ(formatCurrent(p), "Slow");
    // A capacity of 3 leaves room for two characters and the terminator, so "Slow" is cut to "Sl";
    // a capacity of 1 holds only the terminator.
    EXPECT_EQ(formatCurrent(p, 3), "Sl");
    EXPECT_EQ(formatCurrent(p, 1), "");
    EXPECT_EQ(formatNormalized(p, 1.0), "Fast");
    // 0.2 normalized is 0.4 across the two index steps, which rounds to 0, Off.
    EXPECT_EQ(formatNormalized(p, 0.2), "Off");

    // Indices round like the integer kind: 0.75 gives 1.5, so 2, and 0.74 gives 1.48, so 1. 2.0 is
    // held at the top index.
    checkStoreTable<IntegerParameter, int32_t>(p, &IntegerParameter::value,
                                               {
                                                   {0.0, 0, true, 0},
                                                   {0.75, 2, true, 2},
                                                   {0.74, 1, true, 1},
                                                   {kNaN, 0, false, 0},
                                                   {2.0, 2, true, 2},
                                               },
                                               0.5, 0.0);

    // Names must match exactly, so changes of case, prefixes and trailing spaces are refused.
    checkParseTable(p, {
                           {"Off", true, 0.0},
                           {"Slow", true, 0.5},
                           {"Fast", true, 1.0},
                           {"fast", false, 0.0},
                           {"Fas", false, 0.0},
                           {"Fast ", false, 0.0},
                       });
}

TEST(BoolParameter, MapsAndFormats)
{
    TestClient client;
    BoolParameter* p = client.sync();
    // sync is the bool kind, on by default; normalized values from 0.5 up read as yes, so 0.49
    // formats as no.
    EXPECT_DOUBLE_EQ(p->normalizedValue(), 1.0);
    EXPECT_EQ(formatCurrent(p), "yes");
    EXPECT_EQ(formatNormalized(p, 0.49), "no");

    // 0.5 is the threshold, so it stores true while 0.4999 stores false. The infinities fall on
    // their own sides, and NaN stores false through the raw path.
    checkStoreTable<BoolParameter, bool>(p, &BoolParameter::value,
                                         {
                                             {0.5, 1, true, 1},
                                             {0.4999, 0, true, 0},
                                             {1.0, 1, true, 1},
                                             {kNaN, 0, false, 0},
                                             {inf, 1, true, 1},
                                             {-inf, 0, true, 0},
                                         },
                                         1.0, 0.0);

    // Only the exact words yes and no parse.
    checkParseTable(p, {
                           {"yes", true, 1.0},
                           {"no", true, 0.0},
                           {"Yes", false, 0.0},
                           {"yes ", false, 0.0},
                           {"n", false, 0.0},
                           {"", false, 0.0},
                       });
}

TEST(Parameter, ChecksOutsideValuesInOnePlace)
{
    struct {
        double in;
        bool ok;
        double out;
    } cases[] = {
        {0.25, true, 0.25}, {0.0, true, 0.0}, {1.0, true, 1.0},  {-0.5, true, 0.0},
        {7.0, true, 1.0},   {inf, true, 1.0}, {-inf, true, 0.0}, {kNaN, false, 0.5},
    };
    // clampOutsideNormalized clamps finite and infinite values into [0, 1] in place and returns
    // false only for NaN; the NaN row's out value is never compared.
    for (auto c : cases) {
        double x = c.in;
        EXPECT_EQ(clampOutsideNormalized(x), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(x, c.out) << c.in;
        }
    }
}

TEST(Parameter, KindConversions)
{
    TestClient client;
    // Each asX returns the same object when the kind matches and nullptr otherwise. The enum mode
    // counts as an integer, gain counts as a float, and the bool counts as neither.
    EXPECT_EQ(client.delay()->asFloat(), client.delay());
    EXPECT_EQ(client.level()->asFloat(), client.level());
    EXPECT_EQ(client.delay()->asInteger(), nullptr);
    EXPECT_EQ(client.mode()->asInteger(), client.mode());
    EXPECT_EQ(client.sync()->asBool(), client.sync());
    EXPECT_EQ(client.note()->asBool(), nullptr);
    EXPECT_EQ(client.sync()->asFloat(), nullptr);
}

TEST(Parameter, NamesLabelsAndAutomation)
{
    TestClient client;
    Parameter* p = client.parameter(kCutoff);
    EXPECT_EQ(p->name(), "Cutoff");
    EXPECT_EQ(p->unitLabel(), "Hz");
    EXPECT_EQ(p->index(), kCutoff);
    EXPECT_EQ(p->client(), &client);
    EXPECT_TRUE(p->automationAllowed());
    // disallowAutomation returns the parameter itself, so it can be chained, and it turns
    // automationAllowed off.
    EXPECT_EQ(p->disallowAutomation(), p);
    EXPECT_FALSE(p->automationAllowed());
    char text[8];
    // Eight bytes is exactly enough for "1000.00": seven characters plus the terminator.
    client.delay()->valueText(text, sizeof text);
    EXPECT_STREQ(text, "1000.00");
    // hostValue gives the normalized position, 1000 of 0..2000, so 0.5.
    EXPECT_EQ(client.delay()->hostValue(), 0.5);
}

// ---------------------------------------------------------------------------
// Order of host calls and listeners

class ParameterOrder : public testing::Test {
protected:
    void SetUp() override
    {
        // The host command goes in first so every editor write below reaches the recording host. A
        // is registered before B on every parameter, which is why A always logs first.
        client.setHostCommand(&host);
        for (int32_t i = 0; i < client.parameterCount(); ++i) {
            client.parameter(i)->registerListener(&a);
            client.parameter(i)->registerListener(&b);
        }
    }
    // Declared first, the log outlives the host and listeners that write into it. client is
    // declared last and so is destroyed first, before the listeners registered on it.
    EventLog log;
    RecordingHostCommand host{log};
    RecordingListener a{log, "A"};
    RecordingListener b{log, "B"};
    TestClient client;
};

TEST_F(ParameterOrder, EditorWritesTellTheHostBeforeTheListeners)
{
    using Events = std::vector<std::string>;
    // 500 of 0..2000 is 0.25 normalized, the value the host receives, and the host is told before
    // either listener.
    client.delay()->setFromEditor(500.0);
    EXPECT_EQ(log.events(), (Events{"automate 0", "A changed 0", "B changed 0"}));
    EXPECT_FLOAT_EQ(host.lastAutomated, 0.25f);

    log.clear();
    client.delay()->setFromEditor(5000.0); // clamped to max
    EXPECT_EQ(client.delay()->value(), 2000.0);
    EXPECT_FLOAT_EQ(host.lastAutomated, 1.0f);

    log.clear();
    client.cutoff()->setFromEditorNormalized(0.5);
    EXPECT_NEAR(client.cutoff()->value(), logValue(0.5), 1e-9);
    EXPECT_EQ(log.events(), (Events{"automate 1", "A changed 1", "B changed 1"}));

    log.clear();
    // A NaN editor write is dropped before anything happens: there is no host call and no
    // notification, and the 2000 from the previous write stays.
    client.delay()->setFromEditor(kNaN);
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(client.delay()->value(), 2000.0);

    log.clear();
    // 0.5 normalized gives note 8 via 7.5 rounded; setting 99 directly clamps to 15, which the
    // host receives as 1.0.
    client.note()->setFromEditorNormalized(0.5);
    EXPECT_EQ(client.note()->value(), 8);
    client.note()->setFromEditor(99);
    EXPECT_EQ(client.note()->value(), 15);
    EXPECT_FLOAT_EQ(host.lastAutomated, 1.0f);
    // Turning sync off sends 0.0 to the host. The log shows each editor write as its own group of
    // host call then listeners, in call order.
    client.sync()->setFromEditor(false);
    EXPECT_FALSE(client.sync()->value());
    EXPECT_FLOAT_EQ(host.lastAutomated, 0.0f);
    EXPECT_EQ(log.events(), (Events{"automate 2", "A changed 2", "B changed 2", "automate 2", "A changed 2",
                                    "B changed 2", "automate 3", "A changed 3", "B changed 3"}));
}

TEST_F(ParameterOrder, GesturesTellTheHostFirst)
{
    using Events = std::vector<std::string>;
    Parameter* p = client.parameter(kCurve);
    // Each gesture call tells the host first and then the listeners in registration order, and the
    // write inside the gesture follows the same pattern.
    p->beginGesture();
    client.curve()->setFromEditorNormalized(1.0);
    p->endGesture();
    EXPECT_EQ(log.events(), (Events{"beginEdit 5", "A began 5", "B began 5", "automate 5", "A changed 5", "B changed 5",
                                    "endEdit 5", "A ended 5", "B ended 5"}));
}

TEST_F(ParameterOrder, HostValuesNotifyWithoutTellingTheHost)
{
    using Events = std::vector<std::string>;
    // A host value only notifies listeners, with no automate call back to the host; the refused
    // NaN adds no events at all.
    EXPECT_TRUE(client.parameter(kNote)->applyHostValue(0.4));
    EXPECT_FALSE(client.parameter(kNote)->applyHostValue(kNaN));
    EXPECT_EQ(log.events(), (Events{"A changed 2", "B changed 2"}));
}

TEST_F(ParameterOrder, RemovalMovesTheLastListener)
{
    using Events = std::vector<std::string>;
    RecordingListener c{log, "C"};
    Parameter* p = client.parameter(kDelay);
    // With A, B and C registered, removing A moves the last listener, C, into A's place, so C is
    // now called before B.
    p->registerListener(&c);
    p->unregisterListener(&a);
    p->unregisterListener(&a); // no longer there: nothing changes
    EXPECT_EQ(p->listenerCount(), 2u);
    // A direct notifyChanged uses the same listener order as a write.
    p->notifyChanged();
    EXPECT_EQ(log.events(), (Events{"C changed 0", "B changed 0"}));
}

// Re-entrancy: a listener that reads the value and one that registers
// another listener from inside a notification.
TEST_F(ParameterOrder, ListenersMayUseTheParameter)
{
    // Reads the normalized value while being notified and, once, registers another listener from
    // inside that call.
    struct Reader : IParameterListener {
        double seen = -1.0;
        IParameterListener* toAdd = nullptr;
        void parameterChanged(Parameter* p) override
        {
            seen = p->normalizedValue();
            if (toAdd != nullptr) {
                p->registerListener(toAdd);
                toAdd = nullptr;
            }
        }
        void parameterEditBegan(Parameter*) override {}
        void parameterEditEnded(Parameter*) override {}
    } reader;
    RecordingListener late{log, "L"};
    reader.toAdd = &late;
    client.delay()->registerListener(&reader);
    // 1500 of 0..2000 is 0.75, already stored when the listener runs. The count of 4 is A, B, the
    // reader and the listener it added.
    client.delay()->setFromEditor(1500.0);
    EXPECT_EQ(reader.seen, 0.75);
    EXPECT_EQ(client.delay()->listenerCount(), 4u);
}

// A listener that leaves from inside its own call: the last listener moves
// into its place (the removal rule) and is still called in that notification.
TEST_F(ParameterOrder, AListenerThatLeavesDuringItsCallSkipsNoOther)
{
    using Events = std::vector<std::string>;
    struct Leaver : IParameterListener {
        EventLog* log = nullptr;
        void parameterChanged(Parameter* p) override
        {
            log->add("leaver changed");
            // It removes itself while being called; whichever listener takes its slot must still
            // be called in this same notification.
            p->unregisterListener(this);
        }
        void parameterEditBegan(Parameter* p) override
        {
            log->add("leaver began");
            p->unregisterListener(this);
        }
        void parameterEditEnded(Parameter*) override {}
    };
    RecordingListener c{log, "C"};
    Parameter* p = client.parameter(kSync);
    // Clearing A and B first lets the test set the order: leaver, B, C.
    p->unregisterListener(&a);
    p->unregisterListener(&b);

    Leaver leaver;
    leaver.log = &log;
    p->registerListener(&leaver);
    p->registerListener(&b);
    p->registerListener(&c);
    // After the leaver leaves slot 0, C takes that slot and is called next, then B, so no listener
    // is skipped.
    p->notifyChanged();
    EXPECT_EQ(log.events(), (Events{"leaver changed", "C changed 3", "B changed 3"}));

    log.clear();
    p->unregisterListener(&b);
    p->unregisterListener(&c);
    p->registerListener(&leaver);
    p->registerListener(&b);
    p->registerListener(&c);
    // Gesture notifications behave the same, after the host's beginEdit.
    p->beginGesture();
    EXPECT_EQ(log.events(), (Events{"beginEdit 3", "leaver began", "C began 3", "B began 3"}));
}

// A listener that, while notified, removes a listener registered before it
// (already called): every listener still registered is called exactly once,
// in that notification and in the next.
TEST_F(ParameterOrder, RemovingAnEarlierListenerDuringACallSkipsNoOther)
{
    using Events = std::vector<std::string>;
    struct Remover : IParameterListener {
        EventLog* log = nullptr;
        IParameterListener* toRemove = nullptr;
        void parameterChanged(Parameter* p) override
        {
            log->add("remover changed");
            // It removes once and then clears toRemove, so later notifications leave the list
            // alone.
            if (toRemove != nullptr)
                p->unregisterListener(toRemove);
            toRemove = nullptr;
        }
        void parameterEditBegan(Parameter*) override {}
        void parameterEditEnded(Parameter*) override {}
    };
    RecordingListener c{log, "C"};
    RecordingListener d{log, "D"};
    Parameter* p = client.parameter(kSync);
    Remover remover;
    remover.log = &log;
    remover.toRemove = &a;
    // A, B, remover, C, D: the remover takes A out.
    p->registerListener(&remover);
    p->registerListener(&c);
    p->registerListener(&d);
    // A and B are called before the remover takes A out, and C and D after it are still called
    // once each.
    p->notifyChanged();
    EXPECT_EQ(log.events(), (Events{"A changed 3", "B changed 3", "remover changed", "C changed 3", "D changed 3"}));
    EXPECT_EQ(p->listenerCount(), 4u);

    log.clear();
    // A is gone, and the other four keep the order B, remover, C, D.
    p->notifyChanged();
    EXPECT_EQ(log.events(), (Events{"B changed 3", "remover changed", "C changed 3", "D changed 3"}));

    // Removing the one just before it, with a nested notification of the same
    // parameter inside the call.
    struct NestedRemover : IParameterListener {
        EventLog* log = nullptr;
        IParameterListener* toRemove = nullptr;
        void parameterChanged(Parameter* p) override
        {
            log->add("nested changed");
            if (toRemove == nullptr)
                return;
            // toRemove is cleared before the nested notification, so the inner call to this
            // listener returns early instead of recursing. B is removed only after the inner
            // notification has called all four.
            IParameterListener* gone = toRemove;
            toRemove = nullptr;
            p->notifyChanged();
            p->unregisterListener(gone);
        }
        void parameterEditBegan(Parameter*) override {}
        void parameterEditEnded(Parameter*) override {}
    } nested;
    nested.log = &log;
    // Rebuilding the list gives B, nested, C, D, so the target B is the listener just before
    // nested.
    p->unregisterListener(&remover);
    p->unregisterListener(&c);
    p->unregisterListener(&d);
    p->registerListener(&nested);
    p->registerListener(&c);
    p->registerListener(&d);
    nested.toRemove = &b;
    log.clear();
    // B, nested, C, D: the inner notification calls all four, then B leaves.
    p->notifyChanged();
    // The outer notification resumes after nested with C and D, calling each a second time but not
    // B again.
    EXPECT_EQ(log.events(), (Events{"B changed 3", "nested changed", "B changed 3", "nested changed", "C changed 3",
                                    "D changed 3", "C changed 3", "D changed 3"}));
}

// Without a host command (before an adapter stored one) editor writes still
// store and notify.
TEST(ParameterWithoutHost, EditorWritesStillNotify)
{
    EventLog log;
    RecordingListener a{log, "A"};
    TestClient client;
    // No setHostCommand call is made here; the listener still sees the gesture start, the write
    // and the gesture end in order.
    client.sync()->registerListener(&a);
    client.sync()->beginGesture();
    client.sync()->setFromEditor(false);
    client.sync()->endGesture();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"A began 3", "A changed 3", "A ended 3"}));
}

// ---------------------------------------------------------------------------
// Threads

namespace {

// Records a fault when it is called while it is not registered.
struct GuardedListener : IParameterListener {
    // It is set before registering and cleared only after unregistering returns, so a call seen
    // while it is false came from outside the registered span.
    std::atomic<bool> registered{false};
    std::atomic<int> calls{0};
    std::atomic<int> faults{0};
    void parameterChanged(Parameter*) override { hit(); }
    void parameterEditBegan(Parameter*) override { hit(); }
    void parameterEditEnded(Parameter*) override { hit(); }
    void hit()
    {
        // Every call is counted, so the always-registered listener's total can be checked exactly.
        calls.fetch_add(1);
        if (!registered.load())
            faults.fetch_add(1);
    }
};

// A host command that does nothing, so writes and gestures from the setter thread reach only the
// listeners.
struct NullHost : IHostCommand {
    void beginEdit(int32_t) override {}
    void automate(int32_t, float) override {}
    void endEdit(int32_t) override {}
    bool askHostResize(int32_t, int32_t) override { return false; }
    DawKind hostKind() override { return DawKind::unknown; }
};

} // namespace

TEST(ParameterThreads, ListenersComeAndGoWhileAnotherThreadSetsValues)
{
    TestClient client;
    NullHost host;
    client.setHostCommand(&host);
    Parameter* p = client.parameter(kDelay);
    GuardedListener always;
    // always stays registered throughout, so it must see every notification the setter causes.
    always.registered = true;
    p->registerListener(&always);

    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 3000; ++i) {
            // Each iteration makes four notifications: a host value, an editor write, a gesture
            // start and a gesture end. At i = 0 the editor write leaves the value at 0, so the
            // exact total also shows that a write notifies even when the value is unchanged.
            p->applyHostValue((i % 100) / 100.0);
            client.delay()->setFromEditorNormalized((i % 7) / 7.0);
            p->beginGesture();
            p->endGesture();
        }
        done = true;
    });

    // Listeners come and go for as long as the setter runs.
    std::vector<GuardedListener> listeners(8);
    // Runs at least 2000 rounds and goes on until the setter finishes, so registration overlaps
    // the notifications.
    for (int round = 0; !done.load() || round < 2000; ++round) {
        GuardedListener& l = listeners[round % listeners.size()];
        l.registered = true;
        p->registerListener(&l);
        // An occasional yield lets the setter notify while this listener is registered.
        if (round % 3 == 0)
            std::this_thread::yield();
        p->unregisterListener(&l);
        l.registered = false; // from here on it must never be called again
    }
    setter.join();

    for (GuardedListener& l : listeners)
        EXPECT_EQ(l.faults.load(), 0);
    EXPECT_EQ(always.faults.load(), 0);
    // 3000 iterations times 4 notifications each.
    EXPECT_EQ(always.calls.load(), 3000 * 4);
    // Only always remains registered.
    EXPECT_EQ(p->listenerCount(), 1u);
}

TEST(ParameterThreads, ValuesReadWhileWritten)
{
    TestClient client;
    std::atomic<bool> stop{false};
    // The writer flips three parameters between their ends with host values, and the reader checks
    // that it sees only values a whole write can leave.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            client.delay()->applyHostValue(i % 2 ? 1.0 : 0.0);
            client.note()->applyHostValue(i % 2 ? 1.0 : 0.0);
            client.sync()->applyHostValue(i % 2 ? 1.0 : 0.0);
        }
        stop = true;
    });
    int bad = 0;
    while (!stop.load()) {
        // Unlocked reads may see the starting values 1000 and 3 or either end, 0 or 2000 and 0 or
        // 15; anything else counts as a torn value.
        double d = client.delay()->valueUnlocked();
        int32_t n = client.note()->valueUnlocked();
        if (d != 0.0 && d != 2000.0 && d != 1000.0)
            ++bad;
        if (n != 0 && n != 15 && n != 3)
            ++bad;
        // The locked normalized read must likewise give 0.5, 0 or 1.
        double locked = client.delay()->normalizedValue();
        if (locked != 0.0 && locked != 1.0 && locked != 0.5)
            ++bad;
    }
    writer.join();
    // If the writer finishes before the first check, the loop never runs and bad stays 0.
    EXPECT_EQ(bad, 0);
}

// The host hears of an editor write, and the listeners run, after the value
// lock is released: a host or listener that has another thread read the
// parameter while it waits would otherwise never return.
TEST(ParameterLockThreads, HostAndListenersRunWithoutTheValueLock)
{
    struct ReadsOnAnotherThread {
        Parameter* parameter = nullptr;
        double seen = -1.0;
        void readNow()
        {
            // The read runs on a new thread that is joined at once, so if the calling thread still
            // held the value lock, hostValue would wait on it and join would never return.
            std::thread reader([this] { seen = parameter->hostValue(); });
            reader.join();
        }
    };
    struct Host : NullHost {
        ReadsOnAnotherThread read;
        // The host's automate runs a cross-thread read of the parameter being written.
        void automate(int32_t, float) override { read.readNow(); }
    } host;
    struct Listener : IParameterListener {
        ReadsOnAnotherThread read;
        void parameterChanged(Parameter*) override { read.readNow(); }
        void parameterEditBegan(Parameter*) override {}
        void parameterEditEnded(Parameter*) override {}
    } listener;

    TestClient client;
    client.setHostCommand(&host);
    host.read.parameter = client.delay();
    listener.read.parameter = client.delay();
    client.delay()->registerListener(&listener);

    // 1500 of 0..2000 is 0.75; both reads see the new value, so it is stored before the host and
    // the listener run.
    client.delay()->setFromEditor(1500.0);
    EXPECT_EQ(host.read.seen, 0.75);
    EXPECT_EQ(listener.read.seen, 0.75);

    // Switching both readers to note reuses the listener on a second parameter; 15 is the top of
    // 0..15, so 1.0.
    host.read.parameter = client.note();
    listener.read.parameter = client.note();
    client.note()->registerListener(&listener);
    client.note()->setFromEditor(15);
    EXPECT_EQ(host.read.seen, 1.0);
    EXPECT_EQ(listener.read.seen, 1.0);
    // A host value calls no host command, so only the listener reads again, this time 0.
    client.note()->applyHostValue(0.0);
    EXPECT_EQ(listener.read.seen, 0.0);
}
