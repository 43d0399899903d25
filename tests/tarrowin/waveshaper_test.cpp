#include "tarrowin/waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarrowin::WaveShaper;

namespace {

// The shaper as its formula reads: each pass the normalized arctangent curve,
// with the sign flipped on even passes when signs alternate, then a limit to +-1.
float modelShape(float x, float drive, int iterations, bool alternate)
{
    for (int i = 0; i < iterations; ++i) {
        const float a = std::atan(float(x * drive));
        const double norm = 1.0 / double(std::atan(drive));
        const float g = float(double(a) * norm);
        x = (alternate && i % 2 == 0) ? -g : g;
    }
    if (std::isnan(x))
        return 1.0f;
    if (std::fabs(x) > 1.0f)
        return x > 0 ? 1.0f : -1.0f;
    return x;
}

} // namespace

TEST(WaveShaper, FollowsTheCurve)
{
    const float drives[] = {0.001f, 0.01f, 0.5f, 1.0f, 2.0f, 10.0f};
    for (float drive : drives) {
        for (int iterations : {1, 2, 4}) {
            for (bool alternate : {false, true}) {
                WaveShaper s(iterations, alternate);
                s.setDrive(drive);
                EXPECT_TRUE(s.isActive());
                for (float x = -1.5f; x <= 1.5f; x += 0.0625f)
                    ASSERT_EQ(s.processSample(x), modelShape(x, drive, iterations, alternate))
                        << "drive " << drive << " x " << x << " passes " << iterations;
            }
        }
    }
}

TEST(WaveShaper, EdgeValues)
{
    WaveShaper s(4, true);
    s.setDrive(1.0f);
    EXPECT_EQ(s.processSample(1.0f), 1.0f);
    EXPECT_EQ(s.processSample(0.0f), 0.0f);
    EXPECT_EQ(s.processSample(-0.5f), -s.processSample(0.5f));
    // An even number of sign flips: four plain applications of the curve.
    WaveShaper plain(4, false);
    plain.setDrive(1.0f);
    EXPECT_EQ(s.processSample(0.3f), plain.processSample(0.3f));

    s.setDrive(2.0f);
    EXPECT_EQ(s.processSample(-3.0f), -1.0f);
    for (float x : {-1.0f, -0.2f, 0.9f, 1.0f}) {
        EXPECT_LE(std::fabs(s.processSample(x)), 1.0f);
    }
}

TEST(WaveShaper, ZeroDriveIsNotActive)
{
    WaveShaper s(4, true);
    EXPECT_FALSE(s.isActive()); // never set
    s.setDrive(0.0f);
    EXPECT_FALSE(s.isActive());
    // The curve is 0 / 0 there: every sample would come out as +1.
    EXPECT_EQ(s.processSample(0.25f), 1.0f);
    EXPECT_EQ(s.processSample(-0.25f), 1.0f);
    s.setDrive(-0.5f);
    EXPECT_FALSE(s.isActive());
    s.setDrive(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(s.isActive());
    s.setDrive(0.5f);
    EXPECT_TRUE(s.isActive());
}
