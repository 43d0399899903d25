#pragma once
// The VST2 plug-in object: the AEffect handed to the host, the dispatcher, the
// parameter and audio callbacks, and the messages that carry host changes
// (sample rate, block size, channel counts, MIDI) to the audio thread.

#include "interfaces/vst2/aeffect.h"
#include "plugkit/client/client.h"
#include "plugkit/core/lockedqueue.h"
#include "plugkit/core/sync.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace plugkit {

class VSTHostFromClientPOV;

enum HostMessageKind : int32_t {
    hostMessageReset = 0,
    hostMessageMidi = 1,
};

// What a host thread hands to the audio thread: a MIDI event, which travels
// through the queue, or a reset, the whole host state (sample rate, block size,
// channel counts), which travels through the latest-value hand-over.
struct HostMessage {
    int32_t kind = hostMessageReset;
    int32_t maxFrames = 0;
    float sampleRate = std::numeric_limits<float>::quiet_NaN();
    int32_t hostInputs = 0;
    int32_t hostOutputs = 0;
    int32_t usedInputs = 0;
    int32_t usedOutputs = 0;
    MidiEvent midiEvent{};
    // Resets are numbered in the order the host made them. A MIDI message
    // carries the number of the latest reset made before it: a later reset
    // clears it, and it never reaches the client before its own reset.
    uint32_t resetNumber = 0;
};

// Limits of what the host may announce; anything outside is refused.
constexpr int32_t kVstMaxBlockSize = 65536;
constexpr float kVstMaxSampleRate = 768000.0f;
// Frames the private buffers hold; longer host calls are processed in pieces.
constexpr int32_t kVstScratchFrames = 1024;
constexpr size_t kVstMessageQueueSize = 2048;

// Points at which a test can stop one side of the hand-over below, to force
// an interleaving of host threads and the audio thread that a scheduler
// produces only rarely. The plug-ins use this one, which does nothing.
struct NoHandoverProbe {
    // Host side: between the two steps of a reset, the publication of its
    // record and the storing of its number.
    void betweenResetSteps() {}
    // Audio side: between the look at the queue and the look at the resets.
    void betweenQueueAndResets() {}
};

// How host threads hand their changes and MIDI events to the audio thread.
//
// A reset is published whole into a latest-value hand-over: resets made
// between two callbacks replace one another, none waits, and the audio thread
// takes the latest with one atomic exchange. Resets are numbered in the order
// made; the number is stored once the record is published. A MIDI event goes
// through the queue, numbered with the latest reset made before it: a later
// reset clears it, and it never reaches the client before its own reset.
//
// A callback looks at the queue first, then at the resets. Every event it
// counts in the queue was numbered with a reset already published at that
// look, so the reset it then takes is that one or a later one: no event it
// reads is newer than the reset in force.
template <class Probe = NoHandoverProbe>
class HostMessageHandover {
public:
    explicit HostMessageHandover(Probe probe = Probe()) : probe_(probe), queue_(kVstMessageQueueSize) {}
    HostMessageHandover(const HostMessageHandover&) = delete;
    HostMessageHandover& operator=(const HostMessageHandover&) = delete;

    // Host side. Callers serialise their resets under a lock of their own.
    void publishReset(HostMessage reset)
    {
        reset.kind = hostMessageReset;
        reset.resetNumber = resetCount_.load(std::memory_order_relaxed) + 1;
        resets_.publish(reset);
        probe_.betweenResetSteps();
        resetCount_.store(reset.resetNumber, std::memory_order_release);
    }

    // Host side, any thread: the number that events sent now carry.
    uint32_t latestResetNumber() const { return resetCount_.load(std::memory_order_acquire); }

    // Host side, any thread: queues event, numbered resetNumber; a full queue
    // drops it rather than wait (hosts send events on the audio thread too).
    bool pushMidi(const MidiEvent& event, uint32_t resetNumber)
    {
        HostMessage message;
        message.kind = hostMessageMidi;
        message.midiEvent = event;
        message.resetNumber = resetNumber;
        return queue_.tryPushBack(message);
    }

    // Audio side: takes what host threads sent before this call. The result
    // is true when a reset was made since the last call; reset is then the
    // latest one, to be applied before the events. events (room for
    // kVstMessageQueueSize) receives, in the order sent, the MIDI events that
    // were waiting, less those made before the reset in force; their number
    // goes to eventCount. Those sent during the call wait for the next one.
    bool take(HostMessage& reset, MidiEvent* events, size_t& eventCount)
    {
        uint64_t waiting = queue_.pendingForConsumer();
        probe_.betweenQueueAndResets();
        const bool taken = resets_.takeLatest(reset);
        if (taken)
            inForce_ = reset.resetNumber;
        eventCount = 0;
        for (; waiting > 0; --waiting) {
            HostMessage message;
            queue_.popFront(message);
            if (message.kind == hostMessageMidi && int32_t(message.resetNumber - inForce_) >= 0)
                events[eventCount++] = message.midiEvent;
        }
        return taken;
    }

