// The audio processor as a host drives it: blocks of every size, parameter
// changes delivered with a block, bypass, the parameter flush, channel counts
// the buses do not have, and what happens before a setup.

#include "plugkit/vst3/vst3client.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"
#include "tests/support/echomodel.h"
#include "tests/support/testsignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vst3;
using namespace vst3test;
using plugkit::VST3Client;

using testsignals::noise;

namespace {

// Renders the stereo signal (left, right) in host blocks of `block` frames;
// the returned channels are the host's outputs.
std::vector<std::vector<float>> render(VST3Client* c, const std::vector<float>& left, const std::vector<float>& right,
                                       int32_t block, ProcessContext* context = nullptr)
{
    // Each output channel is as long as the left input, and the right input is read at the same
    // offsets, so the right input must be at least as long as the left.
    std::vector<std::vector<float>> out(2, std::vector<float>(left.size(), 0.0f));
    for (size_t at = 0; at < left.size(); at += size_t(block)) {
        // The last block is shorter when the length is not a multiple of the block size. For
        // example, 1000 frames in blocks of 512 give one block of 512 and one of 488.
        int32_t n = int32_t(std::min(size_t(block), left.size() - at));
        Block b(2, 2, n);
        std::memcpy(b.ins[0].data(), left.data() + at, sizeof(float) * size_t(n));
        std::memcpy(b.ins[1].data(), right.data() + at, sizeof(float) * size_t(n));
        b.data.processContext = context;
        // EXPECT rather than ASSERT lets a failing block still be copied out, so the rest of the
        // render carries on.
        EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
        std::memcpy(out[0].data() + at, b.outs[0].data(), sizeof(float) * size_t(n));
        std::memcpy(out[1].data() + at, b.outs[1].data(), sizeof(float) * size_t(n));
        if (context != nullptr)
            context->projectTimeSamples += n;
    }
    return out;
}

// The vector must hold at least one frame, because the first sample is always written.
std::vector<float> impulse(size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Checks the half-open range [from, to) for exact zeros; any nonzero value, however small, fails.
bool silentBetween(const std::vector<float>& x, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

} // namespace

// Three inputs are refused with kInvalidArgument: a null ProcessData, a negative sample count and
// a 64-bit sample size.
TEST(Vst3Process, RefusesWhatIsNotABlock)
{
    VST3Client* c = preparedInstance(512);
    EXPECT_EQ(processor(c)->process(nullptr), kInvalidArgument);
    Block b(2, 2, 16);
    b.data.numSamples = -5;
    EXPECT_EQ(processor(c)->process(&b.data), kInvalidArgument);
    b.data.numSamples = 16;
    b.data.symbolicSampleSize = kSample64;
    EXPECT_EQ(processor(c)->process(&b.data), kInvalidArgument);
    finishInstance(c);
}

TEST(Vst3Process, BeforeSetupTheOutputsAreSilentAndNothingIsApplied)
{
    VST3Client* c = makeProductInstance();
    // The instance is only initialized, never set up, so the block reaches a processor that has no
    // setup.
    component(c)->initialize(nullptr);
    Block b(2, 2, 64);
    b.ins[0][0] = 1.0f;
    ParameterChanges changes;
    changes.add(2, {{0, 0.9}});
    // Parameter 998 is the one the bypass tests below switch on; here it must stay at 0.
    changes.add(998, {{0, 1.0}});
    b.data.inputParameterChanges = &changes;
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_TRUE(silentBetween(b.outs[0], 0, 64) && silentBetween(b.outs[1], 0, 64));
    // Parameter 2 keeps its default normalized value of 30/100 rather than the 0.9 sent with the
    // block.
    EXPECT_EQ(controller(c)->getParamNormalized(2), 30.0 / 100.0);
    EXPECT_EQ(controller(c)->getParamNormalized(998), 0.0);
    finishInstance(c);
}

TEST(Vst3Process, DefaultEchoesAtHalfAndThreeQuarterSeconds)
{
    // Sync is on: at 120 beats per minute the left line is a quarter note,
    // 22050 frames, and the right one answers it 33075 frames later.
    const size_t leftEcho = 22050, rightEcho = 22050 + 33075;
    VST3Client* c = preparedInstance(512);
    // Only the left input carries the impulse, and 100 frames past the right echo are rendered so
    // that both echoes fall inside the output.
    auto out = render(c, impulse(rightEcho + 100), std::vector<float>(rightEcho + 100, 0.0f), 512);
    // f0 is the product of the first-sample values the echo model gives for 20 and 22000 at a rate
    // of 44100. The right echo is expected at 0.09 times f0, scaled by 0.5.
    const float f0 =
        echomodel::highpassFirstSample(20.0f, 44100.0f) * echomodel::lowpassFirstSample(22000.0f, 44100.0f);
    // The dry impulse comes out at exactly 0.5 on the left in the very first frame.
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_TRUE(silentBetween(out[0], 1, leftEcho));
    EXPECT_TRUE(silentBetween(out[1], 0, rightEcho));
    EXPECT_TRUE(echomodel::close(out[0][leftEcho], 0.5f * f0));
    EXPECT_TRUE(echomodel::close(out[1][rightEcho], 0.5f * (0.09f * f0)));
    finishInstance(c);
}

TEST(Vst3Process, HostTempoMovesTheEcho)
{
    // At 60 beats per minute a quarter note is one second.
    VST3Client* c = preparedInstance(256);
    ProcessContext context{};
    // The tempo only counts when the state marks it valid. At 60 beats per minute and 44100 Hz,
    // the first echo moves from 22050 frames to 44100.
    context.state = kTempoValid | kPlaying;
    context.sampleRate = 44100.0;
    context.tempo = 60.0;
    auto out = render(c, impulse(44100 + 300), std::vector<float>(44100 + 300, 0.0f), 256, &context);
    EXPECT_TRUE(silentBetween(out[0], 1, 44100));
    EXPECT_NE(out[0][44100], 0.0f);
    finishInstance(c);
}

TEST(Vst3Process, SilenceAndNoiseGiveTheSameOutputForEveryBlockSize)
{
    const size_t frames = 9000;
    const std::vector<float> left = noise(frames, 1), right = noise(frames, 2), silence(frames, 0.0f);
    VST3Client* reference = preparedInstance(4096);
    // The reference is prepared for up to 4096 frames but rendered in blocks of 128. Every other
    // block size must match it exactly, float for float.
    auto expected = render(reference, left, right, 128);
    finishInstance(reference);
    // The sizes 1, 2 and 3 and those around 128 (127, 128 and 129) test the smallest blocks and
    // the edges near the reference block.
    for (int32_t block : {1, 2, 3, 64, 127, 128, 129, 500, 1024, 4096}) {
        SCOPED_TRACE(block);
        VST3Client* c = preparedInstance(block);
        EXPECT_EQ(render(c, left, right, block), expected);
        finishInstance(c);
        // A fresh instance renders the silence, so nothing left over from the noise run can make
        // it nonzero.
        VST3Client* quiet = preparedInstance(block);
        auto out = render(quiet, silence, silence, block);
        EXPECT_TRUE(silentBetween(out[0], 0, frames) && silentBetween(out[1], 0, frames));
        finishInstance(quiet);
    }
}

TEST(Vst3Process, BlocksLongerThanAnnouncedAreProcessedInPieces)
{
    const std::vector<float> left = noise(1000, 3), right = noise(1000, 4);
    VST3Client* reference = preparedInstance(1024);
    auto expected = render(reference, left, right, 1000);
    finishInstance(reference);
    // This instance is prepared for 64 frames but gets 1000-frame blocks, and its output must
    // equal a reference prepared for 1024 frames.
    VST3Client* c = preparedInstance(64);
    EXPECT_EQ(render(c, left, right, 1000), expected);
    finishInstance(c);
}

TEST(Vst3Process, LastPointOfAQueueWins)
{
    VST3Client* c = preparedInstance(128);
    // The state bytes taken before any change are the baseline; each ignored case must leave
    // getState producing exactly these bytes.
    const std::vector<uint8_t> before = [&] {
        MemoryStream s;
        component(c)->getState(&s);
        return s.bytes;
    }();
    // Four cases leave the state unchanged: unknown id 14, unknown id 12345, an empty queue for
    // parameter 2, and a queue whose last point is NaN. In the NaN case the earlier 0.6 is not
    // applied either.
    struct Case {
        ParamID id;
        std::vector<std::pair<int32_t, double>> points;
        bool changes;
    } ignored[] = {
        {14, {{0, 0.5}}, false},
        {12345, {{0, 0.5}}, false},
        {2, {}, false},
        {2, {{0, 0.6}, {5, std::numeric_limits<double>::quiet_NaN()}}, false},
    };
    // One instance runs all four cases, so none of them may leave a trace for the next.
    for (const Case& k : ignored) {
        SCOPED_TRACE(k.id);
        ParameterChanges changes;
        changes.add(k.id, k.points);
        Block b(2, 2, 32);
        b.data.inputParameterChanges = &changes;
        EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
        MemoryStream s;
        component(c)->getState(&s);
        EXPECT_EQ(s.bytes, before);
    }
    ParameterChanges changes;
    // Only the point at offset 20 counts. The expected value is double(0.4f), so the value read
    // back has passed through a float.
    changes.add(2, {{0, 0.2}, {10, 0.7}, {20, 0.4}});
    // The out-of-range value 1.5 reads back as 1.0.
    changes.add(0, {{3, 1.5}});
    Block b(2, 2, 32);
    b.data.inputParameterChanges = &changes;
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(2), double(0.4f));
    EXPECT_EQ(controller(c)->getParamNormalized(0), 1.0);
    finishInstance(c);
}

TEST(Vst3Process, BypassPassesTheInputBitForBit)
{
    VST3Client* c = preparedInstance(256);
    ParameterChanges on;
    // The bypass queue ends at 0.5, and the parameter reads back as 1.0.
    on.add(998, {{0, 0.1}, {7, 0.5}});
    Block b(2, 2, 300);
    // Assigning new vectors can move their data, so the input pointers and the bus's buffer
    // pointer are set again on the next lines.
    b.ins[0] = noise(300, 5);
    b.ins[1] = noise(300, 6);
    b.inPointers = {b.ins[0].data(), b.ins[1].data()};
    b.inBus.channelBuffers32 = b.inPointers.data();
    b.data.inputParameterChanges = &on;
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(998), 1.0);
    // memcmp compares bits, so the outputs must be exact copies of the inputs, not just equal as
    // floats.
    EXPECT_EQ(std::memcmp(b.outs[0].data(), b.ins[0].data(), 300 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(b.outs[1].data(), b.ins[1].data(), 300 * sizeof(float)), 0);

    // In place: the host's one buffer stays as it was.
    Block inPlace(2, 2, 100);
    std::vector<float> left = noise(100, 7), right = noise(100, 8);
    const std::vector<float> leftCopy = left, rightCopy = right;
    // Input and output use the same pointer array, so the processor reads and writes the same
    // buffers.
    float* shared[2] = {left.data(), right.data()};
    inPlace.inBus.channelBuffers32 = shared;
    inPlace.outBus.channelBuffers32 = shared;
    EXPECT_EQ(processor(c)->process(&inPlace.data), kResultOk);
    EXPECT_EQ(left, leftCopy);
    EXPECT_EQ(right, rightCopy);

    // The bypass is part of the state and survives into another instance.
    MemoryStream saved;
    component(c)->getState(&saved);
    // The test expects the second state byte to be 1 after bypass was switched on.
    EXPECT_EQ(saved.bytes[1], 1);
    VST3Client* other = preparedInstance(256);
    // getState left the position at the end; setState reads from the current position, so it is
    // moved back to the start.
    saved.position = 0;
    EXPECT_EQ(component(other)->setState(&saved), kResultOk);
    Block again(2, 2, 50);
    again.ins[0] = noise(50, 9);
    again.inPointers[0] = again.ins[0].data();
    again.inBus.channelBuffers32 = again.inPointers.data();
    EXPECT_EQ(processor(other)->process(&again.data), kResultOk);
    EXPECT_EQ(again.outs[0], again.ins[0]);
    finishInstance(other);
    finishInstance(c);
}

TEST(Vst3Process, BypassOfAMonoInputSilencesTheSecondOutput)
{
    // The input bus is mono and the output bus stereo. Bypass is set through the controller, not
    // through a parameter queue.
    VST3Client* c = preparedInstance(64, 44100.0, kSpeakerArrMono, kSpeakerArrStereo);
    controller(c)->setParamNormalized(998, 1.0);
    Block b(1, 2, 64);
    b.ins[0] = noise(64, 10);
    b.inPointers[0] = b.ins[0].data();
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_EQ(b.outs[0], b.ins[0]);
    EXPECT_TRUE(silentBetween(b.outs[1], 0, 64));
    finishInstance(c);
}

TEST(Vst3Process, AParameterFlushChangesOnlyParameters)
{
    // Two instances hear the same impulse; one also gets a flush, carrying a
    // change of the parameter that affects nothing. Their echoes match.
    const size_t frames = 22050 + 400;
    std::vector<float> left = impulse(frames), right(frames, 0.0f);
    VST3Client* reference = preparedInstance(512);
    VST3Client* flushed = preparedInstance(512);
    // The split at 1024 is a multiple of 512, so both halves stay block-aligned. The tail holds
    // frames 1024 onward.
    std::vector<float> headL(left.begin(), left.begin() + 1024), headR(1024, 0.0f);
    std::vector<float> tailL(left.begin() + 1024, left.end()), tailR(frames - 1024, 0.0f);
    render(reference, headL, headR, 512);
    render(flushed, headL, headR, 512);

    ParameterChanges changes;
    changes.add(9, {{0, 1.0}});
    // A flush is a call with zero samples whose only content is parameter changes.
    ProcessData flush{};
    flush.symbolicSampleSize = kSample32;
    flush.numSamples = 0;
    flush.inputParameterChanges = &changes;
    EXPECT_EQ(processor(flushed)->process(&flush), kResultOk);
    EXPECT_EQ(controller(flushed)->getParamNormalized(9), 1.0);

    auto expected = render(reference, tailL, tailR, 512);
    auto got = render(flushed, tailL, tailR, 512);
    EXPECT_EQ(got, expected);
    // The echo of the impulse at frame 0 lands at absolute frame 22050, which is index 22050 -
    // 1024 = 21026 in the tail.
    EXPECT_NE(got[0][22050 - 1024], 0.0f);
    finishInstance(reference);
    finishInstance(flushed);
}

TEST(Vst3Process, ProcessingRestartForgetsTheEchoes)
{
    VST3Client* c = preparedInstance(512);
    render(c, impulse(1024), std::vector<float>(1024, 0.0f), 512);
    processor(c)->setProcessing(0);
    processor(c)->setProcessing(1);
    // The echo of the first render's impulse would fall at 21026 in this render. A silent output
    // shows that stopping and restarting processing cleared the delay lines.
    auto out = render(c, std::vector<float>(22050, 0.0f), std::vector<float>(22050, 0.0f), 512);
    EXPECT_TRUE(silentBetween(out[0], 0, 22050));
    finishInstance(c);
}

TEST(Vst3Process, HostChannelsBeyondTheBusAreSilencedAndMissingOnesTolerated)
{
    const std::vector<float> left = noise(256, 11), right = noise(256, 12);
    VST3Client* reference = preparedInstance(256);
    auto expected = render(reference, left, right, 256);
    finishInstance(reference);

    // Eight channels each way on two-channel buses.
    VST3Client* c = preparedInstance(256);
    // The extra inputs 2 to 7 get their own noise, so any leak into outputs 0 and 1 would break
    // the match with the reference.
    Block b(8, 8, 256);
    b.ins[0] = left;
    b.ins[1] = right;
    for (int i = 2; i < 8; ++i)
        b.ins[size_t(i)] = noise(256, uint32_t(20 + i));
    // The input vectors were replaced, so all eight pointers are set again.
    for (int i = 0; i < 8; ++i)
        b.inPointers[size_t(i)] = b.ins[size_t(i)].data();
    EXPECT_EQ(processor(c)->process(&b.data), kResultOk);
    EXPECT_EQ(b.outs[0], expected[0]);
    EXPECT_EQ(b.outs[1], expected[1]);
    for (int i = 2; i < 8; ++i)
        EXPECT_TRUE(silentBetween(b.outs[size_t(i)], 0, 256)) << i;
    finishInstance(c);

    // A null input channel is silence, a null output channel is skipped,
    // negative counts are no channels; none of them is touched.
    VST3Client* d = preparedInstance(256);
    Block holes(2, 2, 256);
    // Input channel 1 is null and output channel 0 is null. The only output checked is channel 1,
    // which must be silent.
    holes.inPointers[1] = nullptr;
    holes.outPointers[0] = nullptr;
    EXPECT_EQ(processor(d)->process(&holes.data), kResultOk);
    EXPECT_TRUE(silentBetween(holes.outs[1], 0, 256));
    Block negative(2, 2, 64);
    // Negative channel counts make both buses count as empty.
    negative.inBus.numChannels = -3;
    negative.outBus.numChannels = -1;
    EXPECT_EQ(processor(d)->process(&negative.data), kResultOk);
    // The test expects 7.0 in the first sample of output 0, a value that processing did not
    // produce.
    EXPECT_EQ(negative.outs[0][0], 7.0f);
    Block noBuses(2, 2, 64);
    // With no input buses at all, the outputs must come out silent.
    noBuses.data.numInputs = 0;
    noBuses.data.inputs = nullptr;
    EXPECT_EQ(processor(d)->process(&noBuses.data), kResultOk);
    EXPECT_TRUE(silentBetween(noBuses.outs[0], 0, 64));
    finishInstance(d);
}
