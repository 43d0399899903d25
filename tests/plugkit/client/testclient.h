#pragma once
// A small client for driving the plug-in model in tests: one parameter of
// each kind, three presets, a recording host command and a recording block
// hook.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugkit/client/client.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"

namespace plugkit_test {

using namespace plugkit;

enum TestParameterIndex : int32_t {
    kDelay = 0,   // LinearFloatParameter 0..2000, default 1000
    kCutoff = 1,  // LogFloatParameter 20..5000, default 20
    kNote = 2,    // IntegerParameter 0..15, default 3
    kSync = 3,    // BoolParameter, default true
    kLevel = 4,   // GainParameter -60..6 dB, default 0, shape 2
    kCurve = 5,   // PowFloatParameter 0..100, default 25, shape 2
    kMode = 6,    // EnumParameter "Off", "Slow", "Fast", default 1
    kParameterCount = 7,
};

// Everything the model does, written down in order, from any thread.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class RecordingHostCommand : public IHostCommand {
public:
    explicit RecordingHostCommand(EventLog& log) : log_(log) {}
    void beginEdit(int32_t index) override { log_.add("beginEdit " + std::to_string(index)); }
    void automate(int32_t index, float normalized) override {
        lastAutomated = normalized;
        log_.add("automate " + std::to_string(index));
    }
    void endEdit(int32_t index) override { log_.add("endEdit " + std::to_string(index)); }
    bool askHostResize(int32_t, int32_t) override { return false; }
    DawKind hostKind() override { return DawKind::reaper; }

    float lastAutomated = -1.0f;

private:
    EventLog& log_;
};

class RecordingListener : public IParameterListener {
public:
    RecordingListener(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void parameterChanged(Parameter* p) override { log_.add(name_ + " changed " + std::to_string(p->index())); }
    void parameterEditBegan(Parameter* p) override { log_.add(name_ + " began " + std::to_string(p->index())); }
    void parameterEditEnded(Parameter* p) override { log_.add(name_ + " ended " + std::to_string(p->index())); }

private:
    EventLog& log_;
    std::string name_;
};

// An editor that counts its own destruction.
class FakeEditor : public IGraphics {
public:
    explicit FakeEditor(int* destroyed) : destroyed_(destroyed) {}
    ~FakeEditor() override {
        if (destroyed_ != nullptr) ++*destroyed_;
    }
    void* openEditor(void*, void*, DawKind, NativeWindowKind) override { return nullptr; }
    void closeEditor() override {}
    void getEditorSize(int32_t& width, int32_t& height) override {
        width = 600;
        height = 300;
    }

private:
    int* destroyed_;
};

// An editor laid out as a real one can be: another base first, the editor
// interface second, and members that need more alignment than the C heap
// gives (so createObject puts it in an aligned block).
struct EditorFirstBase {
    virtual ~EditorFirstBase() = default;
    int firstBaseField = 1;
};

class AlignedEditor : public EditorFirstBase, public FakeEditor {
public:
    explicit AlignedEditor(int* destroyed) : FakeEditor(destroyed) {}
    alignas(64) float lanes[16] = {};
};

struct BlockCall {
    int32_t frames;
    int64_t position;
    float* firstInput;
    float* firstOutput;
};

struct TestClientOptions {
    int32_t blockLimit = 128;
    bool hasEditor = true;
    bool editorIsNull = false;
    bool alignedEditor = false; // makeEditor builds an AlignedEditor
    int32_t presetCount = 3; // 1 = only the base's "Default"
    int* editorsDestroyed = nullptr; // counts editor destructions, outside the client
    std::vector<ChannelLayout> layouts = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
};

class TestClient : public Client {
public:
    explicit TestClient(TestClientOptions options = TestClientOptions());
    ~TestClient() override;

    IGraphics* makeEditor() override;
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override;
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.5f; }
    int32_t maxBlockFrames() override;
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, TransportInfo transport) override;
    Vec<Parameter*> makeParameters() override;
    Vec<Preset*> makeFactoryPresets() override;
    ProductDescription makeDescription() override;
    Vec<ChannelLayout> makeChannelLayouts() override;

    LinearFloatParameter* delay() { return static_cast<LinearFloatParameter*>(parameter(kDelay)); }
    LogFloatParameter* cutoff() { return static_cast<LogFloatParameter*>(parameter(kCutoff)); }
    IntegerParameter* note() { return static_cast<IntegerParameter*>(parameter(kNote)); }
    BoolParameter* sync() { return static_cast<BoolParameter*>(parameter(kSync)); }
    GainParameter* level() { return static_cast<GainParameter*>(parameter(kLevel)); }
    PowFloatParameter* curve() { return static_cast<PowFloatParameter*>(parameter(kCurve)); }
    EnumParameter* mode() { return static_cast<EnumParameter*>(parameter(kMode)); }

    // What the hooks saw, in order.
    std::vector<std::string> hookOrder;
    std::vector<BlockCall> blocks;
    double preparedRate = 0.0;
    int32_t preparedFrames = -1;
    int editorsMade = 0;

private:
    TestClientOptions options_;
};

// The normalized values of every parameter.
std::vector<double> normalizedValues(Client& client);

} // namespace plugkit_test
