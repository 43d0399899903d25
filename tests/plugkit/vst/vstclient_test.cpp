// The VST2 adapter driven through its AEffect by a fake host, with the
// product's client behind it.

#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tarrowin/main.h"
#include "tests/support/testclient.h"
#include "vsthost_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vst2;
using namespace vsttest;

namespace vsttest {

// Drives the VST2 adapter only through its AEffect record, as a host would: the dispatcher, the
// parameter callbacks and the three process callbacks. A FakeHost answers and records the
// adapter's host calls, and openEffect opens one around the product's client. A small numerical
// model (filterFirstSample, syncedDelay, plainDelay and firstEchoSample) predicts the frame and
// value of the first echoes of an impulse, and render feeds whole vectors through the float or
// double path in fixed-size blocks. The fixture opens one effect in SetUp and closes it in
// TearDown; cases that compare two runs open and close their own instances so the delay lines
// start empty. The last cases check that the floating-point control state seen by the client and
// handed back to the host stays as it should.
vst2::AEffect* openEffect(FakeHost& host)
{
    return openEffectWith(host,
                          [] { return static_cast<plugkit::Client*>(plugkit::createObject<tarrowin::Tarrowin>()); });
}

} // namespace vsttest

namespace {

// ---------------------------------------------------------------------------
// An independent model of the first echoes of a left impulse, from the
// product's formulas: the filters' first output sample, the synced delay time
// in frames, and the linear interpolation of the line.

float filterFirstSample(float cutoff, float rate, bool highpass)
{
    const float pi = 3.1415927f;
    float wc = cutoff * pi;
    // With a 20 Hz cutoff at 44100 Hz, wc/rate is tiny, so tan(wc/rate) is about wc/rate and k
    // comes out close to the sample rate.
    float k = wc / std::tan(wc / rate);
    // This is (k + wc)^2 expanded, so the results are (k/(k+wc))^2 for the high-pass and
    // (wc/(k+wc))^2 for the low-pass. The terms keep this order because float rounding depends on
    // it and the echo checks allow only a few ulps.
    float d = (k + k) * wc + (k * k + wc * wc);
    return highpass ? (k * k) / d : (wc * wc) / d;
}

// A delay split into whole frames and the remainder that the line interpolates over.
struct EchoDelay {
    int32_t frames; // integer part
    float fraction;
};

// Turns a note index at a tempo into a delay in frames at a sample rate.
EchoDelay syncedDelay(float rate, float tempo, int note)
{
    // Note index n stands for n + 1 sixteenths of a whole note, so index 3 gives 0.25 and index 5
    // gives 0.375.
    float factor = (float(note) + 1.0f) * 0.0625f;
    // A whole note is four beats of 60000/tempo ms. At 120 bpm index 3 gives 500 ms and index 5
    // gives 750 ms; at 60 bpm index 3 gives 1000 ms.
    float ms = ((1.0f / tempo) * factor) * 60000.0f * 4.0f;
    // 500 ms at 44100 Hz is 22050 frames, 750 ms is 33075, and 1000 ms at 48000 Hz is 48000. These
    // are the counts the audio cases assert.
    float delay = rate / 1000.0f * ms;
    // The cast truncates toward zero. That is the floor for these positive delays, so the fraction
    // stays in [0, 1).
    int32_t whole = int32_t(delay);
    return {whole, delay - float(whole)};
}

// The same split for a delay given directly in milliseconds, used when sync is off.
EchoDelay plainDelay(float rate, float ms)
{
    float delay = rate / 1000.0f * ms;
    int32_t whole = int32_t(delay);
    return {whole, delay - float(whole)};
}

// The first non-zero output sample of a line whose input starts with value v
// (the sample before it zero): (0 - v) * frac + v, times the mix of 0.5.
float firstEchoSample(float v, float fraction)
{
    // With a fraction of 0, as in the 22050-frame case, y is v and the echo sample is v / 2.
    float y = (0.0f - v) * fraction + v;
    return y * 0.5f;
}

// Renders whole vectors through the effect in calls of at most `block` frames. For example, 55425
// frames at block 128 make 433 full calls and one call of 1 frame. The outputs are resized and
// zeroed first.
template <class T>
void render(AEffect* e, const std::vector<T>& inL, const std::vector<T>& inR, std::vector<T>& outL,
            std::vector<T>& outR, int block)
{
    const int frames = int(inL.size());
    outL.assign(frames, T(0));
    outR.assign(frames, T(0));
    for (int at = 0; at < frames; at += block) {
        int n = frames - at < block ? frames - at : block;
        // The AEffect callbacks take non-const channel pointers, so the input vectors are cast for
        // the call.
        T* ins[2] = {const_cast<T*>(inL.data()) + at, const_cast<T*>(inR.data()) + at};
        T* outs[2] = {outL.data() + at, outR.data() + at};
        // The element size picks the path: double vectors go through processDoubleReplacing and
        // float vectors through processReplacing.
        if constexpr (sizeof(T) == 8)
            e->processDoubleReplacing(e, ins, outs, n);
        else
            e->processReplacing(e, ins, outs, n);
    }
}

// A unit impulse at frame 0 followed by silence.
std::vector<float> impulse(int frames)
{
    std::vector<float> v(frames, 0.0f);
    v[0] = 1.0f;
    return v;
}

// Deterministic noise: equal seeds give equal input, so two instances can be fed identical signals
// and their outputs compared exactly.
std::vector<float> noise(int frames, unsigned seed)
{
    std::vector<float> v(frames);
    for (float& x : v) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state, centred by subtracting 2^23 and divided by 2^23, lie in
        // [-1, 1). Halving gives values in [-0.5, 0.5).
        x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return v;
}

class VSTClientTest : public ::testing::Test {
protected:
    // Each case starts on a freshly opened instance.
    void SetUp() override { effect = openEffect(host); }
    void TearDown() override
    {
        // If opening failed there is nothing to close, and the cases' own ASSERT_NE checks report
        // the failure.
        if (effect != nullptr)
            closeEffect(effect);
    }
    // Dispatches a text query into a scratch buffer and returns what the effect wrote there.
    std::string text(int32_t opcode, int32_t index = 0)
    {
        char buffer[128];
        // The 'x' fill makes an untouched buffer visible. With the terminator at 127, a call that
        // writes nothing reads back as 127 'x' characters.
        std::memset(buffer, 'x', sizeof buffer);
        buffer[127] = 0;
        dispatch(effect, opcode, index, 0, buffer);
        return buffer;
    }
    FakeHost host;
    AEffect* effect = nullptr;
};

// ---------------------------------------------------------------------------

TEST(VSTEntry, NullHostCallbackGivesNoEffect)
{
    // Without a host callback, creation yields no effect at all, and the client factory result is
    // not wrapped.
    EXPECT_EQ(plugkit::createVSTEffect(
                  nullptr, [] { return static_cast<plugkit::Client*>(plugkit::createObject<tarrowin::Tarrowin>()); }),
              nullptr);
}

TEST(VSTEntry, InstancesAreIndependent)
{
    FakeHost h1, h2;
    // Each instance is opened against its own host, so host call counts stay separate.
    AEffect* a = openEffect(h1);
    AEffect* b = openEffect(h2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);
    // A change on one instance must not show on the other, whose parameter 3 still reads its
    // default of 0.5.
    a->setParameter(a, 3, 0.9f);
    EXPECT_FLOAT_EQ(a->getParameter(a, 3), 0.9f);
    EXPECT_FLOAT_EQ(b->getParameter(b, 3), 0.5f);
    // No MIDI request for a product without MIDI input.
    EXPECT_EQ(h1.count(audioMasterWantMidi), 0);
    // Closing through the dispatcher returns 0 and ends each instance, so closeEffect is not
    // called for them.
    EXPECT_EQ(dispatch(a, effClose), 0);
    EXPECT_EQ(dispatch(b, effClose), 0);
}

// The refused opcodes, and every opcode outside 0..63, are answered with 0
// before the instance is looked at: a record whose object is not an instance
// at all gets the same answer.
TEST_F(VSTClientTest, RefusedOpcodesNeverReachTheInstance)
{
    const int32_t refused[] = {effOpen,
                               effGetVu,
                               effEditDraw,
                               effEditMouse,
                               effEditKey,
                               effEditIdle,
                               effEditTop,
                               effEditSleep,
                               effCopyProgram,
                               effConnectInput,
                               effConnectOutput,
                               effGetCurrentPosition,
                               effGetDestinationBuffer,
                               effOfflineNotify,
                               effOfflinePrepare,
                               effOfflineRun,
                               effProcessVarIo,
                               effSetBlockSizeAndSampleRate,
                               effGetErrorText,
                               effGetVendorVersion,
                               effVendorSpecific,
                               effGetTailSize,
                               effIdle,
                               effGetIcon,
                               effSetViewPosition,
                               effGetParameterProperties,
                               effKeysRequired,
                               effEditKeyDown,
                               effEditKeyUp,
                               effSetEditKnobMode,
                               effGetMidiProgramName,
                               effGetCurrentMidiProgram,
                               effGetMidiProgramCategory,
                               effHasMidiProgramsChanged,
                               effGetMidiKeyName,
                               effBeginSetProgram,
                               effEndSetProgram,
                               effGetSpeakerArrangement,
                               effShellGetNextPlugin,
                               effStartProcess,
                               effStopProcess,
                               effSetTotalSampleToProcess,
                               effSetPanLaw,
                               effBeginLoadBank,
                               effBeginLoadProgram,
                               effSetProcessPrecision,
                               effGetNumMidiInputChannels,
                               effGetNumMidiOutputChannels,
                               -1,
                               64,
                               1000};
    // A copy of the fixture's record whose object pointer is a small bogus value. Any opcode that
    // reached the instance would follow that pointer.
    AEffect stranger = *effect;
    stranger.object = reinterpret_cast<void*>(uintptr_t(16)); // would fault if it were followed
    char buffer[256] = {};
    // The index, value, pointer and opt arguments are all non-trivial, so a 0 answer cannot come
    // from argument checks alone.
    for (int32_t opcode : refused)
        EXPECT_EQ(stranger.dispatcher(&stranger, opcode, 1, 1, buffer, 1.0f), 0) << opcode;
}

TEST_F(VSTClientTest, FreshInstanceDescribesTheProduct)
{
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numParams, 14);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->flags, 0x1011);
    // The four characters are packed with the first one in the top byte.
    EXPECT_EQ(effect->uniqueID, int32_t('T') << 24 | int32_t('r') << 16 | int32_t('W') << 8 | int32_t('n'));
    EXPECT_EQ(effect->version, 2770);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->resvd1, 0);
    EXPECT_EQ(effect->resvd2, 0);
    EXPECT_EQ(effect->realQualities, 0);
    EXPECT_EQ(effect->offQualities, 0);
    EXPECT_NE(effect->object, nullptr);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->processDoubleReplacing, nullptr);
    EXPECT_NE(effect->process, nullptr);
    // The vendor, product and effect names come back as C strings in the host's buffer.
    EXPECT_EQ(text(effGetVendorString), "Korvelle");
    EXPECT_EQ(text(effGetProductString), "Korvelle Tarrowin II");
    EXPECT_EQ(text(effGetEffectName), "Tarrowin II");
}

