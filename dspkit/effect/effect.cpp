/*
 * Out-of-line members of the per-sample effect base, built for float: the default buffer loop and
 * the spare slot's getter.
 */
#include "dspkit/effect/effect.h"

namespace dspkit {

template <class T>
void AudioEffect<T>::processBuffer(const T* input, T* output, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        output[i] = processSample(input[i]);
}

template <class T>
float AudioEffect<T>::spareValue() const
{
    return spare;
}

template class AudioEffect<float>;

} // namespace dspkit
