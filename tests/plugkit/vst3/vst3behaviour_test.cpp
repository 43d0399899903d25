// The host behaviours every adapter shares, driven through the VST3 object,
// and the VST3 program parameter with several presets.

#include "plugkit/vst3/vst3client.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"
#include "tests/support/adapterbehaviour.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vst3;
using namespace vst3test;
using plugkit_test::TestClient;
using plugkit_test::TestClientOptions;

namespace {

// Drives the shared adapter behaviour tests through the VST3 interfaces; it owns one reference to
// the VST3 object and at most one open view.
class Vst3Driver : public plugkit_test::AdapterDriver {
public:
    // Closes an instance that a test left open, so its reference and its view are still given
    // back.
    ~Vst3Driver() override
    {
        if (instance_ != nullptr)
            close();
    }

    TestClient* open(const TestClientOptions& options) override
    {
        client_ = plugkit::createObject<TestClient>(options);
        instance_ = plugkit::createObject<plugkit::VST3Client>(client_);
        // The instance is initialized with no host application, then set up for 32-bit realtime
        // processing at 512 samples and 44.1 kHz, activated and started, as a host would do before
        // its first audio call.
        component(instance_)->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
        EXPECT_EQ(processor(instance_)->setupProcessing(&setup), kResultOk);
        component(instance_)->setActive(1);
        processor(instance_)->setProcessing(1);
        return client_;
    }
    void close() override
    {
        // The view goes first; then processing, activation and initialization are undone in the
        // reverse of open's order. The final release returns 0 because the driver held the only
        // reference.
        closeEditor();
        processor(instance_)->setProcessing(0);
        component(instance_)->setActive(0);
        component(instance_)->terminate();
        EXPECT_EQ(processor(instance_)->release(), 0u);
        instance_ = nullptr;
        client_ = nullptr;
    }

    // The component state is a version byte, the bypass byte and the state
    // chunk; the table sees the chunk, the two bytes are checked here.
    bool hasStateChunk() override { return true; }
    bool getState(std::vector<uint8_t>& bytes) override
    {
        MemoryStream stream;
        // Fewer than two bytes cannot hold the version and bypass bytes, so the read counts as
        // failed.
        if (component(instance_)->getState(&stream) != kResultOk || stream.bytes.size() < 2)
            return false;
        EXPECT_EQ(stream.bytes[0], 0);
        // The bypass byte must agree with the bypass parameter: 1 when it is on, 0 when off.
        EXPECT_EQ(stream.bytes[1],
                  controller(instance_)->getParamNormalized(plugkit::BypassParameterId) != 0.0 ? 1 : 0);
        bytes.assign(stream.bytes.begin() + 2, stream.bytes.end());
        return true;
    }
    bool setState(const std::vector<uint8_t>& bytes) override
    {
        // Prefixes version 0 and bypass off, so any state that the table sets also turns bypass
        // off.
        std::vector<uint8_t> state = {0x00, 0x00};
        state.insert(state.end(), bytes.begin(), bytes.end());
        MemoryStream stream(state);
        return component(instance_)->setState(&stream) == kResultOk;
    }

    // A VST3 host selects a program by the program parameter's normalized
    // value, index / last. It has no value for an index outside the list;
    // the driver sends NaN for one, which must change nothing.
    void setProgram(int32_t index) override
    {
        const int32_t last = client_->presetBank()->presetCount() - 1;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (index >= 0 && index <= last)
            value = last > 0 ? double(index) / double(last) : 0.0;
        controller(instance_)->setParamNormalized(plugkit::ProgramParameterId, value);
    }
    int32_t program() override
    {
        const double value = controller(instance_)->getParamNormalized(plugkit::ProgramParameterId);
        // The plain value is the preset index as a number; the conversion truncates it to an
        // integer.
        return int32_t(controller(instance_)->normalizedParamToPlain(plugkit::ProgramParameterId, value));
    }
    void setParameter(int32_t index, double normalized) override
    {
        // The table's parameter index is used unchanged as the VST3 parameter id.
        controller(instance_)->setParamNormalized(ParamID(index), normalized);
    }
    double parameter(int32_t index) override { return controller(instance_)->getParamNormalized(ParamID(index)); }
    std::string parameterText(int32_t index) override
    {
        String128 text = {};
        const ParamID id = ParamID(index);
        if (controller(instance_)->getParamStringByValue(id, controller(instance_)->getParamNormalized(id), text) !=
            kResultOk)
            return "";
        std::string narrow;
        // Narrows each UTF-16 code unit to one char, stopping at the terminator or after 128
        // units; this suits ASCII text.
        for (size_t i = 0; i < 128 && text[i] != 0; ++i)
            narrow.push_back(char(text[i]));
        return narrow;
    }