// Every opcode: what it returns and, for text answers, what it writes.
TEST_F(VSTClientTest, OpcodeTable)
{
    // `none` passes a null pointer, `buffer` passes the 'x'-filled out array, and `input` passes
    // the case's text as a writable string.
    enum PtrKind { none, buffer, input };
    struct Case {
        int32_t opcode;
        int32_t index;
        intptr_t value;
        PtrKind ptr;
        const char* in; // text passed for `input`
        intptr_t result;
        const char* text; // expected buffer text (`buffer` only)
    };
    // Rows run in order on one instance, so their side effects carry over. The effString2Parameter
    // row for index 3 is checked after the loop. A row with null text checks only the return
    // value.
    const Case cases[] = {
        {effOpen, 0, 0, none, nullptr, 0, nullptr},
        {effGetProgram, 0, 0, none, nullptr, 0, nullptr},
        {effGetProgramName, 0, 0, buffer, nullptr, 0, "Default"},
        {effGetProgramName, 0, 0, none, nullptr, 0, nullptr},
        {effGetParamLabel, 0, 0, buffer, nullptr, 0, ""},
        {effGetParamLabel, 1, 0, buffer, nullptr, 0, " "},
        {effGetParamLabel, 2, 0, buffer, nullptr, 0, "%"},
        {effGetParamLabel, 10, 0, buffer, nullptr, 0, "Hz"},
        {effGetParamLabel, 14, 0, buffer, nullptr, 0, ""},
        {effGetParamLabel, -1, 0, buffer, nullptr, 0, ""},
        {effGetParamLabel, 2, 0, none, nullptr, 0, nullptr},
        {effGetParamDisplay, 0, 0, buffer, nullptr, 0, "1000.00"},
        {effGetParamDisplay, 1, 0, buffer, nullptr, 0, "3"},
        {effGetParamDisplay, 2, 0, buffer, nullptr, 0, "30.00"},
        {effGetParamDisplay, 8, 0, buffer, nullptr, 0, "yes"},
        {effGetParamDisplay, 9, 0, buffer, nullptr, 0, "no"},
        {effGetParamDisplay, 11, 0, buffer, nullptr, 0, "22000.0"}, // 8 bytes with the zero
        {effGetParamDisplay, 14, 0, buffer, nullptr, 0, ""},
        {effGetParamDisplay, 0, 0, none, nullptr, 0, nullptr},
        {effGetParamName, 0, 0, buffer, nullptr, 0, "Delay L"},
        {effGetParamName, 8, 0, buffer, nullptr, 0, "Sync Left"},
        {effGetParamName, 13, 0, buffer, nullptr, 0, "Gain"},
        {effGetParamName, 14, 0, buffer, nullptr, 0, ""},
        {effGetParamName, -1, 0, buffer, nullptr, 0, ""},
        {effGetParamName, 0, 0, none, nullptr, 0, nullptr},
        {effGetVu, 0, 0, none, nullptr, 0, nullptr},
        {effSetBlockSize, 0, -5, none, nullptr, 1, nullptr},
        {effSetBlockSize, 0, 0, none, nullptr, 1, nullptr},
        {effSetBlockSize, 0, plugkit::kVstMaxBlockSize + 1, none, nullptr, 1, nullptr},
        {effSetBlockSize, 0, 512, none, nullptr, 0, nullptr},
        {effMainsChanged, 0, 0, none, nullptr, 0, nullptr},
        {effMainsChanged, 0, 1, none, nullptr, 0, nullptr},
        {effEditGetRect, 0, 0, none, nullptr, 0, nullptr},
        {effEditOpen, 0, 0, none, nullptr, 0, nullptr}, // no parent window
        {effEditIdle, 0, 0, none, nullptr, 0, nullptr},
        {effEditTop, 0, 0, none, nullptr, 0, nullptr},
        {effIdentify, 0, 0, none, nullptr, 0x4E764566, nullptr},
        {effGetChunk, 0, 0, none, nullptr, 0, nullptr},
        {effSetChunk, 0, 0, none, nullptr, 0, nullptr},
        {effProcessEvents, 0, 0, none, nullptr, 0, nullptr},
        {effCanBeAutomated, 0, 0, none, nullptr, 1, nullptr},
        {effCanBeAutomated, 13, 0, none, nullptr, 1, nullptr},
        {effCanBeAutomated, 14, 0, none, nullptr, 0, nullptr},
        {effCanBeAutomated, -1, 0, none, nullptr, 0, nullptr},
        {effString2Parameter, 3, 0, input, "0.25", 1, nullptr},
        {effString2Parameter, 3, 0, none, nullptr, 0, nullptr},
        {effString2Parameter, 14, 0, input, "0.5", 0, nullptr},
        {effGetNumProgramCategories, 0, 0, none, nullptr, 1, nullptr},
        {effGetProgramNameIndexed, 0, -1, buffer, nullptr, 1, "Default"},
        {effGetProgramNameIndexed, 1, -1, buffer, nullptr, 0, "xxxxxxxxxx"},
        {effGetProgramNameIndexed, -1, -1, buffer, nullptr, 0, "xxxxxxxxxx"},
        {effGetProgramNameIndexed, 0, -1, none, nullptr, 0, nullptr},
        {effCopyProgram, 0, 0, none, nullptr, 0, nullptr},
        {effConnectInput, 0, 1, none, nullptr, 0, nullptr},
        {effGetInputProperties, 0, 0, none, nullptr, 0, nullptr},
        {effGetPlugCategory, 0, 0, none, nullptr, kPlugCategEffect, nullptr},
        {effOfflineNotify, 0, 0, none, nullptr, 0, nullptr},
        {effSetSpeakerArrangement, 0, 0, none, nullptr, 0, nullptr},
        {effSetBlockSizeAndSampleRate, 0, 512, none, nullptr, 0, nullptr},
        {effSetBypass, 0, 1, none, nullptr, 0, nullptr},
        {effGetEffectName, 0, 0, buffer, nullptr, 1, "Tarrowin II"},
        {effGetEffectName, 0, 0, none, nullptr, 0, nullptr},
        {effGetErrorText, 0, 0, buffer, nullptr, 0, "xxxxxxxxxx"},
        {effGetVendorString, 0, 0, buffer, nullptr, 1, "Korvelle"},
        {effGetVendorString, 0, 0, none, nullptr, 0, nullptr},
        {effGetProductString, 0, 0, buffer, nullptr, 1, "Korvelle Tarrowin II"},
        {effGetProductString, 0, 0, none, nullptr, 0, nullptr},
        {effGetVendorVersion, 0, 0, none, nullptr, 0, nullptr},
        {effVendorSpecific, 1, 2, none, nullptr, 0, nullptr},
        {effCanDo, 0, 0, input, "receiveVstTimeInfo", 1, nullptr},
        {effCanDo, 0, 0, input, "receiveVstEvents", 0, nullptr},
        {effCanDo, 0, 0, input, "receiveVstMidiEvent", 0, nullptr},
        {effCanDo, 0, 0, input, "bypass", 0, nullptr},
        {effCanDo, 0, 0, input, "receiveVstTimeInfoX", 0, nullptr},
        {effCanDo, 0, 0, none, nullptr, 0, nullptr},
        {effGetTailSize, 0, 0, none, nullptr, 0, nullptr},
        {effIdle, 0, 0, none, nullptr, 0, nullptr},
        {effGetParameterProperties, 0, 0, buffer, nullptr, 0, "xxxxxxxxxx"},
        {effGetVstVersion, 0, 0, none, nullptr, 2400, nullptr},
        {effEditKeyDown, 65, 0, none, nullptr, 0, nullptr},
        {effGetCurrentMidiProgram, 0, 0, none, nullptr, 0, nullptr},
        {effBeginSetProgram, 0, 0, none, nullptr, 0, nullptr},
        {effStartProcess, 0, 0, none, nullptr, 0, nullptr},
        {effSetProcessPrecision, 0, 1, none, nullptr, 0, nullptr},
        {-1, 0, 0, none, nullptr, 0, nullptr},
        {1000, 0, 0, none, nullptr, 0, nullptr},
        {effSetProgram, 0, 0, none, nullptr, 0, nullptr},
        {effSetProgram, 0, 1, none, nullptr, 0, nullptr},
        {effSetProgram, 0, -1, none, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " index " << c.index << " value " << c.value);
        char out[128];
        std::memset(out, 'x', sizeof out);
        // A buffer the effect leaves alone reads "xxxxxxxxxx", which is the expected text for
        // opcodes that must not write.
        out[10] = 0;
        // The std::string gives a writable char* through data(), which the dispatcher's void*
        // parameter needs.
        std::string in = c.in != nullptr ? c.in : "";
        void* ptr = c.ptr == buffer  ? static_cast<void*>(out)
                    : c.ptr == input ? static_cast<void*>(in.data())
                                     : nullptr;
        EXPECT_EQ(dispatch(effect, c.opcode, c.index, c.value, ptr), c.result);
        if (c.ptr == buffer && c.text != nullptr) {
            EXPECT_STREQ(out, c.text);
        }
    }
    // effString2Parameter took the text as a normalized value.
    EXPECT_EQ(effect->getParameter(effect, 3), 0.25f);
}

