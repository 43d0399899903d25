#pragma once
#include <cstdint>
#include <limits>

namespace dspkit {

// The per-sample effect base: one sample in, one sample out, with a rate and a
// way to clear the effect's memory. Sample rates are float32 throughout.
template <class T>
class AudioEffect {
public:
    virtual ~AudioEffect() = default;

    virtual T processSample(T x) = 0;
    // output[i] = processSample(input[i]) for i from 0; nothing for frames <= 0.
    virtual void processBuffer(const T* input, T* output, int32_t frames);
    // Clears the effect's memory (each effect names it after what it clears).
    virtual void reset() = 0;
    virtual void setSampleRate(float rate) = 0;
    // A value slot that the base keeps and no effect sets (NaN).
    virtual float spareValue() const;

protected:
    float spare = std::numeric_limits<float>::quiet_NaN();
};

extern template class AudioEffect<float>;

} // namespace dspkit
