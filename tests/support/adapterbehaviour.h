#pragma once
// The host behaviours every format adapter must show, written once: state
// round trip and refusal, program change, parameter text, editor open and
// close, channel layouts, bypass. Each adapter's tests implement AdapterDriver with
// its own calls and instantiate the table with
// PLUGKIT_ADAPTER_BEHAVIOUR_TESTS(Suite, Driver). The client behind the
// adapter is the TestClient of testclient.h, so the expected values below come
// from its definitions, not from the code under test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/testclient.h"

namespace plugkit_test {

// The options of the next TestClient an adapter's entry makes: the entries
// take a plain function without arguments.
inline TestClientOptions& pendingOptions()
{
    static TestClientOptions options;
    return options;
}

inline Client* makePendingClient()
{
    return createObject<TestClient>(pendingOptions());
}

// One adapter, driven the way its hosts drive it. One instance at a time.
struct AdapterDriver {
    virtual ~AdapterDriver() = default;

    // Makes an instance of the adapter around a TestClient built with options
    // and returns that client, which the instance owns.
    virtual TestClient* open(const TestClientOptions& options) = 0;
    // Closes the instance, as its host does when it removes the plug-in.
    virtual void close() = 0;

    // Whether the format saves a state chunk of its own. Without one the
    // host keeps the session as the current program and the parameter values.
    virtual bool hasStateChunk() = 0;
    // The bytes the format saves; false when it offers none.
    virtual bool getState(std::vector<uint8_t>& bytes) = 0;
    // Hands saved bytes back; true when the adapter accepted them.
    virtual bool setState(const std::vector<uint8_t>& bytes) = 0;

    virtual void setProgram(int32_t index) = 0;
    virtual int32_t program() = 0;
    // A parameter as the host sets and reads it, normalized.
    virtual void setParameter(int32_t index, double normalized) = 0;
    virtual double parameter(int32_t index) = 0;
    // The text the host shows for the parameter's current value; empty for an
    // index the adapter refuses.
    virtual std::string parameterText(int32_t index) = 0;

    // Opens the editor in the host's parent window; true when the adapter
    // reports a window.
    virtual bool openEditor(void* parent) = 0;
    virtual void closeEditor() = 0;

    // Asks for a channel layout; true when the adapter accepts it as asked.
    virtual bool setLayout(int32_t inputs, int32_t outputs) = 0;
    // Switches the format's bypass; false when the format has none.
    virtual bool setBypass(bool on) = 0;
    // One audio call: inputs holds one buffer per input channel the adapter
    // announces, outputs one per output channel, all of the same length and
    // filled by the caller; the adapter renders into outputs.
    virtual void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs) = 0;
};

// The signals of one audio call of the table: two input channels whose
// samples are distinct and exact in float32 (channel c, frame f: (100 c + f +
// 1) / 1024), two outputs filled with 9 so that unwritten samples show.
struct TestSignal {
    std::vector<std::vector<float>> inputs, outputs;
    explicit TestSignal(int32_t frames) : inputs(2), outputs(2, std::vector<float>(size_t(frames), 9.0f))
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t f = 0; f < frames; ++f)
                inputs[size_t(c)].push_back(float(100 * c + f + 1) / 1024.0f);
    }
};

inline TestSignal processSignal(AdapterDriver& driver, int32_t frames)
{
    TestSignal signal(frames);
    driver.process(signal.inputs, signal.outputs);
    return signal;
}

// Output c of a TestClient that doubles its input: 2 × input c, or 2 × input 0
// when it has fewer inputs.
inline void expectDoubledInputs(const TestSignal& signal, int32_t inputs, int32_t outputs)
{
    for (int32_t c = 0; c < outputs; ++c) {
        const std::vector<float>& in = signal.inputs[size_t(c < inputs ? c : 0)];
        for (size_t f = 0; f < in.size(); ++f)
            ASSERT_EQ(signal.outputs[size_t(c)][f], 2.0f * in[f]) << "output " << c << " frame " << f;
    }
}

