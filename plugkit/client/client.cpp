/*
 * Implements the Client's lifecycle. buildFromHooks fills the description, parameters, presets and
 * limits once. The destructor waits for any editor borrower before freeing. Audio-thread calls
 * queue MIDI into a min-heap and split host buffers into blocks no larger than the cached limit.
 * The editor is shared through a one-byte flag: 1 means published and free, 0 means absent or
 * borrowed.
 */
#include "plugkit/client/client.h"

#include <cstdlib>

#include "plugkit/client/preset.h"

namespace plugkit {

namespace {

// Stores the elements of a hook's array in the client's own array and
// releases the hook's.
template <class T>
void takeElements(Vec<T>& into, Vec<T>&& from)
{
    into.resize(from.length());
    for (size_t i = 0; i < from.length(); ++i)
        into[i] = from[i];
    from.release();
}

} // namespace

Client::Client()
{}

void Client::buildFromHooks()
{
    if (built_)
        fatalError("client built twice");
    built_ = true;

    description_ = makeDescription();
    takeElements(channelLayouts_, makeChannelLayouts());
    takeElements(parameters_, makeParameters());
    for (size_t i = 0; i < parameters_.length(); ++i)
        parameters_[i]->setClient(this);
    // Presets come after parameters because the default factory preset reads the parameters just
    // linked.
    presetBank_ = createObject<PresetBank>(this, makeFactoryPresets());
    blockFrameLimit_ = maxBlockFrames();

    maxInputs_ = 0;
    maxOutputs_ = 0;
    // For layouts {1,2} and {2,1} both maxima become 2; with no layouts both stay 0.
    for (size_t i = 0; i < channelLayouts_.length(); ++i) {
        if (channelLayouts_[i].inputs > maxInputs_)
            maxInputs_ = channelLayouts_[i].inputs;
        if (channelLayouts_[i].outputs > maxOutputs_)
            maxOutputs_ = channelLayouts_[i].outputs;
    }

    midiOutputBuffer_.resize(MidiInputHeap::maxEvents);
    midiFrameBase_ = 0;
    midiInputHeap_ = MidiInputHeap();
}

Client::~Client()
{
    if (editor_ != nullptr) {
        // Wait until no borrower holds the editor, then keep it.
        for (;;) {
            // A borrowed editor holds the flag at 0, so this spins until giveBackEditor sets it
            // back to 1.
            uint8_t expected = 1;
            if (editorAvailable_.compare_exchange_strong(expected, 0))
                break;
        }
        // The editor's deleting destructor frees the complete object as
        // createObject allocated it (see IGraphics).
        delete editor_;
        editor_ = nullptr;
    }
    if (presetBank_ != nullptr)
        destroyObject(presetBank_);
    presetBank_ = nullptr;
    for (size_t i = 0; i < parameters_.length(); ++i)
        if (parameters_[i] != nullptr)
            destroyObject(parameters_[i]);
    parameters_.release();
    channelLayouts_.release();
    midiOutputBuffer_.release();
}

void Client::hostSetsParameter(int32_t index, float normalized)
{
    Parameter* p = parameter(index);
    if (p != nullptr)
        p->applyHostValue(static_cast<double>(normalized));
}

int32_t Client::integerParameterValue(int32_t index)
{
    Parameter* p = parameter(index);
    IntegerParameter* ip = p != nullptr ? p->asInteger() : nullptr;
    return ip != nullptr ? ip->valueUnlocked() : 0;
}

void Client::queueMidiEvent(MidiEvent event)
{
    MidiInputHeap& heap = midiInputHeap_;
    // The count saturates one above the heap's size: every event after the
    // 511th since the last reset is dropped.
    if (heap.count > MidiInputHeap::maxEvents)
        return;
    heap.count += 1;
    if (heap.count > MidiInputHeap::maxEvents)
        return;

    // The sum is taken in unsigned 32-bit arithmetic, so it wraps instead of overflowing a signed
    // int.
    event.frameOffset =
        static_cast<int32_t>(static_cast<uint32_t>(event.frameOffset) + static_cast<uint32_t>(midiFrameBase_));
    // count is the new event's 1-based slot, so the first event after a reset lands at the root,
    // slot 1.
    int32_t slot = heap.count;
    heap.slots[slot] = event;
    // Sifts up, for example from slot 5 to its parent 2. Swapping stops at a parent with an equal
    // or earlier offset, so the root holds the earliest offset.
    while (slot >= 2) {
        int32_t parent = slot / 2;
        if (heap.slots[parent].frameOffset > heap.slots[slot].frameOffset) {
            MidiEvent t = heap.slots[parent];
            heap.slots[parent] = heap.slots[slot];
            heap.slots[slot] = t;
            slot = parent;
        } else {
            break;
        }
    }
}

void Client::processHostBuffers(float** inputs, int32_t inputCount, float** outputs, int32_t outputCount,
                                int32_t frames, TransportInfo& transport)
{
    if (blockFrameLimit_ == 0) {
        // Without a limit the whole buffer goes in one call, and neither the pointers nor the
        // position move.
        if (frames >= 0)
            processFrames(inputs, inputCount, outputs, outputCount, frames, transport);
        return;
    }
    int32_t remaining = frames;
    while (remaining > 0) {
        int32_t limit = blockFrameLimit_;
        // For 300 frames and a limit of 128 the chunks are 128, 128 and 44.
        int32_t chunk = remaining < limit ? remaining : limit;
        if (chunk <= 0)
            return; // a negative limit would never advance
        processFrames(inputs, inputCount, outputs, outputCount, chunk, transport);
        for (int32_t c = 0; c < inputCount; ++c)
            inputs[c] += chunk;
        for (int32_t c = 0; c < outputCount; ++c)
            outputs[c] += chunk;
        remaining -= chunk;
        // processFrames receives transport by copy, so each chunk sees the position of its own
        // first frame.
        transport.position += chunk;
    }
}

void Client::resetForHost(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs)
{
    midiFrameBase_ = 0;
    midiInputHeap_.count = 0;
    int32_t frames = maxFrames;
    // A limit of 64 with maxFrames 512 prepares for 64 frames; a limit of 1024 keeps 512.
    if (blockFrameLimit_ != 0 && blockFrameLimit_ <= maxFrames)
        frames = blockFrameLimit_;
    prepare(sampleRate, frames, inputs, outputs);
}

Vec<Preset*> Client::makeFactoryPresets()
{
    Vec<Preset*> presets;
    presets.append(buildDefaultPreset(*this));
    return presets;
}

IGraphics* Client::ensureEditor()
{
    if (editor_ == nullptr && description_.hasEditor) {
        IGraphics* created = makeEditor();
        // A null result leaves editor_ null, so the next call tries makeEditor again.
        if (created != nullptr) {
            editor_ = created;
            // The flag is raised only after editor_ is stored, so a borrower that sees 1 finds the
            // editor.
            editorAvailable_.exchange(1);
        }
    }
    return editor_;
}

bool Client::tryBorrowEditor()
{
    uint8_t expected = 1;
    // Fails when the editor was never published or is already borrowed.
    return editorAvailable_.compare_exchange_strong(expected, 0);
}

void Client::giveBackEditor()
{
    editorAvailable_.exchange(1);
}

Parameter* Client::parameter(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= parameters_.length())
        return nullptr;
    return parameters_[static_cast<size_t>(index)];
}

} // namespace plugkit
