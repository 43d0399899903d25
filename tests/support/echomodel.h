#pragma once
// What the product's filters give for the first sample of an impulse, as an
// independent model for the tests of the deliverables: the first output
// sample of a second-order Linkwitz-Riley high-pass and low-pass at a cutoff
// and a sample rate, computed step by step in float as the product does.

#include <cmath>

namespace echomodel {

inline float linkwitzRileyDenominator(float wc, float k)
{
    return (k + k) * wc + (k * k + wc * wc);
}

inline float highpassFirstSample(float cutoff, float rate)
{
    volatile float pi = 3.1415927f;
    float wc = cutoff * pi;
    float k = wc / std::tan(wc / rate);
    return (k * k) / linkwitzRileyDenominator(wc, k);
}

inline float lowpassFirstSample(float cutoff, float rate)
{
    volatile float pi = 3.1415927f;
    float wc = cutoff * pi;
    float k = wc / std::tan(wc / rate);
    return (wc * wc) / linkwitzRileyDenominator(wc, k);
}

// Relative closeness for the echo checks.
inline bool close(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::fmax(1.0, std::fabs(b));
}

} // namespace echomodel
