// The component and controller sides of the VST3 plug-in object, driven as a
// host drives them: interfaces and reference counts, buses and arrangements,
// setup, tail, state, parameters and the program list.

#include "plugkit/vst3/vst3client.h"

#include "plugkit/client/params.h"
#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vst3;
using namespace vst3test;
using plugkit::VST3Client;

namespace {

// Each test gets one product instance, initialized with a host whose name maps to reaper, and a
// component handler that the test may set.
class Vst3ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = makeProductInstance();
        ASSERT_EQ(component(c)->initialize(&host), kResultOk);
    }
    void TearDown() override
    {
        // Tests that release the instance themselves set c to null, so it is neither terminated
        // nor released twice.
        if (c != nullptr) {
            EXPECT_EQ(component(c)->terminate(), kResultOk);
            EXPECT_EQ(processor(c)->release(), 0u);
        }
        // Both fakes start at a count of 1 for their own reference; anything above that here is a
        // reference the plug-in kept.
        EXPECT_EQ(host.refs.load(), 1u);
        EXPECT_EQ(handler.refs.load(), 1u);
    }
    // Reads the component's whole state through a fresh memory stream.
    std::vector<uint8_t> state(VST3Client* instance)
    {
        MemoryStream stream;
        EXPECT_EQ(component(instance)->getState(&stream), kResultOk);
        return stream.bytes;
    }
    // Sends a realtime setup; the sample size defaults to 32-bit, the only size the plug-in
    // accepts.
    tresult setup(double rate, int32_t maxBlock, int32_t sampleSize = kSample32)
    {
        ProcessSetup s{kRealtime, sampleSize, maxBlock, rate};
        return processor(c)->setupProcessing(&s);
    }

    HostApplication host{u"reaper test"};
    ComponentHandler handler;
    VST3Client* c = nullptr;
};

} // namespace

TEST_F(Vst3ClientTest, QueryInterfaceTableAndOneReferenceCount)
{
    // FUnknown is answered with the IAudioProcessor face and IPluginBase with the IComponent face;
    // queries for a view or a factory are refused.
    struct Case {
        const InterfaceId* iid;
        void* expected;
    } cases[] = {
        {&iidFUnknown, static_cast<IAudioProcessor*>(c)},
        {&iidIAudioProcessor, static_cast<IAudioProcessor*>(c)},
        {&iidIComponent, static_cast<IComponent*>(c)},
        {&iidIPluginBase, static_cast<IComponent*>(c)},
        {&iidIEditController, static_cast<IEditController*>(c)},
        {&iidIEditController2, static_cast<IEditController2*>(c)},
        {&iidIUnitInfo, static_cast<IUnitInfo*>(c)},
        {&iidIPlugView, nullptr},
        {&iidIPluginFactory, nullptr},
    };
    // count starts at the fixture's reference and gains one for each successful query: 7
    // interfaces answered through 5 faces bring it to 36.
    uint32_t count = 1;
    for (const Case& k : cases) {
        // Asked through every face, the answer is the same.
        FUnknown* faces[] = {static_cast<IAudioProcessor*>(c), static_cast<IComponent*>(c),
                             static_cast<IEditController*>(c), static_cast<IEditController2*>(c),
                             static_cast<IUnitInfo*>(c)};
        for (FUnknown* face : faces) {
            // The pointer starts non-null, so a refused query must write null for the check to
            // pass.
            void* obj = reinterpret_cast<void*>(1);
            tresult result = face->queryInterface(k.iid->tuid(), &obj);
            EXPECT_EQ(obj, k.expected);
            if (k.expected != nullptr) {
                EXPECT_EQ(result, kResultOk);
                ++count;
            } else {
                EXPECT_EQ(result, kNoInterface);
            }
        }
    }
    // Every face adds to and takes from one count.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->addRef(), count + 1);
    // Releases the references that the queries and the addRef took, from count down to 1, leaving
    // the fixture's own reference.
    for (uint32_t n = count; n >= 1; --n)
        EXPECT_EQ(static_cast<IEditController2*>(c)->release(), n);
    // A null destination or a null id is refused before any lookup.
    EXPECT_EQ(processor(c)->queryInterface(iidIComponent.tuid(), nullptr), kInvalidArgument);
    void* obj = nullptr;
    EXPECT_EQ(processor(c)->queryInterface(nullptr, &obj), kInvalidArgument);
}

