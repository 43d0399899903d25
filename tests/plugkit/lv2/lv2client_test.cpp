// The LV2 client driven by a fixture host: instantiation and its options,
// the port map, runs with parameters, audio, MIDI and transport atoms, and
// the UI with its gestures.
#include "plugkit/lv2/lv2client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lv2fixture.h"

using namespace plugkit;
using namespace lv2test;

namespace {

// Each test holds at most one LV2Client at a time, rebuilt by make(). log_ records what the inner
// test client saw, and table_ assigns the URIDs.
class Lv2 : public ::testing::Test {
protected:
    void TearDown() override { destroyObject(lv2_); }

    // Makes the client and instantiates it at 48 kHz with the URID map and,
    // when given, the options.
    LV2Client* make(ClientOptions options = ClientOptions(), const LV2_Options_Option* hostOptions = nullptr,
                    int32_t layout = 0)
    {
        // Any earlier client is destroyed and the log cleared, so table-driven loops can call make
        // once per case without records carrying over.
        destroyObject(lv2_);
        log_ = ClientLog();
        lv2_ = createObject<LV2Client>(createObject<LV2TestClient>(&log_, options), layout);
        Features features;
        features.add(LV2_URID__map, &table_.map);
        if (hostOptions != nullptr)
            features.add(LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(hostOptions));
        // EXPECT rather than ASSERT, so make still returns the client when instantiation fails.
        EXPECT_TRUE(lv2_->instantiate(nullptr, 48000.0, "/bundle", features.get()));
        return lv2_;
    }

    UridTable table_;
    ClientLog log_;
    LV2Client* lv2_ = nullptr;
};

} // namespace

TEST(Lv2Records, SizesAndOffsetsTheClientReads)
{
    // These pin the layout of the LV2 records, so the byte-built sequences below line up with what
    // the client reads. In LV2_Options_Option, value follows five 32-bit fields: it sits at 20
    // with 4-byte pointers and is padded to 24 with 8-byte pointers.
    EXPECT_EQ(sizeof(LV2_Atom), 8u);
    EXPECT_EQ(sizeof(LV2_Atom_Event), 16u);
    EXPECT_EQ(offsetof(LV2_Atom_Event, body), 8u);
    EXPECT_EQ(sizeof(LV2_Atom_Sequence), 16u);
    EXPECT_EQ(sizeof(LV2_Atom_Property_Body), 16u);
    EXPECT_EQ(offsetof(LV2_Atom_Property_Body, value), 8u);
    EXPECT_EQ(sizeof(LV2_Atom_Object_Body), 8u);
    EXPECT_EQ(sizeof(LV2_Options_Option), sizeof(void*) == 8 ? 32u : 24u);
    EXPECT_EQ(offsetof(LV2_Options_Option, value), sizeof(void*) == 8 ? 24u : 20u);
    EXPECT_EQ(offsetof(LV2_Options_Option, type), 16u);
}

TEST_F(Lv2, InstantiateMapsTheUrisAndNeedsTheMap)
{
    make();
    // The vector comparison fails on any missing, extra or reordered map request, so instantiate
    // must map exactly these twelve URIs in this order.
    const std::vector<std::string> twelve = {LV2_ATOM__Double,   LV2_ATOM__Float,          LV2_ATOM__Int,
                                             LV2_ATOM__Long,     LV2_ATOM__Blank,          LV2_ATOM__Object,
                                             LV2_ATOM__Sequence, LV2_MIDI__MidiEvent,      LV2_TIME__Position,
                                             LV2_TIME__frame,    LV2_TIME__beatsPerMinute, LV2_TIME__speed};
    EXPECT_EQ(table_.requests, twelve);
    EXPECT_EQ(lv2_->urids().atomInt, table_.id(LV2_ATOM__Int));
    EXPECT_EQ(lv2_->urids().timeSpeed, table_.id(LV2_TIME__speed));
    // Without options, the largest block defaults to 512 and the transport starts at 120 bpm,
    // playing.
    EXPECT_EQ(lv2_->largestBlock(), 512);
    EXPECT_EQ(lv2_->sampleRate(), 48000.0f);
    // The event port follows parameter ports 0–13 and audio ports 14–17, as PortMapAndAudio
    // connects them.
    EXPECT_EQ(lv2_->eventPortNumber(), 18u);
    EXPECT_EQ(lv2_->transport().tempo, 120.0);
    EXPECT_TRUE(lv2_->transport().playing);
    // The inner client's host command is the LV2Client itself, which is how editor gestures reach
    // the UI later.
    EXPECT_EQ(lv2_->client()->hostCommand(), lv2_);

    struct Case {
        const char* name;
        bool withMap;
        bool nullMapFunction;
        int32_t layout;
    };
    const Case refused[] = {{"no features", false, false, 0},
                            {"map without function", true, true, 0},
                            {"layout out of range", true, false, 2},
                            {"negative layout", true, false, -1}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ClientLog log;
        auto* client = createObject<LV2Client>(createObject<LV2TestClient>(&log, ClientOptions()), c.layout);
        // This map has a handle but a null function, which instantiate must treat like no map at
        // all.
        LV2_URID_Map broken{&table_, nullptr};
        Features features;
        if (c.withMap)
            features.add(LV2_URID__map, c.nullMapFunction ? &broken : &table_.map);
        // When there is no map, the whole feature list is null rather than an empty list.
        EXPECT_FALSE(client->instantiate(nullptr, 44100.0, "", c.withMap ? features.get() : nullptr));
        // Nothing runs on a refused instance.
        client->run(64);
        // A run after a refused instantiate must not reach the inner client at all.
        EXPECT_TRUE(log.blocks.empty());
        destroyObject(client);
    }
}

