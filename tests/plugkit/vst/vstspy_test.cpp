// The VST2 adapter around a recording client: what reaches the client
// (resets, blocks, transport, MIDI, editor calls) for what the host does.

#include "plugkit/client/client.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tests/support/testclient.h"
#include "vsthost_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vst2;
using namespace vsttest;
using plugkit::Client;

namespace {

using plugkit_test::BlockCall;
using plugkit_test::EditorMode;

struct SpyOptions {
    bool receivesMidi = false;
    EditorMode editor = EditorMode::none;
    int32_t blockLimit = 128;
    bool twoPresets = false;
};

// The test client as the spy: two parameters ("Time" 0..100 ms, "Level"
// 0..10 %), output c = 2 × input c, a latency of 1 ms, long texts and the
// code 'Spy1'.
plugkit_test::TestClientOptions spyClientOptions(const SpyOptions& spy)
{
    plugkit_test::TestClientOptions options;
    options.parameters = plugkit_test::TestParameterSet::timeAndLevel;
    options.presetCount = spy.twoPresets ? 2 : 1;
    options.receivesMidi = spy.receivesMidi;
    options.editor = spy.editor;
    options.blockLimit = spy.blockLimit;
    options.latencyMilliseconds = 1;
    options.tailSeconds = 0.0f;
    options.doublesInput = true;
    options.vendorName = "A vendor whose name is far longer than the sixty-four bytes a host gives for it";
    options.productName = "A product name longer than 32 bytes";
    options.productCode = "Spy1";
    options.versionMajor = 1;
    options.versionMinor = 2;
    options.versionPatch = 3;
    return options;
}

using SpyClient = plugkit_test::TestClient;

plugkit_test::TestClientOptions& nextOptions()
{
    static plugkit_test::TestClientOptions options;
    return options;
}

class VSTSpyTest : public ::testing::Test {
protected:
    AEffect* open(const SpyOptions& options = SpyOptions())
    {
        nextOptions() = spyClientOptions(options);
        effect =
            openEffectWith(host, [] { return static_cast<Client*>(plugkit::createObject<SpyClient>(nextOptions())); });
        spy = static_cast<SpyClient*>(static_cast<plugkit::VSTClient*>(effect->object)->client());
        return effect;
    }
    void TearDown() override
    {
        if (effect != nullptr)
            closeEffect(effect);
    }
    void process(int32_t frames)
    {
        in0.assign(size_t(frames > 0 ? frames : 1), 0.25f);
        in1.assign(in0.size(), -0.5f);
        out0.assign(in0.size(), 9.0f);
        out1.assign(in0.size(), 9.0f);
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        effect->processReplacing(effect, ins, outs, frames);
    }
    FakeHost host;
    AEffect* effect = nullptr;
    SpyClient* spy = nullptr;
    std::vector<float> in0, in1, out0, out1;
};

TEST_F(VSTSpyTest, AEffectValuesComeFromTheDescription)
{
    open();
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsCanDoubleReplacing);
    EXPECT_EQ(effect->uniqueID, 0x53707931); // 'Spy1'
    EXPECT_EQ(effect->version, 1230);
    EXPECT_EQ(effect->initialDelay, 44);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategEffect);
    // Long texts are cut to the host's buffers.
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dispatch(effect, effGetVendorString, 0, 0, buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 63u);
    EXPECT_EQ(buffer[64], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dispatch(effect, effGetEffectName, 0, 0, buffer), 1);
    EXPECT_EQ(std::string(buffer), "A product name longer than 32 b");
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dispatch(effect, effGetProductString, 0, 0, buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 63u);
    EXPECT_EQ(buffer[64], 'x');
}

TEST_F(VSTSpyTest, FirstBlockIsPreparedWithTheDefaults)
{
    open();
    EXPECT_TRUE(spy->prepares.empty()); // nothing before the first audio call
    process(128);
    ASSERT_EQ(spy->prepares.size(), 1u);
    EXPECT_EQ(spy->prepares[0].rate, 44100.0);
    EXPECT_EQ(spy->prepares[0].maxFrames, 128);
    EXPECT_EQ(spy->prepares[0].inputs, 2);
    EXPECT_EQ(spy->prepares[0].outputs, 2);
    ASSERT_EQ(spy->blocks.size(), 1u);
    EXPECT_EQ(spy->blocks[0].inputs, 2);
    EXPECT_EQ(spy->blocks[0].outputs, 2);
    EXPECT_EQ(out0[0], 0.5f);
    EXPECT_EQ(out1[127], -1.0f);
}

TEST_F(VSTSpyTest, TransportFromTheSampleCounterOrTheHost)
{
    open();
    for (int i = 0; i < 3; ++i)
        process(128);
    ASSERT_EQ(spy->blocks.size(), 3u);
    EXPECT_EQ(spy->blocks[0].position, 0);
    EXPECT_EQ(spy->blocks[1].position, 128);
    EXPECT_EQ(spy->blocks[2].position, 256);
    EXPECT_EQ(spy->blocks[2].tempo, 120.0);
    EXPECT_FALSE(spy->blocks[2].playing);

    struct Case {
        double samplePos, sampleRate, tempo;
        int32_t flags;
        int64_t position;
        double expectedTempo;
        bool playing;
    };
    const Case cases[] = {
        {99.6, 44100.0, 0.0, kVstTempoValid, 100, 120.0, false},
        {1000.0, 44100.0, 90.0, kVstTempoValid | kVstTransportPlaying, 1000, 90.0, true},
        {1000.0, 44100.0, 90.0, kVstTransportPlaying, 1000, 120.0, true},          // tempo not valid
        {-10.4, 44100.0, 140.0, kVstTempoValid, -9, 140.0, false},                 // truncated toward zero
        {5.0, 0.0, 90.0, kVstTempoValid | kVstTransportPlaying, -1, 120.0, false}, // no sample rate: counter
        {std::nan(""), 44100.0, 90.0, kVstTempoValid, -1, 120.0, false},           // unusable position
        {5.0, 44100.0, std::nan(""), kVstTempoValid, 5, 120.0, false},
        {5.0, 44100.0, 1.0e-20, kVstTempoValid, 5, 1.0e-20, false}, // any positive tempo as given
        {5.0, 44100.0, 1.0e9, kVstTempoValid, 5, 1.0e9, false},
        {5.0, 44100.0, 2000.0, kVstTempoValid, 5, 2000.0, false},
        {5.0, 44100.0, -60.0, kVstTempoValid, 5, 120.0, false},
        {5.0, 44100.0, INFINITY, kVstTempoValid, 5, 120.0, false}, // not a usable number
    };
    host.giveTime = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samplePos);
        host.time.samplePos = c.samplePos;
        host.time.sampleRate = c.sampleRate;
        host.time.tempo = c.tempo;
        host.time.flags = c.flags;
        int64_t counter = 0;
        for (const BlockCall& b : spy->blocks)
            counter += b.frames;
        process(64);
        const BlockCall& b = spy->blocks.back();
        EXPECT_EQ(b.position, c.position == -1 ? counter : c.position);
        EXPECT_EQ(b.tempo, c.expectedTempo);
        EXPECT_EQ(b.playing, c.playing);
    }
}

