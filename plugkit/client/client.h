#pragma once
// The plug-in model every adapter reaches the product through: the abstract
// Client with its hooks and host-facing operations, the product description,
// channel layouts, the block transport, MIDI events and their input heap, and
// IHostCommand, what the client may ask of the host.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "plugkit/client/daw.h"
#include "plugkit/client/graphics.h"
#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"

namespace plugkit {

class Preset;
class PresetBank;

// The category number of a product (0 to 13); the adapters map it to their
// standards' own names and bits.
enum ProductCategory : int32_t {
    productCategoryDelay = 1,
};

// What a product says about itself. Texts are counted, not zero-terminated;
// four-character codes are four bytes.
struct ProductDescription {
    std::string_view vendorName;
    char vendorCode[4] = {0, 0, 0, 0};
    std::string_view supportEmail;
    std::string_view productName;
    std::string_view homePage;
    char productCode[4] = {0, 0, 0, 0};
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionPatch = 0;
    bool hasEditor = false;
    bool isSynth = false;
    bool receivesMidi = false;
    uint8_t fourthFlag = 0;
    int32_t category = 0;
    std::string_view vstBundleIdentifier;
    std::string_view auBundleIdentifier;
    std::string_view aaxBundleIdentifier; // names the AAX effect
};

// One legal pair of input and output channel counts.
struct ChannelLayout {
    int32_t inputs;
    int32_t outputs;
};

// The lowest sample rate a client is prepared for. Adapters refuse a lower
// rate where the host announces it, and the delay lines refuse it as well (far
// below 1 Hz the filter designs underflow), so a rate that an adapter accepts
// is never silently ignored by the product.
constexpr float kMinSampleRate = 1.0f;

// The host's transport at the first frame of a block.
struct TransportInfo {
    double tempo = 120.0; // beats per minute; 120 when the host gives none
    int64_t position = 0; // in frames
    bool playing = false;
};

struct MidiEvent {
    int32_t frameOffset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// What the client and its editor may ask of the host; one implementation per
// adapter.
class IHostCommand {
public:
    virtual ~IHostCommand() = default;
    virtual void beginEdit(int32_t parameterIndex) = 0;
    virtual void automate(int32_t parameterIndex, float normalized) = 0;
    virtual void endEdit(int32_t parameterIndex) = 0;
    virtual bool askHostResize(int32_t width, int32_t height) = 0;
    virtual DawKind hostKind() = 0;
};

// A binary min-heap of queued MIDI events on their frame offsets; slot 1 is
// the root, slot 0 is unused.
struct MidiInputHeap {
    static constexpr int32_t maxEvents = 511;
    int32_t count = 0; // events queued since the last reset, saturating at maxEvents + 1
    MidiEvent slots[maxEvents + 1];
};

// The abstract plug-in client: the one object through which every adapter
// reaches the product. A product derives from it, supplies the hooks and
// calls buildFromHooks() first thing in its constructor (the hooks are
// virtual, so they cannot be called from this class's own constructor).
class Client {
public:
    Client();
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Host-facing operations and hooks, in the client's fixed order.

    // Applies a normalized value from the host to parameter index through
    // Parameter::applyHostValue (NaN ignored, others clamped to [0, 1]). An
    // index outside the parameter array is ignored.
    virtual void hostSetsParameter(int32_t index, float normalized);
    // Builds the product's editor with createObject; may return null when it
    // has none. The client destroys it through IGraphics (its virtual
    // destructor, then the complete object is freed as createObject made it).
    virtual IGraphics* makeEditor() = 0;
    // Gets the DSP ready; called only through resetForHost.
    virtual void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) = 0;
    virtual int32_t latencyFrames(double sampleRate) = 0;
    virtual float tailSeconds() = 0;
    // The largest block processFrames accepts; 0 = any.
    virtual int32_t maxBlockFrames() = 0;
    // Processes one block of at most maxBlockFrames frames (when that is not 0).
    virtual void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                               int32_t frames, TransportInfo transport) = 0;
    // The integer value of an integer parameter, read without its lock; 0 for
    // any other index.
    virtual int32_t integerParameterValue(int32_t index);
    // Audio thread: queues a MIDI event into the MidiInputHeap; once 511 events
    // have been queued since the last reset, further ones are dropped.
    virtual void queueMidiEvent(MidiEvent event);
    // Audio thread: cuts a host buffer into blocks of at most the block limit.
    // With a limit, the caller's pointer arrays and transport position are
    // left advanced by the whole buffer.
    virtual void processHostBuffers(float** inputs, int32_t inputCount, float** outputs, int32_t outputCount,
                                    int32_t frames, TransportInfo& transport);
    // Audio thread: forgets queued MIDI and calls prepare with the block size
    // the product will actually see.
    virtual void resetForHost(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs);
    virtual Vec<Parameter*> makeParameters() = 0;
    // Default: one preset "Default" holding every parameter's normalized default.
    virtual Vec<Preset*> makeFactoryPresets();
    virtual ProductDescription makeDescription() = 0;
    virtual Vec<ChannelLayout> makeChannelLayouts() = 0;

    // The editor, created on first need. Call on the host's UI thread, under
    // the adapter's editor lock where it has one. When the description has an
    // editor and none exists yet, makeEditor is called; a non-null result is
    // stored and published through the editor-available flag. Returns the
    // editor or null.
    IGraphics* ensureEditor();
    IGraphics* editor() const { return editor_; }
    // Borrows the published editor (compare-and-exchange of the flag from 1
    // to 0); true when it was taken, and then it must be given back.
    bool tryBorrowEditor();
    void giveBackEditor();

    IHostCommand* hostCommand() const { return hostCommand_; }
    // Stored by the owning adapter right after construction.
    void setHostCommand(IHostCommand* command) { hostCommand_ = command; }

    const ProductDescription& description() const { return description_; }
    int32_t parameterCount() const { return static_cast<int32_t>(parameters_.length()); }
    // Parameter index, or null when index is outside the parameter array.
    Parameter* parameter(int32_t index);
    PresetBank* presetBank() const { return presetBank_; }
    int32_t channelLayoutCount() const { return static_cast<int32_t>(channelLayouts_.length()); }
    const ChannelLayout* channelLayouts() const { return channelLayouts_.ptr(); }
    int32_t maxInputs() const { return maxInputs_; }
    int32_t maxOutputs() const { return maxOutputs_; }
    // The block limit cached at construction; 0 = no limit.
    int32_t blockFrameLimit() const { return blockFrameLimit_; }
    int32_t midiFrameBase() const { return midiFrameBase_; }
    const MidiInputHeap& midiInputHeap() const { return midiInputHeap_; }

protected:
    // Builds the client from the hooks, in this order: description, channel
    // layouts, parameters (each linked back to this client), factory presets
    // (wrapped in the preset bank), block limit, maximum channel counts, MIDI
    // buffers. Called once, by the product's constructor before its own work.
    void buildFromHooks();

private:
    IGraphics* editor_ = nullptr;
    std::atomic<uint8_t> editorAvailable_{0};
    IHostCommand* hostCommand_ = nullptr;
    ProductDescription description_;
    Vec<Parameter*> parameters_;
    PresetBank* presetBank_ = nullptr;
    Vec<ChannelLayout> channelLayouts_;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t blockFrameLimit_ = 0;
    int32_t midiFrameBase_ = 0;
    Vec<MidiEvent> midiOutputBuffer_;
    MidiInputHeap midiInputHeap_;
    bool built_ = false;
};

} // namespace plugkit