TEST_F(Lv2, LargestBlockFromTheOption)
{
    struct Case {
        const char* name;
        const char* type; // the option's type URI
        uint32_t size;
        int64_t value;
        bool present; // false: the option names another key
        int32_t expected;
    };
    // Accepted are an Int of size 4 or a Long of size 8, holding a value from 1 to 65536. Anything
    // else, including a wrong size, a wrong type or 2^40, falls back to 512.
    const Case cases[] = {
        {"int 1024", LV2_ATOM__Int, 4, 1024, true, 1024},
        {"int 1", LV2_ATOM__Int, 4, 1, true, 1},
        {"int 65536", LV2_ATOM__Int, 4, 65536, true, 65536},
        {"int 65537", LV2_ATOM__Int, 4, 65537, true, 512},
        {"int 0", LV2_ATOM__Int, 4, 0, true, 512},
        {"int -64", LV2_ATOM__Int, 4, -64, true, 512},
        {"int of size 8", LV2_ATOM__Int, 8, 1024, true, 512},
        {"long 2048", LV2_ATOM__Long, 8, 2048, true, 2048},
        {"long 2^40", LV2_ATOM__Long, 8, int64_t(1) << 40, true, 512},
        {"long of size 4", LV2_ATOM__Long, 4, 2048, true, 512},
        {"float", LV2_ATOM__Float, 4, 0, true, 512},
        {"another key", LV2_ATOM__Int, 4, 256, false, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(8) uint8_t value[8] = {};
        // The float case stores 1024.0f, which would be a valid length, so the expected 512 shows
        // that the Float type alone is refused.
        if (std::strcmp(c.type, LV2_ATOM__Float) == 0) {
            float f = 1024.0f;
            std::memcpy(value, &f, 4);
        } else if (c.size == 4) {
            int32_t v = int32_t(c.value);
            std::memcpy(value, &v, 4);
        } else {
            std::memcpy(value, &c.value, 8);
        }
        LV2_Options_Option options[3] = {};
        // The first entry is a minBlockLength pointing at the same value, which must not be taken
        // for the maximum. The third entry stays zeroed and ends the array.
        options[0] = {LV2_OPTIONS_INSTANCE,     0,    table_.id(LV2_BUF_SIZE__minBlockLength), 4,
                      table_.id(LV2_ATOM__Int), value};
        options[1] = {LV2_OPTIONS_INSTANCE,
                      0,
                      table_.id(c.present ? LV2_BUF_SIZE__maxBlockLength : LV2_BUF_SIZE__nominalBlockLength),
                      c.size,
                      table_.id(c.type),
                      value};
        make(ClientOptions(), options);
        EXPECT_EQ(lv2_->largestBlock(), c.expected);
        // The scratch buffers are sized for at least the largest block the client may see.
        EXPECT_GE(lv2_->scratchCapacity(), size_t(c.expected));
    }
    // A null value is not read.
    LV2_Options_Option options[2] = {};
    options[0] = {LV2_OPTIONS_INSTANCE,     0,      table_.id(LV2_BUF_SIZE__maxBlockLength), 4,
                  table_.id(LV2_ATOM__Int), nullptr};
    make(ClientOptions(), options);
    EXPECT_EQ(lv2_->largestBlock(), 512);
}

TEST_F(Lv2, PortMapAndAudio)
{
    make();
    float params[14];
    std::vector<float> in0(64), in1(64), out0(64, -9.0f), out1(64, -9.0f);
    for (int i = 0; i < 64; ++i) {
        in0[i] = float(i);
        in1[i] = float(-i);
    }
    for (uint32_t p = 0; p < 14; ++p) {
        params[p] = 0.5f; // the defaults: nothing to send
        lv2_->connectPort(p, &params[p]);
    }
    lv2_->connectPort(14, in0.data());
    lv2_->connectPort(15, in1.data());
    lv2_->connectPort(16, out0.data());
    lv2_->connectPort(17, out1.data());
    // Port 19 lies past the event port 18, so this connection must change nothing.
    lv2_->connectPort(19, out1.data()); // no such port: ignored
    // activate arms a reset, which the next run performs before processing.
    lv2_->activate();
    lv2_->run(64);

    ASSERT_EQ(log_.resets.size(), 1u);
    EXPECT_EQ(log_.resets[0].rate, 48000.0);
    EXPECT_EQ(log_.resets[0].maxFrames, 512);
    EXPECT_EQ(log_.resets[0].inputs, 2);
    EXPECT_EQ(log_.resets[0].outputs, 2);
    // All parameter ports hold their defaults, so no parameter change is sent.
    EXPECT_TRUE(log_.parameterSets.empty());
    ASSERT_EQ(log_.blocks.size(), 1u);
    EXPECT_EQ(log_.blocks[0].frames, 64);
    // Inputs are logged by value and outputs by pointer: the client writes straight into the
    // host's output buffers.
    EXPECT_EQ(log_.blocks[0].inputs[0], in0);
    EXPECT_EQ(log_.blocks[0].inputs[1], in1);
    EXPECT_EQ(log_.blocks[0].outputs[0], out0.data());
    EXPECT_EQ(log_.blocks[0].outputs[1], out1.data());
    for (int i = 0; i < 64; ++i) {
        // The test client writes input × 2 + 1 on output 0 and input × 2 on output 1. For example,
        // at i = 3 these are 7 and -6.
        EXPECT_EQ(out0[i], float(i) * 2.0f + 1.0f);
        EXPECT_EQ(out1[i], float(-i) * 2.0f);
    }
    // The host's inputs are copied, never handed on.
    EXPECT_NE(log_.blocks[0].inputs[0].data(), in0.data());

    // A second run does not reset; activate makes the next one reset again.
    lv2_->run(64);
    EXPECT_EQ(log_.resets.size(), 1u);
    lv2_->activate();
    lv2_->run(32);
    EXPECT_EQ(log_.resets.size(), 2u);
}

TEST_F(Lv2, UnconnectedPortsUseScratchBuffers)
{
    make();
    std::vector<float> in0(16, 3.0f), in1(16, 4.0f), out0(16, -9.0f);
    lv2_->connectPort(14, in0.data());
    lv2_->connectPort(15, in1.data());
    lv2_->connectPort(16, out0.data());
    // Only three audio ports are connected; the parameter ports and output 1 are not.
    lv2_->run(16);
    ASSERT_EQ(log_.blocks.size(), 1u);
    // Output 1 is unconnected: processed into scratch, the host sees nothing.
    EXPECT_NE(log_.blocks[0].outputs[1], nullptr);
    EXPECT_EQ(log_.blocks[0].inputs[1], std::vector<float>(16, 4.0f));

    // Input 1 unconnected after a block was copied: silence, not the old block.
    lv2_->connectPort(15, nullptr);
    lv2_->run(16);
    ASSERT_EQ(log_.blocks.size(), 2u);
    EXPECT_EQ(log_.blocks[1].inputs[0], std::vector<float>(16, 3.0f));
    EXPECT_EQ(log_.blocks[1].inputs[1], std::vector<float>(16, 0.0f));
    // Output 0 still comes from input 0: 3 × 2 + 1 = 7.
    EXPECT_EQ(out0, std::vector<float>(16, 7.0f));
}

TEST_F(Lv2, LongRunsGoInPiecesOfThePreparedBlockWithoutGrowingOrResetting)
{
    make();
    // Without the option the buffers hold 512 frames; longer runs are cut
    // into pieces of 512, and the client is reset only once, for 512.
    std::vector<float> in(100000), out(100000, -1.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 1000);
    lv2_->connectPort(14, in.data());
    lv2_->connectPort(16, out.data());
    // The capacity is captured before any run, to show that even the 100000-frame run does not
    // grow the buffers.
    const size_t capacity = lv2_->scratchCapacity();
    struct Case {
        const char* name;
        uint32_t frames;
    };
    const Case cases[] = {
        {"twice the block", 1024}, {"a partial last piece", 1300}, {"beyond the option limit", 100000}};
    int64_t position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.blocks.clear();
        std::fill(out.begin(), out.end(), -1.0f);
        lv2_->run(c.frames);
        EXPECT_EQ(lv2_->largestBlock(), 512);
        EXPECT_EQ(lv2_->scratchCapacity(), capacity);
        ASSERT_EQ(log_.resets.size(), 1u);
        EXPECT_EQ(log_.resets[0].maxFrames, 512);
        // Rounding-up division: (1300 + 511) / 512 = 3.
        const size_t pieces = (c.frames + 511) / 512;
        ASSERT_EQ(log_.blocks.size(), pieces);
        for (size_t b = 0; b < pieces; ++b) {
            const uint32_t first = uint32_t(b) * 512;
            const uint32_t frames = c.frames - first < 512 ? c.frames - first : 512;
            EXPECT_EQ(log_.blocks[b].frames, int32_t(frames));
            // Each piece's output points into the host buffer at the piece's offset, so outputs
            // are never copied back.
            EXPECT_EQ(log_.blocks[b].outputs[0], out.data() + first);
            // position carries over between cases, so the transport is continuous across runs as
            // well as pieces.
            EXPECT_EQ(log_.blocks[b].transport.position, position + first);
            EXPECT_EQ(log_.blocks[b].inputs[0].front(), float(first % 1000));
        }
        // The test client writes input × 2 + 1 on output 0.
        for (uint32_t i = 0; i < c.frames; i += 97)
            ASSERT_EQ(out[i], float(i % 1000) * 2.0f + 1.0f) << i;
        EXPECT_EQ(out[c.frames - 1], float((c.frames - 1) % 1000) * 2.0f + 1.0f);
        // The frame just past the run keeps its -1, so no piece wrote beyond the requested length.
        if (c.frames < out.size())
            EXPECT_EQ(out[c.frames], -1.0f);
        position += c.frames;
        EXPECT_EQ(lv2_->transport().position, position);
    }
}

