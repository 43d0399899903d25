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
// lines as whole sequences (what each stores, then read back with linear
// interpolation), crossed into each other, mixed with the raw input and
// scaled by the gain.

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
    int inputs, outputs;
    bool sync;
    double delayL, delayR;                   // ms, when sync is off
    double feedbackL, feedbackR, mixL, mixR; // percent
    double highpass, lowpass;
    double drive, gain; // percent
    float impulse;
};

} // namespace

TEST(TarrowinEchoes, ImpulseEchoesFollowTheDescription)
{
    const Case cases[] = {
        {"sync off, 44.1 kHz", 44100.0f, 2, 2, false, 1000, 500, 30, 30, 50, 50, 20, 22000, 0, 0, 1.0f},
        {"defaults, 44.1 kHz", 44100.0f, 2, 2, true, 1000, 500, 30, 30, 50, 50, 20, 22000, 0, 0, 1.0f},
        {"defaults, 48 kHz", 48000.0f, 2, 2, true, 1000, 500, 30, 30, 50, 50, 20, 22000, 0, 0, 1.0f},
        {"filters and gain 100, 48 kHz", 48000.0f, 2, 2, false, 1000, 500, 30, 30, 50, 50, 400, 3000, 0, 100, 1.0f},
        {"drive 50", 44100.0f, 2, 2, false, 700, 300, 30, 30, 50, 50, 20, 22000, 50, 0, 0.5f},
        {"drive 100, gain 50, fractional", 48000.0f, 2, 2, false, 333.3, 125.7, 80, 95, 20, 90, 150, 8000, 100, 50,
         0.8f},
        {"1 in, 1 out", 44100.0f, 1, 1, false, 210, 130, 70, 60, 50, 50, 20, 22000, 0, 0, 1.0f},
        {"1 in, 2 out", 44100.0f, 1, 2, false, 210, 130.2, 70, 60, 40, 70, 50, 9000, 30, 0, 0.7f},
        {"2 in, 1 out", 48000.0f, 2, 1, false, 95.5, 160, 100, 100, 50, 30, 20, 22000, 0, 20, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        using namespace tarrowin;
        Tarrowin t;
        t.parameter(syncLeftParameter)->asBool()->setFromEditor(c.sync);
        t.parameter(delayLeftParameter)->asFloat()->setFromEditor(c.delayL);
        t.parameter(delayRightParameter)->asFloat()->setFromEditor(c.delayR);
        t.parameter(feedbackLeftParameter)->asFloat()->setFromEditor(c.feedbackL);
        t.parameter(feedbackRightParameter)->asFloat()->setFromEditor(c.feedbackR);
        t.parameter(mixLeftParameter)->asFloat()->setFromEditor(c.mixL);
        t.parameter(mixRightParameter)->asFloat()->setFromEditor(c.mixR);
        t.parameter(highpassParameter)->asFloat()->setFromEditor(c.highpass);
        t.parameter(lowpassParameter)->asFloat()->setFromEditor(c.lowpass);
        t.parameter(driveParameter)->asFloat()->setFromEditor(c.drive);
        t.parameter(gainParameter)->asFloat()->setFromEditor(c.gain);
        t.resetForHost(c.rate, 128, c.inputs, c.outputs);

        const float dL = delaySamples(c.rate, c.sync, 3, float(c.delayL), 120.0f);
        const float dR = delaySamples(c.rate, c.sync, 5, float(c.delayR), 120.0f);
        const long wL = long(dL), wR = long(dR);
        const size_t horizon = size_t(3 * (wL + wR) + 200);
        const double fbL = c.feedbackL / 100.0, fbR = c.feedbackR / 100.0;
        const double mixL = c.mixL / 100.0, mixR = c.mixR / 100.0;
        const double gain = 1.0 + c.gain / 50.0;

        // What each line stores: its shaped and filtered input (the impulse on
        // the left input; on both lines from a single input), plus the other
        // line's sample at its whole-sample read position times both feedbacks.
        const double wet = c.drive > 0 ? shaped(c.impulse, c.drive / 100.0) : c.impulse;
        std::vector<double> h = filteredImpulse(c.rate, c.highpass, c.lowpass, horizon);
        std::vector<double> leftLine(horizon), rightLine(horizon);
        for (size_t m = 0; m < horizon; ++m) {
            const double fromRight = m >= size_t(wR) ? rightLine[m - size_t(wR)] : 0.0;
            const double fromLeft = m >= size_t(wL) ? leftLine[m - size_t(wL)] : 0.0;
            leftLine[m] = wet * h[m] + fbL * fbR * fromRight;
            rightLine[m] = (c.inputs == 1 ? wet * h[m] : 0.0) + fbR * fbL * fromLeft;
        }

        std::vector<float> inL(horizon, 0.0f), inR(horizon, 0.0f), outL(horizon), outR(horizon);
        inL[0] = c.impulse;
        for (size_t at = 0; at < horizon; at += 128) {
            const int32_t n = int32_t(std::min<size_t>(128, horizon - at));
            float* in[2] = {inL.data() + at, inR.data() + at};
            float* out[2] = {outL.data() + at, outR.data() + at};
            t.processFrames(in, c.inputs, out, c.outputs, n, plugkit::TransportInfo{});
        }

        double worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < horizon; ++i) {
            // Each output: the raw input (neither shaped nor filtered) and its
            // line's delayed sample, mixed, times the gain; one output carries
            // the mean of both.
            const double dryL = i == 0 ? c.impulse : 0.0;
            const double dryR = i == 0 && c.inputs == 1 ? c.impulse : 0.0;
            const double lineL = gain * ((1.0 - mixL) * dryL + mixL * delayed(leftLine, long(i), dL));
            const double lineR = gain * ((1.0 - mixR) * dryR + mixR * delayed(rightLine, long(i), dR));
            double err;
            if (c.outputs == 2)
                err = std::max(std::fabs(outL[i] - lineL), std::fabs(outR[i] - lineR));
            else
                err = std::fabs(outL[i] - 0.5 * (lineL + lineR));
            if (err > worst) {
                worst = err;
                worstAt = i;
            }
            if (i > 0 && i < size_t(wL) && i < size_t(wR)) {
                ASSERT_EQ(outL[i], 0.0f) << i;
            }
        }
        EXPECT_LT(worst, 5e-5) << "at frame " << worstAt;
        // The echoes are really there.
        float peakL = 0, peakR = 0;
        for (size_t i = size_t(wL); i < size_t(wL) + 256; ++i)
            peakL = std::max(peakL, std::fabs(outL[i]));
        for (size_t i = size_t(wL + wR); i < size_t(wL + wR) + 256; ++i)
            peakR = std::max(peakR, std::fabs((c.outputs == 2 ? outR : outL)[i]));
        EXPECT_GT(peakL, 0.01 * wet * gain);
        EXPECT_GT(peakR, 0.01 * fbL * fbR * wet * gain);
    }
}
