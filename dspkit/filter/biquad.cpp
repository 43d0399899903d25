/*
 * Out-of-line BiQuad members, built for float. The rate and cutoff setters call the subclass's
 * computeCoefficients, which starts from prepareDesign and ends in storeDesign or in direct writes
 * to the core.
 */
#include "dspkit/filter/biquad.h"

#include <cmath>

namespace dspkit {

template <class T>
void BiQuad<T>::setSampleRate(float rate)
{
    sampleRate_ = rate;
    computeCoefficients();
    // The memory is cleared after the new coefficients are set, so the filter restarts from
    // silence at the new rate.
    resetState();
}

template <class T>
void BiQuad<T>::resetState()
{
    core_.x1 = core_.x2 = 0;
    core_.y1 = core_.y2 = 0;
    core_.m1 = core_.s1 = 0;
}

template <class T>
void BiQuad<T>::setCoefficients(T b0, T b1, T b2, T a1, T a2, T wet, T dry)
{
    core_.b0 = b0;
    core_.b1 = b1;
    core_.b2 = b2;
    core_.a1 = a1;
    core_.a2 = a2;
    core_.wet = wet;
    core_.dry = dry;
    // Raw coefficients run in direct form; storeDesign turns sections back on after calling this.
    core_.sections = false;
}

template <class T>
void BiQuad<T>::storeDesign(T b0, T b1, T a1, T a2, T g0, T g1, T pole)
{
    setCoefficients(b0, b1, b0, a1, a2, core_.wet, core_.dry);
    core_.g0 = g0;
    core_.g1 = g1;
    core_.pole = pole;
    core_.sections = true;
}

template <class T>
void BiQuad<T>::setCutoff(float hz)
{
    if (hz == cutoff_)
        return;
    cutoff_ = hz;
    computeCoefficients();
}

template <class T>
float BiQuad<T>::effectiveCutoff() const
{
    // Example: at 48000 Hz the limit is 23995.2 Hz.
    const float limit = sampleRate_ * maxCutoffRatio;
    return cutoff_ > limit ? limit : cutoff_;
}

template <class T>
void BiQuad<T>::prepareDesign()
{
    const float fc = effectiveCutoff();
    wc_ = fc * pi;
    normalizedCutoff_ = wc_ / sampleRate_;
    k_ = wc_ / std::tan(wc_ / sampleRate_);
    d_ = (k_ + k_) * wc_ + (k_ * k_ + wc_ * wc_);
}

template class BiQuad<float>;

} // namespace dspkit
