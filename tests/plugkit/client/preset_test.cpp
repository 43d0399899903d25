/*
 * Tests the preset bank of a TestClient. Preset objects copy their name and values. A program
 * change first stores the live values into the preset being left and then applies the target. The
 * state chunk is written and read in a fixed little-endian layout. A local writer builds chunks
 * byte by byte, apart from the library, so tests can forge bad markers, versions, indices, counts
 * and values; snapshots compare the preset index and every normalized value bit for bit to show
 * that a refused chunk changes nothing.
 */
#include "plugkit/client/preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/testclient.h"

using namespace plugkit;
using namespace plugkit_test;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes toBytes(Vec<uint8_t>& v)
{
    // Copies the library's byte vector into a std::vector so gtest can compare it with the
    // expected bytes.
    return Bytes(v.begin(), v.end());
}

// An independent writer of the chunk format.
void putInt(Bytes& b, int32_t v)
{
    // Writes the two's-complement bits low byte first: 7 becomes 07 00 00 00, and -1 becomes FF FF
    // FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void putFloat(Bytes& b, float f)
{
    uint32_t u;
    // memcpy takes the float's bit pattern without numeric conversion, so the four bytes are the
    // float's own encoding.
    std::memcpy(&u, &f, 4);
    putInt(b, static_cast<int32_t>(u));
}
// The header holds the four marker bytes, major version, a zero field, a fixed field, the preset
// index and the count, 24 bytes in all, followed by one float per value. count is written as
// given, independent of values.size(), so tests can state more or fewer values than they supply.
Bytes chunk(int32_t major, int32_t presetIndex, int32_t count, const std::vector<float>& values)
{
    Bytes b = {0x0B, 0x20, 0xBA, 0x92};
    putInt(b, major);
    putInt(b, 0);
    // Written as one fixed integer; WritesTheExactBytes expects the same four bytes at offsets 12
    // to 15.
    putInt(b, (2 << 16) | (7 << 8) | 7);
    putInt(b, presetIndex);
    putInt(b, count);
    for (float v : values)
        putFloat(b, v);
    return b;
}

StateChunkError read(TestClient& client, const Bytes& bytes)
{
    // An empty vector is passed with size 0.
    return client.presetBank()->readStateChunk(bytes.data(), bytes.size());
}

// The whole observable state of the model: index and every value, bit for bit.
struct Snapshot {
    int32_t presetIndex;
    std::vector<double> values;
    bool operator==(const Snapshot& o) const
    {
        if (presetIndex != o.presetIndex || values.size() != o.values.size())
            return false;
        // memcmp compares the doubles bit for bit, so -0.0 and 0.0 differ and identical NaNs
        // match, where == would disagree on both.
        return std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
    }
};
Snapshot snapshot(TestClient& client)
{
    // Taking the index along with the values catches a refused load that changes only the current
    // preset.
    return {client.presetBank()->currentPresetIndex(), normalizedValues(client)};
}

// Moves every parameter away from its default and makes preset 1 current.
void moveAway(TestClient& client)
{
    // Preset 1 is applied first and two edits go on top, so the live state matches neither the
    // defaults nor any stored preset and a load that reset anything would show.
    client.presetBank()->changeCurrentPreset(1);
    client.hostSetsParameter(kDelay, 0.125f);
    client.hostSetsParameter(kNote, 1.0f);
}

} // namespace

TEST(Preset, CopiesNameAndValuesAndRenames)
{
    std::string name = "Lead";
    const float values[3] = {0.1f, 0.2f, 0.3f};
    // The preset copies the name, so changing the source string afterwards leaves "Lead".
    Preset* preset = createObject<Preset>(std::string_view(name), values, 3);
    name[0] = 'X';
    EXPECT_EQ(preset->name(), "Lead");
    ASSERT_EQ(preset->valueCount(), 3);
    EXPECT_EQ(preset->value(2), 0.3f);
    // rename replaces the name whatever its length, including an empty one.
    preset->rename("A much longer name than before");
    EXPECT_EQ(preset->name(), "A much longer name than before");
    preset->rename("");
    EXPECT_EQ(preset->name(), "");
    // Created with createObject, so released with destroyObject.
    destroyObject(preset);
}