TEST_F(VSTClientTest, PinProperties)
{
    struct Case {
        int32_t opcode, index;
        intptr_t result;
        const char* label;
        int32_t flags;
    };
    // The index-2 and index-(-1) rows expect 0 and every field left as pre-filled.
    const Case cases[] = {
        {effGetInputProperties, 0, 1, "Input 0", 3},     {effGetInputProperties, 1, 1, "Input 1", 1},
        {effGetInputProperties, 2, 0, "untouched", -7},  {effGetInputProperties, -1, 0, "untouched", -7},
        {effGetOutputProperties, 0, 1, "Output 0", 3},   {effGetOutputProperties, 1, 1, "Output 1", 1},
        {effGetOutputProperties, 2, 0, "untouched", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VstPinProperties pin;
        // The fields are pre-filled with markers so the checks show which ones the call writes.
        // arrangementType must keep 42 in every row.
        std::memset(&pin, 0, sizeof pin);
        std::strcpy(pin.label, "untouched");
        pin.flags = -7;
        pin.arrangementType = 42;
        EXPECT_EQ(dispatch(effect, c.opcode, c.index, 0, &pin), c.result);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 42);
    }
}

// Text answers keep to the host's buffer; program names to 24 bytes.
TEST_F(VSTClientTest, TextLimits)
{
    struct Case {
        const char* name;
        const char* stored;
    };
    // The program-name buffer is 24 bytes, so 23 characters plus the terminator fit. Longer names
    // are cut to their first 23 characters.
    const Case cases[] = {
        {"12345678901234567890123", "12345678901234567890123"},  // 23 fit
        {"123456789012345678901234", "12345678901234567890123"}, // 24 do not
        {"A much longer program name than any host allows", "A much longer program n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        EXPECT_EQ(dispatch(effect, effSetProgramName, 0, 0, name.data()), 0);
        char out[64];
        std::memset(out, 'x', sizeof out);
        dispatch(effect, effGetProgramName, 0, 0, out);
        EXPECT_STREQ(out, c.stored);
        // Byte 24 still holding 'x' shows the write stayed within 24 bytes, terminator included.
        EXPECT_EQ(out[24], 'x'); // nothing beyond the 24-byte buffer
        std::memset(out, 'x', sizeof out);
        // The indexed query reads the same stored name when given index 0.
        dispatch(effect, effGetProgramNameIndexed, 0, -1, out);
        EXPECT_STREQ(out, c.stored);
        EXPECT_EQ(out[24], 'x');
    }
    // A name without a terminator within the first 24 bytes is read no further.
    char unterminated[24];
    std::memset(unterminated, 'n', sizeof unterminated);
    // The 24 bytes carry no terminator, so the effect must stop on its own. The stored name is the
    // first 23 of them.
    dispatch(effect, effSetProgramName, 0, 0, unterminated);
    char out[64];
    // `out` is not pre-filled, so the comparison also shows that the effect terminated the text it
    // wrote.
    dispatch(effect, effGetProgramName, 0, 0, out);
    EXPECT_EQ(std::string(out), std::string(23, 'n'));
    // A null name pointer is ignored and answered with 0.
    EXPECT_EQ(dispatch(effect, effSetProgramName, 0, 0, nullptr), 0);

    // Parameter texts stop at 8 bytes (display, label) and 32 (name).
    char display[16];
    std::memset(display, 'x', sizeof display);
    // The display of parameter 11 is "22000.0", 7 characters plus the terminator, exactly filling
    // 8 bytes.
    dispatch(effect, effGetParamDisplay, 11, 0, display);
    EXPECT_EQ(display[8], 'x');
    EXPECT_EQ(std::strlen(display), 7u);
}

TEST_F(VSTClientTest, ParameterValuesAreCheckedWhereTheyEnter)
{
    struct Case {
        float value;
        float expected;
    };
    // Values are clamped to [0, 1] and infinities clamp to the nearest end. The cases run in
    // order: NaN is refused, so the 0.75 set by the case before it must remain.
    const Case cases[] = {
        {0.25f, 0.25f},   {1.0f, 1.0f},      {1.5f, 1.0f},
        {-0.5f, 0.0f},    {0.75f, 0.75f},    {std::nanf(""), 0.75f}, // refused: the value stays
        {INFINITY, 1.0f}, {-INFINITY, 0.0f},
    };
    for (const Case& c : cases) {
        effect->setParameter(effect, 3, c.value);
        EXPECT_EQ(effect->getParameter(effect, 3), c.expected) << c.value;
    }
    struct TextCase {
        const char* text;
        float expected;
    };
    effect->setParameter(effect, 3, 0.5f);
    // Text goes through the same clamp: "7" becomes 1 and "-2" becomes 0.
    const TextCase texts[] = {{"0.25", 0.25f}, {"7", 1.0f}, {"-2", 0.0f}, {"nan", 0.0f}, {"abc", 0.0f}};
    for (const TextCase& t : texts) {
        std::string s = t.text;
        // Resetting to 0.5 before every text makes a refused conversion visible as 0.5 rather than
        // as the previous case's result.
        effect->setParameter(effect, 3, 0.5f);
        EXPECT_EQ(dispatch(effect, effString2Parameter, 3, 0, s.data()), 1) << t.text;
        // "nan" is refused (the value stays 0.5); "abc" converts to 0.
        float want = std::strcmp(t.text, "nan") == 0 ? 0.5f : t.expected;
        EXPECT_EQ(effect->getParameter(effect, 3), want) << t.text;
    }
    // Out-of-range indices change nothing and read as 0.
    effect->setParameter(effect, 14, 0.3f);
    effect->setParameter(effect, -1, 0.3f);
    EXPECT_EQ(effect->getParameter(effect, 14), 0.0f);
    EXPECT_EQ(effect->getParameter(effect, -1), 0.0f);
}

TEST_F(VSTClientTest, ProgramChangeStoresAndReappliesValues)
{
    effect->setParameter(effect, 2, 0.8f);
    // Selecting the only program stores the current values and applies them again, so 0.8 survives
    // the change.
    EXPECT_EQ(dispatch(effect, effSetProgram, 0, 0), 0);
    EXPECT_EQ(effect->getParameter(effect, 2), 0.8f);
    EXPECT_EQ(dispatch(effect, effGetProgram), 0);
    // An index outside the bank changes nothing.
    effect->setParameter(effect, 2, 0.1f);
    // The program index goes in the value argument. 3 lies outside a one-program bank, so the
    // later 0.1 stays in place.
    dispatch(effect, effSetProgram, 0, 3);
    EXPECT_EQ(effect->getParameter(effect, 2), 0.1f);
}

// ---------------------------------------------------------------------------
// Audio.

TEST_F(VSTClientTest, ImpulseGivesTheFirstEchoesOfTheModel)
{
    const float rate = 44100.0f;
    // For a unit impulse, the first output of the high-pass and low-pass cascade is the product of
    // the two filters' first samples.
    const float f0 = filterFirstSample(20.0f, rate, true) * filterFirstSample(22000.0f, rate, false);
    // Sync is on by default; without time information the tempo is 120.
    const EchoDelay left = syncedDelay(rate, 120.0f, 3);
    const EchoDelay right = syncedDelay(rate, 120.0f, 5);
    ASSERT_EQ(left.frames, 22050);
    ASSERT_EQ(right.frames, 33075);
    // The right echo comes from the left echo crossing over, so it first appears at 22050 + 33075
    // = 55125. The extra 300 frames run past it.
    const int frames = left.frames + right.frames + 300;
    std::vector<float> inL = impulse(frames), inR(frames, 0.0f), outL, outR;
    render(effect, inL, inR, outL, outR, 128);

    // The dry signal is mixed at 0.5, so the impulse of 1 shows as 0.5 at frame 0.
    EXPECT_EQ(outL[0], 0.5f); // the dry half
    for (int i = 1; i < left.frames; ++i)
        ASSERT_EQ(outL[i], 0.0f) << i;
    // The right input is silent, so the right output stays silent until the cross-fed echo
    // arrives.
    for (int i = 0; i < left.frames + right.frames; ++i)
        ASSERT_EQ(outR[i], 0.0f) << i;
    // The fraction is 0 here, so the expected value is f0 / 2.
    EXPECT_FLOAT_EQ(outL[left.frames], firstEchoSample(f0, left.fraction));
    // The left echo enters the right line scaled by both feedbacks (0.3 each).
    const float crossed = (0.3f * f0) * 0.3f;
    EXPECT_FLOAT_EQ(outR[left.frames + right.frames], firstEchoSample(crossed, right.fraction));
    // The tempo was looked up from the host even though the host gave no time information.
    EXPECT_GT(host.count(audioMasterGetTime), 0);
}

TEST_F(VSTClientTest, HostTempoAndSampleRateMoveTheEcho)
{
    // The host now answers time queries with a valid tempo of 60 and a rate of 48000.
    host.giveTime = true;
    host.time.sampleRate = 48000.0;
    host.time.tempo = 60.0;
    host.time.flags = kVstTempoValid | kVstTransportPlaying;
    EXPECT_EQ(dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    // At 60 bpm, note index 3 is 1000 ms, which is 48000 frames at 48000 Hz.
    const EchoDelay left = syncedDelay(48000.0f, 60.0f, 3);
    ASSERT_EQ(left.frames, 48000);
    const int frames = left.frames + 200;
    std::vector<float> inL = impulse(frames), inR(frames, 0.0f), outL, outR;
    render(effect, inL, inR, outL, outR, 256);
    const float f0 = filterFirstSample(20.0f, 48000.0f, true) * filterFirstSample(22000.0f, 48000.0f, false);
    for (int i = 1; i < left.frames; ++i)
        ASSERT_EQ(outL[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(outL[left.frames], firstEchoSample(f0, left.fraction));
}

TEST_F(VSTClientTest, UnsyncedDelayFollowsTheDelayParameter)
{
    // Parameter 8 switches sync for the left line, so the delay now follows parameter 0.
    effect->setParameter(effect, 8, 0.0f);  // sync off
    effect->setParameter(effect, 0, 0.25f); // 500 ms
    const EchoDelay left = plainDelay(44100.0f, 500.0f);
    const int frames = left.frames + 10;
    std::vector<float> inL = impulse(frames), inR(frames, 0.0f), outL, outR;
    render(effect, inL, inR, outL, outR, 128);
    const float f0 = filterFirstSample(20.0f, 44100.0f, true) * filterFirstSample(22000.0f, 44100.0f, false);
    // The frame just before the predicted echo must still be silent, so the echo is not early.
    EXPECT_EQ(outL[left.frames - 1], 0.0f);
    EXPECT_FLOAT_EQ(outL[left.frames], firstEchoSample(f0, left.fraction));
}

TEST_F(VSTClientTest, RefusedRatesAndSizesResetNothing)
{
    // A reset empties the delay lines, so a refused change must leave the
    // echo of an impulse sent before it in place.
    struct Case {
        int32_t opcode;
        intptr_t value;
        float opt;
    };
    // Sample rates are passed in opt and block sizes in value. The rates are NaN, infinity, zero,
    // negative and far too large; the block sizes are zero, negative and far too large.
    const Case cases[] = {
        {effSetSampleRate, 0, std::nanf("")}, {effSetSampleRate, 0, INFINITY},  {effSetSampleRate, 0, 0.0f},
        {effSetSampleRate, 0, -44100.0f},     {effSetSampleRate, 0, 1.0e12f},   {effSetBlockSize, 0, 0.0f},
        {effSetBlockSize, -128, 0.0f},        {effSetBlockSize, 1 << 30, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opcode << " " << c.value << " " << c.opt);
        FakeHost h;
        AEffect* e = openEffect(h);
        // 128 * 174 = 22272 frames, which reaches past the echo at 22050.
        const int frames = 128 * 174; // past the first echo at 22050
        std::vector<float> inL = impulse(frames), inR(frames, 0.0f), outL(frames), outR(frames);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        // The first 128-frame block carries the impulse into the delay line before the refused
        // change is sent.
        e->processReplacing(e, ins, outs, 128);
        dispatch(e, c.opcode, 0, c.value, nullptr, c.opt);
        for (int at = 128; at < frames; at += 128) {
            float* i2[2] = {inL.data() + at, inR.data() + at};
            float* o2[2] = {outL.data() + at, outR.data() + at};
            e->processReplacing(e, i2, o2, 128);
        }
        // A reset would have emptied the line and left this frame at 0.
        EXPECT_NE(outL[22050], 0.0f);
        closeEffect(e);
    }
}

TEST_F(VSTClientTest, DoublePathIsTheFloatPathWidened)
{
    const int frames = 3000;
    std::vector<float> inL = noise(frames, 1), inR = noise(frames, 2), outL, outR;
    render(effect, inL, inR, outL, outR, 200);

    FakeHost h;
    // A second, fresh instance fed the same input, so both start from empty lines.
    AEffect* d = openEffect(h);
    std::vector<double> dL(inL.begin(), inL.end()), dR(inR.begin(), inR.end()), dOutL, dOutR;
    render(d, dL, dR, dOutL, dOutR, 200);
    for (int i = 0; i < frames; ++i) {
        // Exact equality means every double output is the float path's result converted to double.
        ASSERT_EQ(dOutL[i], double(outL[i])) << i;
        ASSERT_EQ(dOutR[i], double(outR[i])) << i;
    }
    closeEffect(d);
}

TEST_F(VSTClientTest, AccumulatingCallbackAddsToTheHostBuffers)
{
    const int frames = 1000;
    std::vector<float> inL = noise(frames, 3), inR = noise(frames, 4), refL, refR;
    FakeHost h;
    // The reference runs on its own instance through the replacing path.
    AEffect* ref = openEffect(h);
    render(ref, inL, inR, refL, refR, 250);
    closeEffect(ref);

    // The outputs start at 1 and -2, so only the sum of old contents plus the rendered signal can
    // match.
    std::vector<float> outL(frames, 1.0f), outR(frames, -2.0f);
    for (int at = 0; at < frames; at += 250) {
        float* ins[2] = {inL.data() + at, inR.data() + at};
        float* outs[2] = {outL.data() + at, outR.data() + at};
        effect->process(effect, ins, outs, 250);
    }
    for (int i = 0; i < frames; ++i) {
        // Adding exactly the replacing result to the old buffer contents gives bit-equal sums.
        ASSERT_EQ(outL[i], 1.0f + refL[i]) << i;
        ASSERT_EQ(outR[i], -2.0f + refR[i]) << i;
    }
}

TEST_F(VSTClientTest, LongHostCallsArePiecedAndMatchShortOnes)
{
    // 5000 frames after announcing 128: more than announced and more than the
    // private buffers hold; the result equals that of 128-frame calls.
    const int frames = 5000;
    std::vector<float> inL = noise(frames, 5), inR = noise(frames, 6), refL, refR, outL, outR;
    FakeHost h;
    AEffect* ref = openEffect(h);
    render(ref, inL, inR, refL, refR, 128);
    closeEffect(ref);
    // A block the size of the whole input makes this a single 5000-frame call.
    render(effect, inL, inR, outL, outR, frames);
    EXPECT_EQ(outL, refL);
    EXPECT_EQ(outR, refR);

    // The same through the double and accumulating paths.
    FakeHost h2;
    AEffect* d = openEffect(h2);
    std::vector<double> dL(inL.begin(), inL.end()), dR(inR.begin(), inR.end()), dOutL, dOutR;
    render(d, dL, dR, dOutL, dOutR, frames);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(dOutL[i], double(refL[i])) << i;
    closeEffect(d);
    FakeHost h3;
    AEffect* a = openEffect(h3);
    std::vector<float> aL(frames, 0.0f), aR(frames, 0.0f);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {aL.data(), aR.data()};
    // The accumulating path adds to zeroed buffers, so its sum must equal the reference itself.
    a->process(a, ins, outs, frames);
    EXPECT_EQ(aL, refL);
    closeEffect(a);
}

TEST_F(VSTClientTest, ZeroAndNegativeFrameCountsDoNothing)
{
    std::vector<float> in(64, 0.5f), out0(64, 7.0f), out1(64, 7.0f);
    std::vector<double> din(64, 0.5), dout0(64, 7.0), dout1(64, 7.0);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    double* dins[2] = {din.data(), din.data()};
    double* douts[2] = {dout0.data(), dout1.data()};
    // Zero and negative counts are sent to all three paths.
    for (int32_t frames : {0, -1, -1000}) {
        effect->processReplacing(effect, ins, outs, frames);
        effect->processDoubleReplacing(effect, dins, douts, frames);
        effect->process(effect, ins, outs, frames);
    }
    EXPECT_EQ(out0, std::vector<float>(64, 7.0f));
    EXPECT_EQ(dout1, std::vector<double>(64, 7.0));
    // Not even the host's time is asked for when there are no frames.
    EXPECT_EQ(host.count(audioMasterGetTime), 0);
}

TEST_F(VSTClientTest, NullBuffersAreNeitherReadNorWritten)
{
    std::vector<float> in(128, 0.5f), out0(128, 7.0f);
    // The right channel has no buffer on either side. The left input is still processed.
    float* ins[2] = {in.data(), nullptr};
    float* outs[2] = {out0.data(), nullptr};
    effect->processReplacing(effect, ins, outs, 128);
    // The dry half of a constant 0.5 input is 0.25 at the first frame; the echoes come far later.
    EXPECT_EQ(out0[0], 0.5f * 0.5f); // dry half of the input
    // With no input array, the effect processes silence, so the left output becomes 0.
    effect->processReplacing(effect, nullptr, outs, 128);
    EXPECT_EQ(out0[0], 0.0f);
    // With no output array there is nothing to write, and the call must still return.
    effect->processReplacing(effect, ins, nullptr, 128);
    std::vector<double> dout0(128, 7.0);
    double* douts[2] = {dout0.data(), nullptr};
    effect->processDoubleReplacing(effect, nullptr, douts, 128);
    EXPECT_EQ(dout0[5], 0.0);
    // The accumulating path also has to cope with the missing right buffers.
    effect->process(effect, ins, outs, 128);
}

TEST_F(VSTClientTest, SpeakerArrangementsChooseLayouts)
{
    std::vector<char> inStore(8 + 112 * 4), outStore(8 + 112 * 4);
    auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
    auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
    // The input arrangement travels in the value argument and the output arrangement in ptr.
    auto arrange = [&](int32_t inputs, int32_t outputs) {
        in->numChannels = inputs;
        out->numChannels = outputs;
        return dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out);
    };
    // Either arrangement missing, a negative channel count or an absurd one is answered with 0.
    EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), nullptr), 0);
    EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, 0, out), 0);
    EXPECT_EQ(arrange(-1, 2), 0);
    EXPECT_EQ(arrange(2, 100000), 0);

    std::vector<float> x(128, 0.5f);
    std::vector<std::vector<float>> o(4, std::vector<float>(128, 7.0f));
    float* ins[2] = {x.data(), x.data()};
    float* outs[4] = {o[0].data(), o[1].data(), o[2].data(), o[3].data()};
    // Every frame of the first two buffers holds the dry half of the input
    // (the echoes are far later); the other two are never touched.
    const std::vector<float> dry(128, 0.25f), untouched(128, 7.0f);
    auto expectAllFour = [&] {
        EXPECT_EQ(o[0], dry);
        EXPECT_EQ(o[1], dry);
        EXPECT_EQ(o[2], untouched);
        EXPECT_EQ(o[3], untouched);
    };

    // 2 -> 4 has no exact layout: 2 -> 2 runs, and only the two buffers the
    // AEffect announces are touched.
    EXPECT_EQ(arrange(2, 4), 0);
    effect->processReplacing(effect, ins, outs, 128);
    expectAllFour();

    // Mono in, stereo out: the 1->2 layout; the one input feeds both lines.
    EXPECT_EQ(arrange(1, 2), 1);
    o[0].assign(128, 7.0f);
    o[1].assign(128, 7.0f);
    // The mono layout must not read a second input, so it is removed to show that.
    ins[1] = nullptr; // a mono host passes one input
    effect->processReplacing(effect, ins, outs, 128);
    expectAllFour();
    ins[1] = x.data();

    // Back to stereo.
    EXPECT_EQ(arrange(2, 1), 1);
    EXPECT_EQ(arrange(2, 2), 1);
    o[0].assign(128, 7.0f);
    o[1].assign(128, 7.0f);
    effect->processReplacing(effect, ins, outs, 128);
    expectAllFour();
}

