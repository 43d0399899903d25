/*
 * Tests the Linkwitz-Riley low-pass and high-pass filters against a float32 reference design,
 * exact coefficients, frequency responses and sample-by-sample processing. design repeats the
 * filter's arithmetic in the same order, so coefficients can be compared with EXPECT_EQ. response
 * evaluates a core as a general biquad. sectionsResponse evaluates it as two equal first-order
 * sections. designResponse gives the double-precision target. Counting counts coefficient
 * computations to show when setters recompute. peakWhileMoving drives a high-pass followed by a
 * low-pass while their cutoffs change at every 128-sample block.
 */
#include "dspkit/filter/highpass.h"
#include "dspkit/filter/lowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>

using dspkit::BiQuad;
using dspkit::BiQuadCore;
using dspkit::LinkwitzRileyHP;
using dspkit::LinkwitzRileyLP;

namespace {

struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// The pre-warped bilinear Linkwitz-Riley design, step by step in float32.
Coefficients design(bool lowPass, float rate, float cutoff)
{
    // pi rounded to float, as in the filter's own arithmetic.
    const float pi = 3.1415927f;
    const float wc = cutoff * pi;
    // Pre-warping: k = wc / tan(pi * cutoff / rate). Far below the rate, tan(x) is close to x, so
    // k is close to the rate.
    const float k = wc / std::tan(wc / rate);
    // This equals (k + wc) squared, but the grouping is kept as written so the float results match
    // bit for bit.
    const float d = (k + k) * wc + (k * k + wc * wc);
    Coefficients c;
    // The low-pass numerator scales with wc squared and the high-pass numerator with k squared. b1
    // is twice b0, with the sign flipped for the high-pass.
    c.b0 = lowPass ? wc * wc / d : k * k / d;
    c.b1 = lowPass ? 2.0f * c.b0 : -2.0f * c.b0;
    c.b2 = c.b0;
    c.a1 = (2.0f * wc * wc - 2.0f * k * k) / d;
    // a2 = (k - wc)^2 / d, so the design always has a double pole.
    c.a2 = (k * k - 2.0f * k * wc + wc * wc) / d;
    return c;
}

std::complex<double> response(const BiQuadCore<float>& c, double rate, double hz)
{
    // z^-1 at frequency hz, which is e^(-j 2 pi hz / rate).
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    // Denominator convention 1 + a1 z^-1 + a2 z^-2, the same signs the filter uses when it
    // subtracts a1 y1 and a2 y2.
    return (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) / (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
}

// The response of a core that runs as two identical first-order sections.
std::complex<double> sectionsResponse(const BiQuadCore<float>& c, double rate, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * hz / rate);
    // The section's pole enters with a minus sign: 1 - p z^-1. Two equal sections give the
    // second-order response.
    const std::complex<double> section = (double(c.g0) + double(c.g1) * z1) / (1.0 - double(c.pole) * z1);
    return section * section;
}

// The response of the pre-warped bilinear Linkwitz-Riley design, its
// coefficients in float64 (float32 coefficients of a low cutoff lose the
// response near 0 Hz to rounding).
std::complex<double> designResponse(bool lowPass, double rate, double cutoff, double hz)
{
    const double pi = 3.14159265358979323846;
    const double wc = cutoff * pi;
    const double k = wc / std::tan(wc / rate);
    const double d = (k + k) * wc + (k * k + wc * wc);
    const double b0 = lowPass ? wc * wc / d : k * k / d;
    const double b1 = lowPass ? 2.0 * b0 : -2.0 * b0;
    const double a1 = (2.0 * wc * wc - 2.0 * k * k) / d;
    const double a2 = (k * k - 2.0 * k * wc + wc * wc) / d;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    // b2 equals b0, so the numerator uses b0 twice.
    return (b0 + b1 * z1 + b0 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

template <class Filter>
struct Counting : Filter {
    int computed = 0;
    void computeCoefficients() override
    {
        ++computed;
        Filter::computeCoefficients();
    }
};

} // namespace

// The filters run as two first-order sections with the design's response.
void expectDesignResponse(const BiQuad<float>& lp, const BiQuad<float>& hp, float rate, float cutoff)
{
    // Both filters must take the two-section path before their responses are compared.
    ASSERT_TRUE(lp.core().isPlainSections());
    ASSERT_TRUE(hp.core().isPlainSections());
    // Steps from 10 Hz by factors of 1.25 up to half the rate.
    for (double hz = 10.0; hz < rate / 2; hz *= 1.25) {
        const double wantL = std::abs(designResponse(true, rate, cutoff, hz));
        const double wantH = std::abs(designResponse(false, rate, cutoff, hz));
        // Tolerance is 1e-3 absolute plus 1e-3 relative to the target magnitude.
        EXPECT_NEAR(std::abs(sectionsResponse(lp.core(), rate, hz)), wantL, 1e-3 + 1e-3 * wantL) << hz;
        EXPECT_NEAR(std::abs(sectionsResponse(hp.core(), rate, hz)), wantH, 1e-3 + 1e-3 * wantH) << hz;
    }
}

TEST(LinkwitzRiley, CoefficientsFollowTheDesign)
{
    const float rates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const float cutoffs[] = {20.0f, 440.0f, 1000.0f, 5000.0f, 10000.0f};
    for (float rate : rates) {
        for (float cutoff : cutoffs) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, cutoff " << cutoff);
            LinkwitzRileyLP<float> lp;
            LinkwitzRileyHP<float> hp;
            lp.setSampleRate(rate);
            hp.setSampleRate(rate);
            lp.setCutoff(cutoff);
            hp.setCutoff(cutoff);
            const Coefficients l = design(true, rate, cutoff);
            const Coefficients h = design(false, rate, cutoff);
            EXPECT_EQ(lp.core().b0, l.b0);
            EXPECT_EQ(lp.core().b1, l.b1);
            EXPECT_EQ(lp.core().b2, l.b2);
            EXPECT_EQ(lp.core().a1, l.a1);
            EXPECT_EQ(lp.core().a2, l.a2);
            EXPECT_EQ(hp.core().b0, h.b0);
            EXPECT_EQ(hp.core().b1, h.b1);
            EXPECT_EQ(hp.core().b2, h.b2);
            EXPECT_EQ(hp.core().a1, h.a1);
            EXPECT_EQ(hp.core().a2, h.a2);
            // The normalized cutoff is cutoff * pi / rate, using the same float pi.
            EXPECT_EQ(lp.normalizedCutoff(), cutoff * 3.1415927f / rate);
            // wet 1 and dry 0: the output is the filtered signal only.
            EXPECT_EQ(lp.core().wet, 1.0f);
            EXPECT_EQ(lp.core().dry, 0.0f);

            // Low-pass: unity at 0 Hz; high-pass: nothing at 0 Hz; both -6 dB at
            // the cutoff; a second-order pair sums flat with one of them inverted.
            const BiQuadCore<float>& lc = lp.core();
            // (float32 coefficients hold it to 1e-5 once the cutoff is a fair
            // share of the rate; far lower the denominator is a tiny difference)
            if (cutoff / rate >= 1000.0f / 48000.0f) {
                // Gain at 0 Hz is the sum of b over 1 + a1 + a2. The check runs only from 1000 Hz
                // at 48000 Hz upward, proportionally.
                EXPECT_NEAR((double(lc.b0) + lc.b1 + lc.b2) / (1.0 + lc.a1 + lc.a2), 1.0, 1e-5);
            }
            // b0 - 2 b0 + b0 is exactly zero in float, because doubling is exact.
            EXPECT_EQ(hp.core().b0 + hp.core().b1 + hp.core().b2, 0.0f);
            if (cutoff >= 440.0f) {
                // -6 dB is a magnitude of 0.5.
                EXPECT_NEAR(std::abs(response(lp.core(), rate, cutoff)), 0.5, 1e-3);
                EXPECT_NEAR(std::abs(response(hp.core(), rate, cutoff)), 0.5, 1e-3);
                // Low-pass minus high-pass has unity magnitude at each tested frequency.
                for (double hz : {double(cutoff) / 4, double(cutoff), double(cutoff) * 2})
                    EXPECT_NEAR(std::abs(response(lp.core(), rate, hz) - response(hp.core(), rate, hz)), 1.0, 1e-3)
                        << hz;
            }
            expectDesignResponse(lp, hp, rate, cutoff);
        }
    }
    // The low-pass's top cutoff, close to half the rate.
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, cutoff 22000");
        LinkwitzRileyLP<float> lp;
        LinkwitzRileyHP<float> hp;
        lp.setSampleRate(rate);
        hp.setSampleRate(rate);
        lp.setCutoff(22000.0f);
        hp.setCutoff(22000.0f);
        expectDesignResponse(lp, hp, rate, 22000.0f);
    }
}