TEST_F(VSTSpyTest, HostBuffersAreCutIntoPieces)
{
    // With the client's limit of 128: 300 frames give 128, 128 and 44.
    open();
    host.giveTime = true;
    host.time.sampleRate = 44100.0;
    host.time.samplePos = 1000.0;
    process(300);
    ASSERT_EQ(spy->blocks.size(), 3u);
    EXPECT_EQ(spy->blocks[0].frames, 128);
    EXPECT_EQ(spy->blocks[1].frames, 128);
    EXPECT_EQ(spy->blocks[2].frames, 44);
    EXPECT_EQ(spy->blocks[0].position, 1000);
    EXPECT_EQ(spy->blocks[1].position, 1128);
    EXPECT_EQ(spy->blocks[2].position, 1256);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out0[i], 0.5f) << i;
}

TEST_F(VSTSpyTest, CallsLongerThanAnnouncedArePiecedAtTheAnnouncedSize)
{
    // Without a client limit the adapter's own pieces bound every block: a
    // host call longer than the block size the host announced reaches the
    // client in pieces of at most that size (and never more than the private
    // buffers hold), so the client never gets more than it was prepared for.
    struct Case {
        int32_t announced, frames, piece;
    };
    const Case cases[] = {
        {512, 5000, 512},
        {100, 300, 100},
        {128, 129, 128},
        {4096, 5000, plugkit::kVstScratchFrames},
    };
    SpyOptions options;
    options.blockLimit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.announced << " announced, " << c.frames << " given");
        if (effect != nullptr)
            closeEffect(effect);
        open(options);
        EXPECT_EQ(dispatch(effect, effSetBlockSize, 0, c.announced), 0);
        process(c.frames);
        // The block size's reset replaces the one made at construction.
        ASSERT_EQ(spy->prepares.size(), 1u);
        EXPECT_EQ(spy->prepares.back().maxFrames, c.announced);
        int64_t total = 0, position = 0;
        for (const BlockCall& b : spy->blocks) {
            EXPECT_EQ(b.frames, std::min(c.piece, c.frames - int32_t(total)));
            EXPECT_EQ(b.position, position);
            position += b.frames;
            total += b.frames;
        }
        EXPECT_EQ(total, c.frames);
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_EQ(out0[i], 0.5f) << i;
            ASSERT_EQ(out1[i], -1.0f) << i;
        }
    }
}

TEST_F(VSTSpyTest, HostChangesReachTheClientBeforeTheNextBlock)
{
    open();
    process(128);
    struct Case {
        int32_t opcode;
        intptr_t value;
        float opt;
        bool resets;
        double rate;
        int32_t maxFrames;
    };
    const Case cases[] = {
        {effSetSampleRate, 0, 48000.0f, true, 48000.0, 128},
        {effSetSampleRate, 0, std::nanf(""), false, 0, 0},
        {effSetSampleRate, 0, -1.0f, false, 0, 0},
        {effSetSampleRate, 0, 0.0f, false, 0, 0},
        {effSetSampleRate, 0, INFINITY, false, 0, 0},
        {effSetSampleRate, 0, 2.0e6f, false, 0, 0},
        {effSetSampleRate, 0, 0.5f, false, 0, 0}, // below the rate every client takes
        {effSetSampleRate, 0, 1.0e-30f, false, 0, 0},
        {effSetSampleRate, 0, 1.0f, true, 1.0, 128},
        {effSetSampleRate, 0, 48000.0f, true, 48000.0, 128},
        {effSetBlockSize, 64, 0.0f, true, 48000.0, 64},
        {effSetBlockSize, 0, 0.0f, false, 0, 0},
        {effSetBlockSize, -5, 0.0f, false, 0, 0},
        {effSetBlockSize, intptr_t(1) << 30, 0.0f, false, 0, 0},
        {effMainsChanged, 0, 0.0f, true, 48000.0, 64},
        {effMainsChanged, 1, 0.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opcode << " " << c.value << " " << c.opt);
        size_t before = spy->prepares.size();
        dispatch(effect, c.opcode, 0, c.value, nullptr, c.opt);
        process(32);
        ASSERT_EQ(spy->prepares.size(), before + (c.resets ? 1 : 0));
        if (c.resets) {
            EXPECT_EQ(spy->prepares.back().rate, c.rate);
            EXPECT_EQ(spy->prepares.back().maxFrames, c.maxFrames);
        }
    }
    // Resume recomputes the latency at the current rate.
    EXPECT_EQ(effect->initialDelay, 48);
}

TEST_F(VSTSpyTest, ACallWithoutFramesTakesPendingChanges)
{
    open();
    process(16);
    const size_t blocks = spy->blocks.size();
    for (float rate : {22050.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        process(0);
        ASSERT_FALSE(spy->prepares.empty());
        EXPECT_EQ(spy->prepares.back().rate, double(rate));
        EXPECT_EQ(spy->blocks.size(), blocks);
    }
}

TEST_F(VSTSpyTest, SpeakerArrangementsSetTheUsedLayout)
{
    open();
    std::vector<char> inStore(8 + 112 * 8), outStore(8 + 112 * 8);
    auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
    auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
    struct Case {
        int32_t inputs, outputs;
        intptr_t result;
        int32_t usedInputs, usedOutputs;
    };
    const Case cases[] = {
        {1, 2, 1, 1, 2}, {2, 1, 1, 2, 1}, {1, 1, 1, 1, 1}, {2, 2, 1, 2, 2},
        {2, 6, 0, 2, 2}, {6, 6, 0, 2, 2}, {0, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << "->" << c.outputs);
        in->numChannels = c.inputs;
        out->numChannels = c.outputs;
        EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out), c.result);
        process(16);
        EXPECT_EQ(spy->prepares.back().inputs, c.usedInputs);
        EXPECT_EQ(spy->prepares.back().outputs, c.usedOutputs);
        EXPECT_EQ(spy->blocks.back().inputs, c.usedInputs);
        EXPECT_EQ(spy->blocks.back().outputs, c.usedOutputs);
    }
    // A host without inputs for the 2 -> 2 layout: both inputs read zeros, so
    // the doubling client writes zeros into both host outputs.
    in->numChannels = 0;
    out->numChannels = 2;
    dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out);
    process(16);
    EXPECT_EQ(spy->blocks.back().inputs, 2);
    EXPECT_EQ(out0, std::vector<float>(16, 0.0f));
    EXPECT_EQ(out1, std::vector<float>(16, 0.0f));
    // Refused arrangements change nothing.
    size_t before = spy->prepares.size();
    in->numChannels = -3;
    EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out), 0);
    EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, 0, out), 0);
    process(16);
    EXPECT_EQ(spy->prepares.size(), before);
}

