#include "plugkit/vst/vstclient.h"

#include "plugkit/client/graphics.h"
#include "plugkit/client/hostio.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/core/sort.h"
#include "plugkit/vst/vsthostcommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace plugkit {

using namespace vst2;

namespace {

// Opcodes answered with 0 before anything else happens (bit n = opcode n):
// the deprecated and unsupported ones, and the frequent editor idle.
constexpr uint64_t kIgnoredOpcodeMask = 0xFBF64BF1C03F0201ull;

// Buffer sizes of the text answers, terminating zero included.
enum Vst2TextLimits : int32_t {
    kProgramNameLimit = 24,
    kParamLabelLimit = 8,
    kParamDisplayLimit = 8,
    kParamNameLimit = 32,
    kEffectNameLimit = 32,
    kVendorStringLimit = 64,
    kProductStringLimit = 64,
};

// The largest channel count a speaker arrangement may announce.
constexpr int32_t kMaxArrangementChannels = 64;

void clearText(void* ptr)
{
    if (ptr != nullptr)
        static_cast<char*>(ptr)[0] = 0;
}

VSTClient* fromEffect(AEffect* effect)
{
    return effect != nullptr ? static_cast<VSTClient*>(effect->object) : nullptr;
}

intptr_t VST2_CALL effectDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt)
{
    if (opcode < 0 || opcode > 63 || ((kIgnoredOpcodeMask >> opcode) & 1) != 0)
        return 0;
    VSTClient* self = fromEffect(effect);
    if (self == nullptr)
        return 0;
    HostCallGuard guard;
    intptr_t result = self->dispatch(opcode, index, value, ptr, opt);
    if (opcode == effClose)
        destroyObject(self);
    return result;
}

void VST2_CALL effectSetParameter(AEffect* effect, int32_t index, float value)
{
    if (VSTClient* self = fromEffect(effect)) {
        HostCallGuard guard;
        self->setParameter(index, value);
    }
}

float VST2_CALL effectGetParameter(AEffect* effect, int32_t index)
{
    VSTClient* self = fromEffect(effect);
    if (self == nullptr)
        return 0.0f;
    HostCallGuard guard;
    return self->getParameter(index);
}

void VST2_CALL effectProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (VSTClient* self = fromEffect(effect)) {
        HostCallGuard guard;
        self->processReplacing(inputs, outputs, frames);
    }
}

void VST2_CALL effectProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
    if (VSTClient* self = fromEffect(effect)) {
        HostCallGuard guard;
        self->processDoubleReplacing(inputs, outputs, frames);
    }
}