TEST_F(Lv2, RunsWithDenormalsFlushedAndGivesTheHostItsFloatingPointStateBack)
{
#if defined(__SSE__) || defined(__x86_64__)
    make();
    // The host state is restored before any expectation, so a failure cannot leave the process
    // with the altered control word.
    const unsigned before = __builtin_ia32_stmxcsr();
    // Round toward zero, neither flush-to-zero (bit 15) nor denormals-are-zero (bit 6).
    const unsigned hostState = (before & ~0xE040u) | 0x6000u;
    __builtin_ia32_ldmxcsr(hostState);
    lv2_->run(16);
    const unsigned after = __builtin_ia32_stmxcsr();
    __builtin_ia32_ldmxcsr(before);
    ASSERT_EQ(log_.blocks.size(), 1u);
    // While the client runs: both flush bits set, rounding to nearest (bits 13 and 14 clear).
    EXPECT_EQ(log_.blocks[0].mxcsr & 0xE040u, 0x8040u);
    // The low six bits are left out because arithmetic during the run may raise status flags.
    EXPECT_EQ(after & ~0x3Fu, hostState & ~0x3Fu); // status flags apart
#endif
}

TEST_F(Lv2, PositionAdvancesByTheRunWhateverTheClientsBlockLimit)
{
    ClientOptions options;
    // With a limit of 64, the run of 200 goes as 64, 64, 64 and 8, starting at 0, 64, 128 and 192.
    // The run of 100 goes as 64 and 36, starting at 200 and 264.
    options.blockLimit = 64;
    make(options);
    lv2_->run(200);
    lv2_->run(100);
    ASSERT_EQ(log_.blocks.size(), 4u + 2u);
    EXPECT_EQ(log_.blocks[0].transport.position, 0);
    EXPECT_EQ(log_.blocks[3].transport.position, 192);
    EXPECT_EQ(log_.blocks[4].transport.position, 200);
    EXPECT_EQ(lv2_->transport().position, 300);
}

