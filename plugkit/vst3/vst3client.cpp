/*
 * Adapts one Client to the VST3 component, audio processor, edit controller and unit info
 * interfaces, all in a single reference-counted object. Setup and bus changes take processGate_
 * and wait for it, while process only tries the gate and outputs silence when it is busy. Preset
 * changes go through programLock_; the audio thread never waits for it and leaves a busy change in
 * pendingProgram_ for the next block. The component state is a version byte, a bypass byte, then
 * the preset bank's chunk. Parameter index 0 is bypass, 1 is the program, and from 2 on come the
 * client's parameters, whose ids are their client indices.
 */
#include "plugkit/vst3/vst3client.h"

#include "plugkit/client/hostio.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/vst3/plugkitview.h"
#include "plugkit/vst3/vst3hostcommand.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace plugkit {

using namespace vst3;

namespace {

// The 128 units of a VST3 String128; the buffer that receives the host name gets one unit more, so
// it always ends in zero.
constexpr int32_t kHostNameUnits = 128;

// Brings a host's normalized value into [0, 1]; NaN is refused.
bool clampNormalized(double& value)
{
    if (std::isnan(value))
        return false;
    // For example -0.2 becomes 0.0, 1.7 becomes 1.0 and 0.3 stays as it is.
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    return true;
}

double clamped01(double value)
{
    // For callers that must return a value: NaN becomes 0.0 instead of being refused.
    return clampNormalized(value) ? value : 0.0;
}

int32_t bitCount(uint64_t bits)
{
    int32_t n = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 0b1011 becomes
    // 0b1010, then 0b1000, then 0, giving 3.
    for (; bits != 0; bits &= bits - 1)
        ++n;
    return n;
}

// The low n bits set: the arrangement of a bus of n channels.
SpeakerArrangement arrangementOf(int32_t channels)
{
    // For 2 channels this is 0b11. From 64 channels on, every bit is set, because shifting a
    // 64-bit one by 64 is undefined in C++.
    return channels >= 64 ? ~uint64_t(0) : (uint64_t(1) << channels) - 1;
}

// A read or write succeeds only when the stream reports success and moved
// every byte asked for.
bool readExactly(IBStream* stream, void* buffer, int32_t bytes)
{
    int32_t moved = 0;
    // A short read fails even when the stream says kResultOk: 3 bytes moved out of 4 asked for is
    // false.
    return stream->read(buffer, bytes, &moved) == kResultOk && moved == bytes;
}

bool writeExactly(IBStream* stream, const void* buffer, int32_t bytes)
{
    int32_t moved = 0;
    // The const_cast is there only because the stream's write takes a non-const pointer.
    return stream->write(const_cast<void*>(buffer), bytes, &moved) == kResultOk && moved == bytes;
}

BusRecord makeBus(MediaType type, BusDirection direction, int32_t channels, std::string_view name)
{
    BusRecord bus;
    bus.active = true;
    // Only audio buses carry a speaker arrangement; the MIDI event bus has 0.
    bus.arrangement = type == kAudio ? arrangementOf(channels) : 0;
    bus.info.mediaType = type;
    bus.info.direction = direction;
    bus.info.channelCount = channels;
    copyToString128(name, bus.info.name);
    bus.info.busType = kMain;
    bus.info.flags = kDefaultActive;
    return bus;
}

} // namespace

void ProcessGate::lock()
{
    // Gives ProcessGate the lock that std::lock_guard needs. It yields the thread until tryEnter
    // succeeds, so setup calls wait for a running block, while process itself only tries the gate.
    while (!tryEnter())
        std::this_thread::yield();
}

void copyToString128(std::string_view text, char16* field)
{
    size_t n = 0;
    // Each byte is widened as unsigned, so bytes above 127 become units 128 to 255 rather than
    // negative values. Copying stops at 127 units or at a zero byte, which leaves room for the
    // terminator.
    for (; n < text.size() && n < 127 && text[n] != 0; ++n)
        field[n] = char16(static_cast<unsigned char>(text[n]));
    // Pads with zeros to all 128 units, so nothing written earlier stays behind the text: "Bypass"
    // fills units 0 to 5, and 6 to 127 are zero.
    for (; n < 128; ++n)
        field[n] = 0;
}

// The component face's state calls go to the component's state.
tresult VST3_CALL VST3ComponentFace::setState(IBStream* state)
{
    // VST3ComponentFace is a base of VST3Client, so the cast reaches the object that owns the
    // state.
    return static_cast<VST3Client*>(this)->loadComponentState(state);
}

tresult VST3_CALL VST3ComponentFace::getState(IBStream* state)
{
    return static_cast<VST3Client*>(this)->saveComponentState(state);
}

// ---------------------------------------------------------------------------
// Construction, reference counting, interfaces.