TEST(PresetBank, ProgramChangeKeepsEditsOfThePresetItLeaves)
{
    TestClient client;
    PresetBank* bank = client.presetBank();
    // The bank holds three presets, 0 to 2, and indices outside that range give nullptr.
    EXPECT_EQ(bank->preset(0)->name(), "Default");
    EXPECT_EQ(bank->preset(1)->name(), "Short");
    EXPECT_EQ(bank->preset(3), nullptr);
    EXPECT_EQ(bank->preset(-1), nullptr);

    // These edits go to preset 0, the current one, and program change must keep them.
    client.hostSetsParameter(kDelay, 0.75f);
    client.hostSetsParameter(kSync, 0.0f);
    const std::vector<double> edited = normalizedValues(client);

    // Preset 1 holds delay 0.25 (500), note 0.2 (3), sync off and curve at the top (100).
    EXPECT_TRUE(bank->changeCurrentPreset(1));
    EXPECT_EQ(bank->currentPresetIndex(), 1);
    EXPECT_EQ(client.delay()->value(), 500.0);
    EXPECT_EQ(client.note()->value(), 3);
    EXPECT_FALSE(client.sync()->value());
    EXPECT_EQ(client.curve()->value(), 100.0);
    // Preset 0 now holds the edited values.
    EXPECT_EQ(bank->preset(0)->value(kDelay), 0.75f);
    EXPECT_EQ(bank->preset(0)->value(kSync), 0.0f);

    // Switching back stores preset 1's values and applies the edited preset 0.
    EXPECT_TRUE(bank->changeCurrentPreset(0));
    // Presets hold float32 values.
    const std::vector<double> restored = normalizedValues(client);
    // The values went through float32 in the preset, so they are compared as floats.
    for (size_t i = 0; i < edited.size(); ++i)
        EXPECT_FLOAT_EQ(float(restored[i]), float(edited[i])) << i;
}

TEST(PresetBank, ProgramChangeToTheCurrentPresetStoresAndReapplies)
{
    TestClient client;
    EventLog log;
    RecordingListener listener{log, "L"};
    client.delay()->registerListener(&listener);
    client.hostSetsParameter(kDelay, 0.1f);
    log.clear();
    // Changing to the current preset stores the live values in it and applies them again, which
    // notifies the listener exactly once.
    EXPECT_TRUE(client.presetBank()->changeCurrentPreset(0));
    EXPECT_EQ(client.presetBank()->preset(0)->value(kDelay), 0.1f);
    EXPECT_FLOAT_EQ(float(client.delay()->normalizedValue()), 0.1f);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"L changed 0"}));
}

TEST(PresetBank, PresetWithFewerValuesFallsBackToDefaults)
{
    TestClient client;
    // Both edits differ from the defaults, and preset 2 stores only delay and cutoff, so note and
    // mode show what happens past its values.
    client.hostSetsParameter(kNote, 0.0f);
    client.hostSetsParameter(kMode, 1.0f);
    // Preset 2 gives delay 0.75 (1500) and cutoff 1.0 (5000); note and mode return to their
    // defaults, 3 and 1, not to the edited values.
    EXPECT_TRUE(client.presetBank()->changeCurrentPreset(2));
    EXPECT_EQ(client.delay()->value(), 1500.0);
    EXPECT_DOUBLE_EQ(client.cutoff()->value(), 5000.0);
    EXPECT_EQ(client.note()->value(), 3);
    EXPECT_EQ(client.mode()->value(), 1);
}

TEST(PresetBank, ProgramChangeRefusesAnIndexOutsideTheBank)
{
    TestClient client;
    moveAway(client);
    const Snapshot before = snapshot(client);
    // Both refused calls leave the preset index and every value as they were.
    EXPECT_FALSE(client.presetBank()->changeCurrentPreset(3));
    EXPECT_FALSE(client.presetBank()->changeCurrentPreset(-1));
    EXPECT_TRUE(snapshot(client) == before);
}

// ---------------------------------------------------------------------------
// State chunk