TEST_F(Vst3ClientTest, FacesKeepThePublishedSlots)
{
    // Raw slot numbers of each interface; the answers tell which method ran.
    void* audio = static_cast<IAudioProcessor*>(c);
    void* comp = static_cast<IComponent*>(c);
    void* edit = static_cast<IEditController*>(c);
    void* edit2 = static_cast<IEditController2*>(c);
    void* units = static_cast<IUnitInfo*>(c);
    // The answers pin the slots: component slot 7 gives the one audio input bus, audio slot 10
    // gives the 44.1 kHz tail of 35280, edit slot 8 gives 16 parameters and slot 14 gives
    // parameter 0's 0.5, and edit2 slot 3 accepts linear mode but not circular mode.
    EXPECT_EQ(callSlot<int32_t>(comp, 7, int32_t(kAudio), int32_t(kInput)), 1);
    EXPECT_EQ(callSlot<tresult>(comp, 5, static_cast<char*>(nullptr)), kNotImplemented);
    EXPECT_EQ(callSlot<tresult>(comp, 11, TBool(1)), kResultOk);
    EXPECT_EQ(callSlot<tresult>(audio, 5, int32_t(kSample64)), kResultFalse);
    EXPECT_EQ(callSlot<uint32_t>(audio, 6), 0u);
    EXPECT_EQ(callSlot<uint32_t>(audio, 10), 35280u);
    EXPECT_EQ(callSlot<int32_t>(edit, 8), 16);
    EXPECT_EQ(callSlot<double>(edit, 14, ParamID(0)), 0.5);
    EXPECT_EQ(callSlot<tresult>(edit, 6, static_cast<IBStream*>(nullptr)), kNotImplemented);
    EXPECT_EQ(callSlot<tresult>(edit2, 3, int32_t(kLinearMode)), kResultOk);
    EXPECT_EQ(callSlot<tresult>(edit2, 3, int32_t(kCircularMode)), kResultFalse);
    EXPECT_EQ(callSlot<int32_t>(units, 3), 1);
    EXPECT_EQ(callSlot<int32_t>(units, 11), 0);
    // The component's state (slot 13) is the component's, not the controller's.
    MemoryStream stream;
    EXPECT_EQ(callSlot<tresult>(comp, 13, static_cast<IBStream*>(&stream)), kResultOk);
    EXPECT_EQ(stream.bytes.size(), 82u);
    // The controller's state calls in slots 6 and 7 are not implemented, whether they are given a
    // null stream or a real one.
    EXPECT_EQ(callSlot<tresult>(edit, 7, static_cast<IBStream*>(&stream)), kNotImplemented);
}

TEST_F(Vst3ClientTest, Buses)
{
    struct Case {
        MediaType type;
        BusDirection dir;
        int32_t count;
    } counts[] = {{kAudio, kInput, 1},  {kAudio, kOutput, 1}, {kEvent, kInput, 0},
                  {kEvent, kOutput, 0}, {5, kInput, 0},       {kAudio, 3, 0}};
    // There is one stereo audio input and one stereo audio output and no event buses; an unknown
    // media type or direction counts as zero buses.
    for (const Case& k : counts) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.dir);
        EXPECT_EQ(component(c)->getBusCount(k.type, k.dir), k.count);
    }
    BusInfo info;
    ASSERT_EQ(component(c)->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(wide(info.name), u"Audio Input");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, 1u);
    ASSERT_EQ(component(c)->getBusInfo(kAudio, kOutput, 0, &info), kResultOk);
    EXPECT_EQ(wide(info.name), u"Audio Output");
    EXPECT_EQ(info.direction, kOutput);
    // Indexes 1 and -1 lie outside the single output bus, and event buses have none here, so these
    // get kResultFalse; an unknown type or direction gets kInvalidArgument instead.
    EXPECT_EQ(component(c)->getBusInfo(kAudio, kOutput, 1, &info), kResultFalse);
    EXPECT_EQ(component(c)->getBusInfo(kAudio, kOutput, -1, &info), kResultFalse);
    EXPECT_EQ(component(c)->getBusInfo(kEvent, kInput, 0, &info), kResultFalse);
    EXPECT_EQ(component(c)->getBusInfo(7, kInput, 0, &info), kInvalidArgument);
    EXPECT_EQ(component(c)->getBusInfo(kAudio, 9, 0, &info), kInvalidArgument);
    EXPECT_EQ(component(c)->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
    // Deactivating the one input bus is accepted; an index past it is refused.
    EXPECT_EQ(component(c)->activateBus(kAudio, kInput, 0, 0), kResultOk);
    EXPECT_EQ(component(c)->activateBus(kAudio, kInput, 3, 1), kResultFalse);
    EXPECT_EQ(component(c)->activateBus(4, kInput, 0, 1), kInvalidArgument);
}

