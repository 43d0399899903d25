// The VST2 plug-in host against a scripted plug-in: the opcodes and arguments
// it sends, the state rules, every refusal with its exact text, and the
// records and buffers it hands over.
#include "plugkit/host/vst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace plugkit;
using namespace vst2;

namespace {

struct Call {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* pointer;
    float opt;
};

// A plug-in whose answers the test sets. It records every call it gets and
// copies what the host hands over while the call lasts.
struct ScriptedPlugin {
    // The record handed to the host; its object field points back at this plug-in, which is how
    // the static callbacks find their state, so the plug-in must outlive every host built on its
    // effect, and a copy's effect.object would still point at the original.
    AEffect effect{};
    // Only the dispatcher appends here; the three other function slots log to events instead, so a
    // test can check the two kinds of traffic apart.
    std::vector<Call> calls;
    std::vector<std::string> events; // processReplacing, setParameter, getParameter

    // Returned by every dispatcher opcode except effGetChunk, which returns chunkSize, and
    // effClose, which returns 0.
    intptr_t answer = 0; // what dispatcher calls return unless handled below
    std::string text;    // written by the text queries when writeText is set
    bool writeText = true;
    // Takes precedence over text and writeText and is copied byte for byte, so a test can leave
    // the host's buffer with no zero, or with bytes before the zero that are not text.
    std::vector<uint8_t> rawText; // when not empty: written instead of text (no zero added)
    // Handed out by address on effEditGetRect when giveRect is set; the address stays valid as
    // long as this plug-in object does.
    ERect rect{};
    bool giveRect = true;
    // Records whether the host cleared its out-pointer before asking, so the case where no
    // rectangle is given can be told apart from a stale pointer.
    bool rectPointerWasNull = false;
    std::vector<uint8_t> chunk;
    // Returned as the chunk's size independently of chunk's real length, so a test can announce a
    // size the buffer does not have (for example INT32_MAX + 1 with four bytes) and check that the
    // host never reads it.
    intptr_t chunkSize = 0;
    bool giveChunkPointer = true;
    // Index 0 is the record passed in value (inputs), index 1 the one passed in ptr (outputs).
    std::vector<uint8_t> arrangementBytes[2]; // input and output records as handed over
    std::vector<uint8_t> chunkReceived;
    // The parameter callbacks index this array directly, so the indices the tests use (0 and 2)
    // must stay below 4.
    float parameterValues[4] = {};
    float** lastInputs = nullptr;
    float** lastOutputs = nullptr;
    // Starts at -1 so a test can tell "never processed" from a call with zero frames.
    int32_t lastFrames = -1;

    // Only these fields are set; flags stay 0, so chunk support is off unless a test turns it on.
    // The latency of 37 lets a test see when the host reads initialDelay: 0 before the first
    // resume, 37 after it.
    ScriptedPlugin()
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatcher;
        effect.processReplacing = &processReplacing;
        effect.setParameter = &setParameter;
        effect.getParameter = &getParameter;
        effect.object = this;
        effect.initialDelay = 37;
    }

    static ScriptedPlugin* of(AEffect* e) { return static_cast<ScriptedPlugin*>(e->object); }

