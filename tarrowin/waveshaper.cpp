/*
 * Constructs the shaper and sets its drive, caching the reciprocal of atan(drive) that shape
 * multiplies by.
 */
#include "tarrowin/waveshaper.h"

namespace tarrowin {

WaveShaper::WaveShaper(int32_t iterations, bool alternateSigns)
    : iterations_(iterations), alternateSigns_(alternateSigns ? 1 : 0)
{}

void WaveShaper::setDrive(float drive)
{
    drive_ = drive;
    inverseAtanDrive_ = 1.0 / double(std::atan(drive));
}

} // namespace tarrowin