TEST_F(VSTClientTest, MidiEventsAreNotQueuedForAProductWithoutMidi)
{
    // A single note-on event, status byte 0x90, used for every slot.
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = char(0x90);
    // Room for the VstEvents header plus 4096 event pointers.
    std::vector<char> store(sizeof(VstEvents) + 4096 * sizeof(void*));
    auto* events = reinterpret_cast<VstEvents*>(store.data());
    events->numEvents = 3000; // more than the queue holds: nothing may wait
    for (int i = 0; i < 3000; ++i)
        eventList(store)[i] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, events), 1);
    // A second batch is taken just as well, since nothing from the first is waiting.
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, events), 1);
}

TEST_F(VSTClientTest, ManyResetsWithoutAudioNeverWaitAndTheLastIsApplied)
{
    // Thousands of changes with no audio call between them.
    for (int i = 0; i < 3000; ++i)
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 22050.0f + float(i % 10));
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // The echo of a 500 ms delay now lands at 48000 Hz.
    const EchoDelay left = syncedDelay(48000.0f, 120.0f, 3);
    const int frames = left.frames + 10;
    std::vector<float> inL = impulse(frames), inR(frames, 0.0f), outL, outR;
    render(effect, inL, inR, outL, outR, 512);
    EXPECT_EQ(outL[left.frames - 1], 0.0f);
    // The echo landing exactly at 24000 shows the last rate was the one applied.
    EXPECT_NE(outL[left.frames], 0.0f);
}