// The state chunk the model writes, from its byte layout: 0B 20 BA 92, the
// framework version (0, 0), the product version (major << 16 | minor << 8 |
// patch), the preset index, the value count, the float32 values; integers and
// floats little-endian.
inline std::vector<uint8_t> expectedStateChunk(int32_t major, int32_t minor, int32_t patch, int32_t presetIndex,
                                               const std::vector<float>& values)
{
    std::vector<uint8_t> bytes = {0x0B, 0x20, 0xBA, 0x92};
    auto put = [&bytes](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(v >> shift));
    };
    put(0);
    put(0);
    put(uint32_t(major) << 16 | uint32_t(minor) << 8 | uint32_t(patch));
    put(uint32_t(presetIndex));
    put(uint32_t(values.size()));
    for (float f : values) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(v);
    }
    return bytes;
}

// The normalized values of the TestClient's every-kind parameters at their
// defaults: delay 1000 of 0..2000, cutoff at its minimum, note 3 of 0..15,
// sync on, level 0 dB of -60..6 with shape 2, curve 25 of 0..100 with shape 2,
// mode 1 of 0..2.
inline std::vector<double> everyKindDefaults()
{
    return {0.5, 0.0, 0.2, 1.0, std::pow(10.0, -6.0 / 40.0), 0.5, 0.5};
}

// The model's own state chunk of the client behind an adapter.
inline std::vector<uint8_t> toChunk(TestClient* client)
{
    Vec<uint8_t> chunk = client->presetBank()->writeStateChunk();
    return std::vector<uint8_t>(chunk.ptr(), chunk.ptr() + chunk.length());
}

inline void expectParameters(AdapterDriver& driver, const std::vector<double>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(driver.parameter(int32_t(i)), expected[i], 1e-6) << "parameter " << i;
}

inline std::vector<double> readParameters(AdapterDriver& driver, int32_t count)
{
    std::vector<double> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(driver.parameter(i));
    return values;
}

// State: the format saves exactly the model's state chunk and loads it into a
// fresh instance; a refused chunk changes nothing. A format without chunks
// offers none, refuses any, and the host's program and values restore the
// session.
inline void checkStateBehaviour(AdapterDriver& driver)
{
    driver.open(TestClientOptions());
    driver.setProgram(1); // "Short": 0.25, 0.5, 0.2, 0, 0.5, 1, 0
    driver.setParameter(kDelay, 0.25);
    driver.setParameter(kCutoff, 1.0);
    driver.setParameter(kLevel, 1.0);
    const std::vector<double> session = {0.25, 1.0, 0.2, 0.0, 1.0, 1.0, 0.0};
    expectParameters(driver, session);
    const std::vector<uint8_t> modelChunk = expectedStateChunk(2, 7, 7, 1, {0.25f, 1.0f, 0.2f, 0.0f, 1.0f, 1.0f, 0.0f});

    std::vector<uint8_t> bytes;
    if (!driver.hasStateChunk()) {
        EXPECT_FALSE(driver.getState(bytes));
        EXPECT_TRUE(bytes.empty());
        driver.close();

        TestClient* fresh = driver.open(TestClientOptions());
        const std::vector<uint8_t> before = toChunk(fresh);
        EXPECT_FALSE(driver.setState(modelChunk));
        EXPECT_EQ(toChunk(fresh), before);
        // What the host keeps instead: the program, then every value.
        driver.setProgram(1);
        for (size_t i = 0; i < session.size(); ++i)
            driver.setParameter(int32_t(i), session[i]);
        EXPECT_EQ(driver.program(), 1);
        expectParameters(driver, session);
        EXPECT_EQ(toChunk(fresh), modelChunk);
        driver.close();
        return;
    }

    ASSERT_TRUE(driver.getState(bytes));
    EXPECT_EQ(bytes, modelChunk);
    driver.close();

    driver.open(TestClientOptions());
    EXPECT_TRUE(driver.setState(bytes));
    EXPECT_EQ(driver.program(), 1);
    expectParameters(driver, session);
    driver.close();

    // Refused chunks: each leaves a fresh instance at its defaults.
    std::vector<uint8_t> badMagic = modelChunk;
    badMagic[0] = 0x0C;
    std::vector<uint8_t> newer = modelChunk;
    newer[4] = 1;
    std::vector<uint8_t> badPreset = modelChunk;
    badPreset[16] = 3; // three presets: 0..2
    std::vector<uint8_t> shortValues(modelChunk.begin(), modelChunk.end() - 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"magic only", std::vector<uint8_t>(modelChunk.begin(), modelChunk.begin() + 4)},
        {"bad magic", badMagic},
        {"newer framework", newer},
        {"preset outside the bank", badPreset},
        {"last value cut", shortValues},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        TestClient* fresh = driver.open(TestClientOptions());
        const std::vector<uint8_t> before = toChunk(fresh);
        EXPECT_FALSE(driver.setState(r.bytes));
        EXPECT_EQ(driver.program(), 0);
        expectParameters(driver, everyKindDefaults());
        EXPECT_EQ(toChunk(fresh), before);
        driver.close();
    }
}

