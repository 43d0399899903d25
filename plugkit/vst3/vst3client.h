#pragma once
// The VST3 plug-in object: one VST3Client is the host's component, audio
// processor, edit controller and unit information at once, with one reference
// count for all its interface faces. It owns the product's client and carries
// the host-visible bypass flag; the state it saves is a version byte, the
// bypass byte and the client's state chunk.

#include "interfaces/vst3/controller.h"
#include "interfaces/vst3/processor.h"
#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"
#include "plugkit/vst3/unknown.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace plugkit {

class VST3HostCommand;
class PlugkitView;

// Host identifiers of the adapter's own parameters; client parameter i has
// identifier i.
constexpr vst3::ParamID BypassParameterId = 998;
constexpr vst3::ParamID ProgramParameterId = 999;

// Limits of what setupProcessing accepts.
constexpr int32_t kVst3MaxBlockSize = 65536;
constexpr double kVst3MaxSampleRate = 768000.0;
// The largest component state setState reads; the product's is 82 bytes.
constexpr int64_t kVst3MaxStateBytes = int64_t(1) << 20;

// Copies a counted text into a String128 (each byte, read as unsigned, becomes
// one UTF-16 unit): at most 127 characters, stopping at the text's end or its
// first zero; the rest of the field is zeroed.
void copyToString128(std::string_view text, vst3::char16* field);

// What keeps the audio thread and the calls that reset the client apart: the
// audio thread only tries to enter (one atomic exchange, never a wait), the
// others wait for it to leave. Usable with std::lock_guard.
class ProcessGate {
public:
    bool tryEnter() { return !busy_.exchange(true, std::memory_order_acquire); }
    void lock();
    void unlock() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

// One bus of the component.
struct BusRecord {
    bool active = true;
    vst3::SpeakerArrangement arrangement = 0;
    vst3::BusInfo info{};
};

// The component's state calls, kept apart from the controller's calls of the
// same names (the controller has no state of its own).
class VST3ComponentFace : public vst3::IComponent {
public:
    vst3::tresult VST3_CALL setState(vst3::IBStream* state) final;
    vst3::tresult VST3_CALL getState(vst3::IBStream* state) final;
};

class VST3ControllerFace : public vst3::IEditController {
public:
    vst3::tresult VST3_CALL setState(vst3::IBStream*) final { return vst3::kNotImplemented; }
    vst3::tresult VST3_CALL getState(vst3::IBStream*) final { return vst3::kNotImplemented; }
};

class VST3Client final : public vst3::IAudioProcessor,
                         public VST3ComponentFace,
                         public VST3ControllerFace,
                         public vst3::IEditController2,
                         public vst3::IUnitInfo {
public:
    // Takes ownership of client; the reference count starts at 1.
    explicit VST3Client(Client* client);
    ~VST3Client();
    VST3Client(const VST3Client&) = delete;
    VST3Client& operator=(const VST3Client&) = delete;

    // FUnknown (every face).
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t VST3_CALL addRef() override;
    uint32_t VST3_CALL release() override;

    // IPluginBase (component and controller alike).
    vst3::tresult VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_CALL terminate() override;

    // IComponent.
    vst3::tresult VST3_CALL getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VST3_CALL setIoMode(vst3::IoMode mode) override;
    int32_t VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                       vst3::BusInfo* bus) override;
    vst3::tresult VST3_CALL getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
    vst3::tresult VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                        vst3::TBool state) override;
    vst3::tresult VST3_CALL setActive(vst3::TBool state) override;

    // IAudioProcessor.
    vst3::tresult VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                               vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
    vst3::tresult VST3_CALL getBusArrangement(vst3::BusDirection dir, int32_t index,
                                              vst3::SpeakerArrangement* arr) override;
    vst3::tresult VST3_CALL canProcessSampleSize(int32_t symbolicSampleSize) override;
    uint32_t VST3_CALL getLatencySamples() override;
    vst3::tresult VST3_CALL setupProcessing(vst3::ProcessSetup* setup) override;
    vst3::tresult VST3_CALL setProcessing(vst3::TBool state) override;
    vst3::tresult VST3_CALL process(vst3::ProcessData* data) override;
    uint32_t VST3_CALL getTailSamples() override;

    // IEditController.
    vst3::tresult VST3_CALL setComponentState(vst3::IBStream* state) override;
    int32_t VST3_CALL getParameterCount() override;
    vst3::tresult VST3_CALL getParameterInfo(int32_t paramIndex, vst3::ParameterInfo* info) override;
    vst3::tresult VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                  vst3::char16* string) override;
    vst3::tresult VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                  vst3::ParamValue* valueNormalized) override;
    vst3::ParamValue VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_CALL createView(vst3::FIDString name) override;

    // IEditController2.
    vst3::tresult VST3_CALL setKnobMode(int32_t mode) override;
    vst3::tresult VST3_CALL openHelp(vst3::TBool onlyCheck) override;
    vst3::tresult VST3_CALL openAboutBox(vst3::TBool onlyCheck) override;

    // IUnitInfo.
    int32_t VST3_CALL getUnitCount() override;
    vst3::tresult VST3_CALL getUnitInfo(int32_t unitIndex, vst3::UnitInfo* info) override;
    int32_t VST3_CALL getProgramListCount() override;
    vst3::tresult VST3_CALL getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo* info) override;
    vst3::tresult VST3_CALL getProgramName(vst3::ProgramListID listId, int32_t programIndex,
                                           vst3::char16* name) override;
    vst3::tresult VST3_CALL getProgramInfo(vst3::ProgramListID listId, int32_t programIndex,
                                           vst3::FIDString attributeId, vst3::char16* attributeValue) override;
    vst3::tresult VST3_CALL hasProgramPitchNames(vst3::ProgramListID listId, int32_t programIndex) override;
    vst3::tresult VST3_CALL getProgramPitchName(vst3::ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                                vst3::char16* name) override;
    vst3::UnitID VST3_CALL getSelectedUnit() override;
    vst3::tresult VST3_CALL selectUnit(vst3::UnitID unitId) override;
    vst3::tresult VST3_CALL getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, int32_t busIndex,
                                         int32_t channel, vst3::UnitID* unitId) override;
    vst3::tresult VST3_CALL setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                               vst3::IBStream* data) override;

    // The component's state (the component face's setState and getState).
    vst3::tresult loadComponentState(vst3::IBStream* stream);
    vst3::tresult saveComponentState(vst3::IBStream* stream);

    Client* client() { return client_; }
    vst3::IComponentHandler* componentHandler() const { return componentHandler_; }
    DawKind hostKind() const { return hostKind_; }
    const char* hostName() const { return hostName_; }
    bool bypassed() const { return bypass_.load(std::memory_order_relaxed) != 0; }

    // The editor is opened by at most one view at a time. Views call these
    // under editorLock().
    FastMutex& editorLock() { return editorLock_; }
    PlugkitView* editorOwner() const { return editorOwner_; }
    void setEditorOwner(PlugkitView* view) { editorOwner_ = view; }

