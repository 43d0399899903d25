#pragma once
// Test signals for the audio checks: reproducible noise from a seed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsignals {

// Uniform noise in [-0.5, 0.5) from a linear congruential generator; the same
// seed gives the same samples on every build.
inline std::vector<float> noise(size_t frames, uint32_t seed)
{
    std::vector<float> x(frames);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return x;
}

} // namespace testsignals
