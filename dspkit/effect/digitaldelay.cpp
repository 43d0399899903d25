/*
 * Out-of-line members of the circular delay, built for float. trySetSampleRate sizes the line and
 * the reserve, and reallocateLine turns them into storage. setDelayMs may grow size_ and flag a
 * reallocation, which clearLine then carries out. Every change of size or delay ends in
 * updateReadIndex, which puts the read index the whole part of the delay behind the write index.
 * processSample takes the cursor, steps it once and hands the indices back.
 */
#include "dspkit/effect/digitaldelay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dspkit {

template <class T>
DigitalDelay<T>::~DigitalDelay()
{
    std::free(line_);
    line_ = nullptr;
    entries_.release();
}

template <class T>
void DigitalDelay<T>::reallocateLine()
{
    // Example: at 48000 Hz with 2000 ms reserved, size_ is 48001 and the reserve is 96001, so
    // 96001 samples are wanted.
    const size_t wanted = size_ > reservedSamples_ ? size_ : reservedSamples_;
    // Storage that is already large enough is kept, so a growth within the reserve needs no
    // allocation.
    if (line_ && wanted <= capacity_)
        return;
    std::free(line_);
    line_ = nullptr;
    capacity_ = 0;
    if (wanted == 0)
        return;
    line_ = static_cast<T*>(std::malloc(plugkit::checkedByteCount(wanted, sizeof(T))));
    if (!line_)
        plugkit::fatalError("out of memory");
    capacity_ = wanted;
}

template <class T>
T DigitalDelay<T>::processSample(T x)
{
    if (!line_)
        return x;
    DelayCursor<T> c = cursor();
    const T out = c.step(x, x);
    advanceTo(c);
    return out;
}

template <class T>
bool DigitalDelay<T>::trySetSampleRate(float rate)
{
    if (!std::isfinite(rate) || !(rate >= minSampleRate) || rate > maxSampleRate)
        return false;
    sampleRate_ = rate;
    feedback_ = 0.0f;
    mix_ = 0.0f;
    // One second plus one sample, for example 48001 at 48000 Hz; feedback and mix were zeroed just
    // above.
    size_ = size_t(uint32_t(rate)) + 1;
    float reserve = rate / 1000.0f * reservedMs_;
    if (reserve > maxDelaySamples)
        reserve = maxDelaySamples;
    reservedSamples_ = reserve > 0.0f ? size_t(uint32_t(reserve)) + 1 : 0;
    reallocateLine();
    // The new line may be shorter than the old one: start writing at its
    // beginning, and keep the delay inside it until the next setDelayMs.
    writeIndex_ = 0;
    // The negated test also catches NaN, which stays NaN, while a delay past the new line is cut
    // to its size.
    if (!(delay_ <= float(size_))) {
        delay_ = std::isnan(delay_) ? delay_ : float(size_);
        frac_ = 0.0f;
    }
    reallocationNeeded_ = false;
    clearLine();
    return true;
}

template <class T>
void DigitalDelay<T>::clearLine()
{
    if (reallocationNeeded_) {
        reallocationNeeded_ = false;
        reallocateLine();
    }
    if (line_)
        std::memset(line_, 0, size_ * sizeof(T));
    updateReadIndex();
}

template <class T>
void DigitalDelay<T>::setDelayMs(float ms)
{
    float delay = sampleRate_ / 1000.0f * ms;
    if (!(delay >= 0.0f))
        delay = 0.0f; // negative, or NaN (no rate yet, NaN time)
    if (delay > maxDelaySamples)
        delay = maxDelaySamples;
    delay_ = delay;
    frac_ = delay - float(int32_t(delay));
    // Example: at 48000 Hz, 2000 ms is 96000 samples, which is past a 48001-sample line, so size_
    // becomes 96001 and the line is emptied.
    if (delay > float(size_)) {
        size_ = size_t(uint32_t(int32_t(delay))) + 1;
        reallocationNeeded_ = true;
        clearLine();
    } else {
        updateReadIndex();
    }
}

template <class T>
void DigitalDelay<T>::setAll(float ms, float feedback, float mix)
{
    setDelayMs(ms);
    setFeedback(feedback);
    setMix(mix);
}

template <class T>
void DigitalDelay<T>::updateReadIndex()
{
    if (size_ == 0) {
        readIndex_ = 0;
        writeIndex_ = 0;
        return;
    }
    if (writeIndex_ >= size_)
        writeIndex_ = 0;
    // Example: write 5, delay 10.7, size 100 gives whole 10 and read 5 - 10 + 100 = 95; a NaN
    // delay reads at the write index.
    int64_t whole = std::isnan(delay_) ? 0 : int64_t(int32_t(delay_));
    if (whole > int64_t(size_))
        whole = int64_t(size_);
    int64_t read = int64_t(writeIndex_) - whole;
    if (read < 0)
        read += int64_t(size_);
    readIndex_ = size_t(read);
}

template <class T>
int DigitalDelay<T>::toText(char* buffer, size_t capacity) const
{
    return std::snprintf(buffer, capacity, "Rindex %llu Windex %llu Size %llu Delay %f", (unsigned long long)readIndex_,
                         (unsigned long long)writeIndex_, (unsigned long long)size_, double(delay_));
}

template class DigitalDelay<float>;

} // namespace dspkit
