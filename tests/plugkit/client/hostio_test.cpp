// The host I/O helpers the format adapters share: layout choice, bounded text
// answers, four-character codes, the transport of a block, output zeroing and
// the bypass copy.
#include "plugkit/client/hostio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/testclient.h"

using namespace plugkit;
using namespace plugkit_test;

TEST(HostIo, ChooseChannelLayoutScoresExactCountsFirst)
{
    const std::vector<ChannelLayout> product = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    struct Case {
        std::vector<ChannelLayout> layouts;
        int32_t wantedInputs, wantedOutputs;
        int32_t inputs, outputs;
    };
    const Case cases[] = {
        {product, 2, 2, 2, 2},
        {product, 1, 2, 1, 2},
        {product, 2, 1, 2, 1},
        {product, 1, 1, 1, 1},
        // 2 -> 6: {2,1} scores 2000 - 5, {2,2} scores 2000 - 4.
        {product, 2, 6, 2, 2},
        // 6 -> 6: every layout falls short; {2,2} by the least (-8).
        {product, 6, 6, 2, 2},
        // 0 -> 0: every layout is above; the largest excess (2 + 2) wins.
        {product, 0, 0, 2, 2},
        // An exact input count outweighs any output difference: 1 -> 8 takes
        // {1,2} (2000 - 6) over {2,2} (1 - 6).
        {product, 1, 8, 1, 2},
        // Equal scores: the first declared wins ({1,2} and {2,1} both score 3).
        {{{1, 2}, {2, 1}}, 0, 0, 1, 2},
        {{{2, 1}, {1, 2}}, 0, 0, 2, 1},
        // Without layouts the wanted counts stand.
        {{}, 3, 5, 3, 5},
        // Far below the starting score of -10000: the wanted counts stand.
        {{{1, 1}}, 20000, 20000, 20000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layouts.size() << " layouts, " << c.wantedInputs << "->"
                                        << c.wantedOutputs);
        TestClientOptions options;
        options.layouts = c.layouts;
        TestClient client(options);
        ChannelLayout chosen = chooseChannelLayout(client, c.wantedInputs, c.wantedOutputs);
        EXPECT_EQ(chosen.inputs, c.inputs);
        EXPECT_EQ(chosen.outputs, c.outputs);
    }
}

TEST(HostIo, CopyTextLimitedKeepsLimitMinusOneAndAZero)
{
    struct Case {
        const char* text;
        size_t length;
        size_t limit;
        const char* expected;
    };
    const Case cases[] = {
        {"Delay", 5, 8, "Delay"},
        {"Seventy", 7, 8, "Seventy"},  // exactly limit - 1 fits whole
        {"Eighteen", 8, 8, "Eightee"}, // one too many
        {"Feedback Left", 13, 8, "Feedbac"},
        {"abc", 3, 1, ""}, // room for the zero only
        {"", 0, 24, ""},
        {nullptr, 4, 24, ""},      // a null text is empty
        {"counted", 3, 24, "cou"}, // the length counts, not a zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? c.text : "(null)") << " limit " << c.limit);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        copyTextLimited(c.text, c.length, buffer, c.limit);
        const std::string want = c.expected;
        EXPECT_EQ(std::string(buffer), want);
        // Nothing after the zero is touched.
        for (size_t i = want.size() + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 'x') << i;
    }
    char untouched[4] = {'x', 'x', 'x', 0};
    copyTextLimited("abc", 3, untouched, 0);
    EXPECT_STREQ(untouched, "xxx");
    copyTextLimited("abc", 3, nullptr, 8); // no buffer: nothing written, no fault
}

TEST(HostIo, FourCharCodePutsTheFirstByteHighest)
{
    EXPECT_EQ(fourCharCode("TrWn"), int32_t(0x5472576E));
    EXPECT_EQ(fourCharCode("Spy1"), int32_t(0x53707931));
    const char zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(fourCharCode(zeros), 0);
    // Bytes above 0x7F are not sign-extended into their neighbours.
    const char high[4] = {char(0xFF), char(0x80), 0, char(0x81)};
    EXPECT_EQ(uint32_t(fourCharCode(high)), 0xFF800081u);
}