    bool openEditor(void* parent) override
    {
        // Closing first keeps at most one view alive across repeated opens.
        closeEditor();
        view_ = controller(instance_)->createView("editor");
        return view_ != nullptr && view_->attached(parent, "HWND") == kResultOk;
    }
    void closeEditor() override
    {
        if (view_ == nullptr)
            return;
        view_->removed();
        // The driver's reference is the view's last, so release must return 0.
        EXPECT_EQ(view_->release(), 0u);
        view_ = nullptr;
    }

    bool setLayout(int32_t inputs, int32_t outputs) override
    {
        // A layout of n channels becomes the mask with the n lowest bits set, for example 2 gives
        // 0x3; zero or fewer channels give 0.
        auto arrangement = [](int32_t channels) { return channels > 0 ? (uint64_t(1) << channels) - 1 : 0; };
        SpeakerArrangement in = arrangement(inputs), out = arrangement(outputs);
        // A negative channel count is sent as a bus count of -1, so the table can check how a
        // malformed request is answered.
        return processor(instance_)->setBusArrangements(&in, inputs < 0 ? -1 : 1, &out, outputs < 0 ? -1 : 1) ==
               kResultOk;
    }
    bool setBypass(bool on) override
    {
        return controller(instance_)->setParamNormalized(plugkit::BypassParameterId, on ? 1.0 : 0.0) == kResultOk;
    }
    void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs) override
    {
        processWithChanges(inputs, outputs, nullptr);
    }
    // One audio call that also carries parameter changes.
    void processWithChanges(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                            IParameterChanges* changes)
    {
        std::vector<float*> ins, outs;
        for (const auto& v : inputs)
            ins.push_back(const_cast<float*>(v.data()));
        for (auto& v : outputs)
            outs.push_back(v.data());
        AudioBusBuffers in{}, out{};
        in.numChannels = int32_t(ins.size());
        in.channelBuffers32 = ins.data();
        out.numChannels = int32_t(outs.size());
        out.channelBuffers32 = outs.data();
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        // One input bus and one output bus carry the given channels. The block length is taken
        // from the first output channel, or is 0 when there are none.
        data.numSamples = int32_t(outputs.empty() ? 0 : outputs[0].size());
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        EXPECT_EQ(processor(instance_)->process(&data), kResultOk);
    }

private:
    plugkit::VST3Client* instance_ = nullptr;
    TestClient* client_ = nullptr;
    IPlugView* view_ = nullptr;
};

} // namespace

// Expands into the shared behaviour tests, each run with a Vst3Driver.
PLUGKIT_ADAPTER_BEHAVIOUR_TESTS(VST3Behaviour, Vst3Driver)

// Three presets: each owns a third of 0..1 and 1.0 selects the last, out of
// range values are clamped; the same values arriving as the last point of a
// block's program queue select the same presets.
TEST(VST3Programs, ProgramParameterWithSeveralPresets)
{
    struct Case {
        double value;
        int32_t index;
        double readBack;
    } cases[] = {{0.0, 0, 0.0}, {0.32, 0, 0.0}, {0.34, 1, 0.5}, {0.5, 1, 0.5}, {0.67, 2, 1.0},
                 {1.0, 2, 1.0}, {1.7, 2, 1.0},  {-0.2, 0, 0.0}, {0.5, 1, 0.5}};
    // Each case runs once through the controller and once as parameter changes inside an audio
    // call.
    for (bool throughProcess : {false, true}) {
        SCOPED_TRACE(throughProcess ? "queue" : "controller");
        Vst3Driver driver;
        TestClient* client = driver.open(TestClientOptions());
        plugkit::PresetBank* bank = client->presetBank();
        ASSERT_EQ(bank->presetCount(), 3);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.value);
            if (throughProcess) {
                ParameterChanges changes;
                // The earlier point 0.9 alone would select the last preset. Since each case still
                // expects its own index, only the last point, at offset 3, decides.
                changes.add(plugkit::ProgramParameterId, {{0, 0.9}, {3, k.value}});
                // Two channels of 16 silent samples; outs starts as a copy of ins.
                std::vector<std::vector<float>> ins(2, std::vector<float>(16, 0.0f)), outs = ins;
                driver.processWithChanges(ins, outs, &changes);
            } else {
                driver.setParameter(int32_t(plugkit::ProgramParameterId), k.value);
            }
            EXPECT_EQ(bank->currentPresetIndex(), k.index);
            // The value reads back as index / last, not as the value sent: preset 1 of 3 reads 1 /
            // 2 = 0.5.
            EXPECT_EQ(driver.parameter(int32_t(plugkit::ProgramParameterId)), k.readBack);
            EXPECT_EQ(driver.program(), k.index);
        }
        driver.close();
    }
}