void VST2_CALL effectProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (VSTClient* self = fromEffect(effect)) {
        HostCallGuard guard;
        self->processAccumulating(inputs, outputs, frames);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction.

VSTClient::VSTClient(Client* client, audioMasterCallback hostCallback) : client_(client)
{
    const ProductDescription& description = client_->description();
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    if (description.hasEditor)
        effect_.flags |= effFlagsHasEditor;
    if (description.isSynth)
        effect_.flags |= effFlagsIsSynth;
    parameterCount_ = client_->parameterCount();
    effect_.numParams = parameterCount_;
    maxInputs_ = client_->maxInputs() > 0 ? client_->maxInputs() : 0;
    maxOutputs_ = client_->maxOutputs() > 0 ? client_->maxOutputs() : 0;
    effect_.numInputs = maxInputs_;
    effect_.numOutputs = maxOutputs_;
    effect_.numPrograms = client_->presetBank()->presetCount();
    effect_.version = description.versionMajor * 1000 + description.versionMinor * 100 + description.versionPatch * 10;
    effect_.uniqueID = fourCharCode(description.productCode);
    effect_.dispatcher = effectDispatcher;
    effect_.process = effectProcess;
    effect_.setParameter = effectSetParameter;
    effect_.getParameter = effectGetParameter;
    effect_.processReplacing = effectProcessReplacing;
    effect_.processDoubleReplacing = effectProcessDoubleReplacing;
    effect_.object = this;
    effect_.initialDelay = client_->latencyFrames(44100.0);
    effect_.ioRatio = 1.0f;

    sampleRate_ = 44100.0f;
    blockSize_ = 128;
    sampleCounter_ = 0;

    // One block for every private buffer: the inputs, the outputs, the zeros.
    growScratchBuffers(kVstScratchFrames);
    inputPointers_ = static_cast<float**>(resizeAlignedBlock(1, sizeof(float*) * size_t(maxInputs_ + 1), nullptr));
    outputPointers_ = static_cast<float**>(resizeAlignedBlock(1, sizeof(float*) * size_t(maxOutputs_ + 1), nullptr));
    std::memset(inputPointers_, 0, sizeof(float*) * size_t(maxInputs_ + 1));
    std::memset(outputPointers_, 0, sizeof(float*) * size_t(maxOutputs_ + 1));

    requestedInputs_ = maxInputs_;
    requestedOutputs_ = maxOutputs_;
    ChannelLayout used = chooseChannelLayout(*client_, requestedInputs_, requestedOutputs_);
    usedInputs_ = used.inputs;
    usedOutputs_ = used.outputs;
    {
        std::lock_guard<FastMutex> hold(hostLock_);
        publishReset(); // so that the first audio call prepares the client
    }

    // Where the audio thread keeps the MIDI events of one look at the queue,
    // which reads at most what the queue holds.
    midiScratch_ = static_cast<MidiEvent*>(resizeAlignedBlock(1, sizeof(MidiEvent) * kVstMessageQueueSize, nullptr));

    hostCommand_ = createObject<VSTHostFromClientPOV>(&effect_, hostCallback);
    client_->setHostCommand(hostCommand_);

    if (description.receivesMidi)
        hostCommand_->callHost(audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

VSTClient::~VSTClient()
{
    destroyObject(client_);
    freeAlignedBlock(16, scratch_);
    freeAlignedBlock(1, inputPointers_);
    freeAlignedBlock(1, outputPointers_);
    freeAlignedBlock(1, midiScratch_);
    destroyObject(hostCommand_);
    // The queue and the locks go with the members.
}

vst2::AEffect* createVSTEffect(audioMasterCallback hostCallback, Client* (*makeClient)())
{
    if (hostCallback == nullptr || makeClient == nullptr)
        return nullptr;
    HostCallGuard guard;
    Client* client = makeClient();
    VSTClient* self = createObject<VSTClient>(client, hostCallback);
    return self->effect();
}

// ---------------------------------------------------------------------------
// Host side.

HostMessage VSTClient::resetMessage() const
{
    HostMessage message;
    message.kind = hostMessageReset;
    message.maxFrames = blockSize_;
    message.sampleRate = sampleRate_;
    message.hostInputs = requestedInputs_;
    message.hostOutputs = requestedOutputs_;
    message.usedInputs = usedInputs_;
    message.usedOutputs = usedOutputs_;
    return message;
}

void VSTClient::publishReset()
{
    // The whole state, handed to the audio thread without a queue: the next
    // callback takes the latest one, so a change made before a callback
    // begins is applied by it, before any audio, whatever other host threads
    // are doing.
    handover_.publishReset(resetMessage());
}

intptr_t VSTClient::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    PresetBank& bank = *client_->presetBank();
    const ProductDescription& description = client_->description();
    const bool indexValid = index >= 0 && index < parameterCount_;
    switch (opcode) {
    case effClose:
        return 0;
    case effSetProgram:
        if (value >= 0 && value < intptr_t(bank.presetCount()))
            bank.changeCurrentPreset(int32_t(value));
        return 0;
    case effGetProgram:
        return bank.currentPresetIndex();
    case effSetProgramName: {
        int32_t current = bank.currentPresetIndex();
        if (ptr != nullptr && current >= 0 && current < bank.presetCount()) {
            // At most the standard's 24 bytes with the zero; a host text
            // without a terminator is not read beyond them.
            const char* name = static_cast<const char*>(ptr);
            bank.preset(current)->rename(std::string_view(name, strnlen(name, kProgramNameLimit - 1)));
        }
        return 0;
    }
    case effGetProgramName: {
        int32_t current = bank.currentPresetIndex();
        if (ptr != nullptr && current >= 0 && current < bank.presetCount())
            bank.preset(current)->copyName(static_cast<char*>(ptr), kProgramNameLimit);
        return 0;
    }
    case effGetParamLabel:
        if (ptr == nullptr)
            return 0;
        if (indexValid) {
            std::string_view label = client_->parameter(index)->unitLabel();
            copyTextLimited(label.data(), label.size(), static_cast<char*>(ptr), kParamLabelLimit);
        } else {
            clearText(ptr);
        }
        return 0;
    case effGetParamDisplay:
        if (ptr == nullptr)
            return 0;
        if (indexValid)
            client_->parameter(index)->valueText(static_cast<char*>(ptr), kParamDisplayLimit);
        else
            clearText(ptr);
        return 0;
    case effGetParamName:
        if (ptr == nullptr)
            return 0;
        if (indexValid) {
            std::string_view name = client_->parameter(index)->name();
            copyTextLimited(name.data(), name.size(), static_cast<char*>(ptr), kParamNameLimit);
        } else {
            clearText(ptr);
        }
        return 0;
    case effSetSampleRate: {
        if (!std::isfinite(opt) || !(opt >= kMinSampleRate) || opt > kVstMaxSampleRate)
            return 0;
        std::lock_guard<FastMutex> hold(hostLock_);
        sampleRate_ = opt;
        publishReset();
        return 0;
    }
    case effSetBlockSize: {
        if (value <= 0 || value > kVstMaxBlockSize)
            return 1;
        std::lock_guard<FastMutex> hold(hostLock_);
        blockSize_ = int32_t(value);
        publishReset();
        return 0;
    }
    case effMainsChanged: {
        std::lock_guard<FastMutex> hold(hostLock_);
        if (value != 0)
            effect_.initialDelay = client_->latencyFrames(double(sampleRate_));
        else
            publishReset();
        return 0;
    }
    case effEditGetRect:
        return description.hasEditor ? editGetRect(ptr) : 0;
    case effEditOpen:
        return description.hasEditor ? editOpen(ptr) : 0;
    case effEditClose:
        return description.hasEditor ? editClose() : 0;
    case effIdentify:
        return 0x4E764566; // 'NvEf'
    case effGetChunk:
    case effSetChunk:
        return 0; // the state travels as programs and parameters
    case effProcessEvents:
        if (ptr == nullptr)
            return 0;
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effCanBeAutomated:
        return indexValid && client_->parameter(index)->automationAllowed() ? 1 : 0;
    case effString2Parameter:
        if (!indexValid || ptr == nullptr)
            return 0;
        client_->hostSetsParameter(index, float(textToNumber(static_cast<const char*>(ptr))));
        return 1;
    case effGetNumProgramCategories:
        return 1;
    case effGetProgramNameIndexed:
        if (ptr != nullptr && index >= 0 && index < bank.presetCount())
            return bank.preset(index)->copyName(static_cast<char*>(ptr), kProgramNameLimit) == 0 ? 0 : 1;
        return 0;
    case effGetInputProperties:
        return pinProperties(index, ptr, maxInputs_, "Input %d");
    case effGetOutputProperties:
        return pinProperties(index, ptr, maxOutputs_, "Output %d");
    case effGetPlugCategory:
        return description.isSynth ? kPlugCategSynth : kPlugCategEffect;
    case effSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                     static_cast<const VstSpeakerArrangement*>(ptr));
    case effSetBypass:
        return 0;
    case effGetEffectName:
        if (ptr == nullptr)
            return 0;
        copyTextLimited(description.productName.data(), description.productName.size(), static_cast<char*>(ptr),
                        kEffectNameLimit);
        return 1;
    case effGetVendorString:
        if (ptr == nullptr)
            return 0;
        copyTextLimited(description.vendorName.data(), description.vendorName.size(), static_cast<char*>(ptr),
                        kVendorStringLimit);
        return 1;
    case effGetProductString: {
        if (ptr == nullptr)
            return 0;
        char* buffer = static_cast<char*>(ptr);
        std::snprintf(buffer, kProductStringLimit, "%.*s %.*s", int(description.vendorName.size()),
                      description.vendorName.data(), int(description.productName.size()),
                      description.productName.data());
        buffer[kProductStringLimit - 1] = 0;
        return 1;
    }
    case effCanDo: {
        if (ptr == nullptr)
            return 0;
        const char* what = static_cast<const char*>(ptr);
        if (std::strcmp(what, "receiveVstTimeInfo") == 0)
            return 1;
        if (description.receivesMidi &&
            (std::strcmp(what, "receiveVstEvents") == 0 || std::strcmp(what, "receiveVstMidiEvent") == 0 ||
             std::strcmp(what, "receiveVstMidiEvents") == 0))
            return 1;
        return 0;
    }
    case effGetVstVersion:
        return kVstVersion;
    default:
        return 0;
    }
}

intptr_t VSTClient::pinProperties(int32_t index, void* ptr, int32_t count, const char* format)
{
    if (ptr == nullptr || index < 0 || index >= count)
        return 0;
    auto* pin = static_cast<VstPinProperties*>(ptr);
    std::snprintf(pin->label, sizeof pin->label, format, int(index));
    pin->flags = kVstPinIsActive | ((index & 1) == 0 ? kVstPinIsStereo : 0);
    return 1;
}

intptr_t VSTClient::setSpeakerArrangement(const VstSpeakerArrangement* in, const VstSpeakerArrangement* out)
{
    if (in == nullptr || out == nullptr)
        return 0;
    if (in->numChannels < 0 || in->numChannels > kMaxArrangementChannels || out->numChannels < 0 ||
        out->numChannels > kMaxArrangementChannels)
        return 0;
    std::lock_guard<FastMutex> hold(hostLock_);
    requestedInputs_ = in->numChannels;
    requestedOutputs_ = out->numChannels;
    ChannelLayout used = chooseChannelLayout(*client_, requestedInputs_, requestedOutputs_);
    usedInputs_ = used.inputs;
    usedOutputs_ = used.outputs;
    publishReset();
    // Accepted as asked only when a layout matches it exactly; otherwise the
    // closest layout runs and the host learns that its request was not taken.
    return used.inputs == requestedInputs_ && used.outputs == requestedOutputs_ ? 1 : 0;
}

intptr_t VSTClient::processEvents(const VstEvents* events)
{
    // Only a product that takes MIDI queues events; a full queue drops them
    // rather than make the host wait (hosts send events on the audio thread
    // too).
    if (!client_->description().receivesMidi)
        return 1;
    // The events are numbered with the latest reset made before them: a reset
    // made later clears them, wherever they wait. Read without the host lock,
    // for the same reason.
    const uint32_t resetNumber = handover_.latestResetNumber();
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MidiEvent midiEvent;
        midiEvent.frameOffset = midi->deltaFrames;
        midiEvent.status = uint8_t(midi->midiData[0]);
        midiEvent.data1 = uint8_t(midi->midiData[1]);
        midiEvent.data2 = uint8_t(midi->midiData[2]);
        handover_.pushMidi(midiEvent, resetNumber);
    }
    return 1;
}