TEST_F(Vst3ClientTest, Arrangements)
{
    SpeakerArrangement stereo = kSpeakerArrStereo, mono = kSpeakerArrMono, three = 0x7;
    struct Case {
        SpeakerArrangement* ins;
        int32_t numIns;
        SpeakerArrangement* outs;
        int32_t numOuts;
        tresult result;
        int32_t inChannels, outChannels; // after the call
    } cases[] = {
        {&stereo, 1, &stereo, 1, kResultOk, 2, 2},         {&mono, 1, &stereo, 1, kResultOk, 1, 2},
        {&stereo, 1, &mono, 1, kResultOk, 2, 1},           {&mono, 1, &mono, 1, kResultOk, 1, 1},
        {nullptr, 0, &stereo, 1, kResultFalse, 1, 1},      {&three, 1, &stereo, 1, kResultFalse, 1, 1},
        {&stereo, -1, &stereo, 1, kInvalidArgument, 1, 1}, {&stereo, 1, &stereo, -2, kInvalidArgument, 1, 1},
        {nullptr, 1, &stereo, 1, kInvalidArgument, 1, 1},  {&stereo, 2, &stereo, 1, kResultFalse, 1, 1},
        {&stereo, 1, &stereo, 1, kResultOk, 2, 2},
    };
    // Mono and stereo are accepted on either side in any combination. Zero or two input buses and
    // three channels (0x7) are refused, and negative counts or a null array with a count of 1 are
    // invalid. Each refusal keeps the last accepted layout, mono and mono, hence 1 and 1; the last
    // row restores stereo.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.numIns << " " << k.numOuts << " " << (k.ins ? *k.ins : 0));
        EXPECT_EQ(processor(c)->setBusArrangements(k.ins, k.numIns, k.outs, k.numOuts), k.result);
        BusInfo info;
        // getBusInfo reports the channel count of the current arrangement.
        component(c)->getBusInfo(kAudio, kInput, 0, &info);
        EXPECT_EQ(info.channelCount, k.inChannels);
        component(c)->getBusInfo(kAudio, kOutput, 0, &info);
        EXPECT_EQ(info.channelCount, k.outChannels);
    }
    processor(c)->setBusArrangements(&mono, 1, &stereo, 1);
    SpeakerArrangement got = 0;
    EXPECT_EQ(processor(c)->getBusArrangement(kInput, 0, &got), kResultOk);
    EXPECT_EQ(got, mono);
    EXPECT_EQ(processor(c)->getBusArrangement(kOutput, 0, &got), kResultOk);
    EXPECT_EQ(got, stereo);
    // Bus index 1 and direction 2 do not exist, and a null destination is refused.
    EXPECT_EQ(processor(c)->getBusArrangement(kOutput, 1, &got), kInvalidArgument);
    EXPECT_EQ(processor(c)->getBusArrangement(2, 0, &got), kInvalidArgument);
    EXPECT_EQ(processor(c)->getBusArrangement(kInput, 0, nullptr), kInvalidArgument);
}

