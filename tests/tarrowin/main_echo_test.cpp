#include "tarrowin/main.h"

#include "plugkit/client/params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The echoes of a single impulse, checked against values worked out from the
// product's description rather than against a second copy of its loop: the
// filters as a cascade of first-order bilinear sections in double precision
// (a second-order Linkwitz-Riley section is a first-order Butterworth
// section squared), the shaper as four passes of atan(d x) / atan(d), the
// lines as plain delays with linear interpolation, mix, crossing and gain.

namespace {

constexpr double pi = 3.14159265358979323846;

// One first-order bilinear section with the cutoff pre-warped:
// low-pass  W (1 + z^-1) / ((K + W) + (W - K) z^-1),
// high-pass K (1 - z^-1) / ((K + W) + (W - K) z^-1), K = 2 fs, W = K tan(pi fc / fs).
void firstOrder(std::vector<double>& v, double rate, double cutoff, bool lowPass)
{
    const double k = 2.0 * rate;
    const double w = k * std::tan(pi * cutoff / rate);
    const double g = lowPass ? w : k;
    const double sign = lowPass ? 1.0 : -1.0;
    double xPrev = 0, yPrev = 0;
    for (double& x : v) {
        const double y = (g * (x + sign * xPrev) - (w - k) * yPrev) / (k + w);
        xPrev = x;
        yPrev = y;
        x = y;
    }
}

// Impulse response of the line input: high-pass, then low-pass, each squared.
std::vector<double> filteredImpulse(double rate, double highpass, double lowpass, size_t n)
{
    std::vector<double> h(n, 0.0);
    h[0] = 1.0;
    firstOrder(h, rate, highpass, false);
    firstOrder(h, rate, highpass, false);
    firstOrder(h, rate, lowpass, true);
    firstOrder(h, rate, lowpass, true);
    return h;
}

double shaped(double x, double drive)
{
    for (int pass = 0; pass < 4; ++pass)
        x = std::atan(drive * x) / std::atan(drive);
    return x;
}

// The delay in samples as the product derives it, float32 step by step.
float delaySamples(float rate, bool sync, int32_t note, float ms, float tempo)
{
    if (sync)
        ms = ((1.0f / tempo) * ((float(note) + 1.0f) * 0.0625f)) * 60000.0f * 4.0f;
    return rate / 1000.0f * ms;
}

// v[m - whole] and v[m - whole - 1] mixed by the fraction, zero before the start.
double delayed(const std::vector<double>& v, long m, float delay)
{
    const long whole = long(delay);
    const double frac = double(delay) - double(whole);
    auto at = [&](long i) { return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : 0.0; };
    return (1.0 - frac) * at(m - whole) + frac * at(m - whole - 1);
}

struct Case {
    const char* name;
    float rate;
    bool sync;
    double delayL, delayR;  // ms, when sync is off
    int32_t noteL, noteR;
    double highpass, lowpass;
    double drive, gain;     // percent
    float impulse;
};

} // namespace