intptr_t VSTClient::editGetRect(void* ptr)
{
    if (ptr == nullptr)
        return 0;
    std::lock_guard<FastMutex> hold(editorLock_);
    IGraphics* editor = client_->ensureEditor();
    if (editor == nullptr)
        return 0;
    int32_t width = 0, height = 0;
    editor->getEditorSize(width, height);
    auto toInt16 = [](int32_t v) { return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v); };
    editorRect_.top = 0;
    editorRect_.left = 0;
    editorRect_.bottom = toInt16(height);
    editorRect_.right = toInt16(width);
    *static_cast<ERect**>(ptr) = &editorRect_;
    return 1;
}

intptr_t VSTClient::editOpen(void* parent)
{
    if (parent == nullptr)
        return 0;
    std::lock_guard<FastMutex> hold(editorLock_);
    IGraphics* editor = client_->ensureEditor();
    if (editor == nullptr)
        return 0;
    void* window = editor->openEditor(parent, nullptr, hostCommand_->hostKind(), NativeWindowKind::platformDefault);
    return window != nullptr ? 1 : 0;
}

intptr_t VSTClient::editClose()
{
    std::lock_guard<FastMutex> hold(editorLock_);
    if (IGraphics* editor = client_->editor())
        editor->closeEditor();
    return 1;
}

