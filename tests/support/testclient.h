#pragma once
// The test fakes of the plug-in model, for the model's tests, every adapter's
// tests and the fuzz targets: a client whose parameters, presets, layouts,
// description and editor the test chooses and which records what reaches it
// (resets, blocks, hooks), a fake editor that records its window calls, a
// recording host command and a recording parameter listener.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugkit/client/client.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"

namespace plugkit_test {

using namespace plugkit;

// The parameters of TestParameterSet::everyKind, one of each kind.
enum TestParameterIndex : int32_t {
    kDelay = 0,  // LinearFloatParameter 0..2000, default 1000
    kCutoff = 1, // LogFloatParameter 20..5000, default 20
    kNote = 2,   // IntegerParameter 0..15, default 3
    kSync = 3,   // BoolParameter, default true
    kLevel = 4,  // GainParameter -60..6 dB, default 0, shape 2
    kCurve = 5,  // PowFloatParameter 0..100, default 25, shape 2
    kMode = 6,   // EnumParameter "Off", "Slow", "Fast", default 1
    kParameterCount = 7,
};

// The parameters of TestParameterSet::timeAndLevel.
enum TimeAndLevelIndex : int32_t {
    kTime = 0, // LinearFloatParameter "Time" 0..100 ms, default 50
    kGain = 1, // LinearFloatParameter "Level" 0..10 %, default 1
    kTimeAndLevelCount = 2,
};

enum class TestParameterSet { everyKind, timeAndLevel };

// What the client's editor does: the description has none; the description
// has one but makeEditor declines to make it; it is made and its window
// opens; it is made and its window fails to open.
enum class EditorMode { none, declinesToMake, opens, failsToOpen };

// Everything the model does, written down in order, from any thread.
class EventLog {
public:
    void add(std::string event)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// A host command that writes each call into an EventLog: "beginEdit i",
// "automate i", "endEdit i", "askHostResize w h".
class RecordingHostCommand : public IHostCommand {
public:
    explicit RecordingHostCommand(EventLog& log) : log_(log) {}
    void beginEdit(int32_t index) override { log_.add("beginEdit " + std::to_string(index)); }
    void automate(int32_t index, float normalized) override
    {
        lastAutomated = normalized;
        log_.add("automate " + std::to_string(index));
    }
    void endEdit(int32_t index) override { log_.add("endEdit " + std::to_string(index)); }
    bool askHostResize(int32_t width, int32_t height) override
    {
        log_.add("askHostResize " + std::to_string(width) + " " + std::to_string(height));
        return resizeAnswer;
    }
    DawKind hostKind() override { return kind; }