TEST_F(VSTClientTest, TransportIsReadFromTheHost)
{
    // Positions and tempo reach the client; a bad host position is not used.
    struct Case {
        double samplePos, sampleRate, tempo;
        int32_t flags;
    };
    // Each row gives the host one doubtful value: a fractional, NaN or huge position, a zero rate,
    // or a NaN, tiny, infinite or huge tempo.
    const Case cases[] = {
        {99.6, 44100.0, 0.0, kVstTempoValid},         {std::nan(""), 44100.0, 120.0, kVstTempoValid},
        {1.0e300, 44100.0, 120.0, kVstTempoValid},    {0.0, 0.0, 120.0, kVstTempoValid},
        {0.0, 44100.0, std::nan(""), kVstTempoValid}, {0.0, 44100.0, 1.0e-30, kVstTempoValid},
        {0.0, 44100.0, INFINITY, kVstTempoValid},     {0.0, 44100.0, 1.0e9, kVstTempoValid},
        {0.0, 44100.0, 1.0e300, kVstTempoValid},      {0.0, 44100.0, 5000.0, kVstTempoValid},
    };
    for (const Case& c : cases) {
        host.giveTime = true;
        host.time.samplePos = c.samplePos;
        host.time.sampleRate = c.sampleRate;
        host.time.tempo = c.tempo;
        host.time.flags = c.flags;
        std::vector<float> inL = noise(256, 9), inR = noise(256, 10), outL, outR;
        render(effect, inL, inR, outL, outR, 256);
        // Whatever the host reported, the client's output stays finite.
        for (float v : outL)
            ASSERT_TRUE(std::isfinite(v));
    }
    const auto calls = host.snapshot();
    ASSERT_FALSE(calls.empty());
    for (const HostCall& c : calls) {
        if (c.opcode == audioMasterGetTime) {
            // Every time query asks only for the tempo.
            EXPECT_EQ(c.value, kVstTempoValid);
        }
    }
}