TEST(TarrowinEchoes, ImpulseEchoesFollowTheDescription)
{
    const Case cases[] = {
        {"sync off, 44.1 kHz", 44100.0f, false, 1000, 500, 3, 5, 20, 22000, 0, 0, 1.0f},
        {"defaults, 44.1 kHz", 44100.0f, true, 1000, 500, 3, 5, 20, 22000, 0, 0, 1.0f},
        {"defaults, 48 kHz", 48000.0f, true, 1000, 500, 3, 5, 20, 22000, 0, 0, 1.0f},
        {"filters and gain 100, 48 kHz", 48000.0f, false, 1000, 500, 3, 5, 400, 3000, 0, 100, 1.0f},
        {"drive 50", 44100.0f, false, 700, 300, 3, 5, 20, 22000, 50, 0, 0.5f},
        {"drive 100, gain 50, fractional", 48000.0f, false, 333.3, 125.7, 3, 5, 150, 8000, 100, 50, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarrowin::Tarrowin t;
        t.parameter(tarrowin::syncLeftParameter)->asBool()->setFromEditor(c.sync);
        t.parameter(tarrowin::delayLeftParameter)->asFloat()->setFromEditor(c.delayL);
        t.parameter(tarrowin::delayRightParameter)->asFloat()->setFromEditor(c.delayR);
        t.parameter(tarrowin::highpassParameter)->asFloat()->setFromEditor(c.highpass);
        t.parameter(tarrowin::lowpassParameter)->asFloat()->setFromEditor(c.lowpass);
        t.parameter(tarrowin::driveParameter)->asFloat()->setFromEditor(c.drive);
        t.parameter(tarrowin::gainParameter)->asFloat()->setFromEditor(c.gain);
        t.resetForHost(c.rate, 128, 2, 2);

        const float dL = delaySamples(c.rate, c.sync, c.noteL, float(c.delayL), 120.0f);
        const float dR = delaySamples(c.rate, c.sync, c.noteR, float(c.delayR), 120.0f);
        const long wL = long(dL), wR = long(dR);
        // Until the right line's echo comes back into the left line, each line
        // holds a single echo: left the filtered impulse, right the left line's
        // sample at its read index times 0.3 x 0.3.
        const size_t horizon = size_t(wL + wR + std::min(wL, wR));
        const double wet = c.drive > 0 ? shaped(c.impulse, c.drive / 100.0) : c.impulse;
        std::vector<double> leftLine = filteredImpulse(c.rate, c.highpass, c.lowpass, horizon);
        for (double& v : leftLine)
            v *= wet;
        std::vector<double> rightLine(horizon, 0.0);
        for (size_t m = size_t(wL); m < horizon; ++m)
            rightLine[m] = 0.3 * 0.3 * leftLine[m - size_t(wL)];
        const double gain = 1.0 + c.gain / 50.0;

        std::vector<float> inL(horizon, 0.0f), inR(horizon, 0.0f), outL(horizon), outR(horizon);
        inL[0] = c.impulse;
        for (size_t at = 0; at < horizon; at += 128) {
            const int32_t n = int32_t(std::min<size_t>(128, horizon - at));
            float* in[2] = {inL.data() + at, inR.data() + at};
            float* out[2] = {outL.data() + at, outR.data() + at};
            t.processFrames(in, 2, out, 2, n, plugkit::TransportInfo{});
        }

        // The dry half of the raw impulse, then silence until the echo.
        EXPECT_FLOAT_EQ(outL[0], float(0.5 * c.impulse * gain));
        double worst = 0;
        size_t worstAt = 0;
        for (size_t i = 1; i < horizon; ++i) {
            const double wantL = gain * 0.5 * delayed(leftLine, long(i), dL);
            const double wantR = gain * 0.5 * delayed(rightLine, long(i), dR);
            const double err = std::max(std::fabs(outL[i] - wantL), std::fabs(outR[i] - wantR));
            if (err > worst) {
                worst = err;
                worstAt = i;
            }
            if (i < size_t(wL)) {
                ASSERT_EQ(outL[i], 0.0f) << i;
            }
            if (i < size_t(wL + wR)) {
                ASSERT_EQ(outR[i], 0.0f) << i;
            }
        }
        EXPECT_LT(worst, 5e-5) << "at frame " << worstAt;
        // The echoes are really there.
        float peakL = 0, peakR = 0;
        for (size_t i = size_t(wL); i < size_t(wL) + 256; ++i)
            peakL = std::max(peakL, std::fabs(outL[i]));
        for (size_t i = size_t(wL + wR); i < size_t(wL + wR) + 256; ++i)
            peakR = std::max(peakR, std::fabs(outR[i]));
        EXPECT_GT(peakL, 0.05 * wet * gain);
        EXPECT_GT(peakR, 0.09 * 0.05 * wet * gain);
    }
}