TEST_F(VSTSpyTest, ResetsBetweenTwoCallbacksNeverWaitAndTheLastIsApplied)
{
    // Thousands of changes with no callback between them: none waits, each
    // replaces the one before, and the callback applies the last.
    open();
    for (int i = 0; i < 5000; ++i)
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 8000.0f + float(i));
    process(16);
    ASSERT_FALSE(spy->prepares.empty());
    EXPECT_EQ(spy->prepares.back().rate, 8000.0 + 4999.0);
    // Afterwards a change arrives as before.
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    process(16);
    EXPECT_EQ(spy->prepares.back().rate, 96000.0);
}

TEST_F(VSTSpyTest, MidiProductAsksForMidiAndQueuesEvents)
{
    SpyOptions options;
    options.receivesMidi = true;
    open(options);
    // Asked once, during construction.
    EXPECT_EQ(host.count(audioMasterWantMidi), 1);
    for (const HostCall& c : host.snapshot()) {
        if (c.opcode == audioMasterWantMidi) {
            EXPECT_EQ(c.value, 1);
        }
    }
    std::string caps[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents"};
    for (std::string& cap : caps)
        EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, cap.data()), 1) << cap;

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.deltaFrames = 7;
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    std::vector<char> store(sizeof(VstEvents) + 8 * sizeof(void*));
    auto* events = reinterpret_cast<VstEvents*>(store.data());
    events->numEvents = 3;
    eventList(store)[0] = nullptr;
    eventList(store)[1] = &sysex;
    eventList(store)[2] = reinterpret_cast<VstEvent*>(&note);
    process(16); // the first reset, which forgets queued MIDI
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, events), 1);
    process(16);
    const plugkit::MidiInputHeap& heap = spy->midiInputHeap();
    ASSERT_EQ(heap.count, 1);
    EXPECT_EQ(heap.slots[1].frameOffset, 7);
    EXPECT_EQ(heap.slots[1].status, 0x90);
    EXPECT_EQ(heap.slots[1].data1, 60);
    EXPECT_EQ(heap.slots[1].data2, 100);

    // More events than the queue holds: dropped, never waited for.
    std::vector<char> big(sizeof(VstEvents) + 5000 * sizeof(void*));
    auto* many = reinterpret_cast<VstEvents*>(big.data());
    many->numEvents = 5000;
    for (int i = 0; i < 5000; ++i)
        eventList(big)[i] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, many), 1);
    // A reset made while the queue is full still arrives.
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 32000.0f);
    process(16);
    EXPECT_EQ(spy->prepares.back().rate, 32000.0);
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(VSTSpyTest, MidiAfterAResetFollowsIt)
{
    // Events queued before a reset are cleared by it; those after it stay,
    // also when several resets are read in one callback.
    SpyOptions options;
    options.receivesMidi = true;
    open(options);
    process(16);
    auto send = [&](int32_t deltaFrames) {
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.deltaFrames = deltaFrames;
        note.midiData[0] = char(0x90);
        std::vector<char> store(sizeof(VstEvents) + 2 * sizeof(void*));
        auto* events = reinterpret_cast<VstEvents*>(store.data());
        events->numEvents = 1;
        eventList(store)[0] = reinterpret_cast<VstEvent*>(&note);
        dispatch(effect, effProcessEvents, 0, 0, events);
    };
    const size_t prepares = spy->prepares.size();
    send(3);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    send(5);
    dispatch(effect, effSetBlockSize, 0, 64);
    send(7);
    send(9);
    process(16);
    EXPECT_EQ(spy->prepares.size(), prepares + 1);
    EXPECT_EQ(spy->prepares.back().maxFrames, 64);
    const plugkit::MidiInputHeap& heap = spy->midiInputHeap();
    ASSERT_EQ(heap.count, 2);
    EXPECT_EQ(heap.slots[1].frameOffset, 7);
    EXPECT_EQ(heap.slots[2].frameOffset, 9);
}

// The spy that also records the MIDI events it is given, in a list reserved
// beforehand (recording never allocates): each with the number of blocks and
// of prepares made before it. Also counts blocks longer than prepared.
class MidiRecorder : public SpyClient {
public:
    struct Received {
        plugkit::MidiEvent event;
        size_t blocksBefore;
        size_t preparesBefore;
    };
    using SpyClient::SpyClient;
    void queueMidiEvent(plugkit::MidiEvent event) override
    {
        if (received.size() < received.capacity())
            received.push_back(event.frameOffset);
        if (events.size() < events.capacity())
            events.push_back({event, blocks.size(), prepares.size()});
        ++receivedCount;
        if (event.frameOffset <= lastReceived)
            receivedInOrder = false;
        lastReceived = event.frameOffset;
        SpyClient::queueMidiEvent(event);
    }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo transport) override
    {
        if (frames > preparedFrames)
            ++blocksLongerThanPrepared;
        SpyClient::processFrames(inputs, inputCount, outputs, outputCount, frames, transport);
    }
    std::vector<int32_t> received; // frame offsets
    std::vector<Received> events;
    int64_t receivedCount = 0;
    int32_t lastReceived = -1;
    bool receivedInOrder = true;
    int32_t blocksLongerThanPrepared = 0;
};

AEffect* openMidiRecorder(FakeHost& host, int32_t blockLimit = 128)
{
    SpyOptions spy;
    spy.receivesMidi = true;
    spy.blockLimit = blockLimit;
    nextOptions() = spyClientOptions(spy);
    AEffect* effect = openEffectWith(host, [] {
        auto* client = plugkit::createObject<MidiRecorder>(nextOptions());
        client->received.reserve(1 << 16);
        client->events.reserve(1 << 17);
        return static_cast<Client*>(client);
    });
    return effect;
}

MidiRecorder* recorderOf(AEffect* effect)
{
    return static_cast<MidiRecorder*>(static_cast<plugkit::VSTClient*>(effect->object)->client());
}

uint64_t queueReads(AEffect* effect)
{
    return static_cast<plugkit::VSTClient*>(effect->object)->hostMessageReads();
}