    // Reads of the queue by the audio side so far, those that found it empty
    // included.
    uint64_t queueReads() const { return queue_.popCalls(); }

private:
    [[no_unique_address]] Probe probe_;
    // Host side.
    std::atomic<uint32_t> resetCount_{0};
    TripleBuffer<HostMessage> resets_;
    BlockingQueue<HostMessage> queue_;
    // Audio side: the number of the latest reset taken.
    uint32_t inForce_ = 0;
};

class VSTClient {
public:
    VSTClient(Client* client, vst2::audioMasterCallback hostCallback);
    ~VSTClient();
    VSTClient(const VSTClient&) = delete;
    VSTClient& operator=(const VSTClient&) = delete;

    vst2::AEffect* effect() { return &effect_; }
    Client* client() { return client_; }

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);

    void processReplacing(float** inputs, float** outputs, int32_t frames);
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames);
    void processAccumulating(float** inputs, float** outputs, int32_t frames);

    // Reads of the message queue by the audio callbacks so far, those that
    // found it empty included.
    uint64_t hostMessageReads() const { return handover_.queueReads(); }

private:
    // Host side (dispatcher threads).
    void publishReset(); // the host lock is held
    HostMessage resetMessage() const;
    intptr_t editGetRect(void* ptr);
    intptr_t editOpen(void* parent);
    intptr_t editClose();
    intptr_t processEvents(const vst2::VstEvents* events);
    intptr_t setSpeakerArrangement(const vst2::VstSpeakerArrangement* in, const vst2::VstSpeakerArrangement* out);
    intptr_t pinProperties(int32_t index, void* ptr, int32_t count, const char* format);

    // Audio side.
    void drainHostMessages();
    void applyReset(const HostMessage& message);
    void deliverMidi(int32_t pieceStart, int32_t pieceEnd, bool lastPiece);
    void growScratchBuffers(int32_t frames);
    TransportInfo readTransportInfo();
    float* inputScratch(int32_t channel) { return scratch_ + size_t(channel) * kVstScratchFrames; }
    float* outputScratch(int32_t channel) { return scratch_ + size_t(maxInputs_ + channel) * kVstScratchFrames; }
    float* zeroBuffer() { return scratch_ + size_t(maxInputs_ + maxOutputs_) * kVstScratchFrames; }
    template <class Sample, int Path>
    void process(Sample** inputs, Sample** outputs, int32_t frames);

    vst2::AEffect effect_;
    VSTHostFromClientPOV* hostCommand_ = nullptr;
    Client* client_ = nullptr;

    // Written by host threads under hostLock_, which the audio thread never
    // takes: each change publishes them whole, as a reset message, through
    // handover_, where the audio thread takes the latest one.
    FastMutex hostLock_;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 128;
    int32_t requestedInputs_ = 0;
    int32_t requestedOutputs_ = 0;
    int32_t usedInputs_ = 0;
    int32_t usedOutputs_ = 0;
    HostMessageHandover<> handover_;

    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t parameterCount_ = 0;

    // Audio side only.
    int32_t audioHostInputs_ = 0;
    int32_t audioHostOutputs_ = 0;
    int32_t audioUsedInputs_ = 0;
    int32_t audioUsedOutputs_ = 0;
    bool prepared_ = false;
    int64_t sampleCounter_ = 0;
    float* scratch_ = nullptr; // inputs, outputs, then the zero buffer
    float** inputPointers_ = nullptr;
    float** outputPointers_ = nullptr;
    int32_t audioMaxFrames_ = 0;       // frames of the last reset applied, at most kVstScratchFrames
    MidiEvent* midiScratch_ = nullptr; // the events taken by a callback; kVstMessageQueueSize of them
    size_t midiCount_ = 0;             // events in midiScratch_ not yet given to the client
    size_t midiNext_ = 0;              // the first of them

    vst2::ERect editorRect_{};
    FastMutex editorLock_;
};

// The body of VSTPluginMain: makes the product's client with makeClient and
// the VSTClient around it; null for a null host callback.
vst2::AEffect* createVSTEffect(vst2::audioMasterCallback hostCallback, Client* (*makeClient)());

} // namespace plugkit