VST3Client::VST3Client(Client* client) : client_(client), controllerSampleRate_(std::nan(""))
{
    // The host command object exists before the client is given it on the next line.
    hostCommand_ = createObject<VST3HostCommand>(this);
    client_->setHostCommand(hostCommand_);
    int32_t presets = client_->presetBank()->presetCount();
    // With 5 presets the last index is 4; with 0 or 1 preset it is 0, and program parameter steps
    // and divisions use this value.
    lastProgramIndex_ = presets > 1 ? presets - 1 : 0;
    // A negative maximum from the client counts as no channels.
    maxInputs_ = client_->maxInputs() > 0 ? client_->maxInputs() : 0;
    maxOutputs_ = client_->maxOutputs() > 0 ? client_->maxOutputs() : 0;
    // One slot more than the most channels, so each pointer array has at least one entry even when
    // a direction has no channels.
    inputPointers_.resize(size_t(maxInputs_) + 1);
    outputPointers_.resize(size_t(maxOutputs_) + 1);
}

VST3Client::~VST3Client()
{
    // The host objects go first. The client is destroyed before the host command it was handed in
    // the constructor.
    releaseHostObjects();
    if (componentHandler_ != nullptr)
        componentHandler_->release();
    componentHandler_ = nullptr;
    destroyObject(client_);
    destroyObject(hostCommand_);
    // The same alignment of 16 that sizeChannelBuffers uses to grow the block.
    freeAlignedBlock(16, buffers_);
}

void VST3Client::releaseHostObjects()
{
    // Released and set to null, so initialize, terminate and the destructor each release the host
    // application at most once.
    if (hostApplication_ != nullptr)
        hostApplication_->release();
    hostApplication_ = nullptr;
}

tresult VST3_CALL VST3Client::queryInterface(const TUID iid, void** obj)
{
    tresult checked = checkQuery(iid, obj);
    if (checked != kResultOk)
        return checked;
    FUnknown* face = nullptr;
    // FUnknown is answered with the IAudioProcessor base and IPluginBase with the IComponent base,
    // so each of these queries gets the same pointer every time.
    if (iidFUnknown.matches(iid) || iidIAudioProcessor.matches(iid))
        face = static_cast<IAudioProcessor*>(this);
    else if (iidIComponent.matches(iid) || iidIPluginBase.matches(iid))
        face = static_cast<IComponent*>(this);
    else if (iidIEditController.matches(iid))
        face = static_cast<IEditController*>(this);
    else if (iidIEditController2.matches(iid))
        face = static_cast<IEditController2*>(this);
    else if (iidIUnitInfo.matches(iid))
        face = static_cast<IUnitInfo*>(this);
    // An iid that matched nothing leaves face null, which gives kNoInterface with obj already
    // cleared.
    return answerQuery(face, obj);
}

uint32_t VST3_CALL VST3Client::addRef()
{
    return references_.add();
}

uint32_t VST3_CALL VST3Client::release()
{
    // The count is taken before destroyObject runs, because the object may be gone afterwards.
    uint32_t remaining = references_.drop();
    if (remaining == 0)
        destroyObject(this);
    return remaining;
}

// ---------------------------------------------------------------------------
// Component.

void VST3Client::readHostApplication(FUnknown* context)
{
    // Any host application from an earlier initialize is released first, so only one reference is
    // ever held.
    releaseHostObjects();
    void* found = nullptr;
    if (context == nullptr || context->queryInterface(iidIHostApplication.tuid(), &found) != kResultOk ||
        found == nullptr)
        return;
    hostApplication_ = static_cast<IHostApplication*>(found);
    char16 name[kHostNameUnits + 1] = {};
    // The buffer is zeroed and one unit longer than a String128, so the loop below stays in bounds
    // even when the host fills all 128 units.
    if (hostApplication_->getName(name) != kResultOk)
        return;
    // At most the String128's 128 units, whether or not the host ended it.
    int32_t n = 0;
    for (; n < kHostNameUnits && name[n] != 0; ++n)
        hostName_[n] = name[n] > 126 ? '?' : char(name[n]);
    hostName_[n] = 0;
    hostKind_ = identifyHost(hostName_);
}

tresult VST3_CALL VST3Client::initialize(FUnknown* context)
{
    readHostApplication(context);
    // The lists are cleared, so a second initialize rebuilds the buses rather than adding more.
    audioInputs_.clear();
    audioOutputs_.clear();
    eventInputs_.clear();
    // The next setupProcessing counts as a rate change.
    controllerSampleRate_ = -42.0;
    // At most one main audio bus per direction, carrying all of the client's channels.
    if (maxInputs_ > 0)
        audioInputs_.append(makeBus(kAudio, kInput, maxInputs_, "Audio Input"));
    if (maxOutputs_ > 0)
        audioOutputs_.append(makeBus(kAudio, kOutput, maxOutputs_, "Audio Output"));
    if (client_->description().receivesMidi)
        eventInputs_.append(makeBus(kEvent, kInput, 1, "MIDI Input"));
    // The channel counts of the buses start at the maxima, and setBusArrangements may narrow them
    // later.
    busInputChannels_.store(maxInputs_);
    busOutputChannels_.store(maxOutputs_);
    return kResultOk;
}

tresult VST3_CALL VST3Client::terminate()
{
    releaseHostObjects();
    return kResultOk;
}

tresult VST3_CALL VST3Client::getControllerClassId(TUID)
{
    return kNotImplemented; // the controller is this same object
}

tresult VST3_CALL VST3Client::setIoMode(IoMode)
{
    return kNotImplemented;
}