// Sends `count` note-ons in one effProcessEvents; note(i) gives event i's
// frame offset and its two data bytes.
template <class Note>
void sendNotes(AEffect* effect, int32_t count, Note note)
{
    std::vector<VstMidiEvent> notes(static_cast<size_t>(count));
    std::vector<char> store(sizeof(VstEvents) + size_t(count) * sizeof(void*));
    auto* events = reinterpret_cast<VstEvents*>(store.data());
    events->numEvents = count;
    for (int32_t i = 0; i < count; ++i) {
        VstMidiEvent& event = notes[size_t(i)];
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.midiData[0] = char(0x90);
        note(i, event.deltaFrames, event.midiData[1], event.midiData[2]);
        eventList(store)[i] = reinterpret_cast<VstEvent*>(&event);
    }
    dispatch(effect, effProcessEvents, 0, 0, events);
}

// Note-ons whose frame offsets are first, first + 1, ... (the sequence
// numbers the recorder checks).
void sendNumberedEvents(AEffect* effect, int32_t first, int32_t count)
{
    sendNotes(effect, count, [first](int32_t i, int32_t& offset, char&, char&) { offset = first + i; });
}

TEST_F(VSTSpyTest, ResetsWaitingForTheAudioThreadAreUpdatedInPlace)
{
    // However many changes arrive between two callbacks, the next callback
    // applies the last state once, without reading the MIDI queue: each
    // reset replaces the one before it while it waits for the audio thread.
    open();
    process(16);
    for (int i = 0; i < 3000; ++i) {
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(effect, effMainsChanged, 0, i % 2);
        dispatch(effect, effSetBlockSize, 0, 32 + i % 64);
    }
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 22050.0f);
    const size_t prepares = spy->prepares.size();
    const uint64_t reads = queueReads(effect);
    process(16);
    EXPECT_EQ(queueReads(effect) - reads, 0u);
    ASSERT_EQ(spy->prepares.size(), prepares + 1);
    EXPECT_EQ(spy->prepares.back().rate, 22050.0);
    EXPECT_EQ(spy->prepares.back().maxFrames, 32 + 2999 % 64);
    // Nothing is left to apply.
    process(16);
    EXPECT_EQ(spy->prepares.size(), prepares + 1);
}

TEST_F(VSTSpyTest, EveryMessageSentBeforeACallbackReachesIt)
{
    // Events 0..39, a reset, events 40..99, all before one callback: that
    // callback applies the reset, which clears the events made before it,
    // then gives the client events 40..99 in order, reading the queue once
    // for each event waiting.
    effect = openMidiRecorder(host);
    spy = recorderOf(effect);
    process(16);
    sendNumberedEvents(effect, 0, 40);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    sendNumberedEvents(effect, 40, 60);
    const size_t prepares = spy->prepares.size();
    const uint64_t reads = queueReads(effect);
    process(16);
    EXPECT_EQ(queueReads(effect) - reads, 100u);
    ASSERT_EQ(spy->prepares.size(), prepares + 1);
    EXPECT_EQ(spy->prepares.back().rate, 48000.0);
    std::vector<int32_t> expected;
    for (int32_t i = 40; i < 100; ++i)
        expected.push_back(i);
    EXPECT_EQ(recorderOf(effect)->received, expected);
    // Nothing is left for the next callback.
    process(16);
    EXPECT_EQ(queueReads(effect) - reads, 100u);
    EXPECT_EQ(recorderOf(effect)->received.size(), 60u);
}

// An event as the client got it: the client blocks before it, its offset, and
// its place among the events sent.
struct Arrival {
    size_t piece;
    int32_t offset;
    int32_t sent;
    bool operator==(const Arrival&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arrival& a)
{
    return out << "{piece " << a.piece << ", offset " << a.offset << ", sent " << a.sent << "}";
}

// A host call longer than the block size it announced reaches the client in
// pieces of that size: each event arrives right before the piece that holds
// its offset (those before the call with the first, those beyond it with the
// last), its offset counted from that piece's start, in the order sent within
// a piece. A call that fits in one piece gives every event unchanged.
TEST_F(VSTSpyTest, EventsReachThePieceThatHoldsThem)
{
    struct Case {
        int32_t announced, frames;
        std::vector<int32_t> offsets; // in the order sent
    };
    const Case cases[] = {
        {128, 512, {200, 400}},
        {128, 512, {400, 5, 200, 127, 128, 511, -3, 600, 130, 0}},
        {100, 300, {299, 0, 100, 99, 250, 250}},
        {128, 129, {128, 0, 1000}},
        {512, 512, {200, 400, 900, -1}},
        {4096, 5000, {4999, 1023, 1024, 3000, 2048}},
        {64, 64, {63, 64, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.announced << " announced, " << c.frames << " given");
        if (effect != nullptr)
            closeEffect(effect);
        effect = openMidiRecorder(host, 0);
        MidiRecorder* recorder = recorderOf(effect);
        spy = recorder;
        ASSERT_EQ(dispatch(effect, effSetBlockSize, 0, c.announced), 0);
        // The model: pieces of the announced size, never more than the
        // private buffers hold.
        const int32_t piece = std::min(c.announced, plugkit::kVstScratchFrames);
        const int32_t pieces = (c.frames + piece - 1) / piece;
        std::vector<Arrival> expected;
        for (int32_t k = 0; k < pieces; ++k) {
            for (size_t i = 0; i < c.offsets.size(); ++i) {
                const int32_t o = c.offsets[i];
                const int32_t holder = std::clamp(o <= 0 ? 0 : o / piece, 0, pieces - 1);
                if (holder == k)
                    expected.push_back({size_t(k), o - k * piece, int32_t(i)});
            }
        }
        sendNotes(effect, int32_t(c.offsets.size()), [&c](int32_t i, int32_t& offset, char& data1, char&) {
            offset = c.offsets[size_t(i)];
            data1 = char(i);
        });
        process(c.frames);
        ASSERT_EQ(int32_t(recorder->blocks.size()), pieces);
        std::vector<Arrival> arrived;
        for (const MidiRecorder::Received& r : recorder->events)
            arrived.push_back({r.blocksBefore, r.event.frameOffset, r.event.data1});
        EXPECT_EQ(arrived, expected);
        EXPECT_EQ(recorder->blocksLongerThanPrepared, 0);
    }
}

TEST_F(VSTSpyTest, EditorOpcodes)
{
    struct Case {
        EditorMode mode;
        intptr_t rect, open, close;
        int made;
    };
    const Case cases[] = {
        {EditorMode::none, 0, 0, 0, 0},
        {EditorMode::declinesToMake, 0, 0, 1, 0},
        {EditorMode::opens, 1, 1, 1, 1},
        {EditorMode::failsToOpen, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        FakeHost h;
        h.productString = "reaper64";
        SpyOptions options;
        options.editor = c.mode;
        nextOptions() = spyClientOptions(options);
        AEffect* e =
            openEffectWith(h, [] { return static_cast<Client*>(plugkit::createObject<SpyClient>(nextOptions())); });
        auto* s = static_cast<SpyClient*>(static_cast<plugkit::VSTClient*>(e->object)->client());
        EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, c.mode != EditorMode::none);
        ERect* rect = nullptr;
        EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), c.rect);
        if (c.rect == 1) {
            ASSERT_NE(rect, nullptr);
            EXPECT_EQ(rect->top, 0);
            EXPECT_EQ(rect->left, 0);
            EXPECT_EQ(rect->bottom, 300);
            EXPECT_EQ(rect->right, 600);
        }
        EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, nullptr), 0);
        int parent = 0;
        EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, nullptr), 0); // no parent window
        EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, &parent), c.open);
        EXPECT_EQ(dispatch(e, effEditClose), c.close);
        EXPECT_EQ(s->editor() != nullptr ? 1 : 0, c.made);
        if (c.made) {
            EXPECT_EQ(s->editorLog.opened, 1);
            EXPECT_EQ(s->editorLog.parent, &parent);
            EXPECT_EQ(s->editorLog.kind, plugkit::DawKind::reaper);
            EXPECT_EQ(s->editorLog.closed, 1);
            // Reopening uses the same editor object.
            plugkit::IGraphics* first = s->editor();
            dispatch(e, effEditOpen, 0, 0, &parent);
            EXPECT_EQ(s->editor(), first);
        }
        closeEffect(e);
    }
}

