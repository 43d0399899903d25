#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarrowin {

// The drive stage: an iterated, normalized arctangent soft clipper that maps
// [-1, 1] onto itself and bends harder as the drive grows. Its output never
// leaves [-1, 1].
class WaveShaper {
public:
    WaveShaper(int32_t iterations, bool alternateSigns);
    virtual ~WaveShaper() = default;

    virtual void setDrive(float drive);
    virtual float processSample(float x) { return shape(x); }

    // True when the stored drive is positive as this shaper sees it. A drive
    // that reached 0 on its way in (a tiny percentage flushed to zero) is not:
    // the curve is 0 / 0 there and would turn every sample into +1.
    bool isActive() const { return drive_ > 0.0f; }
    float drive() const { return drive_; }

    float shape(float x) const
    {
        for (int32_t i = 0; i < iterations_; ++i) {
            const float g = float(double(std::atan(float(x * drive_))) * inverseAtanDrive_);
            x = (alternateSigns_ != 0 && (i & 1) == 0) ? -g : g;
        }
        if (std::fabs(x) > 1.0f)
            x = std::copysign(1.0f, x);
        else if (x != x)
            x = 1.0f;
        return x;
    }

private:
    int32_t iterations_ = 4;
    int32_t alternateSigns_ = 1;
    float drive_ = std::numeric_limits<float>::quiet_NaN();
    double inverseAtanDrive_ = std::numeric_limits<double>::quiet_NaN(); // 1.0 / atan(drive)
};

} // namespace tarrowin