TEST(HostIo, TextToNumberReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.25", 0.25}, {"  -3.5dB", -3.5}, {"1e2", 100.0}, {"abc", 0.0}, {"", 0.0}, {nullptr, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToNumber(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(HostIo, TransportWithoutHostTimeRunsOnTheFrameCounter)
{
    for (int64_t counter : {int64_t(0), int64_t(128), int64_t(1) << 40}) {
        TransportInfo t = fallbackTransport(counter);
        EXPECT_EQ(t.tempo, 120.0);
        EXPECT_EQ(t.position, counter);
        EXPECT_FALSE(t.playing);
        TransportInfo none = transportFromHost(nullptr, counter);
        EXPECT_EQ(none.tempo, 120.0);
        EXPECT_EQ(none.position, counter);
        EXPECT_FALSE(none.playing);
    }
}

TEST(HostIo, TransportFromHostTimeKeepsOnlyUsableValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t counter = 777;
    struct Case {
        double position, tempo;
        bool tempoValid, playing;
        int64_t expectedPosition; // -1: the counter
        double expectedTempo;
        bool expectedPlaying;
    };
    const Case cases[] = {
        {99.6, 90.0, true, true, 100, 90.0, true},
        {99.4, 90.0, true, false, 99, 90.0, false},
        {-10.4, 140.0, true, false, -9, 140.0, false},  // + 0.5, then toward zero
        {1000.0, 90.0, false, true, 1000, 120.0, true}, // tempo not marked valid
        {5.0, 0.0, true, false, 5, 120.0, false},
        {5.0, -60.0, true, false, 5, 120.0, false},
        {5.0, nan, true, false, 5, 120.0, false},
        {5.0, inf, true, false, 5, 120.0, false},
        {5.0, 1.0e-20, true, false, 5, 1.0e-20, false}, // any positive finite tempo as given
        {5.0, 1.0e9, true, false, 5, 1.0e9, false},
        {nan, 90.0, true, true, -1, 120.0, false}, // no usable position: no time at all
        {inf, 90.0, true, true, -1, 120.0, false},
        {-inf, 90.0, true, true, -1, 120.0, false},
        {1.0e300, 90.0, true, true, -1, 120.0, false},
        {-9.0e18, 90.0, true, true, -1, 120.0, false},
        {8.0e18, 90.0, true, true, int64_t(8.0e18), 90.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.tempo);
        HostTimeInfo time;
        time.samplePosition = c.position;
        time.tempo = c.tempo;
        time.tempoValid = c.tempoValid;
        time.playing = c.playing;
        TransportInfo t = transportFromHost(&time, counter);
        EXPECT_EQ(t.position, c.expectedPosition == -1 ? counter : c.expectedPosition);
        EXPECT_EQ(t.tempo, c.expectedTempo);
        EXPECT_EQ(t.playing, c.expectedPlaying);
    }
}

namespace {

// Channels of distinct recognisable values: channel c, frame f = c * 100 + f + 1.
std::vector<std::vector<float>> numbered(int channels, int frames)
{
    std::vector<std::vector<float>> v(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            v[size_t(c)][size_t(f)] = float(c * 100 + f + 1);
    return v;
}

} // namespace

TEST(HostIo, ZeroOutputsClearsTheRangeAndSkipsNulls)
{
    auto out = numbered(4, 16);
    float* outs[4] = {out[0].data(), out[1].data(), nullptr, out[3].data()};
    const auto before = out;
    zeroOutputs(outs, 1, 4, 10);
    EXPECT_EQ(out[0], before[0]);
    for (int c : {1, 3}) {
        for (int f = 0; f < 10; ++f)
            EXPECT_EQ(out[size_t(c)][size_t(f)], 0.0f) << c << " " << f;
        for (int f = 10; f < 16; ++f)
            EXPECT_EQ(out[size_t(c)][size_t(f)], before[size_t(c)][size_t(f)]);
    }
    EXPECT_EQ(out[2], before[2]);

    // Nothing for an empty range, no frames, or no array.
    auto again = numbered(2, 8);
    float* two[2] = {again[0].data(), again[1].data()};
    const auto kept = again;
    zeroOutputs(two, 2, 2, 8);
    zeroOutputs(two, 0, 2, 0);
    zeroOutputs(two, 0, 2, -5);
    zeroOutputs(static_cast<float* const*>(nullptr), 0, 2, 8);
    EXPECT_EQ(again, kept);

    std::vector<double> d0(8, 3.0), d1(8, 4.0);
    double* douts[2] = {d0.data(), d1.data()};
    zeroOutputs(douts, 1, 2, 8);
    EXPECT_EQ(d0, std::vector<double>(8, 3.0));
    EXPECT_EQ(d1, std::vector<double>(8, 0.0));
}

TEST(HostIo, BypassCopiesInputsAndZeroesTheRest)
{
    const int frames = 32;
    struct Case {
        const char* name;
        int32_t inputs, outputs;
    };
    const Case cases[] = {
        {"mono", 1, 1}, {"stereo", 2, 2}, {"mono to stereo", 1, 2}, {"stereo to mono", 2, 1}, {"none in", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = numbered(c.inputs, frames);
        std::vector<std::vector<float>> out(size_t(c.outputs), std::vector<float>(frames, -7.0f));
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (auto& v : in)
            ins.push_back(v.data());
        for (auto& v : out)
            outs.push_back(v.data());
        passThroughBypass(ins.data(), c.inputs, outs.data(), c.outputs, frames);
        for (int32_t o = 0; o < c.outputs; ++o) {
            for (int f = 0; f < frames; ++f) {
                float want = o < c.inputs ? float(o * 100 + f + 1) : 0.0f;
                ASSERT_EQ(out[size_t(o)][size_t(f)], want) << "output " << o << " frame " << f;
            }
        }
        // The inputs are only read.
        EXPECT_EQ(in, numbered(c.inputs, frames));
    }
}

TEST(HostIo, BypassInPlaceAndOverlapping)
{
    // The host hands the same buffers as inputs and outputs.
    auto io = numbered(2, 16);
    const auto original = io;
    float* outs[2] = {io[0].data(), io[1].data()};
    const float* ins[2] = {io[0].data(), io[1].data()};
    passThroughBypass(ins, 2, outs, 2, 16);
    EXPECT_EQ(io, original);

    // Input and output overlap within one block, shifted by four frames either way.
    std::vector<float> block(40);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(i);
    const float* in1[1] = {block.data()};
    float* out1[1] = {block.data() + 4};
    passThroughBypass(in1, 1, out1, 1, 20);
    for (int f = 0; f < 20; ++f)
        ASSERT_EQ(block[size_t(4 + f)], float(f)) << f;

    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(i);
    const float* in2[1] = {block.data() + 4};
    float* out2[1] = {block.data()};
    passThroughBypass(in2, 1, out2, 1, 20);
    for (int f = 0; f < 20; ++f)
        ASSERT_EQ(block[size_t(f)], float(f + 4)) << f;
}

TEST(HostIo, BypassSkipsNullsAndEmptyCalls)
{
    auto in = numbered(2, 8);
    std::vector<float> out0(8, -7.0f), out1(8, -7.0f), out2(8, -7.0f);
    const float* ins[2] = {in[0].data(), nullptr};
    float* outs[3] = {out0.data(), nullptr, out2.data()};
    passThroughBypass(ins, 2, outs, 3, 8);
    EXPECT_EQ(out0, in[0]);
    EXPECT_EQ(out2, std::vector<float>(8, 0.0f));

    // A null input pointer counts as silence.
    float* withNullInput[2] = {out0.data(), out1.data()};
    passThroughBypass(ins, 2, withNullInput, 2, 8);
    EXPECT_EQ(out1, std::vector<float>(8, 0.0f));

    // No input array: every output is silent.
    out0.assign(8, -7.0f);
    float* one[1] = {out0.data()};
    passThroughBypass(nullptr, 2, one, 1, 8);
    EXPECT_EQ(out0, std::vector<float>(8, 0.0f));

    // No output array, no frames: nothing happens and nothing faults.
    out0.assign(8, -7.0f);
    passThroughBypass(ins, 2, nullptr, 2, 8);
    passThroughBypass(ins, 2, one, 1, 0);
    passThroughBypass(ins, 2, one, 1, -3);
    passThroughBypass(ins, -1, one, 0, 8);
    EXPECT_EQ(out0, std::vector<float>(8, -7.0f));
}