TEST_F(VSTClientTest, EditorOpcodesWithoutAnEditor)
{
    // The product has no editor object yet: nothing opens and nothing is claimed.
    ERect* rect = nullptr;
    // The rectangle is returned through a pointer to an ERect pointer.
    intptr_t got = dispatch(effect, effEditGetRect, 0, 0, &rect);
    // Either answer is allowed, but a claim of success must come with a rectangle.
    EXPECT_TRUE(got == 0 || (got == 1 && rect != nullptr));
    if (got == 0) {
        // No editor object: opening reports failure whatever the parent.
        int parent = 0;
        EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, &parent), 0);
    }
    // Closing an editor that was never opened must be tolerated; the answer is not checked.
    dispatch(effect, effEditClose);
}

// A host whose time query leaves other floating-point settings behind: the
// client still runs in the guarded state after it, and the host gets its own
// state back after the callback, whatever state it called in with.
struct StateRecordingClient : plugkit_test::TestClient {
    // Records the MXCSR and the x87 control word in force when the client's audio code runs, then
    // processes as usual.
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo transport) override
    {
        mxcsr = plugkit::readMxcsr();
        x87 = plugkit::readX87ControlWord();
        plugkit_test::TestClient::processFrames(inputs, inputCount, outputs, outputCount, frames, transport);
    }
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
};