TEST(StateChunk, WritesTheExactBytes)
{
    TestClient client;
    // A state whose normalized values are exact in float32.
    client.hostSetsParameter(kDelay, 0.25f); // 500 of 0..2000
    client.hostSetsParameter(kCutoff, 1.0f); // 5000
    client.hostSetsParameter(kLevel, 1.0f);  // 6 dB
    // The other parameters stay at their defaults: note 3, sync on, curve 25 and mode 1.
    Vec<uint8_t> written = client.presetBank()->writeStateChunk();
    // The header is the marker, major 0, the zero field, the fixed field, preset index 0 and count
    // 7, followed by seven little-endian floats in parameter order.
    const Bytes expected = {
        0x0B, 0x20, 0xBA, 0x92, 0, 0, 0,    0, 0, 0, 0,    0,    0x07, 0x07,
        0x02, 0x00, 0,    0,    0, 0, 0x07, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, // 0.25
        0x00, 0x00, 0x80, 0x3F,                                              // 1.0
        0xCD, 0xCC, 0x4C, 0x3E,                                              // 0.2f: note 3 of 0..15
        0x00, 0x00, 0x80, 0x3F,                                              // sync on
        0x00, 0x00, 0x80, 0x3F,                                              // level at its top
        0x00, 0x00, 0x00, 0x3F,                                              // curve 25 of 0..100, shape 2: 0.5
        0x00, 0x00, 0x00, 0x3F,                                              // mode 1 of 0..2
    };
    EXPECT_EQ(toBytes(written), expected);
    // That is 24 header bytes plus four per parameter.
    EXPECT_EQ(written.length(), 24u + 4u * kParameterCount);

    client.presetBank()->changeCurrentPreset(2);
    Vec<uint8_t> again = client.presetBank()->writeStateChunk();
    // Byte 16 is the low byte of the preset index.
    EXPECT_EQ(again[16], 2);
}

TEST(StateChunk, RoundTrip)
{
    TestClient source;
    // Preset 1 plus edits, so the round trip carries a non-zero index and values that differ from
    // a fresh client.
    source.presetBank()->changeCurrentPreset(1);
    source.hostSetsParameter(kDelay, 0.3f);
    source.hostSetsParameter(kCutoff, 0.7f);
    source.hostSetsParameter(kMode, 1.0f);
    Vec<uint8_t> bytes = source.presetBank()->writeStateChunk();

    TestClient target;
    EXPECT_EQ(target.presetBank()->readStateChunk(bytes.ptr(), bytes.length()), StateChunkError::none);
    EXPECT_EQ(target.presetBank()->currentPresetIndex(), 1);
    // Compared in float32, the precision the chunk stores.
    for (int32_t i = 0; i < kParameterCount; ++i)
        EXPECT_FLOAT_EQ(float(target.parameter(i)->normalizedValue()), float(source.parameter(i)->normalizedValue()))
            << i;
    // The target writes the same chunk back.
    Vec<uint8_t> back = target.presetBank()->writeStateChunk();
    // Byte equality shows that nothing changes between reading and writing.
    EXPECT_EQ(toBytes(back), toBytes(bytes));
}