int32_t VST3_CALL VST3Client::getBusCount(MediaType type, BusDirection dir)
{
    if (type == kAudio)
        return int32_t(dir == kInput ? audioInputs_.length() : dir == kOutput ? audioOutputs_.length() : 0);
    if (type == kEvent && dir == kInput)
        return int32_t(eventInputs_.length());
    return 0;
}

namespace {

BusRecord* findBus(Vec<BusRecord>& in, Vec<BusRecord>& out, Vec<BusRecord>& events, MediaType type, BusDirection dir,
                   int32_t index, tresult& result)
{
    // A media type or direction outside the known ones is kInvalidArgument; an event output or an
    // index out of range is kResultFalse.
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput)) {
        result = kInvalidArgument;
        return nullptr;
    }
    // There are no event outputs, so that combination has no list to look in.
    Vec<BusRecord>* list = type == kEvent ? (dir == kInput ? &events : nullptr) : (dir == kInput ? &in : &out);
    if (list == nullptr || index < 0 || size_t(index) >= list->length()) {
        result = kResultFalse;
        return nullptr;
    }
    result = kResultOk;
    return &(*list)[size_t(index)];
}

} // namespace

tresult VST3_CALL VST3Client::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo* bus)
{
    if (bus == nullptr)
        return kInvalidArgument;
    tresult result;
    BusRecord* record = findBus(audioInputs_, audioOutputs_, eventInputs_, type, dir, index, result);
    // When the bus is not found, the caller's BusInfo is left untouched.
    if (record != nullptr)
        *bus = record->info;
    return result;
}

tresult VST3_CALL VST3Client::getRoutingInfo(RoutingInfo*, RoutingInfo*)
{
    return kNotImplemented;
}

tresult VST3_CALL VST3Client::activateBus(MediaType type, BusDirection dir, int32_t index, TBool state)
{
    tresult result;
    BusRecord* record = findBus(audioInputs_, audioOutputs_, eventInputs_, type, dir, index, result);
    // Only the low byte of state decides whether the bus is on.
    if (record != nullptr)
        record->active = (state & 0xFF) != 0;
    return result;
}

tresult VST3_CALL VST3Client::setActive(TBool)
{
    // Nothing to do here: resets happen in setupProcessing, setBusArrangements and setProcessing.
    return kResultOk;
}

tresult VST3Client::saveComponentState(IBStream* stream)
{
    if (stream == nullptr)
        return kInvalidArgument;
    Vec<uint8_t> chunk;
    {
        // The chunk is written under programLock_, so a preset change from the host or from the
        // audio thread can't interleave with it.
        std::lock_guard<FastMutex> hold(programLock_);
        chunk = client_->presetBank()->writeStateChunk();
    }
    // Layout: byte 0 is version 0 and byte 1 is the bypass flag, followed by the chunk;
    // loadComponentState reads the same layout.
    const uint8_t version = 0;
    const uint8_t bypass = bypassed() ? 1 : 0;
    if (!writeExactly(stream, &version, 1) || !writeExactly(stream, &bypass, 1))
        return kResultFalse;
    return writeExactly(stream, chunk.ptr(), int32_t(chunk.length())) ? kResultOk : kResultFalse;
}

tresult VST3Client::loadComponentState(IBStream* stream)
{
    if (stream == nullptr)
        return kInvalidArgument;
    uint8_t header[2] = {0, 0};
    // Only version 0 is understood; any other first byte is refused before anything else is read.
    if (!readExactly(stream, header, 2) || header[0] != 0)
        return kResultFalse;

    // The rest of the stream is the state chunk: its length from the stream's
    // own positions, bounded before anything is allocated.
    int64_t position = -1, end = -1, back = -1;
    // Tell, seek to the end, then seek back. The position after returning must equal the start, or
    // the chunk read below would begin at the wrong place.
    if (stream->tell(&position) != kResultOk || stream->seek(0, kIBSeekEnd, &end) != kResultOk ||
        stream->seek(position, kIBSeekSet, &back) != kResultOk || back != position)
        return kResultFalse;
    // For example, start 2 and end 1026 give a chunk of 1024 bytes, accepted as long as that is
    // within kVst3MaxStateBytes.
    if (position < 0 || end < position || end - position > kVst3MaxStateBytes)
        return kResultFalse;
    const int32_t length = int32_t(end - position);
    // An empty chunk still gets a 1-byte block, so malloc is never asked for zero bytes.
    auto* bytes = static_cast<uint8_t*>(std::malloc(length > 0 ? size_t(length) : 1));
    if (bytes == nullptr)
        return kResultFalse;
    // Starts as an error, so a failed read counts as a refused state.
    StateChunkError error = StateChunkError::endOfInput;
    // An empty chunk skips the read but still goes to readStateChunk, which decides whether it is
    // acceptable.
    if (length == 0 || readExactly(stream, bytes, length)) {
        std::lock_guard<FastMutex> hold(programLock_);
        error = client_->presetBank()->readStateChunk(bytes, size_t(length));
    }
    std::free(bytes);
    if (error != StateChunkError::none)
        return kResultFalse;
    // Only an accepted state changes the bypass.
    bypass_.exchange(header[1] != 0 ? 1 : 0);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Audio processor.

tresult VST3_CALL VST3Client::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                                 SpeakerArrangement* outputs, int32_t numOuts)
{
    // Negative counts, or a null array for a nonzero count, are malformed calls.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    // Asking for more buses than exist, which here is more than one per direction, is refused as
    // unsupported.
    if (size_t(numIns) > audioInputs_.length() || size_t(numOuts) > audioOutputs_.length())
        return kResultFalse;
    // With one bus the wanted count is the number of speaker bits, so a stereo arrangement 0b11
    // gives 2; with no bus it is 0.
    const int32_t wantedIn = numIns == 1 ? bitCount(inputs[0]) : 0;
    const int32_t wantedOut = numOuts == 1 ? bitCount(outputs[0]) : 0;
    bool legal = false;
    // The request is legal when any of the client's layouts matches both counts; layout {2, 2}
    // accepts stereo in and stereo out.
    for (int32_t i = 0; i < client_->channelLayoutCount(); ++i) {
        const ChannelLayout& layout = client_->channelLayouts()[i];
        legal = legal || (layout.inputs == wantedIn && layout.outputs == wantedOut);
    }
    if (!legal)
        return kResultFalse;
    // The gate keeps process from running while the bus records and counts change.
    std::lock_guard<ProcessGate> hold(processGate_);
    if (numIns == 1) {
        audioInputs_[0].arrangement = inputs[0];
        audioInputs_[0].info.channelCount = wantedIn;
        busInputChannels_.store(wantedIn);
    }
    if (numOuts == 1) {
        audioOutputs_[0].arrangement = outputs[0];
        audioOutputs_[0].info.channelCount = wantedOut;
        busOutputChannels_.store(wantedOut);
    }
    // resetClient takes the new counts from busInputChannels_ and busOutputChannels_.
    resetClient();
    return kResultOk;
}