TEST(LinkwitzRiley, LowPassAt1kHzAnd48kHz)
{
    LinkwitzRileyLP<float> lp;
    lp.setSampleRate(48000.0f);
    lp.setCutoff(1000.0f);
    const BiQuadCore<float>& c = lp.core();
    EXPECT_EQ(c.b1, 2.0f * c.b0);
    EXPECT_EQ(c.b1, 2.0f * c.b2);
    EXPECT_NEAR((double(c.b0) + c.b1 + c.b2) / (1.0 + c.a1 + c.a2), 1.0, 1e-5);
    // Settles to a constant input.
    float y = 0;
    // 20000 samples of constant input let the output settle to the gain at 0 Hz.
    for (int i = 0; i < 20000; ++i)
        y = lp.processSample(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
}

TEST(LinkwitzRiley, ProcessingIsDirectFormOne)
{
    LinkwitzRileyLP<float> f;
    f.setSampleRate(48000.0f);
    // Traced through the lines below: the first five values are b0, b1, b2, a1 and a2; the sixth
    // scales the filtered value and the seventh scales the input.
    f.setCoefficients(0.3f, -0.2f, 0.1f, -0.5f, 0.25f, 0.75f, 0.5f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 1000; ++i) {
        const float x = noise(rng);
        // The grouping follows the filter's exact float order, since results are compared with
        // ASSERT_EQ.
        const float y = ((-0.2f * x1 + 0.3f * x) + 0.1f * x2) - -0.5f * y1 - 0.25f * y2;
        const float out = x * 0.5f + y * 0.75f;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // The mixed output, not the raw y, is what the next step feeds back.
        y1 = out;
        ASSERT_EQ(f.processSample(x), out) << i;
    }
}

TEST(LinkwitzRiley, PlainPathMatchesTheGeneralOne)
{
    LinkwitzRileyHP<float> f;
    f.setSampleRate(44100.0f);
    f.setCutoff(150.0f);
    // Three copies of the same core, so each path starts from identical state.
    BiQuadCore<float> general = f.core(), plain = f.core(), sections = f.core();
    ASSERT_TRUE(plain.isPlain());
    ASSERT_TRUE(sections.isPlainSections());
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i) {
        // A negative zero at sample 10 checks that every path keeps the sign of zero, which memcmp
        // would catch.
        const float x = i == 10 ? -0.0f : noise(rng);
        const float a = general.process(x), b = plain.processPlain(x), c = sections.processPlainSections(x);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << i;
        // The sections path leaves y1 equal to the output, as the general path does.
        ASSERT_EQ(sections.y1, a) << i;
    }
    // A sixth value of 0.5 scales the filtered value away from 1, so the core is no longer plain.
    f.setCoefficients(1, 0, 0, 0, 0, 0.5f, 0.0f);
    EXPECT_FALSE(f.core().isPlain());
}