namespace {

// A host's event list of a block.
class EventList : public Counted<IEventList> {
public:
    // An event list that the plug-in can read from but that refuses additions.
    EventList() : Counted<IEventList>(iidIEventList) {}
    int32_t VST3_CALL getEventCount() override { return int32_t(events.size()); }
    tresult VST3_CALL getEvent(int32_t index, Event* e) override
    {
        // An index outside the list or a null destination is refused without writing anything.
        if (index < 0 || size_t(index) >= events.size() || e == nullptr)
            return kResultFalse;
        *e = events[size_t(index)];
        return kResultOk;
    }
    tresult VST3_CALL addEvent(Event*) override { return kResultFalse; }
    std::vector<Event> events;
};

// Builds a note-on at a sample offset. Out-of-range values are passed as given, so the test can
// see them dropped or clamped.
Event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    return e;
}

} // namespace

// A client that takes MIDI gets an event input bus and the block's notes,
// with channel, pitch and velocity kept inside MIDI's ranges.
TEST(VST3Events, NotesReachAClientThatTakesMidi)
{
    TestClientOptions options;
    options.receivesMidi = true;
    TestClient* client = plugkit::createObject<TestClient>(options);
    plugkit::VST3Client* c = plugkit::createObject<plugkit::VST3Client>(client);
    component(c)->initialize(nullptr);
    // receivesMidi adds one event input bus with one channel.
    EXPECT_EQ(component(c)->getBusCount(kEvent, kInput), 1);
    BusInfo bus;
    ASSERT_EQ(component(c)->getBusInfo(kEvent, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(wide(bus.name), u"MIDI Input");
    EXPECT_EQ(bus.channelCount, 1);
    ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
    processor(c)->setupProcessing(&setup);
    processor(c)->setProcessing(1);

    EventList events;
    // Channels 16 and -1 and pitches 128 and -2 lie outside MIDI's ranges, and velocity 7.0 lies
    // above 1.0.
    events.events = {noteOn(5, 3, 60, 1.0f),  noteOn(6, 0, 64, 0.5f),  noteOn(7, 16, 60, 1.0f), noteOn(8, -1, 60, 1.0f),
                     noteOn(9, 0, 128, 1.0f), noteOn(10, 0, -2, 1.0f), noteOn(11, 15, 0, 7.0f)};
    Event off{};
    off.sampleOffset = 12;
    off.type = kNoteOffEvent;
    off.noteOff.channel = 2;
    off.noteOff.pitch = 61;
    events.events.push_back(off);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    float* ch[2] = {l.data(), r.data()};
    AudioBusBuffers in{}, out{};
    in.numChannels = 2;
    in.channelBuffers32 = ch;
    out.numChannels = 2;
    // Input and output share the same channel pointers, making an in-place block of 64 samples
    // that matches the setup.
    out.channelBuffers32 = ch;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputEvents = &events;
    EXPECT_EQ(processor(c)->process(&data), kResultOk);

    // Four notes are kept: 0x93 60 127, 0x90 64 64, 0x9F 0 127, 0x82 61 0.
    const plugkit::MidiInputHeap& heap = client->midiInputHeap();
    ASSERT_EQ(heap.count, 4);
    std::vector<std::vector<int>> got;
    // The heap's slots are read from index 1 up to count.
    for (int32_t i = 1; i <= heap.count; ++i)
        got.push_back({heap.slots[i].frameOffset, heap.slots[i].status, heap.slots[i].data1, heap.slots[i].data2});
    // Sorting makes the comparison independent of the heap's slot order.
    std::sort(got.begin(), got.end());
    // Velocity 0.5 becomes 64, while 1.0 and the clamped 7.0 become 127. The status is 0x90 for
    // note-on or 0x80 for note-off, plus the channel.
    const std::vector<std::vector<int>> expected = {
        {5, 0x93, 60, 127}, {6, 0x90, 64, 64}, {11, 0x9F, 0, 127}, {12, 0x82, 61, 0}};
    EXPECT_EQ(got, expected);
    component(c)->terminate();
    EXPECT_EQ(processor(c)->release(), 0u);
}
