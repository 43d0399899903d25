#pragma once
#include "dspkit/effect/effect.h"

#include <limits>

namespace dspkit {

// Coefficients and memory of a direct-form-I biquad, as a plain value that a
// block loop can keep in registers (BiQuad::core() / BiQuad::keepState()).
template <class T>
struct BiQuadCore {
    T x1 = 0, x2 = 0;            // last two inputs
    T y1 = 0, y2 = 0;            // last two outputs
    T b0 = 0, b1 = 0, b2 = 0;    // feed-forward
    T a1 = 0, a2 = 0;            // feedback
    T wet = 1, dry = 0;

    T process(T x)
    {
        const T y = ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;
        return shift(x, x * dry + y * wet);
    }

    // The same for wet 1 and dry 0 (isPlain()), with the two gains as
    // constants: the result is bit for bit that of process().
    T processPlain(T x)
    {
        const T y = ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;
        return shift(x, x * T(0) + y);
    }

    bool isPlain() const { return wet == T(1) && dry == T(0); }

private:
    T shift(T x, T out)
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = out;
        return out;
    }
};

// A direct-form-I biquad whose coefficients a subclass derives from the
// sample rate and the cutoff.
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
    // Takes back the memory (x1, x2, y1, y2) of a core that ran a block.
    // (Inline and by value, so that the block's copy stays in registers.)
    void keepState(BiQuadCore<T> ran)
    {
        core_.x1 = ran.x1;
        core_.x2 = ran.x2;
        core_.y1 = ran.y1;
        core_.y2 = ran.y2;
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