TEST_F(Lv2, ParameterPortsAreClampedAndSentOnce)
{
    make();
    float ports[14];
    for (uint32_t p = 0; p < 14; ++p) {
        ports[p] = 0.5f;
        lv2_->connectPort(p, &ports[p]);
    }
    struct Step {
        const char* name;
        uint32_t port;
        float value;
        bool sent;
        float expected;
    };
    // The steps share state. After 1.5 is clamped and sent as 1.0, neither 1.5 again nor 1.0
    // differs from what was sent. NaN is dropped, so port 7 still holds 0.5 and returning to 0.5
    // sends nothing. Infinity clamps to 1.
    const Step steps[] = {
        {"above one", 3, 1.5f, true, 1.0f},
        {"same again", 3, 1.5f, false, 0.0f},
        {"one itself", 3, 1.0f, false, 0.0f},
        {"below zero", 0, -0.5f, true, 0.0f},
        {"inside", 13, 0.25f, true, 0.25f},
        {"NaN", 7, std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
        {"back to the default", 7, 0.5f, false, 0.0f},
        {"infinity", 7, std::numeric_limits<float>::infinity(), true, 1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The log is cleared per step, so each step sees only the changes its own run sent.
        log_.parameterSets.clear();
        ports[s.port] = s.value;
        lv2_->run(8);
        if (s.sent) {
            ASSERT_EQ(log_.parameterSets.size(), 1u);
            EXPECT_EQ(log_.parameterSets[0].first, int32_t(s.port));
            EXPECT_EQ(log_.parameterSets[0].second, s.expected);
            // The inner client's parameter holds the clamped value, not the raw port value.
            EXPECT_EQ(float(lv2_->client()->parameter(int32_t(s.port))->normalizedValue()), s.expected);
        } else {
            EXPECT_TRUE(log_.parameterSets.empty());
        }
    }
}

TEST_F(Lv2, MidiEventsFromTheSequence)
{
    make();
    const LV2_URID midiType = table_.id(LV2_MIDI__MidiEvent);
    SequenceWriter writer(table_);
    // One-, two- and three-byte messages are passed on, with missing data bytes read as 0.
    // Four-byte and empty messages are dropped.
    writer.midi(5, {0x90, 60, 100}, midiType);
    writer.midi(6, {0xF8}, midiType);
    writer.midi(7, {0xC0, 12}, midiType);
    writer.midi(8, {0xF0, 1, 2, 0xF7}, midiType);                 // four bytes: skipped
    writer.midi(9, {}, midiType);                                 // empty: skipped
    // Times are clamped into the 64-frame block rather than dropped. 2^32 + 3 clamps to frame 63
    // and is not wrapped to 3.
    writer.midi(-20, {0x80, 60, 0}, midiType);                    // before the block: at 0
    writer.midi(500, {0x80, 61, 0}, midiType);                    // after it: at the last frame
    writer.midi((int64_t(1) << 32) + 3, {0x80, 62, 0}, midiType); // far after it
    lv2_->connectPort(18, writer.finish());
    lv2_->run(64);

    struct Expected {
        int32_t offset;
        uint8_t status, data1, data2;
    };
    // The events keep sequence order even when clamping puts a later event at frame 0.
    const Expected expected[] = {{5, 0x90, 60, 100}, {6, 0xF8, 0, 0},   {7, 0xC0, 12, 0},
                                 {0, 0x80, 60, 0},   {63, 0x80, 61, 0}, {63, 0x80, 62, 0}};
    ASSERT_EQ(log_.midi.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < log_.midi.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log_.midi[i].frameOffset, expected[i].offset);
        EXPECT_EQ(log_.midi[i].status, expected[i].status);
        EXPECT_EQ(log_.midi[i].data1, expected[i].data1);
        EXPECT_EQ(log_.midi[i].data2, expected[i].data2);
    }

    // A client that takes no MIDI gets none.
    ClientOptions noMidi;
    noMidi.receivesMidi = false;
    // The new client is built with receivesMidi false, and the same sequence port is fed a note.
    make(noMidi);
    SequenceWriter again(table_);
    again.midi(1, {0x90, 60, 100}, midiType);
    lv2_->connectPort(18, again.finish());
    lv2_->run(16);
    EXPECT_TRUE(log_.midi.empty());
}

namespace {

enum class Kind { Double, Float, Int, Long, Bool };

struct PositionValue {
    const char* key; // time:beatsPerMinute, time:frame or time:speed
    Kind kind;
    double value;
};

// One time:Position object with the given properties, written with the forge.
LV2_Atom_Sequence* writePosition(SequenceWriter& writer, UridTable& table, std::vector<PositionValue> values)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&writer.forge, 0);
    lv2_atom_forge_object(&writer.forge, &object, 0, table.id(LV2_TIME__Position));
    for (const PositionValue& v : values) {
        lv2_atom_forge_key(&writer.forge, table.id(v.key));
        switch (v.kind) {
        case Kind::Double:
            lv2_atom_forge_double(&writer.forge, v.value);
            break;
        case Kind::Float:
            lv2_atom_forge_float(&writer.forge, float(v.value));
            break;
        case Kind::Int:
            lv2_atom_forge_int(&writer.forge, int32_t(v.value));
            break;
        case Kind::Long:
            lv2_atom_forge_long(&writer.forge, int64_t(v.value));
            break;
        case Kind::Bool:
            // Bool is written so that a bool tempo can be shown to be ignored.
            lv2_atom_forge_bool(&writer.forge, v.value != 0.0);
            break;
        }
    }
    lv2_atom_forge_pop(&writer.forge, &object);
    return writer.finish();
}

} // namespace