    // Every call is recorded first, before the opcode is handled, so even opcodes the switch does
    // not know show up in calls with all five arguments.
    static intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        ScriptedPlugin* self = of(e);
        self->calls.push_back({opcode, index, value, ptr, opt});
        switch (opcode) {
        case effGetProductString:
        case effGetEffectName:
        case effGetVendorString:
            // The copies go into the host's buffer without knowing its size; the longest write in
            // the tests is the 256-byte raw case, so these cases rely on the host's buffer holding
            // at least that much.
            if (!self->rawText.empty())
                std::memcpy(ptr, self->rawText.data(), self->rawText.size());
            else if (self->writeText)
                std::memcpy(ptr, self->text.c_str(), self->text.size() + 1);
            return self->answer;
        case effEditGetRect:
            // ptr points at the host's ERect pointer; reading it before writing shows whether the
            // host passed that pointer in as null.
            self->rectPointerWasNull = *static_cast<ERect**>(ptr) == nullptr;
            if (self->giveRect)
                *static_cast<ERect**>(ptr) = &self->rect;
            return self->answer;
        case effGetChunk:
            if (self->giveChunkPointer)
                *static_cast<void**>(ptr) = self->chunk.data();
            // The size comes from chunkSize, not answer, and the data pointer is written only when
            // giveChunkPointer is set.
            return self->chunkSize;
        case effSetChunk:
            // Copied while the call lasts, value being the byte count, so later checks do not
            // depend on the host's buffer still existing.
            self->chunkReceived.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + value);
            return self->answer;
        case effSetSpeakerArrangement: {
            // The input record travels in value as an integer and the output record in ptr; the
            // array keeps that order so side 0 is inputs.
            const VstSpeakerArrangement* records[2] = {reinterpret_cast<const VstSpeakerArrangement*>(value),
                                                       static_cast<const VstSpeakerArrangement*>(ptr)};
            int side = 0;
            for (const VstSpeakerArrangement* record : records) {
                // Copied whole, as plug-ins do: the published record holds 8
                // speakers, and more follow it when there are more channels.
                size_t speakers = record->numChannels > 8 ? size_t(record->numChannels) : 8;
                // For 12 channels this is 8 + 112 × 12 = 1352 bytes; for 2 channels the minimum of
                // 8 speakers gives 8 + 896 = 904.
                size_t bytes = 8 + 112 * speakers;
                const auto* begin = reinterpret_cast<const uint8_t*>(record);
                self->arrangementBytes[side++].assign(begin, begin + bytes);
            }
            return self->answer;
        }
        case effClose:
            // The plug-in frees itself: anything that still calls it fails.
            e->dispatcher = &closedDispatcher;
            e->processReplacing = &closedProcess;
            e->setParameter = &closedSetParameter;
            e->getParameter = &closedGetParameter;
            return 0;
        default:
            return self->answer;
        }
    }

    static intptr_t closedDispatcher(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
    {
        // ADD_FAILURE is non-fatal, so the test keeps running and each stray call after close is
        // reported on its own.
        ADD_FAILURE() << "dispatcher called after effClose, opcode " << opcode;
        return 0;
    }
    static void closedProcess(AEffect*, float**, float**, int32_t)
    {
        ADD_FAILURE() << "processReplacing after effClose";
    }
    static void closedSetParameter(AEffect*, int32_t, float) { ADD_FAILURE() << "setParameter after effClose"; }
    static float closedGetParameter(AEffect*, int32_t)
    {
        ADD_FAILURE() << "getParameter after effClose";
        return 0.0f;
    }

    // Only the buffer pointers and frame count are kept; no samples are touched, so tests compare
    // the pointers to check the host passes its arrays through unchanged.
    static void processReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames)
    {
        ScriptedPlugin* self = of(e);
        self->events.push_back("process");
        self->lastInputs = inputs;
        self->lastOutputs = outputs;
        self->lastFrames = frames;
    }
    static void setParameter(AEffect* e, int32_t index, float value)
    {
        of(e)->events.push_back("set " + std::to_string(index));
        of(e)->parameterValues[index] = value;
    }
    static float getParameter(AEffect* e, int32_t index)
    {
        of(e)->events.push_back("get " + std::to_string(index));
        return of(e)->parameterValues[index];
    }

    // Used to check that effClose went out exactly once, even though the close test calls shutDown
    // a second time.
    int countOpcode(int32_t opcode) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.opcode == opcode ? 1 : 0;
        return n;
    }
};

// Maps both outcomes to one comparable string, "(success)" or the failure text, so a single
// EXPECT_EQ covers either; it relies on failure being set whenever ok() is false.
std::string failureText(HostResult r)
{
    return r.ok() ? std::string("(success)") : std::string(r.failure);
}

// Uses the Vec's length rather than a terminating zero, and maps a Vec with no storage to the
// empty string.
std::string toText(const Vec<char>& text)
{
    return std::string(text.ptr() == nullptr ? "" : text.ptr(), text.length());
}

} // namespace