void VSTClient::setParameter(int32_t index, float value)
{
    if (index >= 0 && index < parameterCount_)
        client_->hostSetsParameter(index, value);
}

float VSTClient::getParameter(int32_t index)
{
    if (index < 0 || index >= parameterCount_)
        return 0.0f;
    return float(client_->parameter(index)->hostValue());
}

// ---------------------------------------------------------------------------
// Audio side.

void VSTClient::growScratchBuffers(int32_t frames)
{
    // Sized once for kVstScratchFrames per channel; host calls longer than
    // that are processed in pieces, so the audio thread never allocates.
    size_t floats = size_t(maxInputs_ + maxOutputs_ + 1) * size_t(frames);
    scratch_ = static_cast<float*>(resizeAlignedBlock(16, floats * sizeof(float), scratch_));
    std::memset(scratch_, 0, floats * sizeof(float));
}

void VSTClient::applyReset(const HostMessage& message)
{
    // The host passes as many channel buffers as the AEffect announces; an
    // arrangement that asked for more does not make more of them readable.
    audioHostInputs_ = message.hostInputs < maxInputs_ ? message.hostInputs : maxInputs_;
    audioHostOutputs_ = message.hostOutputs < maxOutputs_ ? message.hostOutputs : maxOutputs_;
    audioUsedInputs_ = message.usedInputs < maxInputs_ ? message.usedInputs : maxInputs_;
    audioUsedOutputs_ = message.usedOutputs < maxOutputs_ ? message.usedOutputs : maxOutputs_;
    // The client never gets more frames in one call than it was prepared for:
    // a host call beyond its announced block size is processed in pieces.
    audioMaxFrames_ = message.maxFrames < kVstScratchFrames ? message.maxFrames : kVstScratchFrames;
    client_->resetForHost(double(message.sampleRate), message.maxFrames, audioUsedInputs_, audioUsedOutputs_);
    prepared_ = true;
}

