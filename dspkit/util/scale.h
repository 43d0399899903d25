#pragma once
#include <limits>

namespace dspkit {

// Maps between a linear and a logarithmic range. Both kinds clamp their input
// to the input range before mapping.
class Scale {
public:
    virtual ~Scale() = default;

protected:
    float clampInput(float x) const;

    float scaleFactor = std::numeric_limits<float>::quiet_NaN();
    float exponentFactor = std::numeric_limits<float>::quiet_NaN();
    float inputLow = std::numeric_limits<float>::quiet_NaN();
    float inputHigh = std::numeric_limits<float>::quiet_NaN();
};

// From a position on a logarithmic scale (input range, evenly spaced) to the
// linear quantity it stands for (output range, exponentially spaced):
// y = outLow x exp(exponentFactor x (x - inLow)),
// exponentFactor = ln(outHigh / outLow) / (inHigh - inLow).
class LogToLinearScale : public Scale {
public:
    virtual void init(float inLow, float inHigh, float outLow, float outHigh);
    virtual float map(float x) const;
    virtual float spareValue() const { return scaleFactor; }
    virtual float exponent() const { return exponentFactor; }
};

// The inverse: from a linear quantity (input range) to its even position on a
// logarithmic scale (output range):
// y = outLow + exponentFactor x ln(x / inLow),
// exponentFactor = (outHigh - outLow) / ln(inHigh / inLow).
class LinearToLogScale : public Scale {
public:
    virtual void init(float inLow, float inHigh, float outLow, float outHigh);
    virtual float map(float x) const;
    virtual float spareValue() const { return scaleFactor; }
    virtual float exponent() const { return exponentFactor; }
};

} // namespace dspkit