TEST(StateChunk, RefusedChunksChangeNothing)
{
    // Seven acceptable values for seven parameters; each case below spoils one aspect at a time.
    const std::vector<float> seven = {0.9f, 0.9f, 0.9f, 0.0f, 0.9f, 0.9f, 0.0f};
    Bytes truncatedValues = chunk(0, 2, 7, seven);
    truncatedValues.resize(24 + 4 * 5); // cut after 5 of 7 values
    Bytes oneValueShort = chunk(0, 2, 7, seven);
    oneValueShort.resize(24 + 4 * 6);
    Bytes badMagic = chunk(0, 2, 7, seven);
    badMagic[3] = 0x93;
    Bytes truncatedHeader = chunk(0, 2, 7, seven);
    truncatedHeader.resize(22);
    // The count claims over two billion values while the chunk carries seven, and the reader must
    // report end of input.
    Bytes hugeCount = chunk(0, 2, 0x7FFFFFFF, seven);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN is the second value and the data stops after the third, so the bad value comes before
    // the shortage.
    Bytes nanThenCut = chunk(0, 2, 7, {0.9f, nan, 0.9f});
    nanThenCut.resize(24 + 4 * 3);
    // The data stops after three values, before the NaN that would have been the fourth.
    Bytes cutBeforeNan = chunk(0, 2, 7, {0.9f, 0.9f, 0.9f, nan});
    cutBeforeNan.resize(24 + 4 * 3);

    struct Case {
        const char* name;
        Bytes bytes;
        StateChunkError error;
    };
    // Short input is reported as endOfInput before the marker is checked, as the three-byte rows
    // show. Values are checked in order, so whichever comes first, a bad value or the end of the
    // data, decides the error. A value past the parameter count is still checked.
    const Case cases[] = {
        {"empty", {}, StateChunkError::endOfInput},
        {"three bytes", {0x0B, 0x20, 0xBA}, StateChunkError::endOfInput},
        {"three wrong bytes", {1, 2, 3}, StateChunkError::endOfInput},
        {"bad magic", badMagic, StateChunkError::badMagic},
        {"newer major version", chunk(1, 2, 7, seven), StateChunkError::newerVersion},
        {"preset index past the bank", chunk(0, 3, 7, seven), StateChunkError::badPresetIndex},
        {"negative preset index", chunk(0, -1, 7, seven), StateChunkError::badPresetIndex},
        {"cut inside the header", truncatedHeader, StateChunkError::endOfInput},
        {"cut after five values", truncatedValues, StateChunkError::endOfInput},
        {"one value short", oneValueShort, StateChunkError::endOfInput},
        {"count far beyond the data", hugeCount, StateChunkError::endOfInput},
        {"a NaN value", chunk(0, 2, 7, {0.9f, 0.9f, nan, 0.0f, 0.9f, 0.9f, 0.0f}), StateChunkError::badValue},
        {"an infinite value", chunk(0, 2, 7, {0.9f, 0.9f, 0.9f, 0.0f, 0.9f, 0.9f, inf}), StateChunkError::badValue},
        {"-infinity beyond the parameters", chunk(0, 2, 8, {0.9f, 0.9f, 0.9f, 0.0f, 0.9f, 0.9f, 0.0f, -inf}),
         StateChunkError::badValue},
        {"a NaN before the data runs out", nanThenCut, StateChunkError::badValue},
        {"the data runs out before a NaN", cutBeforeNan, StateChunkError::endOfInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        moveAway(client);
        EventLog log;
        RecordingListener listener{log, "L"};
        // A listener on every parameter shows that a refused chunk sends no notification.
        for (int32_t i = 0; i < client.parameterCount(); ++i)
            client.parameter(i)->registerListener(&listener);
        const Snapshot before = snapshot(client);
        EXPECT_EQ(read(client, c.bytes), c.error);
        // A refusal found after valid values, as in the cut and NaN rows, still applies none of
        // the values before it.
        EXPECT_TRUE(snapshot(client) == before);
        EXPECT_TRUE(log.events().empty());
    }
    TestClient client;
    // A null pointer with a non-zero length is refused as end of input.
    EXPECT_EQ(client.presetBank()->readStateChunk(nullptr, 40), StateChunkError::endOfInput);
}

TEST(StateChunk, ErrorMessages)
{
    // Every refusal has a fixed message, and none has no message at all.
    EXPECT_EQ(stateChunkErrorMessage(StateChunkError::none), nullptr);
    EXPECT_STREQ(stateChunkErrorMessage(StateChunkError::badMagic), "Can not load, magic number didn't match");
    EXPECT_STREQ(stateChunkErrorMessage(StateChunkError::newerVersion),
                 "Can not load chunk done with a newer, incompatible plugkit library");
    EXPECT_STREQ(stateChunkErrorMessage(StateChunkError::badPresetIndex), "Invalid preset index in state chunk");
    EXPECT_STREQ(stateChunkErrorMessage(StateChunkError::endOfInput), "Expected a byte, but found end of input");
    EXPECT_STREQ(stateChunkErrorMessage(StateChunkError::badValue), "Invalid parameter value in state chunk");
}

TEST(StateChunk, AcceptedChunks)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t applied; // values applied, from parameter 0
    };
    // Values every kind stores and reads back unchanged, each different from
    // what moveAway leaves.
    const std::vector<float> ten = {0.5f, 0.25f, 0.4f, 1.0f, 0.25f, 0.25f, 1.0f, 0.1f, 0.2f, 0.3f};
    Bytes withTrailer = chunk(0, 2, 7, std::vector<float>(ten.begin(), ten.begin() + 7));
    // A seven-value chunk followed by one stray byte, which the reader ignores.
    withTrailer.push_back(0xEE);
    // An older major version, a zero or negative count, extra values and trailing bytes are all
    // accepted. At most count values are applied, and never more than the seven parameters.
    const Case cases[] = {
        {"no values", chunk(0, 2, 0, {}), 0},
        {"negative count", chunk(0, 2, -1, {}), 0},
        {"older major version", chunk(-1, 2, 0, {}), 0},
        {"fewer values than parameters", chunk(0, 2, 3, std::vector<float>(ten.begin(), ten.begin() + 3)), 3},
        {"more values than parameters", chunk(0, 2, 10, ten), 7},
        {"bytes after the values", withTrailer, 7},
        {"one value more than the count", chunk(0, 2, 7, std::vector<float>(ten.begin(), ten.begin() + 8)), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        moveAway(client);
        const Snapshot before = snapshot(client);
        EXPECT_EQ(read(client, c.bytes), StateChunkError::none);
        Snapshot after = snapshot(client);
        // Every accepted chunk makes preset 2 current, even one that carries no values.
        EXPECT_EQ(after.presetIndex, 2);
        for (int32_t i = 0; i < kParameterCount; ++i) {
            // Parameters past the applied values keep what moveAway left rather than returning to
            // defaults, unlike a program change to a short preset.
            if (i < c.applied)
                EXPECT_NEAR(after.values[i], ten[i], 1e-6) << i;
            else
                EXPECT_EQ(after.values[i], before.values[i]) << i;
        }
    }
}