void VSTClient::drainHostMessages()
{
    // The latest reset, when there is one, is applied first: it clears the
    // events made before it. The events taken with it wait in midiScratch_
    // for the pieces that hold them.
    HostMessage reset;
    const bool haveReset = handover_.take(reset, midiScratch_, midiCount_);
    midiNext_ = 0;
    if (haveReset)
        applyReset(reset);
}

void VSTClient::deliverMidi(int32_t pieceStart, int32_t pieceEnd, bool lastPiece)
{
    // The events whose frame offset lies before pieceEnd, with their offsets
    // counted from pieceStart; the last piece takes the rest. The events are
    // in the order of their pieces (see process).
    for (; midiNext_ < midiCount_; ++midiNext_) {
        MidiEvent event = midiScratch_[midiNext_];
        if (!lastPiece && event.frameOffset >= pieceEnd)
            break;
        event.frameOffset -= pieceStart;
        client_->queueMidiEvent(event);
    }
}

TransportInfo VSTClient::readTransportInfo()
{
    intptr_t answer = hostCommand_->callHost(audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
    const auto* time = reinterpret_cast<const VstTimeInfo*>(answer);
    // A record without a sample rate carries no time information.
    if (time == nullptr || !(time->sampleRate > 0.0))
        return fallbackTransport(sampleCounter_);
    HostTimeInfo hostTime;
    hostTime.samplePosition = time->samplePos;
    hostTime.tempo = time->tempo;
    hostTime.tempoValid = (time->flags & kVstTempoValid) != 0;
    hostTime.playing = (time->flags & kVstTransportPlaying) != 0;
    return transportFromHost(&hostTime, sampleCounter_);
}

namespace {
enum ProcessPath { replacingPath = 0, doublePath = 1, accumulatingPath = 2 };
} // namespace

// The three callbacks share one loop over pieces of at most the frames of the
// last reset (and never more than kVstScratchFrames): a host call longer than
// announced neither overruns a private buffer nor gives the client more frames
// than it was prepared for.
template <class Sample, int Path>
void VSTClient::process(Sample** inputs, Sample** outputs, int32_t frames)
{
    // Host changes are taken first, also by a call without frames.
    drainHostMessages();
    if (frames <= 0 || !prepared_) {
        deliverMidi(0, 0, true);
        return;
    }
    const int32_t usedIn = audioUsedInputs_;
    const int32_t usedOut = audioUsedOutputs_;
    const int32_t hostIn = inputs != nullptr ? audioHostInputs_ : 0;
    const int32_t hostOut = outputs != nullptr ? audioHostOutputs_ : 0;
    TransportInfo transport = readTransportInfo();

    // A reset is always applied before the first block, so the client is
    // prepared for at least one frame.
    const int32_t piece = audioMaxFrames_;
    if (frames > piece && midiCount_ > 1) {
        // Each event goes to the piece that holds its offset (those before
        // the call to the first, those beyond it to the last), in the order
        // sent within a piece.
        const int32_t lastPiece = (frames - 1) / piece;
        auto pieceOf = [piece, lastPiece](const MidiEvent& event) {
            const int32_t index = event.frameOffset <= 0 ? 0 : event.frameOffset / piece;
            return index < lastPiece ? index : lastPiece;
        };
        bool inOrder = true; // as hosts send them, mostly
        for (size_t i = 1; i < midiCount_ && inOrder; ++i)
            inOrder = pieceOf(midiScratch_[i - 1]) <= pieceOf(midiScratch_[i]);
        if (!inOrder)
            stableSortInPlace(midiScratch_, int32_t(midiCount_),
                              [pieceOf](const MidiEvent& a, const MidiEvent& b) { return pieceOf(a) - pieceOf(b); });
    }
    for (int32_t done = 0; done < frames;) {
        const int32_t n = frames - done < piece ? frames - done : piece;
        // A call that fits in one piece gives the client every event before
        // its block, offsets unchanged.
        deliverMidi(done, done + n, done + n >= frames);
        for (int32_t i = 0; i < usedIn; ++i) {
            Sample* host = i < hostIn ? inputs[i] : nullptr;
            if (host == nullptr) {
                inputPointers_[i] = zeroBuffer();
            } else if constexpr (Path == accumulatingPath) {
                inputPointers_[i] = host + done;
            } else if constexpr (Path == replacingPath) {
                // A copy of its own: the client may write into its inputs, and
                // the host's outputs may share memory with them.
                std::memcpy(inputScratch(i), host + done, sizeof(float) * size_t(n));
                inputPointers_[i] = inputScratch(i);
            } else {
                float* copy = inputScratch(i);
                for (int32_t f = 0; f < n; ++f)
                    copy[f] = float(host[done + f]);
                inputPointers_[i] = copy;
            }
        }
        for (int32_t i = 0; i < usedOut; ++i) {
            Sample* host = i < hostOut ? outputs[i] : nullptr;
            if constexpr (Path == replacingPath)
                outputPointers_[i] = host != nullptr ? host + done : outputScratch(i);
            else
                outputPointers_[i] = outputScratch(i);
        }
        TransportInfo pieceTransport = transport;
        pieceTransport.position = transport.position + done;
        client_->processHostBuffers(inputPointers_, usedIn, outputPointers_, usedOut, n, pieceTransport);

        if constexpr (Path != replacingPath) {
            for (int32_t i = 0; i < usedOut && i < hostOut; ++i) {
                Sample* host = outputs[i];
                if (host == nullptr)
                    continue;
                const float* rendered = outputScratch(i);
                for (int32_t f = 0; f < n; ++f) {
                    if constexpr (Path == accumulatingPath)
                        host[done + f] += rendered[f];
                    else
                        host[done + f] = Sample(rendered[f]);
                }
            }
        }
        done += n;
    }
    sampleCounter_ += frames;

    if constexpr (Path != accumulatingPath)
        zeroOutputs(outputs, usedOut, hostOut, frames);
}

void VSTClient::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    process<float, replacingPath>(inputs, outputs, frames);
}

void VSTClient::processDoubleReplacing(double** inputs, double** outputs, int32_t frames)
{
    process<double, doublePath>(inputs, outputs, frames);
}

void VSTClient::processAccumulating(float** inputs, float** outputs, int32_t frames)
{
    process<float, accumulatingPath>(inputs, outputs, frames);
}

} // namespace plugkit