TEST(VstPluginHost, StartsSuspendedAndProcessesOnlyWhileResumed)
{
    ScriptedPlugin plugin;
    VSTPluginHost host(&plugin.effect);
    float in[2][4] = {}, out[2][4] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};

    EXPECT_TRUE(host.suspended());
    // The refusal comes before any callback, which the empty events list below confirms.
    EXPECT_EQ(failureText(host.processBuffers(inputs, outputs, 4)),
              "Cannot process audio with VST plugin while suspended");
    EXPECT_TRUE(plugin.events.empty());

    ASSERT_TRUE(host.changeSampleRate(48000.0f).ok());
    ASSERT_TRUE(host.changeMaxBlockSize(256).ok());
    ASSERT_EQ(plugin.calls.size(), 2u);
    EXPECT_EQ(plugin.calls[0].opcode, effSetSampleRate);
    EXPECT_EQ(plugin.calls[0].opt, 48000.0f);
    // The rate travels only in opt; value stays 0.
    EXPECT_EQ(plugin.calls[0].value, 0);
    EXPECT_EQ(plugin.calls[1].opcode, effSetBlockSize);
    EXPECT_EQ(plugin.calls[1].value, 256);
    // Still 0 although initialDelay is 37: the latency is read on resume, not at setup.
    EXPECT_EQ(host.latencyFrames(), 0);

    ASSERT_TRUE(host.resume().ok());
    EXPECT_FALSE(host.suspended());
    EXPECT_EQ(plugin.calls.back().opcode, effMainsChanged);
    EXPECT_EQ(plugin.calls.back().value, 1);
    EXPECT_EQ(host.latencyFrames(), 37);

    ASSERT_TRUE(host.processBuffers(inputs, outputs, 4).ok());
    ASSERT_TRUE(host.processBuffers(inputs, outputs, 3).ok());
    EXPECT_EQ(plugin.events.size(), 2u);
    EXPECT_EQ(plugin.lastInputs, inputs);
    EXPECT_EQ(plugin.lastOutputs, outputs);
    EXPECT_EQ(plugin.lastFrames, 3);
    // 4 + 3 frames; the refused call with -1 frames below leaves the total at 7.
    EXPECT_EQ(host.framesProcessed(), 7);
    EXPECT_EQ(failureText(host.processBuffers(inputs, outputs, -1)), "Negative frame count for VST plugin");
    EXPECT_EQ(host.framesProcessed(), 7);

    // A later resume reads the latency again.
    plugin.effect.initialDelay = 5;
    // Suspending keeps the old latency of 37 even though initialDelay is now 5; only the next
    // resume picks up 5.
    ASSERT_TRUE(host.suspend().ok());
    EXPECT_EQ(plugin.calls.back().opcode, effMainsChanged);
    EXPECT_EQ(plugin.calls.back().value, 0);
    EXPECT_TRUE(host.suspended());
    EXPECT_EQ(host.latencyFrames(), 37);
    EXPECT_EQ(failureText(host.processBuffers(inputs, outputs, 4)),
              "Cannot process audio with VST plugin while suspended");
    ASSERT_TRUE(host.resume().ok());
    EXPECT_EQ(host.latencyFrames(), 5);
}

