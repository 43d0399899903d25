/*
 * Tests DigitalDelay's storage sizing, read and write index arithmetic, parameter handling and
 * per-sample output. ModelLine is an independent reference that recomputes the read position from
 * the write position on every sample. MatchesModelSampleBySample compares the delay's output with
 * the model's bit for bit through bitsOf. Every test builds a fresh delay and sets a rate before
 * anything else, except where the rate-less state is itself under test. configure asserts inside a
 * helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test when a rate is refused.
 */
#include "dspkit/effect/digitaldelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using dspkit::DigitalDelay;

namespace {

// An independent model of one line: the read position is derived from the
// write position for every sample instead of being carried along.
struct ModelLine {
    // Ring storage: one slot more than the samples in a second, or the whole delay plus one if the
    // delay is longer.
    std::vector<float> line;
    size_t write = 0;
    // Delay in samples, fractional part included.
    float delay = 0;
    float feedback = 0;
    float mix = 0;
    bool externalOn = false;
    float external = 0;

    ModelLine(float rate, float ms, float fb, float mixValue)
    {
        // For example, 1000 Hz and 3.7 ms give 3.7 samples.
        delay = rate / 1000.0f * ms;
        // At 1000 Hz the line holds 1001 samples. A delay of 1500.5 samples exceeds that, so the
        // next line makes it 1501.
        size_t size = size_t(uint32_t(rate)) + 1;
        if (delay > float(size))
            size = size_t(int32_t(delay)) + 1;
        line.assign(size, 0.0f);
        feedback = fb;
        mix = mixValue;
    }

    // x is the input and s is the value stored before feedback is added. The return value is the
    // dry and wet mix.
    float step(float x, float s)
    {
        const size_t n = line.size();
        const size_t whole = size_t(int32_t(delay));
        // The read slot is the whole delay behind the write slot, wrapped. For example, n = 1001,
        // whole = 10 and write = 0 give 991.
        const size_t read = (write + n - whole) % n;
        float cur = line[read];
        // Below one sample, read equals write and that slot has not been written yet this step, so
        // the current input stands in for it.
        if (read == write && delay < 1.0f)
            cur = x;
        // prev is one sample older than cur, and the fraction moves the result toward it. At 3.7
        // samples, y = cur + 0.7 * (prev - cur).
        const float prev = line[(read + n - 1) % n];
        const float frac = delay - float(int32_t(delay));
        const float y = delay == 0.0f ? x : (prev - cur) * frac + cur;
        // Feedback takes the external value when it is switched on, otherwise the delayed output
        // y.
        line[write] = s + (externalOn ? external : y) * feedback;
        const float wet = y * mix;
        // The dry term is computed in double and rounded once, which the bit-exact comparison
        // depends on.
        const float out = float(double(x) * (1.0 - double(mix)) + double(wet));
        // Write advances only after the read, so the read position always trails it by the whole
        // delay.
        write = (write + 1) % n;
        return out;
    }
};

// A line at rate with its delay, feedback and mix. Callers check for a fatal
// failure (a refused rate leaves the line without storage).
void configure(DigitalDelay<float>& d, float rate, float ms, float fb, float mix)
{
    // A failed ASSERT only returns from this helper, so the caller must check for a fatal failure.
    ASSERT_TRUE(d.trySetSampleRate(rate));
    d.setAll(ms, fb, mix);
}

// Compares bit patterns, so differences in the sign of zero or in rounding count as mismatches.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(DigitalDelay, NewLineHoldsOneSecondAndGrowsForLongerDelays)
{
    DigitalDelay<float> d;
    // Before any rate there is no storage, the size is 0 and the rate is NaN.
    EXPECT_EQ(d.line(), nullptr);
    EXPECT_EQ(d.size(), 0u);
    EXPECT_TRUE(std::isnan(d.sampleRate()));
    ASSERT_TRUE(d.trySetSampleRate(44100.0f));
    // 44100 samples for one second plus one slot.
    EXPECT_EQ(d.size(), 44101u);
    EXPECT_EQ(d.feedback(), 0.0f);
    EXPECT_EQ(d.mix(), 0.0f);
    for (size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(d.line()[i], 0.0f);

    d.setDelayMs(1000.0f);
    // 1000 ms at 44100 Hz is 44100 samples, which still fits in 44101 slots.
    EXPECT_EQ(d.delaySamples(), 44100.0f);
    EXPECT_EQ(d.size(), 44101u);
    d.setDelayMs(2000.0f);
    // 2000 ms is 88200 samples, so the line grows to 88201.
    EXPECT_EQ(d.size(), 88201u);
    EXPECT_FALSE(d.reallocationNeeded());
    // Never shrinks while the rate stays.
    d.setDelayMs(10.0f);
    EXPECT_EQ(d.size(), 88201u);
}

// A reserve set aside at the rate change: longer delays within it keep the
// same storage (no allocation), the line's size still follows the delay, and
// a delay beyond the reserve grows the storage.
TEST(DigitalDelay, ReserveHoldsLongerDelaysWithoutNewStorage)
{
    DigitalDelay<float> d;
    d.reserveMs(2000.0f);
    ASSERT_TRUE(d.trySetSampleRate(1000.0f));
    // The size follows the rate (1000 + 1), while the capacity follows the 2000 ms reserve (2001).
    EXPECT_EQ(d.size(), 1001u);
    EXPECT_EQ(d.capacity(), 2001u);
    const float* storage = d.line();
    d.setDelayMs(1500.0f);
    EXPECT_EQ(d.size(), 1501u);
    EXPECT_EQ(d.line(), storage);
    d.setDelayMs(2000.0f);
    EXPECT_EQ(d.size(), 2001u);
    EXPECT_EQ(d.line(), storage);
    for (size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(d.line()[i], 0.0f);
    // 3000 ms is beyond the reserve, so the capacity grows to 3001 along with the size.
    d.setDelayMs(3000.0f);
    EXPECT_EQ(d.size(), 3001u);
    EXPECT_EQ(d.capacity(), 3001u);
    // A lower rate keeps the larger storage.
    ASSERT_TRUE(d.trySetSampleRate(500.0f));
    EXPECT_EQ(d.size(), 501u);
    EXPECT_EQ(d.capacity(), 3001u);
}

TEST(DigitalDelay, ReadIndexFollowsTheDelay)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 10.0f, 0.0f, 1.0f)); // 10 samples
    EXPECT_EQ(d.writeIndex(), 0u);
    // With the write slot at 0, the read slot sits 10 samples behind: 1001 - 10.
    EXPECT_EQ(d.readIndex(), 1001u - 10u);
    for (int i = 0; i < 15; ++i)
        d.processSample(0.0f);
    EXPECT_EQ(d.writeIndex(), 15u);
    // After 15 samples: write at 15, read at 15 - 10 = 5.
    EXPECT_EQ(d.readIndex(), 5u);
}

