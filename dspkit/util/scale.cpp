/*
 * Clamps and maps between linear and logarithmic ranges; each init fixes the two factors that its
 * map then uses.
 */
#include "dspkit/util/scale.h"

#include <cmath>

namespace dspkit {

float Scale::clampInput(float x) const
{
    if (x < inputLow)
        x = inputLow;
    if (x > inputHigh)
        x = inputHigh;
    return x;
}

void LogToLinearScale::init(float inLow, float inHigh, float outLow, float outHigh)
{
    inputLow = inLow;
    inputHigh = inHigh;
    exponentFactor = std::log(outHigh / outLow) / (inHigh - inLow);
    scaleFactor = outLow;
}

float LogToLinearScale::map(float x) const
{
    // Example: init(0, 1, 20, 20000) gives exponentFactor = ln 1000, so map(0.5) = 20 x sqrt(1000)
    // ≈ 632.5.
    return scaleFactor * std::exp(exponentFactor * (clampInput(x) - inputLow));
}

void LinearToLogScale::init(float inLow, float inHigh, float outLow, float outHigh)
{
    inputLow = inLow;
    inputHigh = inHigh;
    exponentFactor = (outHigh - outLow) / std::log(inHigh / inLow);
    scaleFactor = outLow;
}

float LinearToLogScale::map(float x) const
{
    // Example: init(20, 20000, 0, 1) maps 632.5 back to about 0.5.
    return scaleFactor + exponentFactor * std::log(clampInput(x) / inputLow);
}

} // namespace dspkit
