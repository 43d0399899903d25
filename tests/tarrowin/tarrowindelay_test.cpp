#include "tarrowin/tarrowindelay.h"

#include "plugkit/client/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using plugkit::BoolParameter;
using plugkit::IntegerParameter;
using plugkit::LinearFloatParameter;
using tarrowin::TarrowinDelay;

namespace {

// The five parameters of one line, as the product tables them.
struct LineParameters {
    LinearFloatParameter delay{0, "Delay L", "", 0.0f, 2000.0f, 1000.0f};
    IntegerParameter note{1, "Note L", " ", 0, 15, 3};
    LinearFloatParameter feedback{2, "FB L", "%", 0.0f, 100.0f, 30.0f};
    LinearFloatParameter mix{3, "Mix L", "%", 0.0f, 100.0f, 50.0f};
    BoolParameter sync{8, "Sync Left", "", true};

    bool bind(TarrowinDelay& line) { return line.bindParameters(&delay, &feedback, &mix, &note, &sync); }
    size_t listeners()
    {
        return delay.listenerCount() + note.listenerCount() + feedback.listenerCount() + mix.listenerCount() +
               sync.listenerCount();
    }
};

plugkit::TransportInfo atTempo(double tempo)
{
    plugkit::TransportInfo t;
    t.tempo = tempo;
    return t;
}

// True when every sample of the line is 0.
bool lineIsEmpty(const TarrowinDelay& line)
{
    for (size_t i = 0; i < line.size(); ++i)
        if (line.line()[i] != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(TarrowinDelay, SyncedNoteLengthsAtTheTempo)
{
    // Note n is (n + 1) sixteenths of a whole note; a whole note is four beats.
    struct Case {
        int32_t note;
        double tempo;
        float factor;
        double ms;
    };
    const Case cases[] = {
        {3, 120.0, 0.25f, 500.0},  // a quarter note at 120 bpm
        {15, 120.0, 1.0f, 2000.0}, // a whole note
        {0, 120.0, 0.0625f, 125.0}, {5, 120.0, 0.375f, 750.0}, {7, 90.0, 0.5f, 4.0 * 0.5 * 60000.0 / 90.0},
        {15, 20.0, 1.0f, 12000.0}, // the longest a line is ever asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " at " << c.tempo);
        LineParameters p;
        p.note.setFromEditor(c.note);
        TarrowinDelay line;
        ASSERT_TRUE(p.bind(line));
        line.setSampleRate(48000.0f);
        line.updateFromParameters(atTempo(c.tempo));
        EXPECT_EQ(line.noteFactor(), c.factor);
        EXPECT_NEAR(line.previousDelayMs(), c.ms, c.ms * 1e-6);
        EXPECT_NEAR(line.delaySamples(), c.ms * 48.0, c.ms * 48.0 * 1e-6);
        EXPECT_GE(line.size(), size_t(line.delaySamples()) + 1);
    }
}

TEST(TarrowinDelay, DelayFeedbackAndMixFromTheParameters)
{
    LineParameters p;
    p.sync.setFromEditor(false);
    p.delay.setFromEditor(250.0);
    p.feedback.setFromEditor(30.0);
    p.mix.setFromEditor(75.0);
    TarrowinDelay line;
    ASSERT_TRUE(p.bind(line));
    line.setSampleRate(44100.0f);
    line.updateFromParameters(atTempo(60.0)); // no effect with sync off
    EXPECT_EQ(line.previousDelayMs(), 250.0f);
    EXPECT_NEAR(line.delaySamples(), 11025.0, 1e-2);
    EXPECT_EQ(line.feedback(), 0.3f);
    EXPECT_EQ(line.mix(), 0.75f);
    EXPECT_EQ(line.size(), 44101u);

    // The longest knob time grows the line to hold it.
    p.delay.setFromEditor(2000.0);
    line.updateFromParameters(atTempo(60.0));
    EXPECT_EQ(line.size(), 88201u);
}

TEST(TarrowinDelay, OnlyANewDelayTimeEmptiesTheLine)
{
    LineParameters p;
    p.sync.setFromEditor(false);
    TarrowinDelay line;
    ASSERT_TRUE(p.bind(line));
    line.setSampleRate(1000.0f);
    line.updateFromParameters(atTempo(120.0));
    for (int i = 0; i < 10; ++i)
        line.processSample(1.0f);
    ASSERT_FALSE(lineIsEmpty(line));

    // The same time again, or another tempo while sync is off: kept.
    line.updateFromParameters(atTempo(120.0));
    line.updateFromParameters(atTempo(77.0));
    p.feedback.setFromEditor(80.0);
    line.updateFromParameters(atTempo(77.0));
    EXPECT_FALSE(lineIsEmpty(line));

    // 1000 -> 1000.5 ms: emptied; 1000.5 again: kept.
    p.delay.setFromEditor(1000.5);
    line.updateFromParameters(atTempo(77.0));
    EXPECT_TRUE(lineIsEmpty(line));
    for (int i = 0; i < 10; ++i)
        line.processSample(1.0f);
    line.updateFromParameters(atTempo(77.0));
    EXPECT_FALSE(lineIsEmpty(line));

    // With sync on a tempo change moves the time and so empties the line.
    p.sync.setFromEditor(true);
    line.updateFromParameters(atTempo(100.0));
    for (int i = 0; i < 10; ++i)
        line.processSample(1.0f);
    line.updateFromParameters(atTempo(100.0));
    EXPECT_FALSE(lineIsEmpty(line));
    line.updateFromParameters(atTempo(101.0));
    EXPECT_TRUE(lineIsEmpty(line));
}

TEST(TarrowinDelay, UnusableTempoCountsAs120)
{
    for (double tempo :
         {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(tempo);
        LineParameters p;
        TarrowinDelay line;
        ASSERT_TRUE(p.bind(line));
        line.setSampleRate(44100.0f);
        line.updateFromParameters(atTempo(tempo));
        EXPECT_EQ(line.transport().tempo, 120.0);
        EXPECT_NEAR(line.previousDelayMs(), 500.0, 1e-3);
    }
}

TEST(TarrowinDelay, ListenersAndBinding)
{
    LineParameters p;
    {
        // Never bound: destroyed cleanly, and an update does nothing.
        TarrowinDelay line;
        line.updateFromParameters(atTempo(120.0));
        EXPECT_EQ(line.size(), 0u);
    }
    {
        TarrowinDelay line;
        EXPECT_FALSE(line.bindParameters(&p.delay, nullptr, &p.mix, &p.note, &p.sync));
        EXPECT_FALSE(line.isBound());
        EXPECT_EQ(p.listeners(), 0u);
        ASSERT_TRUE(p.bind(line));
        ASSERT_TRUE(p.bind(line)); // once per parameter, however often bound
        EXPECT_EQ(p.listeners(), 5u);

        // A listener call only marks the change; the next update applies it.
        line.setSampleRate(44100.0f);
        line.updateFromParameters(atTempo(120.0));
        const float before = line.delaySamples();
        EXPECT_FALSE(line.changePending());
        p.note.applyHostValue(1.0); // note 15
        EXPECT_TRUE(line.changePending());
        EXPECT_EQ(line.delaySamples(), before);
        line.updateFromParameters(atTempo(120.0));
        EXPECT_FALSE(line.changePending());
        EXPECT_NEAR(line.delaySamples(), 88200.0, 1e-1);

        // Bound to another delay parameter, it leaves the first one.
        LinearFloatParameter other{4, "Delay R", "", 0.0f, 2000.0f, 500.0f};
        ASSERT_TRUE(line.bindParameters(&other, &p.feedback, &p.mix, &p.note, &p.sync));
        EXPECT_EQ(p.delay.listenerCount(), 0u);
        EXPECT_EQ(other.listenerCount(), 1u);
        ASSERT_TRUE(p.bind(line));
        EXPECT_EQ(other.listenerCount(), 0u);
    }
    // The destroyed line left all five.
    EXPECT_EQ(p.listeners(), 0u);
}
