#pragma once
#include "dspkit/effect/effect.h"
#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace dspkit {

// The moving part of a delay line, lifted into a plain value so that a block
// loop can keep it in registers: take it with DigitalDelay::cursor(), run
// step() per sample, hand it back with DigitalDelay::advanceTo().
template <class T>
struct DelayCursor {
    T* line;
    size_t size;
    size_t write;
    size_t read;
    float delay; // in samples
    float frac;  // delay - trunc(delay)
    float feedback;
    float mix;
    T external;
    bool externalOn;

    // feedback x the sample at the read index, before the line moves.
    T tap() const { return feedback * line[read]; }

    // One sample: dry input x, line input s (what is stored into the line).
    T step(T x, T s)
    {
        T cur = line[read];
        if (read == write && delay < 1.0f)
            cur = x;
        const T prev = line[read == 0 ? size - 1 : read - 1];
        const T y = delay == 0.0f ? x : (prev - cur) * frac + cur;
        const T fed = externalOn ? external : y;
        line[write] = s + fed * feedback;
        const T wet = y * mix;
        const T out = T(double(x) * (1.0 - double(mix)) + double(wet));
        if (++write == size)
            write = 0;
        if (++read == size)
            read = 0;
        return out;
    }
};

// A circular delay line with a fractional delay time, feedback, dry/wet mix and
// an external feedback input (feed back a sample given from outside instead of
// the line's own output).
//
// The line holds at least one second plus one sample at the current rate and
// grows when a longer delay is asked for; it never shrinks except when the
// sample rate is set, which replaces it. Indices always stay inside the line.
template <class T>
class DigitalDelay : public AudioEffect<T> {
public:
    // Rates outside [minSampleRate, maxSampleRate] are refused by setSampleRate
    // (far below 1 Hz the filter designs underflow and run NaN).
    static constexpr float minSampleRate = plugkit::kMinSampleRate;
    static constexpr float maxSampleRate = 1536000.0f;
    // Longest delay in samples a line accepts; longer delays are cut to it.
    static constexpr float maxDelaySamples = 268435456.0f;

    DigitalDelay() = default;
    ~DigitalDelay() override;
    DigitalDelay(const DigitalDelay&) = delete;
    DigitalDelay& operator=(const DigitalDelay&) = delete;

    // The one-sample step with line input x. A line that never got a sample
    // rate passes x through.
    T processSample(T x) override;
    void reset() override { clearLine(); }
    // Refuses a rate that is not finite or outside [minSampleRate, maxSampleRate]
    // (returns false and changes nothing).
    void setSampleRate(float rate) override { trySetSampleRate(rate); }
    bool trySetSampleRate(float rate);

    // Reallocates when a growth is pending, zeroes the line, re-derives the read index.
    void clearLine();
    // delay = rate / 1000 x ms; a delay past the line grows it (and empties it).
    // A negative or NaN delay counts as 0.
    void setDelayMs(float ms);
    void setAll(float ms, float feedback, float mix);
    void updateReadIndex();
    // 0 while the line has no samples (no rate yet).
    T feedbackTap() const { return line_ ? feedback_ * line_[readIndex_] : T(0); }
    float feedback() const { return feedback_; }
    float mix() const { return mix_; }
    void setExternalFeedback(T sample) { external_ = sample; }
    void useExternalFeedback(bool on) { externalOn_ = on; }
    void appendEntry(uint64_t entry) { entries_.append(entry); }
    void setFeedback(float feedback) { feedback_ = feedback; }
    void setMix(float mix) { mix_ = mix; }

    // "Rindex r Windex w Size s Delay d", snprintf rules; returns what snprintf returns.
    int toText(char* buffer, size_t capacity) const;

    // Inline on purpose: a block loop keeps its cursor in registers only while
    // the cursor's address does not escape into a call.
    DelayCursor<T> cursor() const
    {
        return DelayCursor<T>{line_, size_,     writeIndex_, readIndex_, delay_,
                              frac_, feedback_, mix_,        external_,  externalOn_};
    }
    void advanceTo(DelayCursor<T> cursor)
    {
        writeIndex_ = cursor.write;
        readIndex_ = cursor.read;
        external_ = cursor.external;
    }

    // Observers.
    const T* line() const { return line_; }
    size_t size() const { return size_; }
    size_t writeIndex() const { return writeIndex_; }
    size_t readIndex() const { return readIndex_; }
    float delaySamples() const { return delay_; }
    float sampleRate() const { return sampleRate_; }
    bool reallocationNeeded() const { return reallocationNeeded_; }
    size_t entryCount() const { return entries_.length(); }

    // Storage for delays up to ms that the next sample-rate change sets aside,
    // so that a later, longer delay within it needs no allocation.
    void reserveMs(float ms) { reservedMs_ = ms; }
    size_t capacity() const { return capacity_; }

protected:
    // Makes the storage hold at least size_ samples and the reserve; allocates
    // (not initialised) only when the present storage is smaller.
    void reallocateLine();

    T* line_ = nullptr;
    float sampleRate_ = std::numeric_limits<float>::quiet_NaN();
    float feedback_ = 0.0f;
    float mix_ = 0.0f;
    size_t size_ = 0;
    float delay_ = std::numeric_limits<float>::quiet_NaN();
    float frac_ = 0.0f;
    size_t writeIndex_ = 0;
    size_t readIndex_ = 1;
    bool externalOn_ = false;
    bool reallocationNeeded_ = false;
    T external_ = std::numeric_limits<T>::quiet_NaN();
    plugkit::Vec<uint64_t> entries_{1};
    size_t capacity_ = 0; // samples the storage holds, size_ or more
    float reservedMs_ = 0.0f;
    size_t reservedSamples_ = 0; // the reserve at the current rate
};

extern template class DigitalDelay<float>;

} // namespace dspkit