TEST_F(Vst3ClientTest, SetupTailAndLatencyNotice)
{
    // The handler is set first so that the latency notices are recorded.
    controller(c)->setComponentHandler(&handler);
    // 0.8 s of tail in float: 35280 at 44.1 kHz, 38400 at 48 kHz.
    EXPECT_EQ(processor(c)->getTailSamples(), 35280u);
    ASSERT_EQ(setup(48000.0, 512), kResultOk);
    EXPECT_EQ(processor(c)->getTailSamples(), 38400u);
    ASSERT_EQ(setup(44100.0, 512), kResultOk);
    EXPECT_EQ(processor(c)->getTailSamples(), 35280u);
    // 44.1 kHz is the starting rate. Going to 48 kHz and back makes two rate changes, while
    // changing the block size at 44.1 kHz makes none, hence two notices.
    ASSERT_EQ(setup(44100.0, 256), kResultOk);
    // One latency notice per rate change, none for the same rate again.
    int restarts = 0;
    for (const HandlerCall& call : handler.calls) {
        EXPECT_EQ(call.what, "restart");
        EXPECT_EQ(call.id, ParamID(kLatencyChanged));
        ++restarts;
    }
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(processor(c)->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(processor(c)->canProcessSampleSize(kSample64), kResultFalse);
    // The plug-in reports no latency, even though it announces a change whenever the rate changes.
    EXPECT_EQ(processor(c)->getLatencySamples(), 0u);
    EXPECT_EQ(controller(c)->setComponentHandler(nullptr), kResultOk);
}

TEST_F(Vst3ClientTest, SetupRefusesWhatNoHostMeans)
{
    // 48 kHz is stored first, so a wrongly accepted setup would move the tail away from 38400.
    ASSERT_EQ(setup(48000.0, 512), kResultOk);
    controller(c)->setComponentHandler(&handler);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Refused: blocks of 0, -1 or 65537 samples; NaN, infinite, zero, negative or above-768000
    // rates; and 64-bit samples.
    struct Case {
        double rate;
        int32_t block;
        int32_t size;
    } refused[] = {{44100.0, 0, kSample32},    {44100.0, -1, kSample32},   {44100.0, 65537, kSample32},
                   {nan, 512, kSample32},      {inf, 512, kSample32},      {0.0, 512, kSample32},
                   {-44100.0, 512, kSample32}, {768001.0, 512, kSample32}, {44100.0, 512, kSample64}};
    for (const Case& k : refused) {
        SCOPED_TRACE(testing::Message() << k.rate << " " << k.block << " " << k.size);
        EXPECT_EQ(setup(k.rate, k.block, k.size), kResultFalse);
        EXPECT_EQ(processor(c)->getTailSamples(), 38400u); // nothing stored
    }
    // A refused setup sends no latency notice.
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(processor(c)->setupProcessing(nullptr), kInvalidArgument);
    // The limits are inclusive: 768000 Hz with 65536 samples and 1 Hz with 1 sample are both
    // accepted.
    EXPECT_EQ(setup(768000.0, 65536), kResultOk);
    EXPECT_EQ(setup(1.0, 1), kResultOk);
    controller(c)->setComponentHandler(nullptr);
}

namespace {

// Records the tail that the plug-in reports while it announces a latency
// change: the new rate must already be in place.
class TailReadingHandler : public ComponentHandler {
public:
    // Reads the tail inside the notice; a tail computed from the old rate would show that the
    // notice came before the rate was stored.
    tresult VST3_CALL restartComponent(int32_t flags) override
    {
        tails.push_back(processor(instance)->getTailSamples());
        // The base class records the call and returns its result.
        return ComponentHandler::restartComponent(flags);
    }
    VST3Client* instance = nullptr;
    std::vector<uint32_t> tails;
};

} // namespace

TEST_F(Vst3ClientTest, RateIsStoredBeforeTheLatencyNotice)
{
    TailReadingHandler reader;
    reader.instance = c;
    controller(c)->setComponentHandler(&reader);
    ASSERT_EQ(setup(48000.0, 128), kResultOk);
    // One rate change gives one notice, and the tail read at that moment is already 48 kHz's
    // 38400.
    ASSERT_EQ(reader.tails.size(), 1u);
    EXPECT_EQ(reader.tails[0], 38400u);
    controller(c)->setComponentHandler(nullptr);
    // Clearing the handler gave back the reference it had taken.
    EXPECT_EQ(reader.refs.load(), 1u);
}

TEST_F(Vst3ClientTest, FreshStateAndRoundTrip)
{
    // A fresh state has bypass off and the product's defaults; turning bypass on changes only the
    // bypass flag that stateBytes writes.
    EXPECT_EQ(state(c), stateBytes(0, productDefaults()));
    ASSERT_EQ(controller(c)->setParamNormalized(plugkit::BypassParameterId, 1.0), kResultOk);
    EXPECT_EQ(state(c), stateBytes(1, productDefaults()));

    // Parameters 0, 9 and 11 are set by id, and the state's values are indexed the same way, so
    // only those three entries differ from the defaults.
    controller(c)->setParamNormalized(0, 0.125);
    controller(c)->setParamNormalized(9, 1.0);
    controller(c)->setParamNormalized(11, 0.75);
    std::vector<uint8_t> saved = state(c);
    std::vector<float> expected = productDefaults();
    expected[0] = 0.125f;
    expected[9] = 1.0f;
    expected[11] = 0.75f;
    EXPECT_EQ(saved, stateBytes(1, expected));

    // A second instance takes it byte for byte.
    VST3Client* other = makeProductInstance();
    // The second instance needs no host application to accept a state.
    component(other)->initialize(nullptr);
    MemoryStream stream(saved);
    EXPECT_EQ(component(other)->setState(&stream), kResultOk);
    // Reading it back gives the same bytes, and both the bypass and the parameter values came
    // through.
    EXPECT_EQ(state(other), saved);
    EXPECT_EQ(controller(other)->getParamNormalized(plugkit::BypassParameterId), 1.0);
    EXPECT_EQ(controller(other)->getParamNormalized(0), 0.125);
    // Its only reference is given back here, so release returns 0.
    EXPECT_EQ(processor(other)->release(), 0u);
}

TEST_F(Vst3ClientTest, RefusedStatesChangeNothing)
{
    // Parameter 2 moves to 0.9 and bypass stays off, while the good state carries 0.1 and bypass
    // on; any partly applied state would show in the checks below.
    controller(c)->setParamNormalized(2, 0.9);
    const std::vector<uint8_t> before = state(c);
    std::vector<float> others = productDefaults();
    others[2] = 0.1f;
    const std::vector<uint8_t> good = stateBytes(1, others);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t readLimit = 0;
        int64_t endOffset = 0;
        bool failTell = false;
        bool failSeek = false;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"version only", {0x00}});
    std::vector<uint8_t> v1 = good;
    // Only version 0 is accepted.
    v1[0] = 1;
    cases.push_back({"version 1", v1});
    std::vector<uint8_t> badMagic = good;
    // Byte 3 lies past the version and bypass bytes, so the flip corrupts the chunk's start.
    badMagic[3] ^= 0xFF;
    cases.push_back({"bad magic, bypass on", badMagic});
    // Three bytes short of a complete chunk.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    cases.push_back({"truncated chunk, bypass on", truncated});
    // The third argument writes preset index 3, which a one-preset product does not have.
    std::vector<uint8_t> badPreset = stateBytes(1, others, 3);
    cases.push_back({"preset index 3", badPreset});
    // These rows keep the good bytes and set the stream fake's read limit, end offset, or failing
    // tell or seek, so the same data arrives in a form the plug-in must refuse.
    cases.push_back({"short reads", good, 5});
    cases.push_back({"end beyond the data", good, 0, 40});
    cases.push_back({"end before the position", good, 0, -200});
    cases.push_back({"end beyond the cap", good, 0, int64_t(1) << 40});
    cases.push_back({"tell fails", good, 0, 0, true});
    cases.push_back({"seek fails", good, 0, 0, false, true});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryStream stream(k.bytes);
        stream.readLimit = k.readLimit;
        stream.endOffset = k.endOffset;
        stream.failTell = k.failTell;
        stream.failSeek = k.failSeek;
        // Every refusal must leave the stored state and the bypass parameter as they were.
        EXPECT_EQ(component(c)->setState(&stream), kResultFalse);
        EXPECT_EQ(state(c), before);
        EXPECT_EQ(controller(c)->getParamNormalized(plugkit::BypassParameterId), 0.0);
    }
    // A null stream is an invalid argument in both directions.
    EXPECT_EQ(component(c)->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(component(c)->getState(nullptr), kInvalidArgument);
    MemoryStream accepted(good);
    // The good bytes are still accepted afterwards, so the refusals left the instance able to
    // load.
    EXPECT_EQ(component(c)->setState(&accepted), kResultOk);
    EXPECT_EQ(state(c), good);
}