tresult VST3_CALL VST3Client::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement* arr)
{
    if (arr == nullptr)
        return kInvalidArgument;
    // Event buses are not looked up here, and an unknown direction or an index out of range is
    // kInvalidArgument.
    Vec<BusRecord>* list = dir == kInput ? &audioInputs_ : dir == kOutput ? &audioOutputs_ : nullptr;
    if (list == nullptr || index < 0 || size_t(index) >= list->length())
        return kInvalidArgument;
    *arr = (*list)[size_t(index)].arrangement;
    return kResultOk;
}

tresult VST3_CALL VST3Client::canProcessSampleSize(int32_t symbolicSampleSize)
{
    // Only 32-bit float samples are processed; process refuses any other size.
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32_t VST3_CALL VST3Client::getLatencySamples()
{
    HostCallGuard guard;
    int32_t frames = client_->latencyFrames(44100.0);
    // A negative latency is reported as 0.
    return frames > 0 ? uint32_t(frames) : 0;
}

void VST3Client::sizeChannelBuffers(int32_t frames)
{
    // The input copies, the zero buffer and the discard buffer in one block;
    // a smaller block size keeps what is there.
    const size_t channels = size_t(maxInputs_) + 2;
    if (frames > bufferFrames_) {
        buffers_ = static_cast<float*>(
            resizeAlignedBlock(16, checkedByteCount(channels * size_t(frames), sizeof(float)), buffers_));
        bufferFrames_ = frames;
    }
    // The whole block is zeroed on every setup, so the zero buffer is silent and no old input
    // copies remain.
    std::memset(buffers_, 0, channels * size_t(bufferFrames_) * sizeof(float));
}

tresult VST3_CALL VST3Client::setupProcessing(ProcessSetup* setup)
{
    if (setup == nullptr)
        return kInvalidArgument;
    HostCallGuard guard;
    const double rate = setup->sampleRate;
    const int32_t maxBlock = setup->maxSamplesPerBlock;
    // A refused setup changes nothing: the earlier buffers, rate and block size stay.
    if (setup->symbolicSampleSize != kSample32 || maxBlock < 1 || maxBlock > kVst3MaxBlockSize ||
        !std::isfinite(rate) || rate <= 0.0 || rate > kVst3MaxSampleRate)
        return kResultFalse;
    {
        std::lock_guard<ProcessGate> hold(processGate_);
        sizeChannelBuffers(maxBlock);
        sampleRate_.store(float(rate));
        maxBlock_ = maxBlock;
        resetClient();
    }
    // Written as !(==) so that the NaN from the constructor counts as a change. The value set by
    // initialize can never equal a rate that passed the check above, since rates must be positive.
    const bool rateChanged = !(rate == controllerSampleRate_);
    controllerSampleRate_ = rate;
    // Asks the host to read the latency again; this is done after the gate is released.
    if (rateChanged && componentHandler_ != nullptr)
        componentHandler_->restartComponent(kLatencyChanged);
    return kResultOk;
}

void VST3Client::resetClient()
{
    // Before the first setup there is no block size, so there is nothing to reset the client for.
    if (maxBlock_ < 1)
        return;
    HostCallGuard guard;
    // The counts in use are copied here under the gate, and process reads only these copies.
    inputsInUse_ = busInputChannels_.load();
    outputsInUse_ = busOutputChannels_.load();
    client_->resetForHost(double(sampleRate_.load()), maxBlock_, inputsInUse_, outputsInUse_);
}

tresult VST3_CALL VST3Client::setProcessing(TBool state)
{
    // Processing starts afresh: the reset happens here, so that the process
    // calls that follow never have to.
    if ((state & 0xFF) != 0) {
        std::lock_guard<ProcessGate> hold(processGate_);
        resetClient();
    }
    return kResultOk;
}

int32_t VST3Client::programIndexFor(double normalized) const
{
    double value = clamped01(normalized);
    // Each preset gets an equal slice of [0, 1]: with 5 presets, 0.5 gives int(5 × 0.5) = 2, and
    // 1.0 gives 5, which is clamped to 4.
    int32_t index = int32_t(double(lastProgramIndex_ + 1) * value);
    return index > lastProgramIndex_ ? lastProgramIndex_ : index < 0 ? 0 : index;
}

void VST3Client::changeProgramFromHost(int32_t index)
{
    std::lock_guard<FastMutex> hold(programLock_);
    // The host thread may wait here for the lock.
    client_->presetBank()->changeCurrentPreset(index);
}

void VST3Client::changeProgramFromAudio(int32_t index)
{
    // The audio thread never waits. When the lock is busy the index is stored, and a later change
    // stored before the next block replaces an earlier one.
    if (programLock_.tryLock()) {
        client_->presetBank()->changeCurrentPreset(index);
        programLock_.unlock();
    } else {
        pendingProgram_.store(index);
    }
}

void VST3Client::applyPendingProgram()
{
    // Reading and setting -1 in one step applies a pending change only once. If the lock is still
    // busy, changeProgramFromAudio stores the index again.
    int32_t pending = pendingProgram_.exchange(-1);
    if (pending >= 0)
        changeProgramFromAudio(pending);
}

void VST3Client::applyParameterChanges(IParameterChanges* changes)
{
    if (changes == nullptr)
        return;
    const int32_t queues = changes->getParameterCount();
    const int32_t parameters = client_->parameterCount();
    for (int32_t q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr)
            continue;
        // Only the last point of a block counts.
        const int32_t points = queue->getPointCount();
        int32_t offset = 0;
        double value = 0.0;
        // With points at offsets 0, 64 and 128, only the value at 128 is applied, for the whole
        // block. A NaN value skips the queue.
        if (points <= 0 || queue->getPoint(points - 1, &offset, &value) != kResultOk || !clampNormalized(value))
            continue;
        const ParamID id = queue->getParameterId();
        // A program value is ignored when the bank has no presets.
        if (id == ProgramParameterId) {
            if (client_->presetBank()->presetCount() > 0)
                changeProgramFromAudio(programIndexFor(value));
        } else if (id == BypassParameterId) {
            bypass_.exchange(value >= 0.5 ? 1 : 0);
        } else if (id < ParamID(parameters)) {
            client_->hostSetsParameter(int32_t(id), float(value));
        }
    }
}