TEST_F(Lv2, TransportFromPositionAtomsOfEachType)
{
    struct Case {
        const char* name;
        std::vector<PositionValue> values;
        double tempo;
        int64_t position;
        bool playing;
    };
    const double big = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    // Frames are truncated toward zero: 1234.9 gives 1234 and -7.75 gives -7. NaN and 1e300 leave
    // position 0. A speed of 0 or below stops playback. Within one object the later property
    // overrides the earlier.
    const std::vector<Case> cases = {
        {"double tempo", {{LV2_TIME__beatsPerMinute, Kind::Double, 140.5}}, 140.5, 0, true},
        {"float tempo", {{LV2_TIME__beatsPerMinute, Kind::Float, 99.5}}, 99.5, 0, true},
        {"int tempo", {{LV2_TIME__beatsPerMinute, Kind::Int, 140}}, 140.0, 0, true},
        {"long tempo", {{LV2_TIME__beatsPerMinute, Kind::Long, 90}}, 90.0, 0, true},
        {"bool tempo ignored", {{LV2_TIME__beatsPerMinute, Kind::Bool, 1}}, 120.0, 0, true},
        {"double frame", {{LV2_TIME__frame, Kind::Double, 1234.9}}, 120.0, 1234, true},
        {"negative float frame", {{LV2_TIME__frame, Kind::Float, -7.75}}, 120.0, -7, true},
        {"int frame", {{LV2_TIME__frame, Kind::Int, -5}}, 120.0, -5, true},
        {"long frame", {{LV2_TIME__frame, Kind::Long, double(int64_t(1) << 40)}}, 120.0, int64_t(1) << 40, true},
        {"huge frame ignored", {{LV2_TIME__frame, Kind::Double, big}}, 120.0, 0, true},
        {"NaN frame ignored", {{LV2_TIME__frame, Kind::Double, nan}}, 120.0, 0, true},
        {"stopped", {{LV2_TIME__speed, Kind::Float, 0.0}}, 120.0, 0, false},
        {"playing by int", {{LV2_TIME__speed, Kind::Int, 1}}, 120.0, 0, true},
        {"backwards", {{LV2_TIME__speed, Kind::Double, -1.0}}, 120.0, 0, false},
        {"last value wins",
         {{LV2_TIME__beatsPerMinute, Kind::Int, 100},
          {LV2_TIME__speed, Kind::Int, 0},
          {LV2_TIME__beatsPerMinute, Kind::Double, 133.0},
          {LV2_TIME__frame, Kind::Long, 480000}},
         133.0,
         480000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make runs per case, so each case starts from 120 bpm, position 0 and playing.
        make();
        SequenceWriter writer(table_);
        lv2_->connectPort(18, writePosition(writer, table_, c.values));
        lv2_->run(32);
        ASSERT_EQ(log_.blocks.size(), 1u);
        EXPECT_EQ(log_.blocks[0].transport.tempo, c.tempo);
        EXPECT_EQ(log_.blocks[0].transport.position, c.position);
        EXPECT_EQ(log_.blocks[0].transport.playing, c.playing);
        // After the run the position has advanced by the 32 frames from the value the atom set.
        EXPECT_EQ(lv2_->transport().position, c.position + 32);
    }
}

namespace {

// Little-endian words into a sequence buffer, by hand.
struct RawSequence {
    // The first 16 bytes are the sequence header: the atom's size and type, then unit and pad.
    // Events are appended from byte 16.
    alignas(16) uint8_t bytes[512] = {};
    uint32_t used = 16;

    void word(uint32_t v)
    {
        std::memcpy(bytes + used, &v, 4);
        used += 4;
    }
    void dword(uint64_t v)
    {
        std::memcpy(bytes + used, &v, 8);
        used += 8;
    }
    // size: what the sequence atom claims for its body (unit, pad, events).
    LV2_Atom_Sequence* finish(uint32_t type, uint32_t size)
    {
        // Only the atom's size and type are written; unit and pad stay zero.
        std::memcpy(bytes, &size, 4);
        std::memcpy(bytes + 4, &type, 4);
        return reinterpret_cast<LV2_Atom_Sequence*>(bytes);
    }
};

// A time:Position event of objectSize bytes holding one beatsPerMinute
// property whose double value 150 claims valueSize bytes. ids: sequence, midi,
// object, position, bpm, double, chunk, blank; objectType: 2 (object) or 7 (blank).
LV2_Atom_Sequence* positionEvent(RawSequence& r, const uint32_t* id, uint32_t objectSize, uint32_t valueSize,
                                 int objectType = 2)
{
    // The bytes are frame time 0, then the event atom's size and type, then the object's id 0 and
    // its time:Position type. Next come the property key and context 0, then the value atom's size
    // and double type, then 8 bytes of 150.0.
    r.dword(0), r.word(objectSize), r.word(id[objectType]), r.word(0), r.word(id[3]);
    r.word(id[4]), r.word(0), r.word(valueSize), r.word(id[5]);
    double v = 150.0;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    r.dword(bits);
    // 8 bytes of unit and pad, plus 16 of event header, plus 32 of object body, property and
    // value.
    return r.finish(id[0], 8 + 16 + 32);
}

} // namespace

TEST_F(Lv2, MalformedSequencesAreReadOnlyWithinTheirSizes)
{
    make();
    const uint32_t sequence = table_.id(LV2_ATOM__Sequence), midi = table_.id(LV2_MIDI__MidiEvent);
    const uint32_t object = table_.id(LV2_ATOM__Object), position = table_.id(LV2_TIME__Position);
    const uint32_t bpm = table_.id(LV2_TIME__beatsPerMinute), dbl = table_.id(LV2_ATOM__Double);
    const uint32_t chunk = table_.id(LV2_ATOM__Chunk), blank = table_.id(LV2_ATOM__Blank);

    struct Case {
        const char* name;
        LV2_Atom_Sequence* (*build)(RawSequence&, const uint32_t* ids);
        size_t midiEvents;
        double tempo;
    };
    // ids: sequence, midi, object, position, bpm, double, chunk, blank
    const uint32_t ids[] = {sequence, midi, object, position, bpm, dbl, chunk, blank};
    const Case cases[] = {
        {"one good event",
         [](RawSequence& r, const uint32_t* id) {
             // Frame 1, a 3-byte MIDI body, then a word of padding. That gives 8 + 8 + 8 = 24
             // bytes for the event, after the 8 bytes of unit and pad.
             r.dword(1), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             return r.finish(id[0], 8 + 24);
         },
         1, 120.0},
        {"not a sequence",
         [](RawSequence& r, const uint32_t* id) {
             r.dword(1), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             return r.finish(id[6], 8 + 24);
         },
         0, 120.0},
        {"padded body past the size",
         [](RawSequence& r, const uint32_t* id) {
             r.dword(1), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             // The 3-byte body fits in 20 bytes (16 + 3), but its padded 24 does not, so the event
             // is rejected.
             return r.finish(id[0], 8 + 20);
         },
         0, 120.0},
        {"header past the size",
         [](RawSequence& r, const uint32_t* id) {
             r.dword(1), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             // Twelve bytes cannot hold the 16-byte event header.
             return r.finish(id[0], 8 + 12);
         },
         0, 120.0},
        {"huge body size",
         [](RawSequence& r, const uint32_t* id) {
             // The claimed body size, padded to 8, exceeds 32 bits, so the event must be rejected.
             r.dword(1), r.word(0xFFFFFFF9u), r.word(id[1]), r.word(0x00403C90), r.word(0);
             return r.finish(id[0], 8 + 24);
         },
         0, 120.0},
        {"second event cut",
         [](RawSequence& r, const uint32_t* id) {
             r.dword(1), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             r.dword(2), r.word(3), r.word(id[1]), r.word(0x00403C90), r.word(0);
             // The second event claims 24 bytes but only 20 remain, so only the first is read.
             return r.finish(id[0], 8 + 24 + 20);
         },
         1, 120.0},
        {"property within its object",
         [](RawSequence& r, const uint32_t* id) { return positionEvent(r, id, 8 + 24, 8); }, 0, 150.0},
        {"blank object", [](RawSequence& r, const uint32_t* id) { return positionEvent(r, id, 8 + 24, 8, 7); }, 0,
         150.0},
        {"chunk instead of an object",
         [](RawSequence& r, const uint32_t* id) { return positionEvent(r, id, 8 + 24, 8, 6); }, 0, 120.0},
        // The object claims 8 + 16 bytes: the value's body lies outside it.
        {"property past its object", [](RawSequence& r, const uint32_t* id) { return positionEvent(r, id, 8 + 16, 8); },
         0, 120.0},
        {"double of size 4", [](RawSequence& r, const uint32_t* id) { return positionEvent(r, id, 8 + 24, 4); }, 0,
         120.0},
        {"object too small for its type",
         [](RawSequence& r, const uint32_t* id) {
             // The object atom claims 4 bytes, fewer than the 8-byte object body that holds its id
             // and type.
             r.dword(0), r.word(4), r.word(id[2]), r.word(id[3]), r.word(0);
             return r.finish(id[0], 8 + 24);
         },
         0, 120.0},
        {"empty", [](RawSequence& r, const uint32_t* id) { return r.finish(id[0], 8); }, 0, 120.0},
        {"size below the body header", [](RawSequence& r, const uint32_t* id) { return r.finish(id[0], 3); }, 0, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        RawSequence raw;
        lv2_->connectPort(18, c.build(raw, ids));
        lv2_->run(16);
        EXPECT_EQ(log_.midi.size(), c.midiEvents);
        ASSERT_EQ(log_.blocks.size(), 1u);
        // Tempo moves to 150 only when the position object and its property are both accepted;
        // otherwise it stays at 120.
        EXPECT_EQ(log_.blocks[0].transport.tempo, c.tempo);
    }
}

TEST_F(Lv2, UiOpensTheEditorAndSendsGestures)
{
    make();
    struct UiLog {
        std::vector<std::string> calls;
    } ui;
    LV2UI_Resize resize{&ui, [](LV2UI_Feature_Handle h, int w, int ht) {
                            static_cast<UiLog*>(h)->calls.push_back("resize " + std::to_string(w) + "x" +
                                                                    std::to_string(ht));
                            return 0;
                        }};
    LV2UI_Touch touch{&ui, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                          static_cast<UiLog*>(h)->calls.push_back("touch " + std::to_string(port) +
                                                                  (grabbed ? " on" : " off"));
                      }};
    // The write function reads the 4-byte float from the buffer and records the port, size,
    // protocol and value.
    auto write = [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        float v;
        std::memcpy(&v, buffer, 4);
        static_cast<UiLog*>(c)->calls.push_back("write " + std::to_string(port) + " " + std::to_string(size) + " " +
                                                std::to_string(protocol) + " " + std::to_string(v));
    };
    // parent is used only for its address, which the editor must receive unchanged.
    int parent = 0;
    Features features;
    features.add(LV2_UI__parent, &parent);
    features.add(LV2_UI__resize, &resize);
    features.add(LV2_UI__touch, &touch);
    features.add(LV2_URID__map, &table_.map);
    LV2UI_Widget widget = nullptr;
    // instantiateUI opens the editor, asks it for its size and forwards that size, 600x300,
    // through the resize feature.
    ASSERT_TRUE(lv2_->instantiateUI(write, &ui, &widget, features.get()));
    ASSERT_EQ(log_.editorsMade, 1);
    EXPECT_EQ(log_.editor.calls, (std::vector<std::string>{"open", "size"}));
    EXPECT_EQ(log_.editor.parent, &parent);
    EXPECT_EQ(log_.editor.controlInfo, nullptr);
    EXPECT_EQ(log_.editor.kind, DawKind::unknown);
    EXPECT_EQ(log_.editor.windowKind, NativeWindowKind::platformDefault);
    // The widget handed back is the address of the recording editor's handle.
    EXPECT_EQ(widget, &static_cast<RecordingEditor*>(lv2_->client()->editor())->handle);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"resize 600x300"}));

    // A drag from the editor, through the client's host command.
    IHostCommand* command = lv2_->client()->hostCommand();
    // Within a drag, beginEdit sends touch on and each automate a 4-byte float write with protocol
    // 0. endEdit sends touch off, while indices 14 and -1 send nothing.
    command->beginEdit(3);
    command->automate(3, 0.25f);
    command->automate(3, 0.5f);
    command->endEdit(3);
    command->automate(14, 0.5f); // no such parameter
    command->beginEdit(-1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"resize 600x300", "touch 3 on", "write 3 4 0 0.250000",
                                                  "write 3 4 0 0.500000", "touch 3 off"}));
    // The LV2 client refuses host resizes and reports the host kind as unknown.
    EXPECT_FALSE(command->askHostResize(800, 400));
    EXPECT_EQ(command->hostKind(), DawKind::unknown);

    // cleanupUI closes the editor and detaches the UI callbacks, so later gestures reach no
    // callback.
    lv2_->cleanupUI();
    EXPECT_EQ(log_.editor.calls.back(), "close");
    // The UI's functions end with it.
    ui.calls.clear();
    command->beginEdit(3);
    command->automate(3, 0.75f);
    EXPECT_TRUE(ui.calls.empty());

    // Opened again: the same editor, no second one made.
    ASSERT_TRUE(lv2_->instantiateUI(write, &ui, &widget, nullptr));
    EXPECT_EQ(log_.editorsMade, 1);
    command->beginEdit(2); // no touch feature this time
    command->automate(2, 1.0f);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"write 2 4 0 1.000000"}));
}

TEST_F(Lv2, UiWithoutWidgetOrEditor)
{
    make();
    LV2UI_Write_Function none = nullptr;
    // A null widget pointer is refused before any editor is made.
    EXPECT_FALSE(lv2_->instantiateUI(none, nullptr, nullptr, nullptr));
    EXPECT_EQ(log_.editorsMade, 0);
    EXPECT_TRUE(log_.editor.calls.empty());

    ClientOptions noEditor;
    noEditor.hasEditor = false;
    make(noEditor);
    // widget points to itself as a sentinel; a refused instantiateUI must leave it unchanged.
    LV2UI_Widget widget = &widget;
    EXPECT_FALSE(lv2_->instantiateUI(none, nullptr, &widget, nullptr));
    EXPECT_EQ(widget, &widget);
    // Cleanup of a UI that was never opened makes no editor calls, and a port event with a null
    // buffer only has to return.
    lv2_->cleanupUI();
    EXPECT_TRUE(log_.editor.calls.empty());
    lv2_->uiPortEvent(0, 4, 0, nullptr);
}
