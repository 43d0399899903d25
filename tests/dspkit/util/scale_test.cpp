/*
 * Checks the exponential mapping from a linear input range to an output range, and the logarithmic
 * mapping that reverses it. The last two checks in each test clamp values outside the range.
 */
#include "dspkit/util/scale.h"

#include <gtest/gtest.h>

#include <cmath>

using dspkit::LinearToLogScale;
using dspkit::LogToLinearScale;

TEST(Scale, LogToLinearIsExponentialOverTheInputRange)
{
    LogToLinearScale s;
    s.init(0.0f, 1.0f, 20.0f, 20000.0f);
    EXPECT_FLOAT_EQ(s.spareValue(), 20.0f);
    // The exponent is ln(20000 / 20), so the midpoint 0.5 maps to the geometric mean.
    EXPECT_FLOAT_EQ(s.exponent(), std::log(1000.0f));
    EXPECT_FLOAT_EQ(s.map(0.0f), 20.0f);
    EXPECT_NEAR(s.map(1.0f), 20000.0f, 0.05f);
    EXPECT_NEAR(s.map(0.5f), std::sqrt(20.0f * 20000.0f), 0.01f);
    // Clamped to the input range first.
    EXPECT_FLOAT_EQ(s.map(-3.0f), 20.0f);
    EXPECT_EQ(s.map(7.0f), s.map(1.0f));
}

TEST(Scale, LinearToLogInvertsIt)
{
    LogToLinearScale forward;
    forward.init(0.0f, 100.0f, 1000.0f, 22000.0f);
    LinearToLogScale back;
    back.init(1000.0f, 22000.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(back.spareValue(), 0.0f);
    // The exponent is the output span over ln(22000 / 1000).
    EXPECT_FLOAT_EQ(back.exponent(), 100.0f / std::log(22.0f));
    for (float x : {0.0f, 12.5f, 50.0f, 99.0f, 100.0f})
        EXPECT_NEAR(back.map(forward.map(x)), x, 1e-3f) << x;
    EXPECT_FLOAT_EQ(back.map(10.0f), 0.0f);
    EXPECT_NEAR(back.map(1e9f), 100.0f, 1e-4f);
}