TEST(VstPluginHost, WhileResumedRefusesSetupAndCloseAndChangesNothing)
{
    ScriptedPlugin plugin;
    VSTPluginHost host(&plugin.effect);
    ASSERT_TRUE(host.resume().ok());
    size_t callsBefore = plugin.calls.size();

    // The captureless lambdas below convert to plain function pointers, which is what run holds.
    struct Case {
        const char* name;
        HostResult (*run)(VSTPluginHost&);
        const char* message;
    };
    const Case cases[] = {
        {"sample rate", [](VSTPluginHost& h) { return h.changeSampleRate(44100.0f); },
         "Cannot set sample rate of VST plugin while not suspended"},
        {"block size", [](VSTPluginHost& h) { return h.changeMaxBlockSize(512); },
         "Cannot set block sizeof VST plugin while not suspended"},
        {"close", [](VSTPluginHost& h) { return h.shutDown(); }, "Cannot close VST plugin while not suspended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(c.run(host)), c.message);
        // An unchanged call count shows that each refusal happens before anything is dispatched to
        // the plug-in.
        EXPECT_EQ(plugin.calls.size(), callsBefore);
        EXPECT_FALSE(host.suspended());
    }
}

TEST(VstPluginHost, DeclaresChannelsInWholeRecordsAndReportsTheAnswer)
{
    struct Case {
        int32_t inputs, outputs;
        intptr_t answer;
        int32_t wantInputs, wantOutputs;
        bool accepted;
    };
    // Fields: requested inputs and outputs, the plug-in's answer, the counts expected in the two
    // records, and the expected acceptance; for example, {-3, 1, ...} yields records of 0 and 1
    // channels.
    const Case cases[] = {
        {2, 2, 1, 2, 2, true},   {2, 2, 0, 2, 2, false}, // a refusal is reported as one
        {1, 12, 1, 1, 12, true}, {-3, 1, 1, 0, 1, true}, // negative counts become 0
        {0, -1, 0, 0, 0, false}, {8, 9, 1, 8, 9, true},  {7, 1024, 1, 7, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " -> " + std::to_string(c.outputs));
        ScriptedPlugin plugin;
        plugin.answer = c.answer;
        VSTPluginHost host(&plugin.effect);
        // Starts opposite to the expected value, so the test proves the host writes accepted in
        // both directions.
        bool accepted = !c.accepted;
        // A refusal by the plug-in (answer 0) is still ok(); only accepted carries it.
        ASSERT_TRUE(host.declareChannels(c.inputs, c.outputs, accepted).ok());
        EXPECT_EQ(accepted, c.accepted);
        ASSERT_EQ(plugin.calls.size(), 1u);
        EXPECT_EQ(plugin.calls[0].opcode, effSetSpeakerArrangement);
        EXPECT_EQ(plugin.calls[0].index, 0);
        const int32_t want[2] = {c.wantInputs, c.wantOutputs};
        for (int side = 0; side < 2; ++side) {
            // The model: type -1, the count, then 112 zero bytes per speaker,
            // for at least the 8 speakers of the published record.
            const size_t speakers = want[side] > 8 ? size_t(want[side]) : 8;
            std::vector<uint8_t> model(8 + 112 * speakers, 0);
            const int32_t type = -1;
            // The header is copied in native byte order, matching a record laid out in memory.
            std::memcpy(model.data(), &type, 4);
            std::memcpy(model.data() + 4, &want[side], 4);
            EXPECT_EQ(plugin.arrangementBytes[side], model) << "side " << side;
        }
    }

    ScriptedPlugin plugin;
    VSTPluginHost host(&plugin.effect);
    bool accepted = true;
    // 1025 is refused before anything is dispatched, while 1024 was accepted above.
    EXPECT_EQ(failureText(host.declareChannels(2, 1025, accepted)), "Too many channels for VST plugin");
    EXPECT_TRUE(plugin.calls.empty());
}

TEST(VstPluginHost, ParametersAndProgramsGoStraightThrough)
{
    ScriptedPlugin plugin;
    // Every dispatcher call returns 3, so currentProgram reports 3 no matter which program was
    // selected.
    plugin.answer = 3;
    VSTPluginHost host(&plugin.effect);
    ASSERT_TRUE(host.writeParameter(2, 0.625f).ok());
    float value = -1.0f;
    ASSERT_TRUE(host.readParameter(2, value).ok());
    EXPECT_EQ(value, 0.625f);
    // Parameters go through setParameter and getParameter rather than the dispatcher, so calls
    // holds only the two program opcodes checked below.
    EXPECT_EQ(plugin.events, (std::vector<std::string>{"set 2", "get 2"}));

    ASSERT_TRUE(host.selectProgram(4).ok());
    int32_t program = -1;
    ASSERT_TRUE(host.currentProgram(program).ok());
    EXPECT_EQ(program, 3);
    ASSERT_EQ(plugin.calls.size(), 2u);
    EXPECT_EQ(plugin.calls[0].opcode, effSetProgram);
    EXPECT_EQ(plugin.calls[0].value, 4);
    EXPECT_EQ(plugin.calls[1].opcode, effGetProgram);

    int parent = 0;
    ASSERT_TRUE(host.attachEditor(&parent).ok());
    ASSERT_TRUE(host.detachEditor().ok());
    EXPECT_EQ(plugin.calls[2].opcode, effEditOpen);
    // The parent handle reaches the plug-in unchanged as ptr.
    EXPECT_EQ(plugin.calls[2].pointer, &parent);
    EXPECT_EQ(plugin.calls[3].opcode, effEditClose);
}

TEST(VstPluginHost, MissingFunctionsAreRefused)
{
    ScriptedPlugin plugin;
    plugin.effect.processReplacing = nullptr;
    plugin.effect.setParameter = nullptr;
    plugin.effect.getParameter = nullptr;
    VSTPluginHost host(&plugin.effect);
    ASSERT_TRUE(host.resume().ok());
    float* none[1] = {nullptr};
    // Even a zero-frame call is refused when processReplacing is missing, and no frames are
    // counted.
    EXPECT_EQ(failureText(host.processBuffers(none, none, 0)), "VST plugin has no processReplacing");
    EXPECT_EQ(host.framesProcessed(), 0);
    EXPECT_EQ(failureText(host.writeParameter(0, 0.5f)), "VST plugin has no parameter function");
    float value = 0.0f;
    EXPECT_EQ(failureText(host.readParameter(0, value)), "VST plugin has no parameter function");

    // A host built on no effect refuses with the same text it gives after close.
    VSTPluginHost nothing(nullptr);
    EXPECT_EQ(failureText(nothing.resume()), "No open VST plugin");
}

TEST(VstPluginHost, StoresChunksOnlyFromPluginsThatHaveThem)
{
    {
        SCOPED_TRACE("every flag but chunks");
        ScriptedPlugin plugin;
        // Every other bit is set, so the refusal can come only from the chunk bit.
        plugin.effect.flags = ~int32_t(effFlagsProgramChunks);
        VSTPluginHost host(&plugin.effect);
        Vec<uint8_t> bytes;
        EXPECT_EQ(failureText(host.storeChunk(bytes)), "This VST doesn't support chunks");
        EXPECT_TRUE(plugin.calls.empty());
        EXPECT_EQ(bytes.length(), 0u);
    }
    struct Case {
        const char* name;
        intptr_t size;
        bool pointer;
    };
    // A size of 0, a negative size, and a positive size with no pointer all give the same
    // empty-chunk failure.
    const Case empty[] = {{"size 0", 0, true}, {"negative size", -8, true}, {"no pointer", 4, false}};
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        ScriptedPlugin plugin;
        plugin.effect.flags = effFlagsProgramChunks;
        plugin.chunk = {1, 2, 3, 4};
        plugin.chunkSize = c.size;
        plugin.giveChunkPointer = c.pointer;
        VSTPluginHost host(&plugin.effect);
        Vec<uint8_t> bytes;
        EXPECT_EQ(failureText(host.storeChunk(bytes)), "effGetChunk returned an empty chunk");
        EXPECT_EQ(bytes.length(), 0u);
    }
#if INTPTR_MAX > INT32_MAX
    {
        // A size no chunk can have (restoreChunk takes 32-bit lengths): the
        // plug-in's buffer is not read.
        const intptr_t sizes[] = {intptr_t(INT32_MAX) + 1, intptr_t(1) << 40, INTPTR_MAX};
        // Each size is far beyond the 4 bytes in chunk, so any read of that length by the host
        // would run past the buffer.
        for (intptr_t size : sizes) {
            SCOPED_TRACE(size);
            ScriptedPlugin plugin;
            plugin.effect.flags = effFlagsProgramChunks;
            plugin.chunk = {1, 2, 3, 4};
            plugin.chunkSize = size;
            VSTPluginHost host(&plugin.effect);
            Vec<uint8_t> bytes;
            EXPECT_EQ(failureText(host.storeChunk(bytes)), "Invalid chunk for VST plugin");
            EXPECT_EQ(bytes.length(), 0u);
        }
    }
#endif
    ScriptedPlugin plugin;
    plugin.effect.flags = effFlagsProgramChunks;
    plugin.chunk = {9, 8, 7, 6, 5};
    plugin.chunkSize = 5;
    VSTPluginHost host(&plugin.effect);
    Vec<uint8_t> bytes;
    ASSERT_TRUE(host.storeChunk(bytes).ok());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), plugin.chunk);
    // A different address shows that the host copies the bytes instead of keeping the plug-in's
    // pointer.
    EXPECT_NE(bytes.ptr(), plugin.chunk.data());
    EXPECT_EQ(plugin.calls[0].opcode, effGetChunk);
    EXPECT_EQ(plugin.calls[0].index, 0);
}