TEST(StateChunk, OutsideValuesAreCheckedOneByOne)
{
    TestClient client;
    moveAway(client);
    // Finite values outside [0, 1] are clamped per parameter instead of refusing the chunk: 1.5
    // puts delay at 2000, -2 puts cutoff at 20, and 3.0e38 turns sync on.
    const std::vector<float> values = {1.5f, -2.0f, 0.2f, 3.0e38f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(read(client, chunk(0, 0, 7, values)), StateChunkError::none);
    EXPECT_EQ(client.delay()->value(), 2000.0);
    EXPECT_EQ(client.cutoff()->value(), 20.0);
    EXPECT_TRUE(client.sync()->value());
}

TEST(StateChunk, PresetChunkHoldsTheStoredValues)
{
    TestClient client;
    // Preset 2 stores two values, so its chunk has count 2 and two floats, not one per parameter.
    Vec<uint8_t> partial = client.presetBank()->presetStateChunk(2);
    EXPECT_EQ(toBytes(partial), chunk(0, 2, 2, {0.75f, 1.0f}));
    Vec<uint8_t> shortPreset = client.presetBank()->presetStateChunk(1);
    EXPECT_EQ(toBytes(shortPreset), chunk(0, 1, 7, {0.25f, 0.5f, 0.2f, 0.0f, 0.5f, 1.0f, 0.0f}));
    // An index outside the bank gives an empty chunk.
    Vec<uint8_t> none = client.presetBank()->presetStateChunk(3);
    EXPECT_EQ(none.length(), 0u);

    // It loads like any chunk: index 2 with its two values.
    TestClient other;
    // Loading the partial chunk makes preset 2 current and sets delay to 0.75, so 1500.
    EXPECT_EQ(other.presetBank()->readStateChunk(partial.ptr(), partial.length()), StateChunkError::none);
    EXPECT_EQ(other.presetBank()->currentPresetIndex(), 2);
    EXPECT_EQ(other.delay()->value(), 1500.0);
}