TEST_F(VSTSpyTest, ProgramsChangeAndRename)
{
    SpyOptions options;
    options.twoPresets = true;
    open(options);
    EXPECT_EQ(effect->numPrograms, 2);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.5f); // preset 0 is not applied at construction
    char name[64];
    EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, 1, -1, name), 1);
    EXPECT_STREQ(name, "Second");
    effect->setParameter(effect, 0, 0.7f);
    dispatch(effect, effSetProgram, 0, 1);
    EXPECT_EQ(dispatch(effect, effGetProgram), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.9f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 1), 0.1f); // the default of a value the preset lacks
    dispatch(effect, effSetProgram, 0, 0);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.7f); // stored into preset 0 when leaving it
    std::string renamed = "Renamed";
    dispatch(effect, effSetProgramName, 0, 0, renamed.data());
    EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, 0, -1, name), 1);
    EXPECT_STREQ(name, "Renamed");
    std::string empty;
    dispatch(effect, effSetProgramName, 0, 0, empty.data());
    EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, 0, -1, name), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(VSTSpyTest, HostCommandsBecomeAudioMasterCalls)
{
    open();
    plugkit::IHostCommand* command = spy->hostCommand();
    ASSERT_NE(command, nullptr);
    command->beginEdit(1);
    command->automate(1, 0.25f);
    command->endEdit(1);
    host.sizeWindowAnswer = 1;
    EXPECT_TRUE(command->askHostResize(640, 320));
    host.sizeWindowAnswer = 0;
    EXPECT_FALSE(command->askHostResize(640, 320));
    struct Expected {
        int32_t opcode, index;
        intptr_t value;
        float opt;
    };
    const Expected expected[] = {
        {audioMasterBeginEdit, 1, 0, 0.0f},      {audioMasterAutomate, 1, 0, 0.25f},
        {audioMasterEndEdit, 1, 0, 0.0f},        {audioMasterSizeWindow, 640, 320, 0.0f},
        {audioMasterSizeWindow, 640, 320, 0.0f},
    };
    auto calls = host.snapshot();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(calls[i].index, expected[i].index) << i;
        EXPECT_EQ(calls[i].value, expected[i].value) << i;
        EXPECT_EQ(calls[i].opt, expected[i].opt) << i;
    }

    struct KindCase {
        const char* product;
        intptr_t answer;
        size_t rawBytes;
        plugkit::DawKind kind;
    };
    const KindCase kinds[] = {
        {"reaper", 1, 0, plugkit::DawKind::reaper},
        {"reaper", 0, 0, plugkit::DawKind::unknown}, // only an answer of 1 counts
        {"reaper", 2, 0, plugkit::DawKind::unknown},
        {"Cubase", 1, 0, plugkit::DawKind::unknown},
        {"", 1, 96, plugkit::DawKind::unknown}, // fills the whole buffer without a zero
    };
    for (const KindCase& k : kinds) {
        host.productString = k.product;
        host.productAnswer = k.answer;
        host.productBytes = k.rawBytes;
        EXPECT_EQ(command->hostKind(), k.kind) << k.product << " " << k.answer;
    }
}

TEST_F(VSTSpyTest, ParameterCallbacksCheckTheirArguments)
{
    open();
    struct Case {
        int32_t index;
        float value;
        float read0;
    };
    const Case cases[] = {
        {0, 0.3f, 0.3f}, {0, std::nanf(""), 0.3f}, {0, 2.0f, 1.0f}, {0, -1.0f, 0.0f}, {2, 0.5f, 0.0f}, {-1, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        effect->setParameter(effect, c.index, c.value);
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), c.read0);
    }
    EXPECT_EQ(effect->getParameter(effect, 2), 0.0f);
    char text[16];
    dispatch(effect, effGetParamDisplay, 1, 0, text);
    EXPECT_STREQ(text, "1.00");
    dispatch(effect, effGetParamLabel, 0, 0, text);
    EXPECT_STREQ(text, "ms");
    // Null buffers are not written.
    EXPECT_EQ(dispatch(effect, effGetParamLabel, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effect, effGetParamDisplay, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effect, effGetParamName, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effect, effGetProgramName, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effect, effGetInputProperties, 0, 0, nullptr), 0);
}

// Stereo host buffers for the threads tests: both inputs read 0.1.
struct HostAudio {
    explicit HostAudio(size_t size) : in(size, 0.1f), out0(size), out1(size) {}
    void process(AEffect* effect, int32_t frames)
    {
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        effect->processReplacing(effect, ins, outs, frames);
    }
    std::vector<float> in, out0, out1;
};

