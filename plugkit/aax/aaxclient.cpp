/*
 * Serves a Client it owns as the effect-parameters object of one AAX instance. Initialize makes
 * the controller, automation-delegate and transport wrappers and registers each client parameter
 * under its decimal index text; Uninitialize undoes both. The master bypass sits at host index 0
 * and client parameter i at host index i + 1. AAXHostCommand forwards client edits to the
 * delegate, and the listener bumps the change counter the host reads. renderAudioProc finds each
 * instance through the pointer ResetFieldData stored and calls renderInstance, which resets the
 * client on layout or rate changes and processes in pieces.
 */
#include "plugkit/aax/aaxclient.h"

#include "plugkit/aax/aaxwrappers.h"
#include "plugkit/client/hostio.h"
#include "plugkit/client/preset.h"
#include "plugkit/core/fpcontrol.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plugkit {

using namespace aax;

namespace {

// A null out string is ignored, so getters accept a missing destination.
void setText(AAX_IString* out, const char* text)
{
    if (out != nullptr)
        out->Set(text);
}

// "%d" of value into a 16-byte buffer.
struct IndexText {
    // snprintf truncates and terminates within 16 bytes; every int32 value fits, the longest being
    // "-2147483648" at 11 characters.
    explicit IndexText(int32_t value) { std::snprintf(text, sizeof text, "%d", value); }
    char text[16];
};

// Expects low <= high; for example clampInt(40, 1, 32) gives 32 and clampInt(-3, 1, 32) gives 1.
int32_t clampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

// ---------------------------------------------------------------------------
// Host command and listener

void AAXHostCommand::beginEdit(int32_t parameterIndex)
{
    // The id sent is the decimal index text that registerParameters registered. Before Initialize
    // or after Uninitialize the delegate is null and the request is dropped.
    if (AAX_VAutomationDelegate* delegate = owner_->automationDelegate())
        delegate->PostTouchRequest(IndexText(parameterIndex).text);
}

void AAXHostCommand::automate(int32_t parameterIndex, float normalized)
{
    if (AAX_VAutomationDelegate* delegate = owner_->automationDelegate())
        delegate->PostSetValueRequest(IndexText(parameterIndex).text, double(normalized));
}

void AAXHostCommand::endEdit(int32_t parameterIndex)
{
    if (AAX_VAutomationDelegate* delegate = owner_->automationDelegate())
        delegate->PostReleaseRequest(IndexText(parameterIndex).text);
}

// Any change of any registered parameter adds one to the counter that GetNumberOfChanges reports.
void AAXParameterListener::parameterChanged(Parameter* parameter)
{
    owner_->countChange();
}

// ---------------------------------------------------------------------------
// Life

AAXClient::AAXClient(Client* client) : client_(client)
{
    // The destructor destroys hostCommand_ only after client_, so the command outlives the client
    // that holds it.
    hostCommand_ = createObject<AAXHostCommand>(this);
    client_->setHostCommand(hostCommand_);
    listener_ = createObject<AAXParameterListener>(this);
    // All parameters share one listener; the destructor unregisters it from each before destroying
    // it.
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        client_->parameter(i)->registerListener(listener_);

    // The render call never allocates: the pointer arrays hold the client's
    // largest counts, and render clamps the host's counts to them.
    inputPointers_.resize(size_t(client_->maxInputs()));
    outputPointers_.resize(size_t(client_->maxOutputs()));
    ownOutputs_ = client_->maxOutputs();
    // Each output owns a run of 2 × 1024 = 2048 floats, so two outputs give 4096. The render
    // copies at most kAaxBufferFrames from each run per piece.
    outputBuffers_.resize(size_t(ownOutputs_) * 2 * kAaxBufferFrames);
    // Guarded so memset never gets the pointer of an empty vector.
    if (ownOutputs_ > 0)
        std::memset(outputBuffers_.ptr(), 0, outputBuffers_.length() * sizeof(float));
}

AAXClient::~AAXClient()
{
    // Listeners are unregistered before listener_ is destroyed, so no parameter is left pointing
    // at a freed listener.
    releaseWrappers();
    outputBuffers_.release();
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        client_->parameter(i)->unregisterListener(listener_);
    destroyObject(listener_);
    destroyObject(client_);
    destroyObject(hostCommand_);
}

void AAXClient::deleteThis()
{
    // Runs the destructor above and frees this instance with destroyObject.
    destroyObject(this);
}

void* AAXClient::interfaceFace(const acfIID& iid)
{
    // All three effect-parameters versions get the V3 face, cast through AAXEffectParametersFace
    // so the pointer of that base is returned. Any other identifier gets null.
    if (sameUid(iid, IID_IACFAAXClient))
        return clientFace();
    if (sameUid(iid, IID_IAAXEffectParametersV1) || sameUid(iid, IID_IAAXEffectParametersV2) ||
        sameUid(iid, IID_IAAXEffectParametersV3))
        return effectParametersFace();
    return nullptr;
}

void AAXClient::releaseWrappers()
{
    // Each pointer is nulled after destruction, so Initialize's check and Uninitialize's delegate
    // test see no stale wrapper.
    destroyObject(controller_);
    controller_ = nullptr;
    destroyObject(automationDelegate_);
    automationDelegate_ = nullptr;
    destroyObject(transport_);
    transport_ = nullptr;
}

AAX_Result AAXClient::Initialize(IACFUnknown* controller)
{
    // A second Initialize without an Uninitialize first unregisters the parameters and drops the
    // old wrappers, so nothing is registered twice.
    if (controller_ != nullptr || transport_ != nullptr || automationDelegate_ != nullptr)
        Uninitialize();
    controller_ = createObject<AAX_VController>(controller);
    automationDelegate_ = createObject<AAX_VAutomationDelegate>();
    // With a null controller the wrappers are still made; only attaching the delegate is skipped.
    if (controller != nullptr)
        automationDelegate_->attach(controller);
    transport_ = createObject<AAX_VTransport>(controller);
    return registerParameters();
}

AAX_Result AAXClient::registerParameters()
{
    // Asks the next render to reset the client, and starts unbypassed.
    resetNeeded_.exchange(1);
    setBypass(false);
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        automationDelegate_->RegisterParameter(IndexText(i).text);
    float rate = std::numeric_limits<float>::quiet_NaN();
    // Initialization succeeds even without a sample rate. Latency is then reported by the first
    // render that gets a rate, because lastSampleRate_ starts as NaN.
    if (controller_->GetSampleRate(&rate) != kAaxSuccess)
        return kAaxSuccess;
    controller_->SetSignalLatency(client_->latencyFrames(double(rate)));
    return kAaxSuccess;
}

AAX_Result AAXClient::Uninitialize()
{
    // Skipped when Initialize never ran or an earlier Uninitialize already released the delegate.
    if (automationDelegate_ != nullptr)
        unregisterParameters();
    releaseWrappers();
    return kAaxSuccess;
}

void AAXClient::unregisterParameters()
{
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        automationDelegate_->UnregisterParameter(IndexText(i).text);
}

// ---------------------------------------------------------------------------
// Parameters

int32_t AAXClient::parseParameterId(AAX_CParamID id) const
{
    if (id == nullptr)
        return invalidIndex;
    if (std::strcmp(id, kMasterBypassId) == 0)
        return bypassIndex;
    // errno is cleared so that an ERANGE left by an earlier call is not taken for an overflow of
    // this one.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(id, &end, 10);
    // Rejects overflow, text with no conversion, trailing characters and indexes outside
    // 0..parameterCount−1. For example, "12x" fails on *end, "-1" fails on value < 0, and "" fails
    // on end == id. strtoll also accepts leading white space and a sign, so " +3" parses as 3 when
    // there are at least 4 parameters.
    if (errno == ERANGE || end == id || *end != 0 || value < 0 || value >= client_->parameterCount())
        return invalidIndex;
    // A text of white space and a sign only reads no digit.
    bool digit = false;
    for (const char* c = id; c != end; ++c)
        digit = digit || (*c >= '0' && *c <= '9');
    return digit ? int32_t(value) : invalidIndex;
}

AAX_Result AAXClient::GetNumberOfParameters(int32_t* count) const
{
    // The extra one is the master bypass.
    if (count != nullptr)
        *count = client_->parameterCount() + 1;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetMasterBypassParameter(AAX_IString* id) const
{
    setText(id, kMasterBypassId);
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* automatable) const
{
    if (automatable != nullptr)
        *automatable = 1;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    // The bypass reports 2 steps and continuous parameters report 2048. Stepped integer parameters
    // report max − min + 1, computed in 64 bits and clamped to 1..INT32_MAX, so min −5 and max 5
    // give 11. Other stepped parameters keep 2.
    int32_t count = 2;
    if (index != bypassIndex) {
        Parameter* parameter = parameterFor(index);
        if (!parameter->isStepped()) {
            count = 2048;
        } else if (IntegerParameter* integer = parameter->asInteger()) {
            int64_t range = int64_t(integer->maxValue()) - int64_t(integer->minValue()) + 1;
            count = range > INT32_MAX ? INT32_MAX : (range < 1 ? 1 : int32_t(range));
        }
    }
    if (steps != nullptr)
        *steps = count;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterName(AAX_CParamID id, AAX_IString* name) const
{
    // A length of -1 asks for the whole name.
    return GetParameterNameOfLength(id, name, -1);
}

AAX_Result AAXClient::GetParameterNameOfLength(AAX_CParamID id, AAX_IString* name, int32_t length) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    std::string_view full = index == bypassIndex ? std::string_view("Master Bypass") : parameterFor(index)->name();
    // The length is taken as unsigned: a negative one gives the whole name.
    size_t keep = uint32_t(length) < full.size() ? size_t(uint32_t(length)) : full.size();
    char text[256];
    // uint32_t(-1) is 4294967295, which is never below a name's size, so the full name is kept. A
    // length of 4 on "Cutoff" keeps "Cuto". Names over 255 bytes are then cut to fit the buffer
    // and its terminator.
    keep = keep < sizeof text - 1 ? keep : sizeof text - 1;
    std::memcpy(text, full.data(), keep);
    text[keep] = 0;
    setText(name, text);
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    // The bypass defaults to 0, which is off.
    if (value != nullptr)
        *value = index == bypassIndex ? 0.0 : parameterFor(index)->normalizedDefault();
    return kAaxSuccess;
}

AAX_Result AAXClient::SetParameterDefaultNormalizedValue(AAX_CParamID id, double value)
{
    // Defaults cannot be changed from the host.
    return kAaxUnimplemented;
}

AAX_Result AAXClient::GetParameterType(AAX_CParamID id, int32_t* type) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    // Type 0 for the bypass and stepped parameters, 1 for continuous ones.
    if (type != nullptr)
        *type = index == bypassIndex || parameterFor(index)->isStepped() ? 0 : 1;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterOrientation(AAX_CParamID id, int32_t* orientation) const
{
    if (orientation != nullptr)
        *orientation = 0;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameter(AAX_CParamID id, void** parameter)
{
    // Every id, valid or not, gets this result, and no parameter object is handed out.
    return kAaxInvalidParameterId;
}

AAX_Result AAXClient::GetParameterIndex(AAX_CParamID id, int32_t* index) const
{
    int32_t parsed = parseParameterId(id);
    if (parsed == invalidIndex)
        return kAaxInvalidParameterId;
    // The inverse of GetParameterIDFromIndex: the bypass maps to 0, and client parameter 3 maps to
    // 4.
    if (index != nullptr)
        *index = parsed == bypassIndex ? 0 : parsed + 1;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterIDFromIndex(int32_t index, AAX_IString* id) const
{
    if (index == 0) {
        setText(id, kMasterBypassId);
        return kAaxSuccess;
    }
    // Host indexes 1..parameterCount map to client indexes 0..count−1, so host index 5 yields the
    // id "4".
    if (index < 1 || index > client_->parameterCount())
        return kAaxInvalidParameterIndex;
    setText(id, IndexText(index - 1).text);
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterValueInfo(AAX_CParamID id, int32_t selector, int32_t* value) const
{
    // The output is zeroed even though the call is unimplemented, so the caller never reads an
    // unset value.
    if (value != nullptr)
        *value = 0;
    return kAaxUnimplemented;
}

AAX_Result AAXClient::GetParameterValueFromString(AAX_CParamID id, double* value, const AAX_IString* text) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    const char* chars = text != nullptr ? text->Get() : nullptr;
    // A null string or null text reads as empty.
    std::string_view view = chars != nullptr ? std::string_view(chars) : std::string_view();
    double result = 0.0;
    if (index == bypassIndex) {
        // Only the exact text "on" means bypassed. Any other text, "On" included, gives 0.0
        // instead of an error. A parse failure for a client parameter returns
        // kAaxInvalidStringConversion and leaves *value untouched.
        result = view == "on" ? 1.0 : 0.0;
    } else if (!parameterFor(index)->parseNormalized(view, result)) {
        return kAaxInvalidStringConversion;
    }
    if (value != nullptr)
        *value = result;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterStringFromValue(AAX_CParamID id, double value, AAX_IString* text,
                                                  int32_t maxLength) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    if (index == bypassIndex) {
        // Same 0.5 threshold as the bypass elsewhere, so 0.5 formats as "on".
        setText(text, value >= 0.5 ? "on" : "off");
        return kAaxSuccess;
    }
    // maxLength is not consulted here; the text is capped at 31 bytes by the buffer, and the last
    // byte is forced to zero in case formatNormalized fills it without a terminator.
    char buffer[32];
    buffer[0] = 0;
    parameterFor(index)->formatNormalized(value, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    setText(text, buffer);
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterValueString(AAX_CParamID id, AAX_IString* text, int32_t maxLength) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    if (index == bypassIndex) {
        setText(text, bypassed() ? "on" : "off");
        return kAaxSuccess;
    }
    char buffer[32];
    buffer[0] = 0;
    // A maxLength of 0 or less gives an empty text. Otherwise the capacity is maxLength capped at
    // 32, so maxLength 8 allows 7 characters plus the terminator.
    if (maxLength > 0) {
        size_t capacity = size_t(clampInt(maxLength, 1, int32_t(sizeof buffer)));
        parameterFor(index)->valueText(buffer, capacity);
        buffer[capacity - 1] = 0;
    }
    setText(text, buffer);
    return kAaxSuccess;
}

AAX_Result AAXClient::GetParameterNormalizedValue(AAX_CParamID id, double* value) const
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    if (value != nullptr)
        *value = index == bypassIndex ? (bypassed() ? 1.0 : 0.0) : parameterFor(index)->normalizedValue();
    return kAaxSuccess;
}

AAX_Result AAXClient::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    // The bypass turns on at 0.5 and above.
    if (index == bypassIndex)
        setBypass(value >= 0.5);
    else
        parameterFor(index)->applyHostValue(value);
    return kAaxSuccess;
}

AAX_Result AAXClient::SetParameterNormalizedRelative(AAX_CParamID id, double delta)
{
    int32_t index = parseParameterId(id);
    if (index == invalidIndex)
        return kAaxInvalidParameterId;
    if (index == bypassIndex) {
        // From off, a delta of 0.5 or more turns the bypass on. From on, a delta below −0.5 turns
        // it off.
        setBypass((bypassed() ? 1.0 : 0.0) + delta >= 0.5);
        return kAaxSuccess;
    }
    Parameter* parameter = parameterFor(index);
    double target = parameter->normalizedValue() + delta;
    // The target is clamped to 0..1, so 0.9 plus 0.3 applies 1.0 and 0.2 minus 0.5 applies 0.0.
    parameter->applyHostValue(target < 0.0 ? 0.0 : (target > 1.0 ? 1.0 : target));
    return kAaxSuccess;
}

AAX_Result AAXClient::UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t source)
{
    // source is ignored, so host updates take the same path as direct sets.
    return SetParameterNormalizedValue(id, value);
}

AAX_Result AAXClient::UpdateParameterNormalizedRelative(AAX_CParamID id, double delta)
{
    return SetParameterNormalizedRelative(id, delta);
}

AAX_Result AAXClient::ResetFieldData(int32_t field, void* data, uint32_t size) const
{
    // Every call, whatever the field, asks the next render to reset the client; resetNeeded_ is
    // mutable so this const method can set it. For the private-data field, this instance's address
    // is copied into the host's block, and renderAudioProc reads it back the same way. Blocks
    // smaller than a pointer are left untouched.
    resetNeeded_.exchange(1);
    if (field == aaxFieldPrivateData && data != nullptr && size >= sizeof(void*)) {
        const AAXClient* self = this;
        std::memcpy(data, &self, sizeof self);
    }
    return kAaxSuccess;
}

// ---------------------------------------------------------------------------
// Chunks

AAX_Result AAXClient::GetNumberOfChunks(int32_t* count) const
{
    // A single chunk, kAaxChunkId, carries the whole preset-bank state.
    if (count != nullptr)
        *count = 1;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const
{
    // Any index other than 0 gets a zero id and kAaxInvalidChunkIndex.
    if (chunkId != nullptr)
        *chunkId = index == 0 ? kAaxChunkId : 0;
    return index == 0 ? kAaxSuccess : kAaxInvalidChunkIndex;
}

AAX_Result AAXClient::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const
{
    if (chunkId != kAaxChunkId) {
        if (size != nullptr)
            *size = 0;
        return kAaxInvalidChunkId;
    }
    // The state is serialized just to measure it. GetChunk serializes again, so the two calls
    // agree only while the state is unchanged between them.
    Vec<uint8_t> state = client_->presetBank()->writeStateChunk();
    if (size != nullptr)
        *size = uint32_t(state.length());
    return kAaxSuccess;
}

AAX_Result AAXClient::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const
{
    if (chunkId != kAaxChunkId || chunk == nullptr)
        return kAaxInvalidChunkId;
    Vec<uint8_t> state = client_->presetBank()->writeStateChunk();
    // Precondition: fData has room for the size GetChunkSize reported for the same state.
    chunk->fSize = int32_t(state.length());
    if (state.length() > 0)
        std::memcpy(chunk->fData, state.ptr(), state.length());
    return kAaxSuccess;
}

AAX_Result AAXClient::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
    // A negative size is rejected before the cast to size_t.
    if (chunkId != kAaxChunkId || chunk == nullptr || chunk->fSize < 0)
        return kAaxInvalidChunkId;
    StateChunkError error =
        client_->presetBank()->readStateChunk(reinterpret_cast<const uint8_t*>(chunk->fData), size_t(chunk->fSize));
    // Any read error from the bank is reported as kAaxInvalidChunkId.
    return error == StateChunkError::none ? kAaxSuccess : kAaxInvalidChunkId;
}

AAX_Result AAXClient::CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* equal) const
{
    bool same = false;
    if (chunk != nullptr) {
        Vec<uint8_t> state = client_->presetBank()->writeStateChunk();
        // Equal only when the sizes match and, for a non-empty state, every byte matches. A null
        // chunk compares unequal.
        same = chunk->fSize >= 0 && size_t(chunk->fSize) == state.length() &&
               (state.length() == 0 || std::memcmp(chunk->fData, state.ptr(), state.length()) == 0);
    }
    if (equal != nullptr)
        *equal = same ? 1 : 0;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetNumberOfChanges(int32_t* changes) const
{
    // The mask keeps the result non-negative once the counter wraps: after INT32_MAX the counter
    // holds 0x80000000, and the host sees 0.
    if (changes != nullptr)
        *changes = changeCounter_.load() & 0x7FFFFFFF;
    return kAaxSuccess;
}

AAX_Result AAXClient::GetCustomData(uint32_t blockId, uint32_t size, void* data, uint32_t* written) const
{
    // No custom data blocks: zero bytes are reported for any block.
    if (written != nullptr)
        *written = 0;
    return kAaxSuccess;
}

// ---------------------------------------------------------------------------
// Rendering

void AAXClient::renderInstance(void* const* context)
{
    // Nothing renders between Uninitialize and the next Initialize.
    if (controller_ == nullptr || transport_ == nullptr)
        return;
    const float* const* hostInputs = static_cast<const float* const*>(context[aaxFieldAudioIn]);
    float* const* hostOutputs = static_cast<float* const*>(context[aaxFieldAudioOut]);
    const int32_t* length = static_cast<const int32_t*>(context[aaxFieldBufferLength]);
    if (length == nullptr || *length <= 0)
        return;
    int32_t frames = *length;

    int32_t inputStem = 0;
    int32_t outputStem = 0;
    float rate = std::numeric_limits<float>::quiet_NaN();
    if (controller_->GetInputStemFormat(&inputStem) != kAaxSuccess ||
        controller_->GetOutputStemFormat(&outputStem) != kAaxSuccess ||
        controller_->GetSampleRate(&rate) != kAaxSuccess)
        return;
    // The low 16 bits of each stem format are taken as its channel count, so a value of 0x00050002
    // gives 2.
    int32_t inputs = int32_t(uint32_t(inputStem) & 0xFFFF);
    int32_t hostOutputCount = int32_t(uint32_t(outputStem) & 0xFFFF);
    // Without input pointers the block runs with no inputs. Without output pointers nothing can be
    // written, so the block is skipped.
    if (hostInputs == nullptr)
        inputs = 0;
    if (hostOutputs == nullptr)
        return;
    // Counts are clamped to what the constructor sized for, so the pointer arrays and
    // outputBuffers_ are not overrun and nothing is allocated here.
    inputs = inputs < client_->maxInputs() ? inputs : client_->maxInputs();
    int32_t outputs = hostOutputCount < ownOutputs_ ? hostOutputCount : ownOutputs_;
    for (int32_t i = 0; i < inputs; ++i)
        if (hostInputs[i] == nullptr)
            return;
    // Every host output is checked, not only the clamped ones, because zeroOutputs and
    // passThroughBypass are given hostOutputCount.
    for (int32_t i = 0; i < hostOutputCount; ++i)
        if (hostOutputs[i] == nullptr)
            return;

    uint8_t expected = 1;
    // The flag is cleared only if set, so each request from registerParameters or ResetFieldData
    // is consumed by one render.
    bool resetAsked = resetNeeded_.compare_exchange_strong(expected, 0);
    // The comparison is negated rather than written with != so that NaN counts as a change. The
    // first block after construction therefore always resets and reports latency.
    if (resetAsked || inputs != lastInputs_ || outputs != lastOutputs_ || !(rate == lastSampleRate_)) {
        // The client is told kAaxBufferFrames as its block size, since no piece passed to it is
        // longer.
        client_->resetForHost(double(rate), kAaxBufferFrames, inputs, outputs);
        lastInputs_ = inputs;
        lastOutputs_ = outputs;
        if (!(rate == lastSampleRate_))
            controller_->SetSignalLatency(client_->latencyFrames(double(rate)));
        lastSampleRate_ = rate;
    }

    // Events are queued before any processing. Each timestamp becomes a frame offset counted from
    // the start of the host block, not from a piece.
    if (client_->description().receivesMidi) {
        AAX_IMIDINode* node = static_cast<AAX_IMIDINode*>(context[aaxFieldInputMidi]);
        AAX_CMidiStream* stream = node != nullptr ? node->GetNodeBuffer() : nullptr;
        if (stream != nullptr && stream->mBuffer != nullptr) {
            for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
                const AAX_CMidiPacket& packet = stream->mBuffer[i];
                MidiEvent event;
                event.frameOffset = int32_t(packet.mTimestamp);
                event.status = packet.mData[0];
                event.data1 = packet.mData[1];
                event.data2 = packet.mData[2];
                client_->queueMidiEvent(event);
            }
        }
    }

    // The bypass is checked after the reset and the MIDI queueing, so those still happen while
    // bypassed.
    if (bypassed()) {
        passThroughBypass(hostInputs, inputs, hostOutputs, hostOutputCount, frames);
        return;
    }
    // Outputs the client has no buffer for stay silent.
    zeroOutputs(hostOutputs, outputs, hostOutputCount, frames);

    // The transport is read once per host block, and every piece gets the same tempo, playing flag
    // and position.
    TransportInfo transport;
    transport_->GetCurrentTempo(&transport.tempo);
    transport_->IsTransportPlaying(&transport.playing);
    transport_->GetCurrentNativeSampleLocation(&transport.position);
    for (int32_t offset = 0; offset < frames; offset += kAaxBufferFrames) {
        // A block of 2500 frames runs as pieces of 1024, 1024 and 452.
        int32_t piece = frames - offset < kAaxBufferFrames ? frames - offset : kAaxBufferFrames;
        // Inputs reach the client in place, offset into the host's buffers. Outputs go to the
        // instance's own runs and are copied back, so the client never writes host memory
        // directly.
        for (int32_t i = 0; i < inputs; ++i)
            inputPointers_[size_t(i)] = const_cast<float*>(hostInputs[i]) + offset;
        for (int32_t i = 0; i < outputs; ++i)
            outputPointers_[size_t(i)] = outputBuffers_.ptr() + size_t(i) * 2 * kAaxBufferFrames;
        client_->processHostBuffers(inputPointers_.ptr(), inputs, outputPointers_.ptr(), outputs, piece, transport);
        for (int32_t i = 0; i < outputs; ++i)
            std::memcpy(hostOutputs[i] + offset, outputBuffers_.ptr() + size_t(i) * 2 * kAaxBufferFrames,
                        size_t(piece) * sizeof(float));
    }
}

void renderAudioProc(void* const* contextsBegin, const void* contextsEnd)
{
    HostCallGuard guard;
    if (contextsBegin == nullptr || contextsEnd == nullptr)
        return;
    // The batch is the pointer range [contextsBegin, contextsEnd), with one context record per
    // instance.
    for (void* const* entry = contextsBegin; entry < static_cast<void* const*>(contextsEnd); ++entry) {
        void* const* context = static_cast<void* const*>(*entry);
        if (context == nullptr || context[aaxFieldPrivateData] == nullptr)
            continue;
        AAXClient* instance = nullptr;
        // Reads back the pointer ResetFieldData stored. Contexts with a null block or a null
        // stored pointer are skipped.
        std::memcpy(&instance, context[aaxFieldPrivateData], sizeof instance);
        if (instance != nullptr)
            instance->renderInstance(context);
    }
}

} // namespace plugkit