void VST3Client::queueEvents(IEventList* events)
{
    if (events == nullptr || !client_->description().receivesMidi)
        return;
    const int32_t count = events->getEventCount();
    for (int32_t i = 0; i < count; ++i) {
        Event event;
        // Zeroed, so any field the host does not fill reads as 0.
        std::memset(&event, 0, sizeof event);
        if (events->getEvent(i, &event) != kResultOk)
            continue;
        MidiEvent midi;
        // A negative offset is moved to the start of the block.
        midi.frameOffset = event.sampleOffset > 0 ? event.sampleOffset : 0;
        if (event.type == kNoteOnEvent) {
            const NoteOnEvent& on = event.noteOn;
            if (on.channel < 0 || on.channel > 15 || on.pitch < 0 || on.pitch > 127)
                continue;
            midi.status = uint8_t(0x90 | on.channel);
            midi.data1 = uint8_t(on.pitch);
            // Velocity is scaled and rounded: 0.5 gives 0.5 × 127 + 0.5 = 64, and 1.0 gives 127.5,
            // which truncates to 127.
            midi.data2 = uint8_t(int32_t(float(clamped01(on.velocity)) * 127.0f + 0.5f));
        } else if (event.type == kNoteOffEvent) {
            const NoteOffEvent& off = event.noteOff;
            if (off.channel < 0 || off.channel > 15 || off.pitch < 0 || off.pitch > 127)
                continue;
            midi.status = uint8_t(0x80 | off.channel);
            midi.data1 = uint8_t(off.pitch);
            // The note-off velocity is not passed on.
            midi.data2 = 0;
        } else {
            // Only note on and note off become MIDI; every other event type is dropped.
            continue;
        }
        client_->queueMidiEvent(midi);
    }
}