TEST(VSTClientThreads, AutomationAndHostChangesWhileProcessing)
{
    // Several rounds: one host thread makes thousands of changes and another
    // automates while the audio thread runs; the last change is applied, and
    // the audio is the client's.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        FakeHost host;
        nextOptions() = spyClientOptions(SpyOptions());
        AEffect* effect =
            openEffectWith(host, [] { return static_cast<Client*>(plugkit::createObject<SpyClient>(nextOptions())); });
        std::atomic<bool> stop{false};
        std::thread automation([&] {
            unsigned seed = 1;
            while (!stop.load()) {
                seed = seed * 1103515245u + 12345u;
                effect->setParameter(effect, int32_t(seed >> 30), float((seed >> 8) & 0xFFFF) / 65535.0f);
                (void)effect->getParameter(effect, 0);
            }
        });
        std::thread changes([&] {
            for (int i = 0; i < 3000 && !stop.load(); ++i) {
                dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f + float(i % 3));
                dispatch(effect, effSetBlockSize, 0, 64 + i % 64);
            }
            dispatch(effect, effSetSampleRate, 0, 0, nullptr, 96000.0f);
        });
        HostAudio audio(256);
        for (int block = 0; block < 4000; ++block)
            audio.process(effect, 256);
        changes.join();
        stop.store(true);
        automation.join();
        audio.process(effect, 256);
        auto* spy = static_cast<SpyClient*>(static_cast<plugkit::VSTClient*>(effect->object)->client());
        EXPECT_EQ(spy->prepares.back().rate, 96000.0);
        EXPECT_EQ(audio.out0[0], 0.2f);
        closeEffect(effect);
    }
}

// A host thread that keeps sending changes while the audio thread runs: each
// callback applies at most one reset (the latest), so none of them is held up
// by the flood, and the last change still arrives.
TEST(VSTClientThreads, AFloodOfHostChangesAppliesOneResetPerCall)
{
    FakeHost host;
    nextOptions() = spyClientOptions(SpyOptions());
    AEffect* effect =
        openEffectWith(host, [] { return static_cast<Client*>(plugkit::createObject<SpyClient>(nextOptions())); });
    auto* spy = static_cast<SpyClient*>(static_cast<plugkit::VSTClient*>(effect->object)->client());
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread flood([&] {
        for (int i = 0; !stop.load(); ++i) {
            changes.store(i, std::memory_order_relaxed);
            switch (i % 4) {
            case 0:
                dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f + float(i % 7));
                break;
            case 1:
                dispatch(effect, effSetBlockSize, 0, 32 + i % 64);
                break;
            case 2:
                dispatch(effect, effMainsChanged, 0, 0);
                break;
            default:
                dispatch(effect, effMainsChanged, 0, 1);
                break;
            }
        }
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 88200.0f);
    });
    HostAudio audio(64);
    // Calls until both sides have done a fair amount of work, whatever the
    // scheduling.
    int calls = 0;
    while (calls < 2000 || changes.load(std::memory_order_relaxed) < 20000) {
        audio.process(effect, 64);
        ++calls;
    }
    stop.store(true);
    flood.join();
    audio.process(effect, 64);
    EXPECT_GT(calls, 0);
    EXPECT_LE(spy->mostPreparesBeforeABlock, 1);
    EXPECT_EQ(spy->prepares.back().rate, 88200.0);
    EXPECT_EQ(audio.out0[0], 0.2f);
    closeEffect(effect);
}

// A host thread floods the instance with one kind of message while the audio
// thread runs 64-frame callbacks: a callback reads the queue at most once for
// each message that was waiting when it began, so never more often than the
// queue holds, however fast the host sends (resets do not make it read the
// queue at all); MIDI events arrive in the order sent, and the last change
// made after the flood is applied at the next callback.
TEST(VSTClientThreads, QueueReadsPerCallStayBoundedUnderAFlood)
{
    enum class Flood { sameSampleRate, mainsToggle, sizesAndArrangements, midi, midiAndResets };
    const Flood kinds[] = {Flood::sameSampleRate, Flood::mainsToggle, Flood::sizesAndArrangements, Flood::midi,
                           Flood::midiAndResets};
    for (Flood kind : kinds) {
        SCOPED_TRACE(int(kind));
        FakeHost host;
        AEffect* effect = openMidiRecorder(host);
        MidiRecorder* recorder = recorderOf(effect);
        HostAudio audio(64);
        audio.process(effect, 64); // the first reset
        const bool sendsMidi = kind == Flood::midi || kind == Flood::midiAndResets;
        // A bounded flood: every queued event costs the queue's free-slot
        // semaphore calls into the system, which under wine are slow.
        const int32_t floodSize = sendsMidi ? 1000 : 20000;
        std::atomic<int32_t> sent{0};
        std::atomic<bool> floodDone{false};
        std::thread flood([&] {
            std::vector<char> inStore(8 + 112 * 8), outStore(8 + 112 * 8);
            auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
            auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
            for (int32_t i = 0; i < floodSize; ++i) {
                switch (kind) {
                case Flood::sameSampleRate:
                    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
                    break;
                case Flood::mainsToggle:
                    dispatch(effect, effMainsChanged, 0, i % 2);
                    break;
                case Flood::sizesAndArrangements:
                    dispatch(effect, effSetBlockSize, 0, 32 + i % 64);
                    in->numChannels = 1 + i % 2;
                    out->numChannels = 2;
                    dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out);
                    break;
                case Flood::midi:
                    sendNumberedEvents(effect, 8 * i, 8);
                    break;
                case Flood::midiAndResets:
                    sendNumberedEvents(effect, 8 * i, 8);
                    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
                    break;
                }
                sent.store(i + 1, std::memory_order_relaxed);
            }
            floodDone.store(true);
        });
        while (sent.load() == 0)
            std::this_thread::yield();
        uint64_t mostReads = 0;
        // Callbacks while the flood lasts, and at least 2000.
        for (int calls = 0; calls < 2000 || !floodDone.load(); ++calls) {
            const uint64_t before = queueReads(effect);
            audio.process(effect, 64);
            const uint64_t reads = queueReads(effect) - before;
            mostReads = reads > mostReads ? reads : mostReads;
        }
        flood.join();
        EXPECT_LE(mostReads, sendsMidi ? uint64_t(plugkit::kVstMessageQueueSize) : 0u);
        EXPECT_TRUE(recorder->receivedInOrder);
        EXPECT_LE(recorder->receivedCount, int64_t(sent.load()) * 8);
        // After the flood: one callback takes what is left, then a last
        // change and a last event arrive at the next callback (whose block
        // size holds the callback, so the event keeps its offset).
        audio.process(effect, 64);
        const uint64_t before = queueReads(effect);
        audio.process(effect, 64);
        EXPECT_EQ(queueReads(effect), before);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 88200.0f);
        dispatch(effect, effSetBlockSize, 0, 64);
        sendNumberedEvents(effect, 1 << 30, 1);
        audio.process(effect, 64);
        EXPECT_EQ(recorder->prepares.back().rate, 88200.0);
        EXPECT_EQ(recorder->lastReceived, 1 << 30);
        EXPECT_TRUE(recorder->receivedInOrder);
        EXPECT_EQ(audio.out0[0], 0.2f);
        closeEffect(effect);
    }
}