    float lastAutomated = -1.0f;
    bool resizeAnswer = false;
    DawKind kind = DawKind::reaper;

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

// What the editor's window saw.
struct EditorLog {
    int opened = 0, closed = 0;
    void* parent = nullptr;
    DawKind kind = DawKind::unknown;
};

// An editor of 600 × 300 pixels that records its window calls and counts its
// own destruction. Its window "opens" by answering the parent as its handle.
class FakeEditor : public IGraphics {
public:
    FakeEditor(EditorLog* log, bool opens, int* destroyed) : log_(log), opens_(opens), destroyed_(destroyed) {}
    ~FakeEditor() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }
    void* openEditor(void* parent, void*, DawKind kind, NativeWindowKind) override
    {
        if (log_ != nullptr) {
            ++log_->opened;
            log_->parent = parent;
            log_->kind = kind;
        }
        return opens_ ? parent : nullptr;
    }
    void closeEditor() override
    {
        if (log_ != nullptr)
            ++log_->closed;
    }
    void getEditorSize(int32_t& width, int32_t& height) override
    {
        width = 600;
        height = 300;
    }

private:
    EditorLog* log_;
    bool opens_;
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
    AlignedEditor(EditorLog* log, bool opens, int* destroyed) : FakeEditor(log, opens, destroyed) {}
    alignas(64) float lanes[16] = {};
};

struct PrepareCall {
    double rate;
    int32_t maxFrames, inputs, outputs;
};

struct BlockCall {
    int32_t frames;
    int64_t position;
    float* firstInput;
    float* firstOutput;
    int32_t inputs, outputs;
    double tempo;
    bool playing;
};

struct TestClientOptions {
    TestParameterSet parameters = TestParameterSet::everyKind;
    int32_t blockLimit = 128;
    EditorMode editor = EditorMode::failsToOpen;
    bool alignedEditor = false; // makeEditor builds an AlignedEditor
    // everyKind: 1 = only the base's "Default", 2 adds "Short" (every value),
    // 3 adds "Partial" (two values). timeAndLevel: 1 = "Default", 2 = "First"
    // and "Second" (one value).
    int32_t presetCount = 3;
    int* editorsDestroyed = nullptr; // counts editor destructions, outside the client
    std::vector<ChannelLayout> layouts = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    bool receivesMidi = false;
    int32_t latencyMilliseconds = 0; // latencyFrames = rate / 1000 × this, truncated
    float tailSeconds = 0.5f;
    // processFrames writes output c = 2 × input c (input 0 when there are
    // fewer inputs, zeros without any); otherwise it writes nothing.
    bool doublesInput = false;
    std::string_view vendorName = "Test Vendor";
    std::string_view productName = "Test Product";
    std::string_view productCode = ""; // up to four bytes; zeros after them
    int32_t versionMajor = 2, versionMinor = 7, versionPatch = 7;
};

class TestClient : public Client {
public:
    explicit TestClient(TestClientOptions options = TestClientOptions()) : options_(std::move(options))
    {
        // Reserved here so that recording on the audio thread does not allocate.
        prepares.reserve(8192);
        blocks.reserve(8192);
        buildFromHooks();
    }