// Program change: the values of the preset left are kept in it, the new
// preset's values apply (defaults where it has none), an index outside the
// bank changes nothing.
inline void checkProgramBehaviour(AdapterDriver& driver)
{
    driver.open(TestClientOptions());
    EXPECT_EQ(driver.program(), 0);
    expectParameters(driver, everyKindDefaults());
    driver.setParameter(kDelay, 0.8);

    driver.setProgram(1);
    EXPECT_EQ(driver.program(), 1);
    expectParameters(driver, {0.25, 0.5, 0.2, 0.0, 0.5, 1.0, 0.0});

    driver.setProgram(0);
    EXPECT_EQ(driver.program(), 0);
    std::vector<double> edited = everyKindDefaults();
    edited[kDelay] = 0.8;
    expectParameters(driver, edited);

    driver.setProgram(2); // "Partial": two values, the rest at their defaults
    EXPECT_EQ(driver.program(), 2);
    std::vector<double> partial = everyKindDefaults();
    partial[kDelay] = 0.75;
    partial[kCutoff] = 1.0;
    expectParameters(driver, partial);

    for (int32_t outside : {3, -1, 1000}) {
        SCOPED_TRACE(outside);
        driver.setProgram(outside);
        EXPECT_EQ(driver.program(), 2);
        expectParameters(driver, partial);
    }
    driver.close();
}