TEST_F(Vst3ClientTest, FailedWritesAreReported)
{
    MemoryStream stream;
    // A stream whose writes fail must make getState report failure.
    stream.failWrites = true;
    EXPECT_EQ(component(c)->getState(&stream), kResultFalse);
}

TEST_F(Vst3ClientTest, ParameterInformation)
{
    // Two adapter parameters come first, bypass 998 and program 999, then the client's 14
    // parameters by id, with index 2 being id 0.
    ASSERT_EQ(controller(c)->getParameterCount(), 16);
    // The note's default of step 3 of 15 appears as 3 / 15, although its stepCount is 0.
    struct Case {
        int32_t index;
        ParamID id;
        const char16_t* title;
        const char16_t* shortTitle;
        const char16_t* units;
        int32_t stepCount;
        double defaultValue;
        int32_t flags;
    } cases[] = {
        {0, 998, u"Bypass", u"Byp", u"", 1, 0.0, 0x10009},
        {1, 999, u"Preset", u"Pre", u"", 0, 0.0, 0x8000},
        {2, 0, u"Delay L", u"Delay L", u"", 0, 0.5, 1},
        {3, 1, u"Note L", u"Note L", u" ", 0, 3.0 / 15.0, 1},
        {4, 2, u"FB L", u"FB L", u"%", 0, 0.3, 1},
        {11, 9, u"Sync Right", u"Sync Right", u"", 0, 0.0, 1},
        {12, 10, u"Highpass", u"Highpass", u"Hz", 0, 0.0, 1},
        {13, 11, u"Lowpass", u"Lowpass", u"Hz", 0, 1.0, 1},
        {15, 13, u"Gain", u"Gain", u"%", 0, 0.0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        ParameterInfo info;
        // Filling the struct with 0x55 exposes any field the call leaves unwritten.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(controller(c)->getParameterInfo(k.index, &info), kResultOk);
        EXPECT_EQ(info.id, k.id);
        EXPECT_EQ(wide(info.title), k.title);
        EXPECT_EQ(wide(info.shortTitle), k.shortTitle);
        EXPECT_EQ(wide(info.units), k.units);
        EXPECT_EQ(info.stepCount, k.stepCount);
        EXPECT_NEAR(info.defaultNormalizedValue, k.defaultValue, 1e-12);
        EXPECT_EQ(info.unitId, 0);
        EXPECT_EQ(info.flags, k.flags);
        // The title's last unit is zero even over the 0x55 fill, so the call clears past the text.
        EXPECT_EQ(info.title[127], 0);
    }
    ParameterInfo info;
    // 16 is one past the last index.
    EXPECT_EQ(controller(c)->getParameterInfo(16, &info), kResultFalse);
    EXPECT_EQ(controller(c)->getParameterInfo(-1, &info), kResultFalse);
    EXPECT_EQ(controller(c)->getParameterInfo(0, nullptr), kInvalidArgument);
}

TEST_F(Vst3ClientTest, ParameterTexts)
{
    struct Case {
        ParamID id;
        double value;
        tresult result;
        const char16_t* text;
    } cases[] = {
        {0, 0.5, kResultOk, u"1000.00"},   {1, 0.2, kResultOk, u"3"},         {8, 1.0, kResultOk, u"yes"},
        {9, 0.0, kResultOk, u"no"},        {11, 1.0, kResultOk, u"22000.00"}, {0, 1.5, kResultOk, u"2000.00"},
        {998, 0.49, kResultOk, u"No"},     {998, 0.5, kResultOk, u"Yes"},     {999, 0.7, kResultOk, u"Default"},
        {999, 0.0, kResultOk, u"Default"}, {14, 0.5, kResultFalse, u""},      {12345, 0.5, kResultFalse, u""},
    };
    // Parameter 0 spans 0 to 2000, so 0.5 prints 1000.00 and 1.5 is clamped to 2000.00. The note
    // at 0.2 is step 3 of 15. Bypass says Yes from 0.5. The program names its one preset whatever
    // the value. Ids 14 and up have no parameter.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.value);
        String128 text = {};
        EXPECT_EQ(controller(c)->getParamStringByValue(k.id, k.value, text), k.result);
        EXPECT_EQ(wide(text), k.text);
    }
    // A null text buffer is refused.
    EXPECT_EQ(controller(c)->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);

    struct Parse {
        ParamID id;
        const char16_t* text;
        tresult result;
        double value; // the host's value after the call
    } parses[] = {
        {0, u"500", kResultOk, 0.25},     {2, u" 45 %", kResultOk, 0.45},   {8, u"yes", kResultOk, 1.0},
        {0, u"abc", kResultFalse, 0.125}, {8, u"Yes", kResultFalse, 0.125}, {998, u"Yes", kResultFalse, 0.125},
        {999, u"0", kResultFalse, 0.125}, {14, u"1", kResultFalse, 0.125},
    };
    // 500 of 2000 parses to 0.25, and a leading space and the % unit are accepted. Switches take
    // only lower-case yes, bypass and program parse nothing, and any failure leaves the caller's
    // 0.125 untouched.
    for (const Parse& k : parses) {
        SCOPED_TRACE(testing::Message() << k.id);
        String128 text = {};
        std::u16string s = k.text;
        // Each char16_t is two bytes, and the zeroed buffer keeps the copied text terminated.
        std::memcpy(text, s.data(), s.size() * 2);
        double value = 0.125;
        EXPECT_EQ(controller(c)->getParamValueByString(k.id, text, &value), k.result);
        EXPECT_NEAR(value, k.value, 1e-12);
    }
    double value = 0;
    // A null text or a null result is refused.
    EXPECT_EQ(controller(c)->getParamValueByString(0, nullptr, &value), kInvalidArgument);
    String128 text = {u'1'};
    EXPECT_EQ(controller(c)->getParamValueByString(0, text, nullptr), kInvalidArgument);
}