    IGraphics* makeEditor() override
    {
        ++editorsMade;
        if (options_.editor == EditorMode::none || options_.editor == EditorMode::declinesToMake)
            return nullptr;
        const bool opens = options_.editor == EditorMode::opens;
        if (options_.alignedEditor)
            return createObject<AlignedEditor>(&editorLog, opens, options_.editorsDestroyed);
        return createObject<FakeEditor>(&editorLog, opens, options_.editorsDestroyed);
    }
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override
    {
        preparedRate = sampleRate;
        preparedFrames = maxFrames;
        prepares.push_back({sampleRate, maxFrames, inputs, outputs});
        ++preparesSinceBlock;
    }
    int32_t latencyFrames(double rate) override
    {
        return int32_t(rate / 1000.0 * double(options_.latencyMilliseconds));
    }
    float tailSeconds() override { return options_.tailSeconds; }
    int32_t maxBlockFrames() override
    {
        hookOrder.push_back("maxBlockFrames");
        return options_.blockLimit;
    }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, TransportInfo transport) override
    {
        blocks.push_back({frames, transport.position, inputCount > 0 ? inputs[0] : nullptr,
                          outputCount > 0 ? outputs[0] : nullptr, inputCount, outputCount, transport.tempo,
                          transport.playing});
        if (preparesSinceBlock > mostPreparesBeforeABlock)
            mostPreparesBeforeABlock = preparesSinceBlock;
        preparesSinceBlock = 0;
        if (!options_.doublesInput)
            return;
        for (int32_t c = 0; c < outputCount; ++c)
            for (int32_t i = 0; i < frames; ++i)
                outputs[c][i] = inputCount > 0 ? 2.0f * inputs[c < inputCount ? c : 0][i] : 0.0f;
    }
    Vec<Parameter*> makeParameters() override
    {
        hookOrder.push_back("makeParameters");
        Vec<Parameter*> p;
        if (options_.parameters == TestParameterSet::timeAndLevel) {
            p.append(createObject<LinearFloatParameter>(kTime, "Time", "ms", 0.0f, 100.0f, 50.0f));
            p.append(createObject<LinearFloatParameter>(kGain, "Level", "%", 0.0f, 10.0f, 1.0f));
            return p;
        }
        static constexpr std::string_view modeNames[] = {"Off", "Slow", "Fast"};
        p.append(createObject<LinearFloatParameter>(kDelay, "Delay", "ms", 0.0f, 2000.0f, 1000.0f));
        p.append(createObject<LogFloatParameter>(kCutoff, "Cutoff", "Hz", 20.0f, 5000.0f, 20.0f));
        p.append(createObject<IntegerParameter>(kNote, "Note", " ", 0, 15, 3));
        p.append(createObject<BoolParameter>(kSync, "Sync", "", true));
        p.append(createObject<GainParameter>(kLevel, "Level", "dB", -60.0f, 6.0f, 0.0f, 2.0));
        p.append(createObject<PowFloatParameter>(kCurve, "Curve", "%", 0.0f, 100.0f, 25.0f, 2.0));
        p.append(createObject<EnumParameter>(kMode, "Mode", "", modeNames, 3, 1));
        return p;
    }
    Vec<Preset*> makeFactoryPresets() override
    {
        hookOrder.push_back("makeFactoryPresets");
        if (options_.presetCount <= 1)
            return Client::makeFactoryPresets();
        Vec<Preset*> presets;
        if (options_.parameters == TestParameterSet::timeAndLevel) {
            const float first[2] = {0.1f, 0.2f};
            const float second[1] = {0.9f}; // no value for parameter 1: its default applies
            presets.append(createObject<Preset>(std::string_view("First"), first, 2));
            presets.append(createObject<Preset>(std::string_view("Second"), second, 1));
            return presets;
        }
        presets.append(buildDefaultPreset(*this));
        const float shortValues[kParameterCount] = {0.25f, 0.5f, 0.2f, 0.0f, 0.5f, 1.0f, 0.0f};
        presets.append(createObject<Preset>(std::string_view("Short"), shortValues, int32_t(kParameterCount)));
        if (options_.presetCount >= 3) {
            // Only the first two values: the others fall back to their defaults.
            const float partial[2] = {0.75f, 1.0f};
            presets.append(createObject<Preset>(std::string_view("Partial"), partial, 2));
        }
        return presets;
    }
    ProductDescription makeDescription() override
    {
        hookOrder.push_back("makeDescription");
        ProductDescription d;
        d.vendorName = options_.vendorName;
        d.productName = options_.productName;
        std::memcpy(d.productCode, options_.productCode.data(),
                    options_.productCode.size() < 4 ? options_.productCode.size() : 4);
        d.versionMajor = options_.versionMajor;
        d.versionMinor = options_.versionMinor;
        d.versionPatch = options_.versionPatch;
        d.hasEditor = options_.editor != EditorMode::none;
        d.receivesMidi = options_.receivesMidi;
        d.category = productCategoryDelay;
        return d;
    }
    Vec<ChannelLayout> makeChannelLayouts() override
    {
        hookOrder.push_back("makeChannelLayouts");
        Vec<ChannelLayout> layouts;
        for (const ChannelLayout& layout : options_.layouts)
            layouts.append(layout);
        return layouts;
    }

    LinearFloatParameter* delay() { return static_cast<LinearFloatParameter*>(parameter(kDelay)); }
    LogFloatParameter* cutoff() { return static_cast<LogFloatParameter*>(parameter(kCutoff)); }
    IntegerParameter* note() { return static_cast<IntegerParameter*>(parameter(kNote)); }
    BoolParameter* sync() { return static_cast<BoolParameter*>(parameter(kSync)); }
    GainParameter* level() { return static_cast<GainParameter*>(parameter(kLevel)); }
    PowFloatParameter* curve() { return static_cast<PowFloatParameter*>(parameter(kCurve)); }
    EnumParameter* mode() { return static_cast<EnumParameter*>(parameter(kMode)); }

    // What the hooks saw, in order.
    std::vector<std::string> hookOrder;
    std::vector<PrepareCall> prepares;
    std::vector<BlockCall> blocks;
    double preparedRate = 0.0;
    int32_t preparedFrames = -1;
    // Resets since the last block, and the most seen before any block.
    int32_t preparesSinceBlock = 0;
    int32_t mostPreparesBeforeABlock = 0;
    int editorsMade = 0;
    EditorLog editorLog;

private:
    TestClientOptions options_;
};

// The normalized values of every parameter.
inline std::vector<double> normalizedValues(Client& client)
{
    std::vector<double> values;
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        values.push_back(client.parameter(i)->normalizedValue());
    return values;
}

} // namespace plugkit_test