TEST(VstPluginHost, RestoresChunksAcceptedOnlyWithAnswerOne)
{
    const uint8_t bytes[] = {1, 2, 3};
    const struct {
        intptr_t answer;
        bool ok;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedPlugin plugin;
        plugin.answer = c.answer;
        VSTPluginHost host(&plugin.effect);
        HostResult r = host.restoreChunk(bytes, 3);
        EXPECT_EQ(failureText(r), c.ok ? "(success)" : "effSetChunk failed");
        ASSERT_EQ(plugin.calls.size(), 1u);
        EXPECT_EQ(plugin.calls[0].opcode, effSetChunk);
        EXPECT_EQ(plugin.calls[0].index, 0);
        EXPECT_EQ(plugin.calls[0].value, 3);
        // The bytes reach the plug-in in full even when it then refuses them.
        EXPECT_EQ(plugin.chunkReceived, std::vector<uint8_t>(bytes, bytes + 3));
    }
    ScriptedPlugin plugin;
    VSTPluginHost host(&plugin.effect);
    // A negative length, or a null pointer with a length, is refused before anything is
    // dispatched.
    EXPECT_EQ(failureText(host.restoreChunk(bytes, -1)), "Invalid chunk for VST plugin");
    EXPECT_EQ(failureText(host.restoreChunk(nullptr, 2)), "Invalid chunk for VST plugin");
    EXPECT_TRUE(plugin.calls.empty());
}

