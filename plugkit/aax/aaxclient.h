#pragma once
// The effect-parameters object of one AAX instance: the parameters with the
// master bypass in front, texts, the state chunk, the change counter, and the
// render call that brings the host's audio to the client. Also the client's
// IHostCommand and parameter listener for AAX, and the render procedure.

#include "interfaces/aax/aax.h"
#include "plugkit/aax/acfunknown.h"
#include "plugkit/client/client.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace plugkit {

class AAXClient;
class AAX_VController;
class AAX_VTransport;
class AAX_VAutomationDelegate;

// The system's own ACF interface: the effect parameters followed by getClient.
class IACFAAXClient : public aax::AAX_IACFEffectParameters_V3 {
public:
    virtual Client* getClient() = 0;

protected:
    ~IACFAAXClient() = default;
};

// The face the host gets for the effect-parameters identifiers.
class AAXEffectParametersFace : public aax::AAX_IACFEffectParameters_V3 {
protected:
    ~AAXEffectParametersFace() = default;
};

// Field indices of the render context.
enum AAXFieldIndex : int32_t {
    aaxFieldAudioIn = 0,
    aaxFieldAudioOut = 1,
    aaxFieldBufferLength = 2,
    aaxFieldInputMidi = 3,
    aaxFieldGlobalMidi = 4,
    aaxFieldTransport = 5,
    aaxFieldPrivateData = 6,
    aaxFieldMeters = 7,
    aaxFieldCount = 8,
};

constexpr aax::AAX_CTypeID kAaxChunkId = aax::fourCC('P', 'k', 'i', 't');
constexpr char kMasterBypassId[] = "MasterBypassID";
// Frames of the instance's own output buffers; longer host blocks are
// processed in pieces of this many frames.
constexpr int32_t kAaxBufferFrames = 1024;

class AAXHostCommand final : public IHostCommand {
public:
    explicit AAXHostCommand(AAXClient* owner) : owner_(owner) {}
    void beginEdit(int32_t parameterIndex) override;
    void automate(int32_t parameterIndex, float normalized) override;
    void endEdit(int32_t parameterIndex) override;
    bool askHostResize(int32_t width, int32_t height) override { return false; }
    DawKind hostKind() override { return DawKind::protools; }

private:
    AAXClient* owner_;
};

class AAXParameterListener final : public IParameterListener {
public:
    explicit AAXParameterListener(AAXClient* owner) : owner_(owner) {}
    void parameterChanged(Parameter* parameter) override;
    void parameterEditBegan(Parameter* parameter) override {}
    void parameterEditEnded(Parameter* parameter) override {}

private:
    AAXClient* owner_;
};

class AAXClient final : public CACFUnknown, public AAXEffectParametersFace, public IACFAAXClient {
public:
    // Takes ownership of client.
    explicit AAXClient(Client* client);
    ~AAXClient() override;

    aax::AAX_IACFEffectParameters_V3* effectParametersFace() { return static_cast<AAXEffectParametersFace*>(this); }
    IACFAAXClient* clientFace() { return this; }

    // CACFUnknown
    void deleteThis() override;
    void* interfaceFace(const aax::acfIID& iid) override;

    // IACFUnknown of both faces
    aax::ACFRESULT QueryInterface(const aax::acfIID& iid, void** out) override { return outerQueryInterface(iid, out); }
    uint32_t AddRef() override { return outerAddRef(); }
    uint32_t Release() override { return outerRelease(); }