// The events of one block: note-ons whose frame offsets spread over the
// block and whose data bytes carry their place in it.
void sendBlockEvents(AEffect* effect, int32_t count, int32_t blockFrames)
{
    sendNotes(effect, count, [count, blockFrames](int32_t i, int32_t& offset, char& data1, char& data2) {
        offset = int32_t(int64_t(i) * blockFrames / count);
        data1 = char(i >> 7);
        data2 = char(i & 0x7F);
    });
}

// A host sends each block's events just before the block, as VST2 hosts do,
// from the audio thread or from a thread of its own that takes turns with it:
// every event reaches the callback of its own block, in the order sent, with
// its own frame offset, and none is lost, however many a block has.
TEST(VSTClientThreads, EventsSentBeforeACallbackReachItInOrderAtTheirOwnOffsets)
{
    constexpr int32_t kFrames = 512;
    // Each event costs the queue's free-slot semaphore two calls into the
    // system, which under wine go to its server and take tens of
    // microseconds: there the crowded blocks are fewer (still many times what
    // the queue holds).
#ifdef _WIN32
    constexpr int32_t kCrowdedBlocks = 16;
#else
    constexpr int32_t kCrowdedBlocks = 200;
#endif
    struct Case {
        int32_t perBlock;
        bool ownThread;
        int32_t blocks;
    };
    const Case cases[] = {{32, false, 200}, {511, false, kCrowdedBlocks}, {32, true, 200}, {511, true, kCrowdedBlocks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perBlock << " events per block" << (c.ownThread ? ", own thread" : ""));
        const int32_t blocks = c.blocks;
        FakeHost host;
        AEffect* effect = openMidiRecorder(host);
        MidiRecorder* recorder = recorderOf(effect);
        ASSERT_EQ(dispatch(effect, effSetBlockSize, 0, kFrames), 0);
        HostAudio audio(kFrames);
        std::vector<size_t> blocksBefore(blocks);
        if (c.ownThread) {
            // Strict turns: the events of block b are sent after callback
            // b - 1 has ended and before callback b begins.
            std::atomic<int32_t> sentFor{-1}, done{-1};
            std::thread sender([&] {
                for (int32_t b = 0; b < blocks; ++b) {
                    while (done.load() != b - 1)
                        std::this_thread::yield();
                    sendBlockEvents(effect, c.perBlock, kFrames);
                    sentFor.store(b);
                }
            });
            for (int32_t b = 0; b < blocks; ++b) {
                while (sentFor.load() != b)
                    std::this_thread::yield();
                blocksBefore[size_t(b)] = recorder->blocks.size();
                audio.process(effect, kFrames);
                done.store(b);
            }
            sender.join();
        } else {
            for (int32_t b = 0; b < blocks; ++b) {
                sendBlockEvents(effect, c.perBlock, kFrames);
                blocksBefore[size_t(b)] = recorder->blocks.size();
                audio.process(effect, kFrames);
            }
        }
        ASSERT_EQ(recorder->events.size(), size_t(blocks) * size_t(c.perBlock));
        int mismatches = 0;
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < c.perBlock; ++i) {
                const MidiRecorder::Received& r = recorder->events[size_t(b) * size_t(c.perBlock) + size_t(i)];
                const bool right = r.blocksBefore == blocksBefore[size_t(b)] &&
                                   r.event.frameOffset == int32_t(int64_t(i) * kFrames / c.perBlock) &&
                                   r.event.status == 0x90 && r.event.data1 == (i >> 7) && r.event.data2 == (i & 0x7F);
                if (!right && ++mismatches <= 5)
                    ADD_FAILURE() << "block " << b << " event " << i << ": offset " << r.event.frameOffset << ", place "
                                  << (r.event.data1 * 128 + r.event.data2) << ", after " << r.blocksBefore
                                  << " client blocks instead of " << blocksBefore[size_t(b)];
            }
        }
        EXPECT_EQ(mismatches, 0);
        closeEffect(effect);
    }
}

// The audio thread sends one event just before each callback while another
// host thread keeps sending events of its own, a few after each callback it
// sees: each of the audio thread's events reaches the callback right after
// it, whatever the other thread's pushes are doing at that moment, and the
// other thread's events all arrive, in the order sent.
TEST(VSTClientThreads, AnEventSentBeforeACallbackReachesItWhileAnotherThreadSends)
{
#ifdef _WIN32
    constexpr int32_t kBlocks = 3000; // each event costs calls into wine's server
#else
    constexpr int32_t kBlocks = 20000;
#endif
    FakeHost host;
    AEffect* effect = openMidiRecorder(host);
    MidiRecorder* recorder = recorderOf(effect);
    recorder->events.reserve(size_t(kBlocks) * 18);
    ASSERT_EQ(dispatch(effect, effSetBlockSize, 0, 64), 0);
    HostAudio audio(64);
    audio.process(effect, 64); // the first reset
    // Each event carries its sender in data byte 1 and its number as its
    // frame offset.
    auto sendNumbered = [effect](int32_t sender, int32_t first, int32_t count) {
        sendNotes(effect, count, [sender, first](int32_t i, int32_t& offset, char& data1, char&) {
            offset = first + i;
            data1 = char(sender);
        });
    };
    std::atomic<int32_t> callbacks{0};
    std::atomic<bool> stop{false};
    int32_t otherSent = 0;
    std::thread other([&] {
        int32_t seen = 0;
        while (!stop.load()) {
            const int32_t now = callbacks.load();
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            const int32_t count = 1 + now % 16;
            sendNumbered(1, otherSent, count);
            otherSent += count;
        }
    });
    std::vector<size_t> blocksBefore(kBlocks);
    for (int32_t b = 0; b < kBlocks; ++b) {
        sendNumbered(0, b, 1);
        blocksBefore[size_t(b)] = recorder->blocks.size();
        audio.process(effect, 64);
        callbacks.store(b + 1);
    }
    stop.store(true);
    other.join();
    audio.process(effect, 64); // the other thread's last events

    int32_t ownReceived = 0, late = 0, otherReceived = 0;
    bool otherInOrder = true;
    for (const MidiRecorder::Received& r : recorder->events) {
        if (r.event.data1 == 0) {
            const int32_t b = r.event.frameOffset;
            ASSERT_EQ(b, ownReceived) << "the audio thread's events arrive once each, in order";
            if (r.blocksBefore != blocksBefore[size_t(b)])
                ++late;
            ++ownReceived;
        } else {
            if (r.event.frameOffset != otherReceived)
                otherInOrder = false;
            ++otherReceived;
        }
    }
    EXPECT_EQ(ownReceived, kBlocks);
    EXPECT_EQ(late, 0) << "of " << kBlocks << " events sent by the audio thread just before a callback";
    EXPECT_EQ(otherReceived, otherSent);
    EXPECT_TRUE(otherInOrder);
    closeEffect(effect);
}