namespace {

// The host's buffers of one audio bus; a missing bus, a null channel array
// or a negative count is a bus of no channels.
struct HostBus {
    float** channels = nullptr;
    int32_t count = 0;
};

HostBus hostBus(AudioBusBuffers* buses, int32_t busCount, int32_t index)
{
    HostBus bus;
    // A null channel array or an index past busCount gives a bus of no channels, which the copying
    // and zeroing below then skip.
    if (buses == nullptr || index >= busCount || buses[index].channelBuffers32 == nullptr)
        return bus;
    bus.channels = buses[index].channelBuffers32;
    bus.count = buses[index].numChannels > 0 ? buses[index].numChannels : 0;
    return bus;
}

// Zeroes every channel of the output buses from firstBus on.
void zeroOutputBuses(ProcessData* data, int32_t firstBus, int32_t frames)
{
    for (int32_t b = firstBus; b < data->numOutputs; ++b) {
        HostBus bus = hostBus(data->outputs, data->numOutputs, b);
        zeroOutputs(bus.channels, 0, bus.count, frames);
    }
}

} // namespace

tresult VST3_CALL VST3Client::process(ProcessData* data)
{
    // Only 32-bit float data with a non-negative length is processed.
    if (data == nullptr || data->numSamples < 0 || data->symbolicSampleSize != kSample32)
        return kInvalidArgument;
    HostCallGuard guard;
    const int32_t frames = data->numSamples;

    // Before the first setup, and while a setup is storing its values, the
    // outputs are silent and nothing else happens. A reset under way on
    // another thread still takes the block's parameter changes: the host
    // sends each change once, and they need none of what the reset prepares.
    if (!processGate_.tryEnter()) {
        applyParameterChanges(data->inputParameterChanges);
        zeroOutputBuses(data, 0, frames);
        return kResultOk;
    }
    // The gate was entered, so it is released before returning, just as on every later path.
    if (maxBlock_ < 1) {
        processGate_.unlock();
        zeroOutputBuses(data, 0, frames);
        return kResultOk;
    }

    // A preset change deferred by an earlier block is applied before this block's parameter
    // changes.
    applyPendingProgram();
    applyParameterChanges(data->inputParameterChanges);
    queueEvents(data->inputEvents);
    // A block of zero frames only carries parameter changes and events, so it ends here.
    if (frames == 0) {
        // A parameter flush: nothing is reset or processed.
        processGate_.unlock();
        return kResultOk;
    }

    if (data->processContext != nullptr) {
        const ProcessContext& context = *data->processContext;
        HostTimeInfo time;
        time.samplePosition = double(context.projectTimeSamples);
        time.tempo = context.tempo;
        // The host's tempo counts only when its flag says it is valid.
        time.tempoValid = (context.state & kTempoValid) != 0;
        time.playing = (context.state & kPlaying) != 0;
        transport_ = transportFromHost(&time, framesProcessed_);
    } else {
        transport_ = fallbackTransport(framesProcessed_);
    }

    const HostBus in = hostBus(data->inputs, data->numInputs, 0);
    const HostBus out = hostBus(data->outputs, data->numOutputs, 0);
    // The smaller of the host's count and the count in use: a host giving 1 channel to a bus set
    // up for 2 gives hostIn 1, and the second input reads the zero buffer.
    const int32_t hostIn = in.count < inputsInUse_ ? in.count : inputsInUse_;
    const int32_t hostOut = out.count < outputsInUse_ ? out.count : outputsInUse_;

    if (bypassed()) {
        passThroughBypass(in.channels, hostIn, out.channels, hostOut, frames);
    } else {
        // Pieces of at most the prepared block; the inputs are copied first,
        // since hosts may hand the same buffer as input and output.
        float* zeros = buffers_ + size_t(maxInputs_) * size_t(bufferFrames_);
        float* discard = zeros + bufferFrames_;
        for (int32_t done = 0; done < frames;) {
            // For example, 1000 frames with maxBlock_ 512 are processed as pieces of 512 and 488.
            const int32_t n = frames - done < maxBlock_ ? frames - done : maxBlock_;
            for (int32_t i = 0; i < inputsInUse_; ++i) {
                const float* host = i < hostIn ? in.channels[i] : nullptr;
                if (host == nullptr) {
                    inputPointers_[size_t(i)] = zeros;
                } else {
                    float* copy = buffers_ + size_t(i) * size_t(bufferFrames_);
                    // A piece is at most maxBlock_ frames and each copy slot holds bufferFrames_,
                    // which is never smaller, so the copy fits.
                    std::memcpy(copy, host + done, sizeof(float) * size_t(n));
                    inputPointers_[size_t(i)] = copy;
                }
            }
            for (int32_t i = 0; i < outputsInUse_; ++i) {
                float* host = i < hostOut ? out.channels[i] : nullptr;
                // An output the host did not provide goes to the discard buffer, so the client
                // always gets outputsInUse_ valid pointers.
                outputPointers_[size_t(i)] = host != nullptr ? host + done : discard;
            }
            TransportInfo piece = transport_;
            // Each piece's transport position is ahead by the frames already done.
            piece.position += done;
            client_->processHostBuffers(inputPointers_.ptr(), inputsInUse_, outputPointers_.ptr(), outputsInUse_, n,
                                        piece);
            done += n;
        }
    }
    // Host channels beyond the bus's, and any further output bus, are silent.
    zeroOutputs(out.channels, hostOut, out.count, frames);
    zeroOutputBuses(data, 1, frames);
    if (data->outputs != nullptr && data->numOutputs > 0)
        data->outputs[0].silenceFlags = 0;
    // Counts bypassed blocks too, but not parameter-only blocks or blocks before the first setup.
    framesProcessed_ += frames;
    processGate_.unlock();
    return kResultOk;
}

