#pragma once
// LV2Client: a Client behind the LV2 plug-in and UI interfaces (ports,
// options, atom sequences of MIDI and transport, the editor as an LV2 UI),
// and the LV2 implementation of IHostCommand. Also the reader of an input
// atom sequence, usable on its own.
#include <cstdint>

#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/ui/ui.h"
#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

namespace plugkit {

// The URIDs the client maps at instantiation, in mapping order.
struct LV2Urids {
    uint32_t atomDouble = 0;
    uint32_t atomFloat = 0;
    uint32_t atomInt = 0;
    uint32_t atomLong = 0;
    uint32_t atomBlank = 0;
    uint32_t atomObject = 0;
    uint32_t atomSequence = 0;
    uint32_t midiEvent = 0;
    uint32_t timePosition = 0;
    uint32_t timeFrame = 0;
    uint32_t timeBeatsPerMinute = 0;
    uint32_t timeSpeed = 0;
};

// The largest block a host option may set, and the one used without it.
constexpr int32_t kLV2MaxBlockLimit = 65536;
constexpr int32_t kLV2DefaultMaxBlock = 512;

// Called for each MIDI event of a sequence, with its frame offset clamped.
using LV2MidiSink = void (*)(void* context, MidiEvent event);

// Reads an input atom sequence of `size` bytes after its atom header (the
// sequence atom's own size): MIDI events of 1 to 3 bytes go to midiSink when
// it is not null, with frame offsets clamped to [0, frames - 1] (0 when frames
// is 0); time:Position objects update transport (tempo, position, playing).
// Nothing is read past `size`: an event whose header or padded body would
// pass it ends the walk, properties are bounded by their object, and a value
// is taken only when its size is that of its type. A sequence of any other
// type is ignored.
void readLV2AtomSequence(const LV2_Atom_Sequence* sequence, const LV2Urids& urids, uint32_t frames,
                         LV2MidiSink midiSink, void* midiContext, TransportInfo& transport);

// The client is owned. Port numbers: parameters 0 to P - 1, then the inputs,
// the outputs, and one event port.
class LV2Client : public IHostCommand {
public:
    // client: owned from here on; layoutIndex: the client's ChannelLayout that
    // the ports describe. The client's host command becomes this object.
    LV2Client(Client* client, int32_t layoutIndex);
    ~LV2Client() override;
    LV2Client(const LV2Client&) = delete;
    LV2Client& operator=(const LV2Client&) = delete;

    // False when the host offers no urid:map or the layout index names no
    // layout: the plug-in's instance handle is then null.
    virtual bool instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                             const LV2_Feature* const* features);
    virtual void connectPort(uint32_t port, void* data);
    virtual void activate();
    // Input buffers take `frames` zeros, output buffers `frames` samples.
    virtual void growScratchBuffers(int32_t frames);
    // Audio thread.
    virtual void run(uint32_t frames);
    // Opens the editor in the host's parent window; false when there is no
    // widget to give (no out pointer, or no editor).
    virtual bool instantiateUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                               const LV2_Feature* const* features);
    virtual void uiPortEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
    virtual void cleanupUI();

    void beginEdit(int32_t parameterIndex) override;
    void automate(int32_t parameterIndex, float normalized) override;
    void endEdit(int32_t parameterIndex) override;
    bool askHostResize(int32_t width, int32_t height) override { return false; }
    DawKind hostKind() override { return DawKind::unknown; }

    Client* client() const { return client_; }
    int32_t largestBlock() const { return largestBlock_; }
    float sampleRate() const { return sampleRate_; }
    const LV2Urids& urids() const { return urids_; }
    const TransportInfo& transport() const { return transport_; }
    uint32_t eventPortNumber() const { return parameterCount_ + inputCount_ + outputCount_; }
    size_t scratchCapacity() const;

private:
    void processPiece(uint32_t offset, uint32_t frames);
    bool isParameterPort(int32_t index) const;

    // Set up by the creator.
    Client* client_ = nullptr;
    int32_t layoutIndex_ = 0;
    FastMutex editorLock_;

    // Audio side: written by instantiate, connectPort and activate, then used
    // by run on the audio thread.
    bool instantiated_ = false;
    uint32_t inputCount_ = 0;
    uint32_t outputCount_ = 0;
    int32_t largestBlock_ = kLV2DefaultMaxBlock;
    bool resetOnNextRun_ = false;
    uint32_t parameterCount_ = 0;
    Vec<float*> parameterPorts_;
    Vec<float> lastParameterValues_;
    Vec<Vec<float>*> inputScratch_;
    Vec<Vec<float>*> outputScratch_;
    Vec<float*> hostInputs_;
    Vec<float*> processingInputs_;
    Vec<float*> hostOutputs_;
    Vec<float*> processingOutputs_;
    const LV2_Atom_Sequence* eventPort_ = nullptr;
    float sampleRate_;
    LV2Urids urids_;
    TransportInfo transport_;

    // UI side: the host's UI thread.
    LV2UI_Write_Function uiWrite_ = nullptr;
    LV2UI_Controller uiController_ = nullptr;
    const LV2UI_Touch* uiTouch_ = nullptr;
};

} // namespace plugkit
