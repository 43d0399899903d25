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

// One item of the queue from host threads to the audio thread.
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
    uint64_t hostMessageReads() const { return messages_.popCalls(); }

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
    // takes: each change publishes them whole, as a reset message, into
    // resets_, where the audio thread takes the latest one.
    FastMutex hostLock_;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 128;
    int32_t requestedInputs_ = 0;
    int32_t requestedOutputs_ = 0;
    int32_t usedInputs_ = 0;
    int32_t usedOutputs_ = 0;
    // Number of the latest published reset, stored once it is published
    // (under hostLock_, so the writers never overlap); read without the lock
    // to number MIDI events.
    std::atomic<uint32_t> resetCount_{0};
    TripleBuffer<HostMessage> resets_;

    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t parameterCount_ = 0;

    // Audio side only.
    int32_t audioHostInputs_ = 0;
    int32_t audioHostOutputs_ = 0;
    int32_t audioUsedInputs_ = 0;
    int32_t audioUsedOutputs_ = 0;
    bool prepared_ = false;
    uint32_t appliedResetNumber_ = 0;
    int64_t sampleCounter_ = 0;
    float* scratch_ = nullptr; // inputs, outputs, then the zero buffer
    float** inputPointers_ = nullptr;
    float** outputPointers_ = nullptr;
    int32_t audioMaxFrames_ = 0;       // frames of the last reset applied, at most kVstScratchFrames
    MidiEvent* midiScratch_ = nullptr; // kVstMessageQueueSize events; MIDI products only

    vst2::ERect editorRect_{};
    BlockingQueue<HostMessage> messages_;
    FastMutex editorLock_;
};

// The body of VSTPluginMain: makes the product's client with makeClient and
// the VSTClient around it; null for a null host callback.
vst2::AEffect* createVSTEffect(vst2::audioMasterCallback hostCallback, Client* (*makeClient)());

} // namespace plugkit