uint32_t VST3_CALL VST3Client::getTailSamples()
{
    // Rounded to the nearest sample: 48000 Hz × 0.5 s + 0.5 gives 24000.5, which becomes 24000.
    const float samples = sampleRate_.load() * client_->tailSeconds() + 0.5f;
    return samples > 0.0f ? uint32_t(samples) : 0;
}

// ---------------------------------------------------------------------------
// Edit controller.

tresult VST3_CALL VST3Client::setComponentState(IBStream*)
{
    return kNotImplemented; // the state is the component's
}

int32_t VST3_CALL VST3Client::getParameterCount()
{
    // Two more than the client's parameters: bypass and the program.
    return client_->parameterCount() + 2;
}

tresult VST3_CALL VST3Client::getParameterInfo(int32_t paramIndex, ParameterInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (paramIndex < 0 || paramIndex >= getParameterCount())
        return kResultFalse;
    std::memset(info, 0, sizeof *info);
    info->unitId = kRootUnitId;
    // Index 5, for example, is client parameter 3, whose id is 3.
    if (paramIndex == 0) {
        info->id = BypassParameterId;
        copyToString128("Bypass", info->title);
        copyToString128("Byp", info->shortTitle);
        info->stepCount = 1;
        info->defaultNormalizedValue = 0.0;
        info->flags = kCanAutomate | kIsList | kIsBypass;
    } else if (paramIndex == 1) {
        info->id = ProgramParameterId;
        copyToString128("Preset", info->title);
        copyToString128("Pre", info->shortTitle);
        // As many steps as the last preset index: 5 presets give 4 steps, that is 5 values.
        info->stepCount = lastProgramIndex_;
        info->defaultNormalizedValue = 0.0;
        info->flags = kIsProgramChange;
    } else {
        Parameter* parameter = client_->parameter(paramIndex - 2);
        info->id = ParamID(paramIndex - 2);
        copyToString128(parameter->name(), info->title);
        copyToString128(parameter->name(), info->shortTitle);
        copyToString128(parameter->unitLabel(), info->units);
        info->stepCount = 0;
        info->defaultNormalizedValue = parameter->normalizedDefault();
        info->flags = parameter->automationAllowed() ? kCanAutomate : 0;
    }
    return kResultOk;
}

tresult VST3_CALL VST3Client::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string)
{
    if (string == nullptr)
        return kInvalidArgument;
    if (!clampNormalized(valueNormalized))
        return kResultFalse;
    if (id == ProgramParameterId) {
        PresetBank& bank = *client_->presetBank();
        Preset* preset = bank.presetCount() > 0 ? bank.preset(programIndexFor(valueNormalized)) : nullptr;
        // With no presets the program always reads "None".
        copyToString128(preset != nullptr ? preset->name() : std::string_view("None"), string);
        return kResultOk;
    }
    if (id == BypassParameterId) {
        copyToString128(valueNormalized < 0.5 ? "No" : "Yes", string);
        return kResultOk;
    }
    Parameter* parameter = id < ParamID(client_->parameterCount()) ? client_->parameter(int32_t(id)) : nullptr;
    if (parameter == nullptr)
        return kResultFalse;
    char text[128] = {};
    parameter->formatNormalized(valueNormalized, text, sizeof text);
    // The last char is forced to zero, in case the parameter filled the whole buffer.
    text[sizeof text - 1] = 0;
    copyToString128(std::string_view(text, std::strlen(text)), string);
    return kResultOk;
}

tresult VST3_CALL VST3Client::getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized)
{
    if (string == nullptr || valueNormalized == nullptr)
        return kInvalidArgument;
    Parameter* parameter = id < ParamID(client_->parameterCount()) ? client_->parameter(int32_t(id)) : nullptr;
    if (parameter == nullptr)
        return kResultFalse;
    char text[128];
    size_t n = 0;
    // At most 128 units are taken and each is cut to its low byte; the length n is passed on,
    // since the text has no terminator.
    for (; n < sizeof text && string[n] != 0; ++n)
        text[n] = char(uint8_t(string[n]));
    double parsed = 0.0;
    // A text that does not parse leaves the host's value as it was.
    if (!parameter->parseNormalized(std::string_view(text, n), parsed))
        return kResultFalse;
    *valueNormalized = parsed;
    return kResultOk;
}

ParamValue VST3_CALL VST3Client::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    const double value = clamped01(valueNormalized);
    if (id == ProgramParameterId)
        return double(programIndexFor(value));
    if (id == BypassParameterId)
        return value >= 0.5 ? 1.0 : 0.0;
    // For client parameters the plain value equals the normalized one.
    if (id < ParamID(client_->parameterCount()))
        return value;
    return 0.0;
}

ParamValue VST3_CALL VST3Client::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    if (id == ProgramParameterId)
        return lastProgramIndex_ > 0 ? clamped01(plainValue / double(lastProgramIndex_)) : 0.0;
    if (id == BypassParameterId || id < ParamID(client_->parameterCount()))
        return clamped01(plainValue);
    return 0.0;
}