    // AAX_IACFEffectParameters_V3, on both faces
    aax::AAX_Result Initialize(aax::IACFUnknown* controller) override;
    aax::AAX_Result Uninitialize() override;
    aax::AAX_Result NotificationReceived(uint32_t type, const void* data, uint32_t size) override { return 0; }
    aax::AAX_Result GetNumberOfParameters(int32_t* count) const override;
    aax::AAX_Result GetMasterBypassParameter(aax::AAX_IString* id) const override;
    aax::AAX_Result GetParameterIsAutomatable(aax::AAX_CParamID id, aax::AAX_CBoolean* automatable) const override;
    aax::AAX_Result GetParameterNumberOfSteps(aax::AAX_CParamID id, int32_t* steps) const override;
    aax::AAX_Result GetParameterName(aax::AAX_CParamID id, aax::AAX_IString* name) const override;
    aax::AAX_Result GetParameterNameOfLength(aax::AAX_CParamID id, aax::AAX_IString* name,
                                             int32_t length) const override;
    aax::AAX_Result GetParameterDefaultNormalizedValue(aax::AAX_CParamID id, double* value) const override;
    aax::AAX_Result SetParameterDefaultNormalizedValue(aax::AAX_CParamID id, double value) override;
    aax::AAX_Result GetParameterType(aax::AAX_CParamID id, int32_t* type) const override;
    aax::AAX_Result GetParameterOrientation(aax::AAX_CParamID id, int32_t* orientation) const override;
    aax::AAX_Result GetParameter(aax::AAX_CParamID id, void** parameter) override;
    aax::AAX_Result GetParameterIndex(aax::AAX_CParamID id, int32_t* index) const override;
    aax::AAX_Result GetParameterIDFromIndex(int32_t index, aax::AAX_IString* id) const override;
    aax::AAX_Result GetParameterValueInfo(aax::AAX_CParamID id, int32_t selector, int32_t* value) const override;
    aax::AAX_Result GetParameterValueFromString(aax::AAX_CParamID id, double* value,
                                                const aax::AAX_IString* text) const override;
    aax::AAX_Result GetParameterStringFromValue(aax::AAX_CParamID id, double value, aax::AAX_IString* text,
                                                int32_t maxLength) const override;
    aax::AAX_Result GetParameterValueString(aax::AAX_CParamID id, aax::AAX_IString* text,
                                            int32_t maxLength) const override;
    aax::AAX_Result GetParameterNormalizedValue(aax::AAX_CParamID id, double* value) const override;
    aax::AAX_Result SetParameterNormalizedValue(aax::AAX_CParamID id, double value) override;
    aax::AAX_Result SetParameterNormalizedRelative(aax::AAX_CParamID id, double delta) override;
    aax::AAX_Result TouchParameter(aax::AAX_CParamID id) override { return 0; }
    aax::AAX_Result ReleaseParameter(aax::AAX_CParamID id) override { return 0; }
    aax::AAX_Result UpdateParameterTouch(aax::AAX_CParamID id, aax::AAX_CBoolean touched) override { return 0; }
    aax::AAX_Result UpdateParameterNormalizedValue(aax::AAX_CParamID id, double value, int32_t source) override;
    aax::AAX_Result UpdateParameterNormalizedRelative(aax::AAX_CParamID id, double delta) override;
    aax::AAX_Result GenerateCoefficients() override { return 0; }
    aax::AAX_Result ResetFieldData(int32_t field, void* data, uint32_t size) const override;
    aax::AAX_Result GetNumberOfChunks(int32_t* count) const override;
    aax::AAX_Result GetChunkIDFromIndex(int32_t index, aax::AAX_CTypeID* chunkId) const override;
    aax::AAX_Result GetChunkSize(aax::AAX_CTypeID chunkId, uint32_t* size) const override;
    aax::AAX_Result GetChunk(aax::AAX_CTypeID chunkId, aax::AAX_SPlugInChunk* chunk) const override;
    aax::AAX_Result SetChunk(aax::AAX_CTypeID chunkId, const aax::AAX_SPlugInChunk* chunk) override;
    aax::AAX_Result CompareActiveChunk(const aax::AAX_SPlugInChunk* chunk, aax::AAX_CBoolean* equal) const override;
    aax::AAX_Result GetNumberOfChanges(int32_t* changes) const override;
    aax::AAX_Result TimerWakeup() override { return 0; }
    aax::AAX_Result GetCurveData(uint32_t, const float*, uint32_t, float*) const override
    {
        return aax::kAaxUnimplemented;
    }
    aax::AAX_Result GetCustomData(uint32_t blockId, uint32_t size, void* data, uint32_t* written) const override;
    aax::AAX_Result SetCustomData(uint32_t blockId, uint32_t size, const void* data) override { return 0; }
    aax::AAX_Result DoMIDITransfers() override { return 0; }
    aax::AAX_Result RenderAudio_Hybrid(aax::AAX_SHybridRenderInfo* info) override { return aax::kAaxUnimplemented; }
    aax::AAX_Result UpdateMIDINodes(int32_t field, aax::AAX_CMidiPacket& packet) override { return 0; }
    aax::AAX_Result UpdateControlMIDINodes(uint32_t nodeId, aax::AAX_CMidiPacket& packet) override { return 0; }
    aax::AAX_Result GetCurveDataMeterIds(uint32_t, uint32_t*, uint32_t*) const override
    {
        return aax::kAaxUnimplemented;
    }
    aax::AAX_Result GetCurveDataDisplayRange(uint32_t, float*, float*, float*, float*) const override
    {
        return aax::kAaxUnimplemented;
    }

    // IACFAAXClient
    Client* getClient() override { return client_; }

    // Called by Initialize and Uninitialize.
    virtual aax::AAX_Result registerParameters();
    virtual void unregisterParameters();

    // One instance's block on the audio thread (context: the host's
    // per-instance record of aaxFieldCount pointers).
    void renderInstance(void* const* context);

    // For the host command and the listener.
    AAX_VAutomationDelegate* automationDelegate() const { return automationDelegate_; }
    void countChange() { changeCounter_.fetch_add(1); }
    bool bypassed() const { return (bypass_.load(std::memory_order_relaxed) & 1) != 0; }

private:
    static constexpr int32_t bypassIndex = -1;
    static constexpr int32_t invalidIndex = -2;
    // bypassIndex, a client parameter index, or invalidIndex.
    int32_t parseParameterId(aax::AAX_CParamID id) const;
    Parameter* parameterFor(int32_t index) const { return client_->parameter(index); }
    void setBypass(bool on) { bypass_.exchange(on ? 1 : 0); }
    void releaseWrappers();

    // Host side: made by Initialize, destroyed by Uninitialize.
    AAX_VController* controller_ = nullptr;
    AAX_VTransport* transport_ = nullptr;
    AAX_VAutomationDelegate* automationDelegate_ = nullptr;

    Client* client_;
    AAXHostCommand* hostCommand_ = nullptr;
    std::atomic<int32_t> changeCounter_{0};
    AAXParameterListener* listener_ = nullptr;

    // Audio side: sized at construction for the client's largest counts.
    Vec<float*> inputPointers_;
    Vec<float*> outputPointers_;
    Vec<float> outputBuffers_{64}; // one run of 2 × kAaxBufferFrames per output
    int32_t ownOutputs_ = 0;

    // Shared: written by host threads with an exchange, read here with loads.
    std::atomic<uint8_t> bypass_{0};
    mutable std::atomic<uint8_t> resetNeeded_{0};
    int32_t lastInputs_ = 0;
    int32_t lastOutputs_ = 0;
    float lastSampleRate_ = std::numeric_limits<float>::quiet_NaN();
};

// The native process procedure: renders every instance of the batch whose
// private block holds an AAXClient.
void renderAudioProc(void* const* contextsBegin, const void* contextsEnd);

} // namespace plugkit