TEST(DigitalDelay, ZeroDelayPassesInputThroughMixAndFeedback)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 0.0f, 0.5f, 0.3f));
    const float x = 0.7f;
    const float out = d.processSample(x);
    // With zero delay the wet signal is x itself. The dry term is computed in double, as in
    // ModelLine.
    EXPECT_EQ(out, float(double(x) * (1.0 - double(0.3f)) + double(x * 0.3f)));
    // The stored value is the input plus feedback times the output: 0.7 + 0.35.
    EXPECT_EQ(d.line()[0], x + x * 0.5f);
}

TEST(DigitalDelay, SubSampleDelayUsesTheInputAsCurrentSample)
{
    DigitalDelay<float> d;
    // 0.25 ms at 1000 Hz is 0.25 samples, whose whole part is 0, so read equals write.
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 0.25f, 0.0f, 1.0f)); // 0.25 samples
    ASSERT_EQ(d.readIndex(), d.writeIndex());
    d.processSample(0.8f); // stored at 0
    ASSERT_EQ(d.readIndex(), d.writeIndex());
    const float x = 0.2f;
    // cur = x, prev = newest stored sample (0.8)
    EXPECT_EQ(d.processSample(x), (0.8f - x) * 0.25f + x);
}

TEST(DigitalDelay, MatchesModelSampleBySample)
{
    struct Case {
        float rate, ms, fb, mix;
        bool external;
    };
    const Case cases[] = {
        {1000.0f, 3.0f, 0.5f, 0.5f, false},    {1000.0f, 3.7f, 0.9f, 0.25f, false},
        {44100.0f, 1.3f, 0.3f, 1.0f, false},   {48000.0f, 0.01f, 0.6f, 0.5f, false},
        {44100.0f, 0.015f, 0.6f, 0.5f, false}, // 0.66 samples: still below one sample
        {1000.0f, 999.6f, 0.7f, 0.5f, false},  // fraction next to the whole line
        {1000.0f, 1000.0f, 0.7f, 0.5f, false}, // delay = size - 1
        {1000.0f, 1500.5f, 0.4f, 0.5f, false}, // grown line
        {1000.0f, 5.5f, 0.8f, 0.6f, true},
    };
    // A fixed seed keeps every run's noise the same.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " ms " << c.ms);
        DigitalDelay<float> d;
        ASSERT_NO_FATAL_FAILURE(configure(d, c.rate, c.ms, c.fb, c.mix));
        d.useExternalFeedback(c.external);
        ModelLine m(c.rate, c.ms, c.fb, c.mix);
        m.externalOn = c.external;
        ASSERT_EQ(d.size(), m.line.size());
        for (int i = 0; i < 4000; ++i) {
            const float x = i == 0 ? 1.0f : noise(rng);
            // A value is drawn on every sample, even when external feedback is off, so both sides
            // see the same sequence.
            const float ext = noise(rng);
            d.setExternalFeedback(ext);
            m.external = ext;
            // The model is given x as the stored value, just as the delay stores its own input.
            ASSERT_EQ(bitsOf(d.processSample(x)), bitsOf(m.step(x, x))) << "sample " << i;
        }
    }
}