TEST(LinkwitzRiley, StoredOutputIsTheFilterOutput)
{
    LinkwitzRileyHP<float> f;
    f.setSampleRate(44100.0f);
    f.setCutoff(200.0f);
    float last = 0;
    for (int i = 0; i < 10; ++i)
        last = f.processSample(i == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(f.core().y1, last);
}

TEST(LinkwitzRiley, SameCutoffComputesOnceAndOnlyANewRateClearsTheMemory)
{
    Counting<LinkwitzRileyLP<float>> f;
    f.setSampleRate(48000.0f);
    // Setting the rate computes coefficients once.
    EXPECT_EQ(f.computed, 1);
    f.setCutoff(1000.0f);
    f.setCutoff(1000.0f);
    // The repeated 1000 Hz cutoff adds only one more computation, for a total of 2.
    EXPECT_EQ(f.computed, 2);
    for (int i = 0; i < 5; ++i)
        f.processSample(1.0f);
    const BiQuadCore<float> before = f.core();
    f.setCutoff(2000.0f);
    EXPECT_EQ(f.computed, 3);
    // A new cutoff recomputes but keeps the filter's memory.
    EXPECT_EQ(f.core().x1, before.x1);
    EXPECT_EQ(f.core().y1, before.y1);
    EXPECT_EQ(f.core().y2, before.y2);
    f.setSampleRate(44100.0f);
    EXPECT_EQ(f.computed, 4);
    // A new rate recomputes and clears x1, x2, y1 and y2.
    EXPECT_EQ(f.core().x1, 0.0f);
    EXPECT_EQ(f.core().x2, 0.0f);
    EXPECT_EQ(f.core().y1, 0.0f);
    EXPECT_EQ(f.core().y2, 0.0f);
}

TEST(LinkwitzRiley, CutoffStaysBelowHalfTheRate)
{
    struct Case {
        float rate, cutoff;
        bool limited;
    };
    const Case cases[] = {
        {44100.0f, 22000.0f, false},                             // just below half the rate: as asked
        {48000.0f, 22000.0f, false}, {44000.0f, 22000.0f, true}, // exactly half the rate
        {32000.0f, 22000.0f, true},  {22050.0f, 22000.0f, true}, {8000.0f, 5000.0f, true},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, cutoff " << c.cutoff);
        LinkwitzRileyLP<float> lp;
        LinkwitzRileyHP<float> hp;
        lp.setSampleRate(c.rate);
        hp.setSampleRate(c.rate);
        lp.setCutoff(c.cutoff);
        hp.setCutoff(c.cutoff);
        EXPECT_EQ(lp.cutoff(), c.cutoff);
        // A limited cutoff becomes rate * 0.4999. For example, 44000 Hz gives 21995.6 Hz, while
        // the stored cutoff stays 22000.
        const float used = c.limited ? c.rate * 0.4999f : c.cutoff;
        EXPECT_EQ(lp.effectiveCutoff(), used);
        const Coefficients l = design(true, c.rate, used);
        EXPECT_EQ(lp.core().a1, l.a1);
        EXPECT_EQ(lp.core().a2, l.a2);
        // Both poles inside the unit circle: the double pole sits at -a1 / 2.
        EXPECT_LT(std::fabs(lp.core().a1 / 2.0f), 1.0f);
        EXPECT_LT(lp.core().a2, 1.0f);
        float peak = 0;
        // 200000 samples of noise pass through the low-pass and then the high-pass, and the output
        // must stay finite and below 8.
        for (int i = 0; i < 200000; ++i) {
            const float x = noise(rng);
            const float y = hp.processSample(lp.processSample(x));
            ASSERT_TRUE(std::isfinite(y)) << i;
            peak = std::fmax(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 8.0f);
    }
}

namespace {

enum class Input { sine1k, noise };

// Peak of |output| / peak of |input| while the cutoffs of a high-pass and a
// low-pass in a row move at every 128-frame block.
template <class NextCutoffs>
float peakWhileMoving(float rate, Input input, int blocks, NextCutoffs next)
{
    LinkwitzRileyHP<float> hp;
    LinkwitzRileyLP<float> lp;
    hp.setSampleRate(rate);
    lp.setSampleRate(rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float peak = 0;
    for (int b = 0; b < blocks; ++b) {
        // Defaults of 20 Hz and 22000 Hz, which the callback may change for this block.
        float high = 20.0f, low = 22000.0f;
        next(b, high, low);
        hp.setCutoff(high);
        lp.setCutoff(low);
        for (int i = 0; i < 128; ++i) {
            // The sample count runs across blocks, so the sine's phase is continuous.
            const int n = b * 128 + i;
            const float x =
                input == Input::noise ? noise(rng) : float(std::sin(2.0 * 3.14159265358979323846 * 1000.0 * n / rate));
            const float y = lp.processSample(hp.processSample(x));
            // A non-finite output returns infinity, which fails every bound the callers check.
            if (!std::isfinite(y))
                return std::numeric_limits<float>::infinity();
            peak = std::fmax(peak, std::fabs(y));
        }
    }
    return peak;
}

} // namespace

TEST(LinkwitzRiley, DesignsRunAsTwoFirstOrderSections)
{
    // Each section: g x + (g x1 + p y1) for the low-pass, g x + (-g x1 + p y1)
    // for the high-pass, with g and p of the pre-warped first-order design.
    for (bool lowPass : {true, false}) {
        SCOPED_TRACE(lowPass ? "low-pass" : "high-pass");
        const float rate = 44100.0f, cutoff = 700.0f;
        const float wc = cutoff * 3.1415927f;
        const float k = wc / std::tan(wc / rate);
        const float g = lowPass ? wc / (k + wc) : k / (k + wc);
        const float h = lowPass ? g : -g;
        // p is the first-order pole. For the whole filter, -a1 / 2 equals this p.
        const float p = (k - wc) / (k + wc);
        LinkwitzRileyLP<float> lp;
        LinkwitzRileyHP<float> hp;
        // One reference to the shared BiQuad base, so the loop below runs either filter.
        BiQuad<float>& f = lowPass ? static_cast<BiQuad<float>&>(lp) : static_cast<BiQuad<float>&>(hp);
        f.setSampleRate(rate);
        f.setCutoff(cutoff);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        float x1 = 0, m1 = 0, y1 = 0;
        for (int i = 0; i < 1000; ++i) {
            const float x = noise(rng);
            // m is the first section's output and feeds the second section, which uses h, g and p
            // in the same way.
            const float m = g * x + (h * x1 + p * m1);
            const float y = g * m + (h * m1 + p * y1);
            x1 = x;
            m1 = m;
            y1 = y;
            ASSERT_EQ(f.processSample(x), y) << i;
        }
    }
}

TEST(LinkwitzRiley, MovingCutoffsStayBounded)
{
    struct Case {
        const char* what;
        bool highMoves;
    };
    const Case cases[] = {{"low-pass 22000 / 1000 Hz", false}, {"both, 20 / 5000 and 22000 / 1000 Hz", true}};
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (Input input : {Input::sine1k, Input::noise}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, " << (input == Input::noise ? "noise, " : "sine, ") << c.what);
                const float peak = peakWhileMoving(rate, input, 400, [&](int b, float& high, float& low) {
                    // Even blocks use 22000 Hz and odd blocks 1000 Hz, a jump at every block
                    // boundary.
                    low = b % 2 == 0 ? 22000.0f : 1000.0f;
                    if (c.highMoves)
                        high = b % 2 == 0 ? 20.0f : 5000.0f;
                });
                EXPECT_LT(peak, 3.0f);
            }
        }
        SCOPED_TRACE(testing::Message() << rate << " Hz, slow sweeps");
        // Both cutoffs sweep their whole ranges back and forth, a little in every block.
        const float swept = peakWhileMoving(rate, Input::noise, 2000, [](int b, float& high, float& low) {
            // phase moves from 0 to 1 and back over 500 blocks. high goes from 20 to 20 * 250 =
            // 5000 Hz, and low from 22000 to 22000 / 22 = 1000 Hz.
            const double phase = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * b / 500.0);
            high = float(20.0 * std::pow(250.0, phase));
            low = float(22000.0 * std::pow(1.0 / 22.0, phase));
        });
        EXPECT_LT(swept, 3.0f);
        // One step from 1000 to 22000 Hz after the filter settled on a sine.
        const float stepped = peakWhileMoving(rate, Input::sine1k, 100,
                                              [](int b, float&, float& low) { low = b < 50 ? 1000.0f : 22000.0f; });
        EXPECT_LT(stepped, 2.5f);
    }
}