// While the plug-in is suspended a host thread fills the queue; at the first
// callback after the resume the whole backlog arrives, in order, and an event
// sent after that callback arrives at the next one.
TEST(VSTClientThreads, ABacklogSentWhileSuspendedArrivesAtTheFirstCallback)
{
    FakeHost host;
    AEffect* effect = openMidiRecorder(host);
    MidiRecorder* recorder = recorderOf(effect);
    HostAudio audio(64);
    audio.process(effect, 64);
    const int32_t backlog = int32_t(plugkit::kVstMessageQueueSize);
    std::thread hostThread([&] {
        dispatch(effect, effMainsChanged, 0, 0);
        sendNumberedEvents(effect, 0, backlog);
        dispatch(effect, effMainsChanged, 0, 1);
    });
    hostThread.join();
    const size_t prepares = recorder->prepares.size();
    audio.process(effect, 64);
    EXPECT_EQ(recorder->prepares.size(), prepares + 1);
    ASSERT_EQ(recorder->received.size(), size_t(backlog));
    for (int32_t i = 0; i < backlog; ++i)
        ASSERT_EQ(recorder->received[size_t(i)], i);
    EXPECT_TRUE(recorder->receivedInOrder);
    sendNumberedEvents(effect, backlog, 1);
    audio.process(effect, 64);
    ASSERT_EQ(recorder->events.size(), size_t(backlog) + 1);
    EXPECT_EQ(recorder->events.back().event.frameOffset, backlog);
    EXPECT_EQ(recorder->events.back().blocksBefore, recorder->blocks.size() - 1);
    closeEffect(effect);
}

// A recorder whose latencyFrames, asked by a resume, can be held: the host
// thread that resumes then keeps the host lock until the test lets it go.
class LatencyHoldingRecorder : public MidiRecorder {
public:
    using MidiRecorder::MidiRecorder;
    int32_t latencyFrames(double rate) override
    {
        if (hold.load()) {
            holding.store(true);
            while (!release.load())
                std::this_thread::yield();
        }
        return MidiRecorder::latencyFrames(rate);
    }
    std::atomic<bool> hold{false}, holding{false}, release{false};
};

// A change the host made before a callback is applied at that callback,
// before its audio and before the events sent after it, even while another
// host thread is inside a call that holds the host's fields; and the client
// never gets a block longer than it was prepared for.
TEST(VSTClientThreads, AChangeMadeBeforeACallbackIsAppliedThereWhileAHostThreadHoldsTheLock)
{
    struct Case {
        const char* name;
        bool processFirst;   // a callback before the change (the first reset done)
        float rate;          // effSetSampleRate
        int32_t blockSize;   // effSetBlockSize, or 0
        int32_t frames;      // of the callback after the change
        int32_t preparedMax; // what the reset prepares
    };
    const Case cases[] = {
        {"rate change after a first block", true, 48000.0f, 0, 128, 128},
        {"rate and block size before the first block", false, 96000.0f, 512, 512, 512},
        {"larger blocks after a first block", true, 88200.0f, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        SpyOptions spyOptions;
        spyOptions.receivesMidi = true;
        spyOptions.blockLimit = 0;
        nextOptions() = spyClientOptions(spyOptions);
        AEffect* effect = openEffectWith(
            host, [] { return static_cast<Client*>(plugkit::createObject<LatencyHoldingRecorder>(nextOptions())); });
        auto* client = static_cast<LatencyHoldingRecorder*>(recorderOf(effect));
        client->received.reserve(16);
        client->events.reserve(16);
        HostAudio audio(1024);
        if (c.processFirst)
            audio.process(effect, 128);
        const size_t preparesBefore = client->prepares.size();
        const size_t blocksBefore = client->blocks.size();

        dispatch(effect, effSetSampleRate, 0, 0, nullptr, c.rate);
        if (c.blockSize != 0)
            dispatch(effect, effSetBlockSize, 0, c.blockSize);
        client->hold.store(true);
        std::thread resume([&] { dispatch(effect, effMainsChanged, 0, 1); });
        while (!client->holding.load())
            std::this_thread::yield();
        sendNumberedEvents(effect, 7, 1);
        audio.process(effect, c.frames);
        client->release.store(true);
        resume.join();

        ASSERT_EQ(client->prepares.size(), preparesBefore + 1);
        EXPECT_EQ(client->prepares.back().rate, double(c.rate));
        EXPECT_EQ(client->prepares.back().maxFrames, c.preparedMax);
        ASSERT_EQ(client->events.size(), 1u);
        EXPECT_EQ(client->events[0].event.frameOffset, 7);
        EXPECT_EQ(client->events[0].preparesBefore, preparesBefore + 1);
        EXPECT_EQ(client->events[0].blocksBefore, blocksBefore);
        EXPECT_GT(client->blocks.size(), blocksBefore);
        EXPECT_EQ(client->blocksLongerThanPrepared, 0);
        closeEffect(effect);
    }
}

// One host thread renames the current program while another reads the names:
// every name read is one of the two whole names.
TEST(VSTClientThreads, ProgramNamesWhileRenamed)
{
    FakeHost host;
    nextOptions() = spyClientOptions(SpyOptions());
    AEffect* effect =
        openEffectWith(host, [] { return static_cast<Client*>(plugkit::createObject<SpyClient>(nextOptions())); });
    const std::string names[2] = {"Long program name here", "B"};
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        std::string copies[2] = {names[0], names[1]};
        for (int i = 0; !stop.load(); ++i)
            dispatch(effect, effSetProgramName, 0, 0, copies[i % 2].data());
    });
    for (int i = 0; i < 20000; ++i) {
        char name[32];
        std::memset(name, 'x', sizeof name);
        if (i % 2 == 0)
            dispatch(effect, effGetProgramName, 0, 0, name);
        else
            dispatch(effect, effGetProgramNameIndexed, 0, 0, name);
        const std::string got(name, strnlen(name, sizeof name));
        if (got != "Default") {
            ASSERT_TRUE(got == names[0] || got == names[1]) << got;
        }
    }
    stop.store(true);
    renamer.join();
    closeEffect(effect);
}

} // namespace