TEST_F(Vst3ClientTest, PlainValuesAreClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ParamID id;
        double in;
        double toPlain;
        double toNormalized;
    } cases[] = {
        {0, 0.25, 0.25, 0.25}, {0, 1.5, 1.0, 1.0},   {0, -1.0, 0.0, 0.0},    {0, nan, 0.0, 0.0},
        {998, 0.7, 1.0, 0.7},  {998, 0.3, 0.0, 0.3}, {998, 2.0, 1.0, 1.0},   {999, 0.9, 0.0, 0.0},
        {999, 5.0, 0.0, 0.0},  {14, 0.5, 0.0, 0.0},  {12345, 0.5, 0.0, 0.0},
    };
    // For parameter 0, plain and normalized are the same number, clamped to 0..1, and NaN becomes
    // 0. Bypass snaps to 0 or 1 only when going to plain, while the way back just clamps. The
    // program is 0 with one preset, and missing ids give 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.in);
        EXPECT_EQ(controller(c)->normalizedParamToPlain(k.id, k.in), k.toPlain);
        EXPECT_EQ(controller(c)->plainParamToNormalized(k.id, k.in), k.toNormalized);
    }
}

TEST_F(Vst3ClientTest, ParameterValues)
{
    EXPECT_EQ(controller(c)->getParamNormalized(0), 0.5);
    EXPECT_EQ(controller(c)->setParamNormalized(0, 0.25), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(0), 0.25);
    // NaN on a float parameter is accepted but ignored, whereas the bypass refuses it; both keep
    // their value.
    EXPECT_EQ(controller(c)->setParamNormalized(0, std::nan("")), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(0), 0.25);
    EXPECT_EQ(controller(c)->setParamNormalized(998, 0.5), kResultOk);
    // Bypass snaps: 0.5 reads back 1.0 and 0.49 reads back 0.0.
    EXPECT_EQ(controller(c)->getParamNormalized(998), 1.0);
    EXPECT_EQ(controller(c)->setParamNormalized(998, std::nan("")), kResultFalse);
    EXPECT_EQ(controller(c)->getParamNormalized(998), 1.0);
    EXPECT_EQ(controller(c)->setParamNormalized(998, 0.49), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(998), 0.0);
    // One preset: a program change keeps the values and reads back as 0.
    EXPECT_EQ(controller(c)->setParamNormalized(999, 1.0), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(999), 0.0);
    EXPECT_EQ(controller(c)->getParamNormalized(0), 0.25);
    // Id 14 has no parameter, so set refuses and get reads 0.
    EXPECT_EQ(controller(c)->setParamNormalized(14, 0.5), kResultFalse);
    EXPECT_EQ(controller(c)->getParamNormalized(14), 0.0);
    EXPECT_EQ(controller(c)->setParamNormalized(12345, 0.5), kResultFalse);
}