ParamValue VST3_CALL VST3Client::getParamNormalized(ParamID id)
{
    if (id == BypassParameterId)
        return bypassed() ? 1.0 : 0.0;
    if (id == ProgramParameterId) {
        // With one preset or none there is nothing to divide by, so the program always reads 0.
        if (lastProgramIndex_ == 0)
            return 0.0;
        return clamped01(double(client_->presetBank()->currentPresetIndex()) / double(lastProgramIndex_));
    }
    Parameter* parameter = id < ParamID(client_->parameterCount()) ? client_->parameter(int32_t(id)) : nullptr;
    return parameter != nullptr ? parameter->hostValue() : 0.0;
}

tresult VST3_CALL VST3Client::setParamNormalized(ParamID id, ParamValue value)
{
    if (id == BypassParameterId) {
        if (!clampNormalized(value))
            return kResultFalse;
        bypass_.exchange(value >= 0.5 ? 1 : 0);
        return kResultOk;
    }
    if (id == ProgramParameterId) {
        if (!clampNormalized(value))
            return kResultFalse;
        if (client_->presetBank()->presetCount() > 0)
            changeProgramFromHost(programIndexFor(value));
        return kResultOk;
    }
    if (id >= ParamID(client_->parameterCount()))
        return kResultFalse;
    // The host's double as it is: NaN ignored, others clamped, stepped kinds
    // snapped by the parameter itself.
    if (Parameter* parameter = client_->parameter(int32_t(id)))
        parameter->applyHostValue(value);
    return kResultOk;
}

tresult VST3_CALL VST3Client::setComponentHandler(IComponentHandler* handler)
{
    if (handler == componentHandler_)
        return kResultOk;
    // The new handler gets its reference before the old one is released.
    if (handler != nullptr)
        handler->addRef();
    if (componentHandler_ != nullptr)
        componentHandler_->release();
    componentHandler_ = handler;
    return kResultOk;
}

IPlugView* VST3_CALL VST3Client::createView(FIDString name)
{
    // Only a view named "editor" is made; any other name gets null.
    if (name == nullptr || std::strcmp(name, "editor") != 0)
        return nullptr;
    // A new view on every call; the view keeps this client alive while it lives.
    return createObject<PlugkitView>(this);
}

tresult VST3_CALL VST3Client::setKnobMode(int32_t mode)
{
    // Only the linear knob mode is accepted.
    return mode == kLinearMode ? kResultOk : kResultFalse;
}

tresult VST3_CALL VST3Client::openHelp(TBool)
{
    return kResultFalse;
}

tresult VST3_CALL VST3Client::openAboutBox(TBool)
{
    return kResultFalse;
}

// ---------------------------------------------------------------------------
// Units and the program list.

int32_t VST3_CALL VST3Client::getUnitCount()
{
    // A single root unit holds every parameter and bus.
    return 1;
}

tresult VST3_CALL VST3Client::getUnitInfo(int32_t unitIndex, UnitInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (unitIndex != 0)
        return kResultFalse;
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    copyToString128("Root Unit", info->name);
    // The program list id equals the program parameter's id, which ties the list to that
    // parameter.
    info->programListId = ProgramParameterId;
    return kResultOk;
}

int32_t VST3_CALL VST3Client::getProgramListCount()
{
    return 1;
}

tresult VST3_CALL VST3Client::getProgramListInfo(int32_t listIndex, ProgramListInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (listIndex != 0)
        return kResultFalse;
    info->id = ProgramParameterId;
    copyToString128("Factory Presets", info->name);
    info->programCount = client_->presetBank()->presetCount();
    return kResultOk;
}

tresult VST3_CALL VST3Client::getProgramName(ProgramListID listId, int32_t programIndex, char16* name)
{
    if (name == nullptr)
        return kInvalidArgument;
    Preset* preset =
        listId == ProgramListID(ProgramParameterId) ? client_->presetBank()->preset(programIndex) : nullptr;
    if (preset == nullptr)
        return kResultFalse;
    copyToString128(preset->name(), name);
    return kResultOk;
}

tresult VST3_CALL VST3Client::getProgramInfo(ProgramListID, int32_t, FIDString, char16*)
{
    return kNotImplemented;
}

tresult VST3_CALL VST3Client::hasProgramPitchNames(ProgramListID, int32_t)
{
    return kResultFalse;
}

tresult VST3_CALL VST3Client::getProgramPitchName(ProgramListID, int32_t, int16_t, char16*)
{
    return kResultFalse;
}

UnitID VST3_CALL VST3Client::getSelectedUnit()
{
    return kRootUnitId;
}

tresult VST3_CALL VST3Client::selectUnit(UnitID unitId)
{
    return unitId == kRootUnitId ? kResultOk : kResultFalse;
}

tresult VST3_CALL VST3Client::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID* unitId)
{
    if (unitId == nullptr)
        return kInvalidArgument;
    *unitId = kRootUnitId;
    return kResultOk;
}

tresult VST3_CALL VST3Client::setUnitProgramData(int32_t, int32_t, IBStream*)
{
    return kNotImplemented;
}

} // namespace plugkit