TEST(VstPluginHost, TextQueriesReadUpToTheZeroWithinTheBuffer)
{
    struct Query {
        const char* name;
        int32_t opcode;
        // A member-function pointer lets one loop run all three queries over the same cases.
        HostResult (VSTPluginHost::*run)(Vec<char>&);
    };
    const Query queries[] = {{"product", effGetProductString, &VSTPluginHost::productText},
                             {"effect name", effGetEffectName, &VSTPluginHost::effectNameText},
                             {"vendor", effGetVendorString, &VSTPluginHost::vendorText}};
    const std::string longText(100, 'k'); // past the standard's 64 characters
    struct Case {
        const char* name;
        std::string text;
        bool write;
        std::vector<uint8_t> raw;
        std::string expected;
    };
    // Each case holds the text, whether to write it, raw bytes that override both, and the
    // expected result; for example, raw bytes a, FF, FF, b, 0 give "a\xFF\xFFb", because FF is
    // kept as text and only the zero ends it.
    std::vector<Case> cases = {
        {"plain", "Korvelle", true, {}, "Korvelle"},
        {"empty", "", true, {}, ""},
        // The buffer's fill is no end mark: only a zero ends the text; a
        // buffer left as it was filled is no text at all.
        {"nothing written", "", false, {}, ""},
        {"Windows-1252 letter", "Gr\xFFne Audio", true, {}, "Gr\xFFne Audio"},
        {"fill bytes then a zero",
         "",
         false,
         {'a', 0xFF, 0xFF, 'b', 0},
         "a\xFF\xFF"
         "b"},
        {"long", longText, true, {}, longText},
        {"no zero in the buffer", "", false, std::vector<uint8_t>(256, 'a'), std::string(256, 'a')},
        {"high bytes kept", "", false, {'a', 0xC3, 0xA9, 0}, "a\xC3\xA9"},
    };
    for (const Query& q : queries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(q.name) + ": " + c.name);
            ScriptedPlugin plugin;
            plugin.text = c.text;
            plugin.writeText = c.write;
            plugin.rawText = c.raw;
            VSTPluginHost host(&plugin.effect);
            Vec<char> text;
            // Every query reports success, even when the plug-in wrote nothing.
            ASSERT_TRUE((host.*q.run)(text).ok());
            EXPECT_EQ(toText(text), c.expected);
            ASSERT_EQ(plugin.calls.size(), 1u);
            EXPECT_EQ(plugin.calls[0].opcode, q.opcode);
        }
    }
}