// The host's double reaches the parameter as it is: a float parameter reads
// back exactly what was set, and its value is the range mapped in double; the
// stepped kinds snap from the same double. The state keeps float32 values, so
// its bytes are those of the values narrowed.
TEST_F(Vst3ClientTest, HostValuesKeepTheirDoublePrecision)
{
    plugkit::Client* client = c->client();
    struct FloatCase {
        ParamID id;
        double in;
        double normalized; // read back
    };
    // Whether or not a value is exactly representable, it must read back unchanged; 1.5, -0.25 and
    // the infinities clamp to 1 and 0.
    const FloatCase floats[] = {
        {0, 0.1, 0.1},
        {0, 0.3, 0.3},
        {0, 0.7, 0.7},
        {0, 1.0 / 3.0, 1.0 / 3.0},
        {0, 0.123456789, 0.123456789},
        {2, 0.1, 0.1},
        {3, 0.9, 0.9},
        {12, 0.55, 0.55},
        {0, 1.5, 1.0},
        {0, -0.25, 0.0},
        {0, HUGE_VAL, 1.0},
        {0, -HUGE_VAL, 0.0},
        {0, double(0.1f), double(0.1f)},
    };
    for (const FloatCase& k : floats) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.in);
        ASSERT_EQ(controller(c)->setParamNormalized(k.id, k.in), kResultOk);
        EXPECT_EQ(controller(c)->getParamNormalized(k.id), k.normalized);
        // What the DSP reads: the linear mapping of the range in double.
        plugkit::FloatParameter* f = client->parameter(int32_t(k.id))->asFloat();
        ASSERT_NE(f, nullptr);
        // Parameter 0 spans 2000 and the others used here span 100, so 0.1 on parameter 0 gives
        // 200.
        const double max = k.id == 0 ? 2000.0 : 100.0;
        EXPECT_EQ(f->value(), max * k.normalized);
        // The state holds the value narrowed to float32.
        std::vector<float> expected = productDefaults();
        // The state is indexed by id with bypass off; only this id differs from the defaults.
        expected[k.id] = float(k.normalized);
        EXPECT_EQ(state(c), stateBytes(0, expected));
        // Restoring the default keeps the next case's expected state different in one place only.
        ASSERT_EQ(controller(c)->setParamNormalized(k.id, double(productDefaults()[k.id])), kResultOk);
    }

    // The logarithmic kind maps the double too: min × (max / min)^x.
    ASSERT_EQ(controller(c)->setParamNormalized(10, 0.1), kResultOk);
    // With min 20 and max 5000, 0.1 gives 20 × 250^0.1, computed in double.
    EXPECT_EQ(client->parameter(10)->asFloat()->value(), 20.0 * std::exp(std::log(5000.0 / 20.0) * 0.1));

    // NaN changes nothing.
    ASSERT_EQ(controller(c)->setParamNormalized(0, 0.1), kResultOk);
    EXPECT_EQ(controller(c)->setParamNormalized(0, std::nan("")), kResultOk);
    EXPECT_EQ(controller(c)->getParamNormalized(0), 0.1);
    // 0.1 of 2000 is 200, and the ignored NaN leaves it there.
    EXPECT_EQ(client->parameter(0)->asFloat()->value(), 200.0);

    // Stepped kinds: the note rounds 15 × value to the nearest step, a switch
    // is on from 0.5; both decide on the double the host sent.
    struct SteppedCase {
        ParamID id;
        double in;
        double normalized;
        int32_t integer; // the stored note, or the switch 0 / 1
    };
    // 0.35 × 15 = 5.25 rounds to 5, read back as 5 / 15, and 0.0999999 × 15 ≈ 1.4999985 rounds to
    // 1. The switch cases at 0.499999999 stay off, although narrowing to float would round them to
    // 0.5 and turn the switch on.
    const SteppedCase stepped[] = {
        {1, 0.35, 5.0 / 15.0, 5},   {1, 0.97, 1.0, 15}, {1, 0.0, 0.0, 0},
        {1, 1.5, 1.0, 15},          {1, -1.0, 0.0, 0},  {1, 0.0999999, 1.0 / 15.0, 1},
        {8, 0.7, 1.0, 1},           {8, 0.3, 0.0, 0},   {8, 0.5, 1.0, 1},
        {8, 0.49999999999, 0.0, 0}, {9, 2.0, 1.0, 1},   {9, 0.499999999, 0.0, 0},
    };
    for (const SteppedCase& k : stepped) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.in);
        ASSERT_EQ(controller(c)->setParamNormalized(k.id, k.in), kResultOk);
        EXPECT_EQ(controller(c)->getParamNormalized(k.id), k.normalized);
        plugkit::Parameter* p = client->parameter(int32_t(k.id));
        // Notes are integer parameters; switches read as bools.
        if (plugkit::IntegerParameter* i = p->asInteger())
            EXPECT_EQ(i->value(), k.integer);
        else
            EXPECT_EQ(p->asBool()->value() ? 1 : 0, k.integer);
    }
}