// The host callback is a plain function, so this flag is how each case tells it whether to disturb
// the state.
bool timeQueryChangesState = false;

// On a time query with the flag set, loads different floating-point settings before answering as
// the fake host.
intptr_t VST2_CALL stateChangingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                     float opt)
{
    if (opcode == audioMasterGetTime && timeQueryChangesState) {
        plugkit::writeMxcsr(0x7F80);          // rounding toward zero, no flushing
        plugkit::writeX87ControlWord(0x027F); // 53-bit precision
    }
    return fakeHostCallback(effect, opcode, index, value, ptr, opt);
}

TEST(VSTFloatingPointState, AHostCallInsideTheAudioCallbackCannotChangeTheClientsState)
{
    struct Case {
        uint32_t mxcsr;
        uint16_t x87;
        bool changes;
    };
    // Each row gives the state the host calls in with and whether the time query changes it.
    const Case cases[] = {
        {0x1F80, 0x037F, false}, {0x1F80, 0x037F, true}, {0x9FFF, 0x037F, true},
        {0x9FFF, 0x037F, false}, {0x3F80, 0x027F, true},
    };
    // The runner's own state is kept so it can be restored after each case.
    const uint32_t keptMxcsr = plugkit::readMxcsr();
    const uint16_t keptX87 = plugkit::readX87ControlWord();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mxcsr << " " << c.x87 << (c.changes ? " changed" : ""));
        FakeHost host;
        // The host is reachable through pendingHost() only while the effect is created. After
        // that, effect->user points at it.
        pendingHost() = &host;
        StateRecordingClient* client = nullptr;
        AEffect* effect = plugkit::createVSTEffect(
            stateChangingHost, []() -> plugkit::Client* { return plugkit::createObject<StateRecordingClient>(); });
        pendingHost() = nullptr;
        ASSERT_NE(effect, nullptr);
        effect->user = &host;
        // effect->object holds the VSTClient, and client() gives the wrapped StateRecordingClient.
        client = static_cast<StateRecordingClient*>(static_cast<plugkit::VSTClient*>(effect->object)->client());
        std::vector<float> inL(64, 0.5f), inR(64, -0.5f), outL(64), outR(64);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        timeQueryChangesState = c.changes;
        plugkit::writeMxcsr(c.mxcsr);
        plugkit::writeX87ControlWord(c.x87);
        effect->processReplacing(effect, ins, outs, 64);
        // The second call shows that no state left by the first call's host query reaches the
        // client.
        effect->processReplacing(effect, ins, outs, 64);
        const uint32_t afterMxcsr = plugkit::readMxcsr();
        const uint16_t afterX87 = plugkit::readX87ControlWord();
        // The runner's state is restored before the checks so that a failing check does not run
        // under the host's settings.
        plugkit::writeMxcsr(keptMxcsr);
        plugkit::writeX87ControlWord(keptX87);
        timeQueryChangesState = false;
        // The client always ran under the guarded values, whatever the host called in with or
        // changed.
        EXPECT_EQ(client->mxcsr, plugkit::kGuardedMxcsr);
        EXPECT_EQ(client->x87, plugkit::kGuardedX87ControlWord);
        // The host gets back exactly the state it called in with.
        EXPECT_EQ(afterMxcsr, c.mxcsr);
        EXPECT_EQ(afterX87, c.x87);
        dispatch(effect, effClose);
    }
}

TEST_F(VSTClientTest, FloatingPointStateOfTheHostIsKept)
{
#if defined(__SSE__) || defined(__x86_64__)
    unsigned before = __builtin_ia32_stmxcsr();
    // The rounding and flush bits are replaced by settings that differ from the guarded state.
    unsigned hostState = (before & ~0xE040u) | 0x6000u; // round toward zero, no flush-to-zero
    __builtin_ia32_ldmxcsr(hostState);
    std::vector<float> inL = noise(128, 1), inR = noise(128, 2), outL, outR;
    render(effect, inL, inR, outL, outR, 128);
    // Non-audio calls, including one with a null buffer, must also hand the state back.
    dispatch(effect, effGetParamName, 0, 0, nullptr);
    (void)effect->getParameter(effect, 0);
    effect->setParameter(effect, 0, 0.3f);
    unsigned after = __builtin_ia32_stmxcsr();
    __builtin_ia32_ldmxcsr(before);
    // The low six bits are sticky status flags that processing may raise, so only the control bits
    // are compared.
    EXPECT_EQ(after & ~0x3Fu, hostState & ~0x3Fu); // status flags apart
#endif
}

} // namespace
