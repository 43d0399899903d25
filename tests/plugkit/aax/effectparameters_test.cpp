// The effect-parameters object driven by slot number: its faces and count,
// initialisation, parameters with the master bypass, texts, the chunk and the
// change counter.

#include "aaxfixture.h"
#include "plugkit/aax/acfunknown.h"
#include "plugkit/client/params.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace aaxtest;

namespace {

// The V1, V2 and V3 parameter faces all answer with one pointer, and every face draws on a single
// reference count. The object therefore leaves the live count only when the last reference,
// through any face, is released.
TEST(AaxEffectParameters, FacesShareOneCount)
{
    // The count is taken before creation, so objects still alive from earlier tests do not affect
    // the check.
    int32_t before = plugkit::liveAcfObjectCount();
    // createParameters() yields the factory and the second call runs it, giving the unknown face
    // with one reference held.
    void* unknown = createParameters()();
    EXPECT_EQ(plugkit::liveAcfObjectCount(), before + 1);

    void* v3 = nullptr;
    // Asserted because every later query goes through v3.
    ASSERT_EQ(queryInterface(unknown, kEffectParametersV3, &v3), 0);
    void* v1 = nullptr;
    void* v2 = nullptr;
    void* client = nullptr;
    EXPECT_EQ(queryInterface(v3, kEffectParametersV1, &v1), 0);
    EXPECT_EQ(queryInterface(v3, kEffectParametersV2, &v2), 0);
    // The older versions are the very same pointer as V3, so one object serves every version.
    EXPECT_EQ(v1, v3);
    EXPECT_EQ(v2, v3);
    // The plugin-client face is only checked for non-null; its pointer is not compared with v3.
    EXPECT_EQ(queryInterface(v3, kPluginClient, &client), 0);
    EXPECT_NE(client, nullptr);

    // IACFUnknown from either face is the same private face.
    void* u1 = nullptr;
    void* u2 = nullptr;
    EXPECT_EQ(queryInterface(v3, kIUnknown, &u1), 0);
    EXPECT_EQ(queryInterface(client, kIUnknown, &u2), 0);
    EXPECT_EQ(u1, u2);

    // none starts pointing at a live variable, so the check that follows shows a failed query
    // writes null into the out pointer.
    void* none = &before;
    EXPECT_EQ(queryInterface(v3, kEffectParametersV4, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    // A null out pointer is accepted, and the query still gives the no-interface result.
    EXPECT_EQ(queryInterface(v3, kEffectGuiV1, nullptr), kNoInterface);

    // Five references taken above (v3, v1, v2, client, u1, u2 = 6).
    EXPECT_EQ(release(u2), 5u);
    EXPECT_EQ(release(u1), 4u);
    EXPECT_EQ(release(client), 3u);
    EXPECT_EQ(release(v2), 2u);
    EXPECT_EQ(release(v1), 1u);
    // One reference is still held, so the object stays live; only the next release, down to zero,
    // destroys it.
    EXPECT_EQ(plugkit::liveAcfObjectCount(), before + 1);
    EXPECT_EQ(release(v3), 0u);
    EXPECT_EQ(plugkit::liveAcfObjectCount(), before);
}

// Initialize registers the parameters with the controller and reports latency. A second Initialize
// with another controller unregisters from the first before registering with the second.
TEST(AaxEffectParameters, InitializeRegistersAndReportsLatency)
{
    Host host;
    {
        Instance instance(host, createParameters());
        std::vector<std::string> registered;
        // Fourteen registrations, indices 0 to 13, one per client parameter; the master bypass
        // gets no Register call.
        for (int i = 0; i < 14; ++i)
            registered.push_back("Register(" + std::to_string(i) + ")");
        EXPECT_EQ(instance.controller->delegateCalls, registered);
        // The latency is reported once, as zero.
        EXPECT_EQ(instance.controller->latencies, std::vector<int32_t>{0});

        // The private block holds the object's address, written only when it
        // has room for it.
        void* address = nullptr;
        // The first 8 bytes of the private block are read as a pointer, matching 8-byte pointers.
        std::memcpy(&address, instance.context.privateBlock, 8);
        EXPECT_NE(address, nullptr);
        uint8_t small[4] = {7, 7, 7, 7};
        // The 4-byte block is too small for the address, so the call succeeds but the bytes stay
        // 7.
        EXPECT_EQ(instance.call(epResetFieldData, int32_t(6), static_cast<void*>(small), uint32_t(4)), 0);
        EXPECT_EQ(small[0], 7);
        // A null block with room for the address is still answered with success.
        EXPECT_EQ(instance.call(epResetFieldData, int32_t(6), static_cast<void*>(nullptr), uint32_t(8)), 0);

        // A second Initialize first lets go of the first controller.
        Controller* second = host.makeController();
        instance.controller->delegateCalls.clear();
        EXPECT_EQ(instance.call(epInitialize, static_cast<void*>(&second->controller)), 0);
        EXPECT_EQ(instance.controller->delegateCalls.size(), 14u);
        // The old controller sees fourteen calls, starting with Unregister(0).
        EXPECT_EQ(instance.controller->delegateCalls.front(), "Unregister(0)");
        EXPECT_EQ(second->delegateCalls.size(), 14u);
        // The fixture now tracks the controller the object holds.
        instance.controller = second;
    }
    // Once the instance is gone, neither the replaced controller nor the current one holds a
    // reference.
    EXPECT_EQ(host.heldReferences(), 0);
}

TEST(AaxEffectParameters, IdentifiersNameTheBypassAndTheClientParameters)
{
    Host host;
    Instance instance(host, createParameters());
    int32_t count = 0;
    EXPECT_EQ(instance.call(epGetNumberOfParameters, &count), 0);
    // Fifteen: the master bypass at index 0, plus the 14 client parameters shifted up by one.
    EXPECT_EQ(count, 15);

    struct Case {
        const char* id;
        int32_t result;
        int32_t index;
    };
    // A client ID is the decimal client index, so "13" maps to index 14 and "14" has no parameter.
    // Leading space and a plus sign are accepted (" 3" and "+3" give 4). Refused: trailing
    // characters, numbers past 32 bits (even ones whose low bits would name a parameter), empty
    // text, a bare sign or space, and the bypass ID in another case.
    const Case cases[] = {{"MasterBypassID", 0, 0},
                          {"0", 0, 1},
                          {"13", 0, 14},
                          {"14", -20001, -1},
                          {"-1", -20001, -1},
                          {"1x", -20001, -1},
                          {"99999999999", -20001, -1},
                          {"4294967296", -20001, -1},
                          {"4294967299", -20001, -1},
                          {"", -20001, -1},
                          {" 3", 0, 4},
                          {"+3", 0, 4},
                          {"+", -20001, -1},
                          {" ", -20001, -1},
                          {"masterbypassid", -20001, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starting at -1 means each refused case passes whether the call leaves the index or
        // writes -1.
        int32_t index = -1;
        EXPECT_EQ(instance.call(epGetParameterIndex, c.id, &index), c.result);
        EXPECT_EQ(index, c.index);
    }
    int32_t untouched = 5;
    // A null ID is refused, and the 5 shows the out value is left unwritten.
    EXPECT_EQ(instance.call(epGetParameterIndex, static_cast<const char*>(nullptr), &untouched), -20001);
    EXPECT_EQ(untouched, 5);

    // The reverse mapping: index 0 gives the bypass ID, and index n gives the decimal text of n -
    // 1.
    const std::pair<int32_t, const char*> fromIndex[] = {{0, "MasterBypassID"}, {1, "0"}, {14, "13"}};
    for (auto [index, id] : fromIndex) {
        SCOPED_TRACE(index);
        String s;
        EXPECT_EQ(instance.call(epGetParameterIDFromIndex, index, static_cast<void*>(&s)), 0);
        EXPECT_EQ(s.str(), id);
    }
    // Indices past either end give a different error from the ID lookup and leave the string
    // empty.
    for (int32_t index : {15, -1}) {
        String s;
        EXPECT_EQ(instance.call(epGetParameterIDFromIndex, index, static_cast<void*>(&s)), -20010);
        EXPECT_EQ(s.str(), "");
    }
    // A null out string is accepted with success.
    EXPECT_EQ(instance.call(epGetParameterIDFromIndex, int32_t(0), static_cast<void*>(nullptr)), 0);

    String bypass;
    EXPECT_EQ(instance.call(epGetMasterBypassParameter, static_cast<void*>(&bypass)), 0);
    EXPECT_EQ(bypass.str(), "MasterBypassID");
}

TEST(AaxEffectParameters, NamesStepsTypesAndDefaults)
{
    Host host;
    Instance instance(host, createParameters());
    // id, name, steps, type, default
    struct Case {
        const char* id;
        const char* name;
        int32_t steps;
        int32_t type;
        double defaultValue;
    };
    // Type 0 goes with the stepped parameters and type 1 with the 2048-step ones. Note L's default
    // 3/15 is step 3 of its 16 steps (0 to 15).
    const Case cases[] = {{"MasterBypassID", "Master Bypass", 2, 0, 0.0},
                          {"0", "Delay L", 2048, 1, 0.5},
                          {"1", "Note L", 16, 0, 3.0 / 15.0},
                          {"8", "Sync Left", 2, 0, 1.0},
                          {"9", "Sync Right", 2, 0, 0.0},
                          {"13", "Gain", 2048, 1, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(instance.text(epGetParameterName, c.id), c.name);
        int32_t steps = 0;
        int32_t type = -1;
        double defaultValue = -1.0;
        EXPECT_EQ(instance.call(epGetParameterNumberOfSteps, c.id, &steps), 0);
        EXPECT_EQ(instance.call(epGetParameterType, c.id, &type), 0);
        EXPECT_EQ(instance.call(epGetParameterDefaultNormalizedValue, c.id, &defaultValue), 0);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(type, c.type);
        EXPECT_NEAR(defaultValue, c.defaultValue, 1e-9);
        // The second byte is a guard; its 0x55 surviving shows the flag is written as a single
        // byte.
        uint8_t automatable[2] = {0, 0x55};
        EXPECT_EQ(instance.call(epGetParameterIsAutomatable, c.id, automatable), 0);
        EXPECT_EQ(automatable[0], 1);
        EXPECT_EQ(automatable[1], 0x55); // one byte written
    }
    // Length 6 cuts "Master Bypass" to "Master", while 100 or -1 gives the whole name and 0 gives
    // empty text.
    const std::pair<int32_t, const char*> lengths[] = {
        {6, "Master"}, {100, "Master Bypass"}, {-1, "Master Bypass"}, {0, ""}};
    for (auto [length, name] : lengths) {
        SCOPED_TRACE(length);
        String s;
        EXPECT_EQ(instance.call(epGetParameterNameOfLength, "MasterBypassID", static_cast<void*>(&s), length), 0);
        EXPECT_EQ(s.str(), name);
    }
    String shortName;
    // The same cut applies to client names: 5 characters of "Delay L" are "Delay".
    EXPECT_EQ(instance.call(epGetParameterNameOfLength, "0", static_cast<void*>(&shortName), int32_t(5)), 0);
    EXPECT_EQ(shortName.str(), "Delay");
    // "14" names no parameter, so the name lookup is refused.
    EXPECT_EQ(instance.call(epGetParameterName, "14", static_cast<void*>(&shortName)), -20001);
}

TEST(AaxEffectParameters, TextsBothWays)
{
    Host host;
    Instance instance(host, createParameters());
    String text;
    // Delay L at 0.25 reads as 500.00, formatted with two decimals.
    EXPECT_EQ(instance.call(epGetParameterStringFromValue, "0", 0.25, static_cast<void*>(&text), int32_t(32)), 0);
    EXPECT_EQ(text.str(), "500.00");
    EXPECT_EQ(
        instance.call(epGetParameterStringFromValue, "MasterBypassID", 1.0, static_cast<void*>(&text), int32_t(8)), 0);
    EXPECT_EQ(text.str(), "on");
    EXPECT_EQ(
        instance.call(epGetParameterStringFromValue, "MasterBypassID", 0.0, static_cast<void*>(&text), int32_t(8)), 0);
    EXPECT_EQ(text.str(), "off");

    struct FromText {
        const char* id;
        const char* text;
        int32_t result;
        double value;
    };
    // Bypass parsing is exact: only "on" gives 1.0, while "On", "off" and empty text give 0.0.
    // "500" reads back to 0.25 for Delay L. Unparsable text fails and leaves the value at -7.
    const FromText cases[] = {{"MasterBypassID", "on", 0, 1.0},
                              {"MasterBypassID", "On", 0, 0.0},
                              {"MasterBypassID", "off", 0, 0.0},
                              {"MasterBypassID", "", 0, 0.0},
                              {"0", "500", 0, 0.25},
                              {"0", "abc", -20002, -7.0}};
    for (const FromText& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.text);
        String in = makeString(c.text);
        double value = -7.0;
        EXPECT_EQ(instance.call(epGetParameterValueFromString, c.id, &value, static_cast<const void*>(&in)), c.result);
        EXPECT_NEAR(value, c.value, 1e-9);
    }
    double fromNothing = -7.0; // no text reads as empty
    EXPECT_EQ(
        instance.call(epGetParameterValueFromString, "MasterBypassID", &fromNothing, static_cast<const void*>(nullptr)),
        0);
    EXPECT_EQ(fromNothing, 0.0);

    // The current value's text is bounded by the host's maximum length.
    ASSERT_EQ(instance.call(epSetParameterNormalizedValue, "0", 0.25), 0);
    // The length counts a terminator, so a limit of n keeps at most n - 1 characters: 4 keeps
    // "500" and 1 keeps nothing. Zero and negative limits also give empty text, and the stale text
    // is replaced in every case.
    const std::pair<int32_t, const char*> bounded[] = {{32, "500.00"}, {100, "500.00"}, {4, "500"},
                                                       {1, ""},        {0, ""},         {-5, ""}};
    for (auto [length, expected] : bounded) {
        SCOPED_TRACE(length);
        String s = makeString("stale");
        EXPECT_EQ(instance.call(epGetParameterValueString, "0", static_cast<void*>(&s), length), 0);
        EXPECT_EQ(s.str(), expected);
    }
}

// For every client parameter the text of a value reads back as a value with
// the same text, and the current value's text is the text of that value.
TEST(AaxEffectParameters, EveryParametersTextReadsBack)
{
    Host host;
    Instance instance(host, createParameters());
    // Covers all fourteen client parameters at seven values, from both ends of the range to points
    // between.
    for (int32_t index = 0; index < 14; ++index) {
        const std::string id = std::to_string(index);
        for (double value : {0.0, 0.1, 0.25, 0.5, 0.77, 0.999, 1.0}) {
            SCOPED_TRACE(id + " at " + std::to_string(value));
            String text;
            ASSERT_EQ(
                instance.call(epGetParameterStringFromValue, id.c_str(), value, static_cast<void*>(&text), int32_t(32)),
                0);
            EXPECT_FALSE(text.str().empty());
            double back = -1.0;
            ASSERT_EQ(instance.call(epGetParameterValueFromString, id.c_str(), &back, static_cast<const void*>(&text)),
                      0);
            EXPECT_GE(back, 0.0);
            EXPECT_LE(back, 1.0);
            String again;
            // The result is not checked here; the text comparison carries the check, since back
            // need not equal value.
            instance.call(epGetParameterStringFromValue, id.c_str(), back, static_cast<void*>(&again), int32_t(32));
            EXPECT_EQ(again.str(), text.str());

            ASSERT_EQ(instance.call(epSetParameterNormalizedValue, id.c_str(), value), 0);
            String current;
            instance.call(epGetParameterValueString, id.c_str(), static_cast<void*>(&current), int32_t(32));
            // Setting the value and asking for its text gives the same text as converting the
            // value directly, so both paths format alike.
            EXPECT_EQ(current.str(), text.str());
        }
    }
}

TEST(AaxEffectParameters, BypassAndRelativeChangesAndTheChangeCounter)
{
    Host host;
    Instance instance(host, createParameters());
    auto normalized = [&](const char* id) {
        double v = -1.0;
        instance.call(epGetParameterNormalizedValue, id, &v);
        return v;
    };
    auto changes = [&] {
        int32_t n = -1;
        instance.call(epGetNumberOfChanges, &n);
        return n;
    };
    // The counter's starting value is taken as the baseline rather than assumed zero.
    int32_t start = changes();

    EXPECT_EQ(instance.call(epSetParameterNormalizedValue, "MasterBypassID", 0.7), 0);
    // 0.7 is at least one half, so the bypass snaps to exactly 1.0.
    EXPECT_EQ(normalized("MasterBypassID"), 1.0);
    String s;
    instance.call(epGetParameterValueString, "MasterBypassID", static_cast<void*>(&s), int32_t(32));
    EXPECT_EQ(s.str(), "on");
    // The bypass stays on while 1 + delta is at least one half.
    EXPECT_EQ(instance.call(epSetParameterNormalizedRelative, "MasterBypassID", -0.5), 0);
    EXPECT_EQ(normalized("MasterBypassID"), 1.0);
    // 1.0 - 0.6 = 0.4 is below one half, so the bypass turns off.
    EXPECT_EQ(instance.call(epSetParameterNormalizedRelative, "MasterBypassID", -0.6), 0);
    EXPECT_EQ(normalized("MasterBypassID"), 0.0);
    // From off, 0.0 + 0.2 = 0.2 stays below one half, so it stays off.
    EXPECT_EQ(instance.call(epSetParameterNormalizedRelative, "MasterBypassID", 0.2), 0);
    EXPECT_EQ(normalized("MasterBypassID"), 0.0);
    EXPECT_EQ(changes(), start); // the bypass is not counted

    // Three counted changes: 0.9, then 0.9 + 0.5 clamped to 1.0, then 1.0 - 2.0 clamped to 0.0.
    instance.call(epSetParameterNormalizedValue, "2", 0.9);
    instance.call(epSetParameterNormalizedRelative, "2", 0.5);
    EXPECT_EQ(normalized("2"), 1.0);
    instance.call(epSetParameterNormalizedRelative, "2", -2.0);
    EXPECT_EQ(normalized("2"), 0.0);
    EXPECT_EQ(changes(), start + 3);
    // "15" names no parameter, so it is refused and not counted.
    EXPECT_EQ(instance.call(epSetParameterNormalizedValue, "15", 0.5), -20001);
    EXPECT_EQ(changes(), start + 3);
}

TEST(AaxEffectParameters, ChunkRoundTripAndRefusals)
{
    Host host;
    Instance first(host, createParameters());
    int32_t chunks = 0;
    EXPECT_EQ(first.call(epGetNumberOfChunks, &chunks), 0);
    EXPECT_EQ(chunks, 1);
    uint32_t id = 0;
    EXPECT_EQ(first.call(epGetChunkIDFromIndex, int32_t(0), &id), 0);
    EXPECT_EQ(id, 0x506B6974u);
    // id is preset to 9 so the test can see that the refused index writes zero.
    id = 9;
    EXPECT_EQ(first.call(epGetChunkIDFromIndex, int32_t(1), &id), -20006);
    EXPECT_EQ(id, 0u);
    uint32_t size = 9;
    // An unknown chunk ID is refused, and size is zeroed.
    EXPECT_EQ(first.call(epGetChunkSize, uint32_t(0x61626364), &size), -20007);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(first.call(epGetChunkSize, uint32_t(0x506B6974), &size), 0);
    ASSERT_EQ(size, 80u);

    first.call(epSetParameterNormalizedValue, "0", 0.125);
    first.call(epSetParameterNormalizedValue, "8", 0.0);
    std::vector<uint8_t> saved = makeChunkBuffer(size);
    ASSERT_EQ(first.call(epGetChunk, uint32_t(0x506B6974), static_cast<void*>(saved.data())), 0);
    // The size field written into the chunk matches the 80 that GetChunkSize reported.
    EXPECT_EQ(chunkSize(saved), 80);
    const uint8_t magic[4] = {0x0B, 0x20, 0xBA, 0x92};
    // Four fixed bytes sit at offset 56 of the chunk; the bad-magic refusal below corrupts the
    // first of them.
    EXPECT_EQ(std::memcmp(saved.data() + 56, magic, 4), 0);
    // The 0x55 guard makes the written 1 visible.
    uint8_t equal = 0x55;
    EXPECT_EQ(first.call(epCompareActiveChunk, static_cast<const void*>(saved.data()), &equal), 0);
    EXPECT_EQ(equal, 1);
    // Changing parameter 3 after saving makes the live state differ from the chunk, so the compare
    // gives 0.
    first.call(epSetParameterNormalizedValue, "3", 0.9);
    EXPECT_EQ(first.call(epCompareActiveChunk, static_cast<const void*>(saved.data()), &equal), 0);
    EXPECT_EQ(equal, 0);

    // A fresh instance loads the saved chunk; 0.125 and 0.0 come back exactly, and its live state
    // then compares equal.
    Instance second(host, createParameters());
    ASSERT_EQ(second.call(epSetChunk, uint32_t(0x506B6974), static_cast<const void*>(saved.data())), 0);
    double value = 0.0;
    second.call(epGetParameterNormalizedValue, "0", &value);
    EXPECT_EQ(value, 0.125);
    second.call(epGetParameterNormalizedValue, "8", &value);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(second.call(epCompareActiveChunk, static_cast<const void*>(saved.data()), &equal), 0);
    EXPECT_EQ(equal, 1);

    // Refused chunks change nothing.
    std::vector<uint8_t> badMagic = saved;
    // Flipping every bit of the first magic byte.
    badMagic[56] ^= 0xFF;
    std::vector<uint8_t> negative = saved;
    // One size field is negative, the other too small for the data.
    setChunkSize(negative, -1);
    std::vector<uint8_t> shortened = saved;
    setChunkSize(shortened, 10);
    struct Refusal {
        const char* what;
        uint32_t id;
        const void* chunk;
    };
    const Refusal refusals[] = {{"bad magic", 0x506B6974, badMagic.data()},
                                {"negative size", 0x506B6974, negative.data()},
                                {"short", 0x506B6974, shortened.data()},
                                {"other id", 0x61626364, saved.data()},
                                {"null", 0x506B6974, nullptr}};
    // 0.75 differs from the chunk's 0.125, so any load that was wrongly accepted would show.
    second.call(epSetParameterNormalizedValue, "0", 0.75);
    int32_t before = 0;
    second.call(epGetNumberOfChanges, &before);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(second.call(epSetChunk, r.id, r.chunk), -20007);
        second.call(epGetParameterNormalizedValue, "0", &value);
        EXPECT_EQ(value, 0.75);
    }
    int32_t after = 0;
    second.call(epGetNumberOfChanges, &after);
    // Refused loads also leave the change counter as it was.
    EXPECT_EQ(after, before);
    // Writing the chunk into a null buffer is refused.
    EXPECT_EQ(second.call(epGetChunk, uint32_t(0x506B6974), static_cast<void*>(nullptr)), -20007);
    // Comparing against a null chunk succeeds but reports not equal.
    EXPECT_EQ(second.call(epCompareActiveChunk, static_cast<const void*>(nullptr), &equal), 0);
    EXPECT_EQ(equal, 0);
}

TEST(AaxEffectParameters, EditorGesturesReachTheAutomationDelegate)
{
    Host host;
    Instance instance(host, createParameters());
    void* link = nullptr;
    ASSERT_EQ(queryInterface(instance.object, kPluginClient, &link), 0);
    // The client object is reached through the plugin-client face by calling its clientGetClient
    // slot.
    plugkit::Client* client = callSlot<plugkit::Client*>(link, clientGetClient);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->hostCommand()->hostKind(), plugkit::DawKind::protools);
    instance.controller->delegateCalls.clear();
    client->parameter(3)->beginGesture();
    client->parameter(3)->asFloat()->setFromEditorNormalized(0.25);
    client->parameter(3)->endGesture();
    // Begin, set and end map to Touch, SetValue and Release on the delegate, with the client index
    // 3 itself and not shifted by the bypass.
    EXPECT_EQ(instance.controller->delegateCalls, (std::vector<std::string>{"Touch(3)", "SetValue(3)", "Release(3)"}));
    ASSERT_EQ(instance.controller->postedValues.size(), 1u);
    // The posted value is checked only to within 1e-7.
    EXPECT_NEAR(instance.controller->postedValues[0], 0.25, 1e-7);
    // Releases the reference the query took.
    release(link);
}

} // namespace