TEST_F(Vst3ClientTest, UnitsAndProgramList)
{
    // One root unit, id 0 with parent -1, whose program list id equals the program parameter's id
    // 999.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getUnitCount(), 1);
    UnitInfo unit;
    ASSERT_EQ(static_cast<IUnitInfo*>(c)->getUnitInfo(0, &unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(wide(unit.name), u"Root Unit");
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getUnitInfo(1, &unit), kResultFalse);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getUnitInfo(0, nullptr), kInvalidArgument);

    // One list holding one program, named Default.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramListCount(), 1);
    ProgramListInfo list;
    ASSERT_EQ(static_cast<IUnitInfo*>(c)->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(wide(list.name), u"Factory Presets");
    EXPECT_EQ(list.programCount, 1);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramListInfo(1, &list), kResultFalse);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramListInfo(-1, &list), kResultFalse);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramListInfo(0, nullptr), kInvalidArgument);

    String128 name = {};
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramName(999, 0, name), kResultOk);
    EXPECT_EQ(wide(name), u"Default");
    // The unknown list 5 and program index 1 are refused.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramName(5, 0, name), kResultFalse);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramName(999, 1, name), kResultFalse);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramName(999, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->selectUnit(0), kResultOk);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->selectUnit(1), kResultFalse);
    UnitID byBus = 7;
    // The audio input bus belongs to unit 0, overwriting the preset 7.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getUnitByBus(kAudio, kInput, 0, 0, &byBus), kResultOk);
    EXPECT_EQ(byBus, 0);
    // Neither program info nor pitch names are given.
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->getProgramInfo(999, 0, "x", name), kNotImplemented);
    EXPECT_EQ(static_cast<IUnitInfo*>(c)->hasProgramPitchNames(999, 0), kResultFalse);
}

TEST_F(Vst3ClientTest, HostApplicationAndHandlerReferences)
{
    // The host's UTF-16 name is narrowed at initialize, and "reaper test" is recognised as reaper.
    EXPECT_STREQ(c->hostName(), "reaper test");
    EXPECT_EQ(c->hostKind(), plugkit::DawKind::reaper);
    // initialize took one reference on top of the fake's own.
    EXPECT_EQ(host.refs.load(), 2u);
    // terminate gives the host application back once.
    EXPECT_EQ(component(c)->terminate(), kResultOk);
    EXPECT_EQ(host.refs.load(), 1u);
    // The controller side's terminate finds nothing left to give back.
    EXPECT_EQ(controller(c)->terminate(), kResultOk);
    EXPECT_EQ(host.refs.load(), 1u);

    // The handler: one reference while set; the same one again adds none.
    EXPECT_EQ(controller(c)->setComponentHandler(&handler), kResultOk);
    EXPECT_EQ(controller(c)->setComponentHandler(&handler), kResultOk);
    // Setting the same handler twice still holds only one reference.
    EXPECT_EQ(handler.refs.load(), 2u);
    ComponentHandler second;
    // Setting another handler releases the first one.
    EXPECT_EQ(controller(c)->setComponentHandler(&second), kResultOk);
    EXPECT_EQ(handler.refs.load(), 1u);
    EXPECT_EQ(second.refs.load(), 2u);

    // Destruction gives back what initialize and setComponentHandler took.
    HostApplication other(u"Some Host");
    // Initializing again takes a reference on the new host; the final release then gives back both
    // that reference and the second handler's.
    EXPECT_EQ(controller(c)->initialize(&other), kResultOk);
    EXPECT_EQ(other.refs.load(), 2u);
    EXPECT_EQ(processor(c)->release(), 0u);
    c = nullptr;
    EXPECT_EQ(other.refs.load(), 1u);
    EXPECT_EQ(second.refs.load(), 1u);
}

TEST_F(Vst3ClientTest, HostNamesAreBoundedAndAscii)
{
    // 200 units, including one non-ASCII unit and one ASCII punctuation mark.
    std::u16string longName(200, u'a');
    longName[1] = char16_t(0xE9);
    longName[2] = u'~';
    HostApplication wideHost(longName);
    EXPECT_EQ(component(c)->initialize(&wideHost), kResultOk);
    // The name is cut to 128 chars, the non-ASCII unit becomes ?, and ASCII such as ~ is kept.
    std::string expected(128, 'a');
    expected[1] = '?';
    expected[2] = '~';
    EXPECT_EQ(std::string(c->hostName()), expected);
    component(c)->terminate();
    // terminate gives back wideHost's reference; since TearDown still finds the fixture host at 1,
    // the second initialize had already given that host back.
    EXPECT_EQ(wideHost.refs.load(), 1u);
}
