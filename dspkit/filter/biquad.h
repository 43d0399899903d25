#pragma once
#include "dspkit/effect/effect.h"

#include <limits>

namespace dspkit {

// Coefficients and memory of a biquad, as a plain value that a block loop can
// keep in registers (BiQuad::core() / BiQuad::keepState()).
//
// Coefficients given as b0..a2 (setCoefficients) run in direct form I. The
// Linkwitz-Riley designs run as what they are, two identical first-order
// sections (out = g0 x in + (g1 x previous in + pole x previous out), twice):
// the same response as their b0..a2, but with a memory made of the sections'
// own input and output samples, which stays consistent when the coefficients
// move. In direct form the design's double pole (near -1 for a low-pass close
// to half the rate, near +1 for a low high-pass) makes every cutoff change a
// transient hundreds of times the signal.
template <class T>
struct BiQuadCore {
    T x1 = 0, x2 = 0;         // last two inputs
    T y1 = 0, y2 = 0;         // last two outputs
    T b0 = 0, b1 = 0, b2 = 0; // feed-forward
    T a1 = 0, a2 = 0;         // feedback
    T wet = 1, dry = 0;
    bool sections = false;      // run as two first-order sections
    T g0 = 0, g1 = 0, pole = 0; // of each section
    T m1 = 0;                   // last output of the first section
    T s1 = 0;                   // last output of the second section

    T process(T x)
    {
        const T y = sections ? runSections(x) : directForm(x);
        return shift(x, x * dry + y * wet);
    }

    // The same for wet 1 and dry 0 (isPlain()), with the two gains as
    // constants: the result is bit for bit that of process().
    T processPlain(T x)
    {
        const T y = sections ? runSections(x) : directForm(x);
        return shift(x, x * T(0) + y);
    }

    // processPlain() of a core that runs as sections (isPlainSections()),
    // without the per-sample choice, and without moving x2 and y2, which the
    // sections do not use: a block loop keeps four filters in registers.
    T processPlainSections(T x)
    {
        const T out = x * T(0) + runSections(x);
        x1 = x;
        y1 = out;
        return out;
    }

    bool isPlain() const { return wet == T(1) && dry == T(0); }
    bool isPlainSections() const { return sections && isPlain(); }

private:
    T directForm(T x) const { return ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2; }

    // The terms of the memory are summed first, so that a sample passes each
    // section with one multiply and one add.
    T runSections(T x)
    {
        const T m = g0 * x + (g1 * x1 + pole * m1);
        const T y = g0 * m + (g1 * m1 + pole * s1);
        m1 = m;
        s1 = y;
        return y;
    }

    T shift(T x, T out)
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = out;
        return out;
    }
};

// A biquad whose coefficients a subclass derives from the sample rate and the
// cutoff.
//
// Cutoffs above maxCutoffRatio x sample rate are limited to it: at and near
// half the rate the pre-warped design puts its poles on or outside the unit
// circle in float32, and the output would run away.
template <class T>
class BiQuad : public AudioEffect<T> {
public:
    static constexpr float pi = 3.1415927f;
    static constexpr float maxCutoffRatio = 0.4999f;

    T processSample(T x) override { return core_.process(x); }
    void reset() override { resetState(); }
    // Stores the rate, derives the coefficients, clears the memory.
    void setSampleRate(float rate) override;

    void resetState();
    void setCoefficients(T b0, T b1, T b2, T a1, T a2, T wet, T dry);
    // Recomputes the coefficients only when hz differs from the stored cutoff
    // (a stored NaN differs from everything); the memory is kept.
    void setCutoff(float hz);
    virtual void computeCoefficients() = 0;

    const BiQuadCore<T>& core() const { return core_; }
    // Takes back the memory (x1, x2, y1, y2, m1, s1) of a core that ran a block.
    // (Inline and by value, so that the block's copy stays in registers.)
    void keepState(BiQuadCore<T> ran)
    {
        core_.x1 = ran.x1;
        core_.x2 = ran.x2;
        core_.y1 = ran.y1;
        core_.y2 = ran.y2;
        core_.m1 = ran.m1;
        core_.s1 = ran.s1;
    }

    float sampleRate() const { return sampleRate_; }
    float cutoff() const { return cutoff_; }
    float normalizedCutoff() const { return normalizedCutoff_; }
    // The cutoff the coefficients were made for (the Nyquist limit applied).
    float effectiveCutoff() const;

protected:
    // Step 1 of every design: wc, normalized cutoff, k and d from the
    // effective cutoff.
    void prepareDesign();
    // Stores a Linkwitz-Riley design: its direct-form coefficients and those
    // of the first-order section it is the square of; it then runs as two
    // such sections.
    void storeDesign(T b0, T b1, T a1, T a2, T g0, T g1, T pole);

    BiQuadCore<T> core_;
    float sampleRate_ = std::numeric_limits<float>::quiet_NaN();
    float cutoff_ = std::numeric_limits<float>::quiet_NaN();
    float normalizedCutoff_ = std::numeric_limits<float>::quiet_NaN();
    float wc_ = std::numeric_limits<float>::quiet_NaN();
    float k_ = std::numeric_limits<float>::quiet_NaN();
    float d_ = std::numeric_limits<float>::quiet_NaN();
};

extern template class BiQuad<float>;

} // namespace dspkit