private:
    // The program that a normalized value selects: each program owns an equal
    // share of 0..1 and 1.0 selects the last.
    int32_t programIndexFor(double normalized) const;
    // UI side: the program change, serialised with the audio thread's.
    void changeProgramFromHost(int32_t index);
    // Audio side: a program change that never waits; when the UI side is
    // changing programs right now it is kept for the next block.
    void changeProgramFromAudio(int32_t index);
    void applyPendingProgram();
    void applyParameterChanges(vst3::IParameterChanges* changes);
    void queueEvents(vst3::IEventList* events);
    void readHostApplication(vst3::FUnknown* context);
    void sizeChannelBuffers(int32_t frames);
    // Prepares the client for the stored setup and the buses' channel counts,
    // which clears its delay lines. Runs inside processGate_, never inside
    // process: the product's reset may allocate.
    void resetClient();
    void releaseHostObjects();

    ReferenceCount references_;
    Client* client_ = nullptr;
    VST3HostCommand* hostCommand_ = nullptr;
    int32_t lastProgramIndex_ = 0;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;

    // UI thread: host objects, buses, the editor.
    vst3::IComponentHandler* componentHandler_ = nullptr;
    vst3::IHostApplication* hostApplication_ = nullptr;
    DawKind hostKind_ = DawKind::unknown;
    char hostName_[129] = {};
    Vec<BusRecord> audioInputs_;
    Vec<BusRecord> audioOutputs_;
    Vec<BusRecord> eventInputs_;
    double controllerSampleRate_;
    FastMutex editorLock_;
    PlugkitView* editorOwner_ = nullptr;

    // Crossing from the UI side to the audio thread.
    std::atomic<uint8_t> bypass_{0};
    std::atomic<int32_t> busInputChannels_{0};
    std::atomic<int32_t> busOutputChannels_{0};
    // Program changes: the UI side takes the lock, the audio side only tries
    // it and leaves its index in pendingProgram_ (-1: none) when busy.
    FastMutex programLock_;
    std::atomic<int32_t> pendingProgram_{-1};
    // Held by whatever sizes the buffers or resets the client (setup, the
    // start of processing, a new arrangement); process only tries it and
    // gives silence while it is busy. The fields below are under it.
    ProcessGate processGate_;
    std::atomic<float> sampleRate_{44100.0f}; // also read alone by getTailSamples
    int32_t maxBlock_ = -1;                   // -1 until the first accepted setupProcessing
    int32_t inputsInUse_ = 0;
    int32_t outputsInUse_ = 0;
    int64_t framesProcessed_ = 0;
    TransportInfo transport_;
    Vec<float*> inputPointers_;
    Vec<float*> outputPointers_;
    // maxInputs_ input copies, then the zero buffer, then the discard buffer,
    // each bufferFrames_ floats; sized by setupProcessing.
    float* buffers_ = nullptr;
    int32_t bufferFrames_ = 0;
};

} // namespace plugkit