TEST(VstPluginHost, EditorSizeFromTheRectangleOrZero)
{
    {
        ScriptedPlugin plugin;
        // Width is right minus left, 620 - 20 = 600; height is bottom minus top, 310 - 10 = 300.
        plugin.rect = ERect{10, 20, 310, 620}; // top, left, bottom, right
        VSTPluginHost host(&plugin.effect);
        EditorSize size{-1, -1};
        ASSERT_TRUE(host.editorSize(size).ok());
        EXPECT_TRUE(plugin.rectPointerWasNull);
        EXPECT_EQ(size.width, 600);
        EXPECT_EQ(size.height, 300);
        EXPECT_EQ(plugin.calls[0].opcode, effEditGetRect);
    }
    {
        ScriptedPlugin plugin;
        plugin.giveRect = false;
        // The plug-in claims success but gives no rectangle, and the size comes back as 0 × 0
        // while the call still succeeds.
        plugin.answer = 1; // claims success, gives nothing
        VSTPluginHost host(&plugin.effect);
        EditorSize size{-1, -1};
        ASSERT_TRUE(host.editorSize(size).ok());
        EXPECT_TRUE(plugin.rectPointerWasNull);
        EXPECT_EQ(size.width, 0);
        EXPECT_EQ(size.height, 0);
    }
    {
        ScriptedPlugin plugin;
        // 32767 - (-32768) = 65535, which lies outside the signed 16-bit range of these values, so
        // the subtraction has to happen in a wider type.
        plugin.rect = ERect{-32768, -32768, 32767, 32767};
        VSTPluginHost host(&plugin.effect);
        EditorSize size;
        ASSERT_TRUE(host.editorSize(size).ok());
        EXPECT_EQ(size.width, 65535);
        EXPECT_EQ(size.height, 65535);
    }
}

TEST(VstPluginHost, AfterCloseNothingReachesThePlugin)
{
    ScriptedPlugin plugin;
    VSTPluginHost host(&plugin.effect);
    ASSERT_TRUE(host.shutDown().ok());
    EXPECT_EQ(plugin.calls.back().opcode, effClose);
    // Exactly one effClose; the second shutDown in the list below must be refused without reaching
    // the plug-in.
    EXPECT_EQ(plugin.countOpcode(effClose), 1);

    float* buffers[1] = {nullptr};
    Vec<uint8_t> bytes;
    Vec<char> text;
    EditorSize size;
    float value = 0.0f;
    int32_t program = 0;
    bool accepted = false;
    const uint8_t chunk[1] = {0};
    // A braced list evaluates its elements in order, so the 19 calls run one after another against
    // the closed host.
    const HostResult results[] = {
        host.changeSampleRate(44100.0f),
        host.changeMaxBlockSize(64),
        host.declareChannels(2, 2, accepted),
        host.writeParameter(0, 0.5f),
        host.readParameter(0, value),
        host.selectProgram(0),
        host.storeChunk(bytes),
        host.restoreChunk(chunk, 1),
        host.currentProgram(program),
        host.shutDown(),
        host.productText(text),
        host.effectNameText(text),
        host.vendorText(text),
        host.attachEditor(nullptr),
        host.detachEditor(),
        host.editorSize(size),
        host.resume(),
        host.suspend(),
        host.processBuffers(buffers, buffers, 1),
    };
    // Each result is checked with its index traced, so a failure names the call that went wrong.
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failureText(results[i]), "No open VST plugin");
    }
}