TEST(DigitalDelay, BufferProcessingIsSampleBySample)
{
    DigitalDelay<float> a, b;
    ASSERT_NO_FATAL_FAILURE(configure(a, 1000.0f, 7.5f, 0.6f, 0.4f));
    ASSERT_NO_FATAL_FAILURE(configure(b, 1000.0f, 7.5f, 0.6f, 0.4f));
    std::vector<float> in(300), out(300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 17) / 17.0f - 0.5f;
    a.processBuffer(in.data(), out.data(), int32_t(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], b.processSample(in[i])) << i;
    // Counts of zero and below process nothing, so the write indices stay equal.
    a.processBuffer(in.data(), out.data(), 0);
    a.processBuffer(in.data(), out.data(), -4);
    EXPECT_EQ(a.writeIndex(), b.writeIndex());
}

TEST(DigitalDelay, FeedbackTapReadsAtTheReadIndex)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 2.0f, 0.5f, 1.0f));
    d.processSample(1.0f);
    d.processSample(0.0f);
    // 2 ms at 1000 Hz: after two samples write is at 2 and read is at 0, the slot that holds the
    // first 1.0.
    EXPECT_EQ(d.readIndex(), 0u);
    EXPECT_EQ(d.feedbackTap(), 0.5f * 1.0f);
}

TEST(DigitalDelay, SampleRateChangeKeepsIndicesInsideAShorterLine)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 44100.0f, 2000.0f, 0.5f, 0.5f));
    ASSERT_EQ(d.size(), 88201u);
    for (int i = 0; i < 60000; ++i)
        d.processSample(0.25f);
    // The write index lies beyond the size the lower rate will give, so the rate change must bring
    // it back inside.
    ASSERT_GT(d.writeIndex(), 22051u);

    ASSERT_TRUE(d.trySetSampleRate(22050.0f));
    // The new rate resets the size to 22050 + 1, even though the line was larger before.
    EXPECT_EQ(d.size(), 22051u);
    EXPECT_LT(d.writeIndex(), d.size());
    EXPECT_LT(d.readIndex(), d.size());
    for (int i = 0; i < 30000; ++i) {
        ASSERT_LT(d.writeIndex(), d.size());
        ASSERT_LT(d.readIndex(), d.size());
        d.processSample(0.25f);
    }
    d.setDelayMs(500.0f);
    EXPECT_EQ(d.size(), 22051u);
    // 500 ms at 22050 Hz is 11025 samples.
    EXPECT_EQ(d.delaySamples(), 11025.0f);
}

TEST(DigitalDelay, RefusesRatesThatAreNotSane)
{
    // Zero, negative, NaN, infinite, too high and too low rates are all refused.
    const float bad[] = {
        0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e7f,
        0.5f, 1e-30f};
    for (float rate : bad) {
        DigitalDelay<float> d;
        EXPECT_FALSE(d.trySetSampleRate(rate)) << rate;
        EXPECT_EQ(d.line(), nullptr);
        ASSERT_TRUE(d.trySetSampleRate(48000.0f));
        d.setAll(10.0f, 0.5f, 0.5f);
        // A refused rate leaves the earlier rate, size and settings as they were.
        EXPECT_FALSE(d.trySetSampleRate(rate)) << rate;
        EXPECT_EQ(d.sampleRate(), 48000.0f);
        EXPECT_EQ(d.size(), 48001u);
        EXPECT_EQ(d.feedback(), 0.5f);
    }
}

TEST(DigitalDelay, UnusableDelayTimesCountAsZero)
{
    const float bad[] = {-5.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    for (float ms : bad) {
        DigitalDelay<float> d;
        ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, ms, 0.0f, 1.0f));
        EXPECT_EQ(d.delaySamples(), 0.0f);
        EXPECT_EQ(d.readIndex(), d.writeIndex());
        // With mix 1 and zero delay, the output is the input.
        EXPECT_EQ(d.processSample(0.5f), 0.5f);
    }
    // Before any rate the delay cannot be known and nothing is allocated.
    DigitalDelay<float> d;
    d.setDelayMs(100.0f);
    EXPECT_EQ(d.line(), nullptr);
    EXPECT_EQ(d.processSample(0.5f), 0.5f);
    d.setFeedback(0.5f);
    EXPECT_EQ(d.feedbackTap(), 0.0f);
}

TEST(DigitalDelay, ClearLineEmptiesIt)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 4.0f, 0.5f, 1.0f));
    for (int i = 0; i < 10; ++i)
        d.processSample(1.0f);
    d.reset();
    for (size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(d.line()[i], 0.0f);
    // Reset zeroes the whole line, so nothing that was stored before comes back out.
    EXPECT_EQ(d.processSample(0.0f), 0.0f);
}

TEST(DigitalDelay, TextFormAndEntryList)
{
    DigitalDelay<float> d;
    ASSERT_NO_FATAL_FAILURE(configure(d, 1000.0f, 2.0f, 0.0f, 0.0f));
    char text[96];
    d.toText(text, sizeof text);
    // The read index of 999 is 1001 - 2 for a 2 ms delay at 1000 Hz.
    EXPECT_STREQ(text, "Rindex 999 Windex 0 Size 1001 Delay 2.000000");
    d.appendEntry(1);
    d.appendEntry(2);
    EXPECT_EQ(d.entryCount(), 2u);
}