// Parameter text: the value in the parameter's own format ("%2.2f" for the
// float kinds, the number of an integer, "yes"/"no", the name of an enum
// entry); nothing for an index outside the parameters.
inline void checkParameterTextBehaviour(AdapterDriver& driver)
{
    driver.open(TestClientOptions());
    const struct {
        int32_t index;
        double normalized;
        const char* text;
    } cases[] = {
        {kDelay, 0.25, "500.00"}, {kDelay, 1.0, "2000.00"}, {kCutoff, 0.0, "20.00"}, {kCutoff, 1.0, "5000.00"},
        {kNote, 0.2, "3"},        {kNote, 1.0, "15"},       {kSync, 0.0, "no"},      {kSync, 1.0, "yes"},
        {kLevel, 1.0, "6.00"},    {kCurve, 0.5, "25.00"},   {kMode, 0.0, "Off"},     {kMode, 0.5, "Slow"},
        {kMode, 1.0, "Fast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << c.normalized);
        driver.setParameter(c.index, c.normalized);
        EXPECT_EQ(driver.parameterText(c.index), c.text);
    }
    EXPECT_EQ(driver.parameterText(kParameterCount), "");
    EXPECT_EQ(driver.parameterText(-1), "");
    driver.close();
}

// Editor: made on first need, opened in the host's window, closed, reopened
// as the same object; no window without an editor.
inline void checkEditorBehaviour(AdapterDriver& driver)
{
    const struct {
        EditorMode mode;
        bool opens;
        bool made;
    } cases[] = {
        {EditorMode::none, false, false},
        {EditorMode::declinesToMake, false, false},
        {EditorMode::opens, true, true},
        {EditorMode::failsToOpen, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TestClientOptions options;
        options.editor = c.mode;
        TestClient* client = driver.open(options);
        int parent = 0;
        EXPECT_EQ(driver.openEditor(&parent), c.opens);
        EXPECT_EQ(client->editor() != nullptr, c.made);
        if (c.mode == EditorMode::none) {
            EXPECT_EQ(client->editorsMade, 0);
        }
        driver.closeEditor();
        if (c.made) {
            EXPECT_EQ(client->editorLog.opened, 1);
            EXPECT_EQ(client->editorLog.parent, &parent);
            EXPECT_EQ(client->editorLog.closed, 1);
            IGraphics* first = client->editor();
            EXPECT_EQ(driver.openEditor(&parent), c.opens);
            EXPECT_EQ(client->editor(), first);
            EXPECT_EQ(client->editorLog.opened, 2);
            driver.closeEditor();
            EXPECT_EQ(client->editorLog.closed, 2);
        } else {
            EXPECT_EQ(client->editorLog.opened, 0);
            EXPECT_EQ(client->editorLog.closed, 0);
        }
        driver.close();
    }
}

// Layouts: each of the client's layouts is accepted and the next block runs
// with it; counts the client has no layout for are refused.
inline void checkLayoutBehaviour(AdapterDriver& driver)
{
    TestClientOptions options;
    options.doublesInput = true;
    TestClient* client = driver.open(options);
    const struct {
        int32_t inputs, outputs;
    } accepted[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 2}};
    for (const auto& c : accepted) {
        SCOPED_TRACE(testing::Message() << c.inputs << "->" << c.outputs);
        EXPECT_TRUE(driver.setLayout(c.inputs, c.outputs));
        const TestSignal signal = processSignal(driver, 32);
        expectDoubledInputs(signal, c.inputs, c.outputs);
        ASSERT_FALSE(client->prepares.empty());
        EXPECT_EQ(client->prepares.back().inputs, c.inputs);
        EXPECT_EQ(client->prepares.back().outputs, c.outputs);
        ASSERT_FALSE(client->blocks.empty());
        EXPECT_EQ(client->blocks.back().inputs, c.inputs);
        EXPECT_EQ(client->blocks.back().outputs, c.outputs);
    }
    const struct {
        int32_t inputs, outputs;
    } refused[] = {{2, 6}, {6, 6}, {0, 0}, {-1, 2}, {2, -1}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.inputs << "->" << c.outputs);
        EXPECT_FALSE(driver.setLayout(c.inputs, c.outputs));
        processSignal(driver, 32);
    }
    driver.close();
}

// Bypass, where the format has one: the inputs pass to the outputs unchanged
// (the client's processing does not reach them), and switching it off brings
// the processing back.
inline void checkBypassBehaviour(AdapterDriver& driver)
{
    TestClientOptions options;
    options.doublesInput = true;
    driver.open(options);
    expectDoubledInputs(processSignal(driver, 32), 2, 2);
    if (!driver.setBypass(true)) {
        expectDoubledInputs(processSignal(driver, 32), 2, 2);
        driver.close();
        return;
    }
    const TestSignal bypassed = processSignal(driver, 32);
    EXPECT_EQ(bypassed.outputs, bypassed.inputs);
    EXPECT_TRUE(driver.setBypass(false));
    expectDoubledInputs(processSignal(driver, 32), 2, 2);
    driver.close();
}

} // namespace plugkit_test

// The behaviour table as tests of one adapter: Suite names the test suite,
// Driver is a default-constructible AdapterDriver of that adapter.
#define PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, Name, check)                                                     \
    TEST(Suite, Name)                                                                                                  \
    {                                                                                                                  \
        Driver driver;                                                                                                 \
        plugkit_test::check(driver);                                                                                   \
    }
#define PLUGKIT_ADAPTER_BEHAVIOUR_TESTS(Suite, Driver)                                                                 \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, StateRoundTripAndRefusal, checkStateBehaviour)                       \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, ProgramChange, checkProgramBehaviour)                                \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, ParameterText, checkParameterTextBehaviour)                          \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, EditorOpenAndClose, checkEditorBehaviour)                            \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, Layouts, checkLayoutBehaviour)                                       \
    PLUGKIT_ADAPTER_BEHAVIOUR_TEST(Suite, Driver, Bypass, checkBypassBehaviour)
