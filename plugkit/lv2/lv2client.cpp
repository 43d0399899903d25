/*
 * Parses LV2 atom sequences into MIDI events and transport state, and LV2Client adapts a Client to
 * the LV2 plug-in and UI calls. instantiate maps the URIDs, reads the largest block length and
 * sizes the ports and scratch. Until it succeeds, connectPort and run do nothing. run resets the
 * client when activate or instantiate has asked for it, reads the event port, passes on changed
 * parameter ports, and then processes the block in pieces no longer than largestBlock_. The UI
 * calls open and close the client's editor under editorLock_, and edits made in the editor go back
 * to the host through the UI's write and touch functions.
 */
#include "plugkit/lv2/lv2client.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>

#include "lv2/buf-size/buf-size.h"
#include "lv2/midi/midi.h"
#include "lv2/options/options.h"
#include "lv2/time/time.h"
#include "lv2/urid/urid.h"
#include "plugkit/core/fpcontrol.h"

namespace plugkit {

// The records this code reads and writes, as the LV2 headers lay them out.
static_assert(sizeof(LV2_Atom) == 8 && offsetof(LV2_Atom, size) == 0 && offsetof(LV2_Atom, type) == 4);
static_assert(sizeof(LV2_Atom_Event) == 16 && offsetof(LV2_Atom_Event, body) == 8);
static_assert(sizeof(LV2_Atom_Sequence) == 16 && offsetof(LV2_Atom_Sequence, body) == 8);
static_assert(sizeof(LV2_Atom_Object_Body) == 8 && offsetof(LV2_Atom_Object_Body, otype) == 4);
static_assert(sizeof(LV2_Atom_Property_Body) == 16 && offsetof(LV2_Atom_Property_Body, value) == 8);
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(LV2_Options_Option) == 32 && offsetof(LV2_Options_Option, value) == 24);
#else
static_assert(sizeof(LV2_Options_Option) == 24 && offsetof(LV2_Options_Option, value) == 20);
#endif
static_assert(offsetof(LV2_Options_Option, key) == 8 && offsetof(LV2_Options_Option, size) == 12 &&
              offsetof(LV2_Options_Option, type) == 16);

namespace {

// Rounds up to the 8-byte multiple that atoms occupy: 3 gives 8, 8 stays 8 and 9 gives 16.
constexpr uint64_t padded(uint64_t size)
{
    return (size + 7u) & ~uint64_t(7);
}

// A number atom, when its size is that of its type: integers (Int, Long) in
// `integer`, floating values (Float, Double) in `real`.
enum class NumberKind { none, integer, real };

// The body starts right after the 8-byte atom header. memcpy reads it without assuming alignment.
// The size must match the type exactly, so a Float atom of 8 bytes is NumberKind::none. Only the
// output matching the returned kind is written.
NumberKind readNumber(const LV2_Atom* value, const LV2Urids& urids, int64_t& integer, double& real)
{
    const void* body = value + 1;
    if (value->type == urids.atomDouble && value->size == 8) {
        std::memcpy(&real, body, 8);
        return NumberKind::real;
    }
    if (value->type == urids.atomFloat && value->size == 4) {
        float f;
        std::memcpy(&f, body, 4);
        real = f;
        return NumberKind::real;
    }
    if (value->type == urids.atomInt && value->size == 4) {
        int32_t i;
        std::memcpy(&i, body, 4);
        integer = i;
        return NumberKind::integer;
    }
    if (value->type == urids.atomLong && value->size == 8) {
        std::memcpy(&integer, body, 8);
        return NumberKind::integer;
    }
    return NumberKind::none;
}

// Integers are converted to double, so Int and Long atoms are accepted too.
bool atomAsDouble(const LV2_Atom* value, const LV2Urids& urids, double& out)
{
    int64_t integer = 0;
    NumberKind kind = readNumber(value, urids, integer, out);
    if (kind == NumberKind::integer)
        out = double(integer);
    return kind != NumberKind::none;
}

// A frame position: floating values truncated toward zero when they fit.
bool atomAsFrame(const LV2_Atom* value, const LV2Urids& urids, int64_t& out)
{
    double real = 0.0;
    switch (readNumber(value, urids, out, real)) {
    case NumberKind::integer:
        return true;
    case NumberKind::real:
        // -2^63 <= real < 2^63, NaN excluded.
        if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0))
            return false;
        out = int64_t(real);
        return true;
    default:
        return false;
    }
}

// The properties of a time:Position object body of bodySize bytes.
void readPosition(const uint8_t* body, uint64_t bodySize, const LV2Urids& urids, TransportInfo& transport)
{
    bool haveTempo = false, haveFrame = false, haveSpeed = false;
    double tempo = 0.0, speed = 0.0;
    int64_t frame = 0;
    uint64_t at = sizeof(LV2_Atom_Object_Body);
    while (at + sizeof(LV2_Atom_Property_Body) <= bodySize) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(body + at);
        uint64_t end = at + sizeof(LV2_Atom_Property_Body) + padded(property->value.size);
        if (end > bodySize)
            break;
        if (property->key == urids.timeBeatsPerMinute) {
            double v;
            if (atomAsDouble(&property->value, urids, v)) {
                tempo = v;
                haveTempo = true;
            }
        } else if (property->key == urids.timeFrame) {
            int64_t v;
            if (atomAsFrame(&property->value, urids, v)) {
                frame = v;
                haveFrame = true;
            }
        } else if (property->key == urids.timeSpeed) {
            double v;
            if (atomAsDouble(&property->value, urids, v)) {
                speed = v;
                haveSpeed = true;
            }
        }
        at = end;
    }
    if (haveTempo)
        transport.tempo = tempo;
    if (haveFrame)
        transport.position = frame;
    if (haveSpeed)
        transport.playing = speed > 0.0;
}

// context is the Client that run passes along with this function.
void queueOnClient(void* context, MidiEvent event)
{
    static_cast<Client*>(context)->queueMidiEvent(event);
}

// A feature with a null URI never matches.
bool uriIs(const char* uri, const char* wanted)
{
    return uri != nullptr && std::strcmp(uri, wanted) == 0;
}

} // namespace

void readLV2AtomSequence(const LV2_Atom_Sequence* sequence, const LV2Urids& urids, uint32_t frames,
                         LV2MidiSink midiSink, void* midiContext, TransportInfo& transport)
{
    // An unmapped sequence URID of 0 is refused, since it would otherwise match an atom whose type
    // is 0.
    if (sequence == nullptr || sequence->atom.type != urids.atomSequence || urids.atomSequence == 0)
        return;
    const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
    const uint64_t size = sequence->atom.size;
    // Events start after the sequence body's unit and pad words. Each event is its time, then its
    // body atom, then the body padded to 8 bytes.
    uint64_t at = sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= size) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + at);
        const uint64_t bodySize = event->body.size;
        const uint64_t end = at + sizeof(LV2_Atom_Event) + padded(bodySize);
        if (end > size)
            break;
        const auto* data = reinterpret_cast<const uint8_t*>(event + 1);
        if (event->body.type == urids.midiEvent && midiSink != nullptr) {
            // Only bodies of 1 to 3 bytes become MIDI events; longer or empty ones are skipped.
            // Missing data bytes are 0.
            if (bodySize >= 1 && bodySize <= 3) {
                int64_t time = event->time.frames;
                // The time is clamped into the run: with 64 frames, a time of 70 becomes 63 and -5
                // becomes 0. A run of 0 frames puts every event at 0. Offsets count from the start
                // of the whole run, not from a piece.
                int64_t last = frames > 0 ? int64_t(frames) - 1 : 0;
                MidiEvent midi;
                midi.frameOffset = int32_t(time <= 0 ? 0 : time > last ? last : time);
                midi.status = data[0];
                midi.data1 = bodySize >= 2 ? data[1] : 0;
                midi.data2 = bodySize == 3 ? data[2] : 0;
                midiSink(midiContext, midi);
            }
        } else if ((event->body.type == urids.atomBlank || event->body.type == urids.atomObject) &&
                   bodySize >= sizeof(LV2_Atom_Object_Body)) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object_Body*>(data);
            if (object->otype == urids.timePosition)
                readPosition(data, bodySize, urids, transport);
        }
        at = end;
    }
}

// The sample rate is NaN until instantiate supplies one. The client is told to report its edits to
// this object.
LV2Client::LV2Client(Client* client, int32_t layoutIndex)
    : client_(client), layoutIndex_(layoutIndex), sampleRate_(std::numeric_limits<float>::quiet_NaN())
{
    if (client_ != nullptr)
        client_->setHostCommand(this);
}

LV2Client::~LV2Client()
{
    // The client is owned here and destroyed with this object, together with every scratch vector.
    destroyObject(client_);
    client_ = nullptr;
    for (Vec<float>* buffer : inputScratch_)
        destroyObject(buffer);
    for (Vec<float>* buffer : outputScratch_)
        destroyObject(buffer);
}

bool LV2Client::instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                            const LV2_Feature* const* features)
{
    // Fails on a second call, with no client, or with a layout index outside the client's layouts.
    if (instantiated_ || client_ == nullptr || layoutIndex_ < 0 || layoutIndex_ >= client_->channelLayoutCount())
        return false;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    // The feature list ends at a null entry, and a null list is accepted. When a URI appears
    // twice, the later entry wins.
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (uriIs((*f)->URI, LV2_OPTIONS__options))
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        else if (uriIs((*f)->URI, LV2_URID__map))
            map = static_cast<const LV2_URID_Map*>((*f)->data);
    }
    // Without the URID map no atom can be understood.
    if (map == nullptr || map->map == nullptr)
        return false;

    const char* uris[] = {LV2_ATOM__Double,   LV2_ATOM__Float,          LV2_ATOM__Int,
                          LV2_ATOM__Long,     LV2_ATOM__Blank,          LV2_ATOM__Object,
                          LV2_ATOM__Sequence, LV2_MIDI__MidiEvent,      LV2_TIME__Position,
                          LV2_TIME__frame,    LV2_TIME__beatsPerMinute, LV2_TIME__speed};
    uint32_t* targets[] = {&urids_.atomDouble,   &urids_.atomFloat,          &urids_.atomInt,
                           &urids_.atomLong,     &urids_.atomBlank,          &urids_.atomObject,
                           &urids_.atomSequence, &urids_.midiEvent,          &urids_.timePosition,
                           &urids_.timeFrame,    &urids_.timeBeatsPerMinute, &urids_.timeSpeed};
    // uris and targets are parallel arrays: entry i of each must name the same URID, or atoms
    // would be read under the wrong type.
    for (size_t i = 0; i < sizeof uris / sizeof uris[0]; ++i)
        *targets[i] = map->map(map->handle, uris[i]);

    // The largest block: an integer option in [1, kLV2MaxBlockLimit], else the default.
    largestBlock_ = kLV2DefaultMaxBlock;
    if (options != nullptr) {
        const uint32_t key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
        // The options array ends at key 0. Each matching option overwrites the last one: an Int of
        // 512 gives 512, while an Int of 0, a Float, or a value above kLV2MaxBlockLimit gives the
        // default.
        for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
            if (o->key != key)
                continue;
            int64_t value = 0;
            bool known = false;
            if (o->value != nullptr && o->type == urids_.atomInt && o->size == 4) {
                int32_t v;
                std::memcpy(&v, o->value, 4);
                value = v;
                known = true;
            } else if (o->value != nullptr && o->type == urids_.atomLong && o->size == 8) {
                std::memcpy(&value, o->value, 8);
                known = true;
            }
            largestBlock_ = known && value >= 1 && value <= kLV2MaxBlockLimit ? int32_t(value) : kLV2DefaultMaxBlock;
        }
    }
    // The client is prepared on the first run, on the audio thread, with the block length found
    // here.
    resetOnNextRun_ = true;

    const ChannelLayout& layout = client_->channelLayouts()[layoutIndex_];
    // Negative channel counts in the layout become 0.
    inputCount_ = layout.inputs > 0 ? uint32_t(layout.inputs) : 0;
    outputCount_ = layout.outputs > 0 ? uint32_t(layout.outputs) : 0;
    sampleRate_ = float(sampleRate);
    parameterCount_ = uint32_t(client_->parameterCount());

    parameterPorts_.resize(parameterCount_);
    lastParameterValues_.resize(parameterCount_);
    for (uint32_t i = 0; i < parameterCount_; ++i) {
        parameterPorts_[i] = nullptr;
        // Seeding from the client's current values means the first run passes on only port values
        // that differ from them.
        lastParameterValues_[i] = float(client_->parameter(int32_t(i))->normalizedValue());
    }
    // The first two arrays have one slot per input and the last two one per output, all
    // unconnected at first.
    Vec<float*>* pointerArrays[] = {&hostInputs_, &processingInputs_, &hostOutputs_, &processingOutputs_};
    for (size_t a = 0; a < 4; ++a) {
        uint32_t count = a < 2 ? inputCount_ : outputCount_;
        pointerArrays[a]->resize(count);
        for (uint32_t i = 0; i < count; ++i)
            (*pointerArrays[a])[i] = nullptr;
    }
    for (uint32_t i = 0; i < inputCount_; ++i)
        inputScratch_.append(createObject<Vec<float>>(16));
    for (uint32_t i = 0; i < outputCount_; ++i)
        outputScratch_.append(createObject<Vec<float>>(16));
    // Every scratch vector is sized to the largest block, so processPiece never grows them.
    growScratchBuffers(largestBlock_);

    uiWrite_ = nullptr;
    transport_ = TransportInfo();
    // These transport values hold until a time:Position event replaces them.
    transport_.tempo = 120.0;
    transport_.position = 0;
    transport_.playing = true;
    instantiated_ = true;
    return true;
}

// Ports are numbered parameters first, then inputs, then outputs, then the one event port; higher
// numbers are ignored. For example, with 3 parameters, 2 inputs and 2 outputs, port 4 is input 1
// and port 7 is the event port.
void LV2Client::connectPort(uint32_t port, void* data)
{
    if (!instantiated_)
        return;
    if (port < parameterCount_) {
        parameterPorts_[port] = static_cast<float*>(data);
        return;
    }
    port -= parameterCount_;
    if (port < inputCount_) {
        hostInputs_[port] = static_cast<float*>(data);
        return;
    }
    port -= inputCount_;
    if (port < outputCount_) {
        hostOutputs_[port] = static_cast<float*>(data);
        return;
    }
    if (port == outputCount_)
        eventPort_ = static_cast<const LV2_Atom_Sequence*>(data);
}

void LV2Client::activate()
{
    // Only the flag is set here; the reset itself happens in the next run.
    resetOnNextRun_ = true;
}

void LV2Client::growScratchBuffers(int32_t frames)
{
    // Inputs are also zero-filled; outputs are only resized. A count of 0 or less empties every
    // vector.
    size_t n = frames > 0 ? size_t(frames) : 0;
    for (Vec<float>* buffer : inputScratch_) {
        buffer->resize(n);
        if (n > 0)
            std::memset(buffer->ptr(), 0, n * sizeof(float));
    }
    for (Vec<float>* buffer : outputScratch_)
        buffer->resize(n);
}

size_t LV2Client::scratchCapacity() const
{
    // The smallest capacity among all scratch vectors, or 0 when there are none.
    size_t least = SIZE_MAX;
    for (const Vec<float>* buffer : inputScratch_)
        least = buffer->capacity() < least ? buffer->capacity() : least;
    for (const Vec<float>* buffer : outputScratch_)
        least = buffer->capacity() < least ? buffer->capacity() : least;
    return least == SIZE_MAX ? 0 : least;
}

void LV2Client::run(uint32_t frames)
{
    if (!instantiated_)
        return;
    // The host's floating-point state may let denormals through: the filters'
    // and lines' decaying tails would then stay on the slow denormal path.
    HostCallGuard guard;
    // The scratch buffers and the client were prepared for the largest block:
    // a longer run goes in pieces of that size, so the audio thread neither
    // allocates nor resets the client for it.
    if (resetOnNextRun_) {
        resetOnNextRun_ = false;
        client_->resetForHost(sampleRate_, largestBlock_, int32_t(inputCount_), int32_t(outputCount_));
    }
    if (eventPort_ != nullptr) {
        const bool takesMidi = client_->description().receivesMidi;
        readLV2AtomSequence(eventPort_, urids_, frames, takesMidi ? &queueOnClient : nullptr, client_, transport_);
    }
    for (uint32_t i = 0; i < parameterCount_; ++i) {
        const float* port = parameterPorts_[i];
        // A NaN port is skipped. Other values are clamped to [0, 1] and passed on only on change:
        // a port holding 1.4 is sent once as 1.0 and not again while it stays at or above 1.
        if (port == nullptr || std::isnan(*port))
            continue;
        float v = *port < 0.0f ? 0.0f : *port > 1.0f ? 1.0f : *port;
        if (v != lastParameterValues_[i]) {
            lastParameterValues_[i] = v;
            client_->hostSetsParameter(int32_t(i), v);
        }
    }
    uint32_t done = 0;
    // For example, 1000 frames with a largest block of 512 become pieces of 512 and 488. A run of
    // 0 frames still makes one call with 0 frames.
    do {
        uint32_t n = frames - done < uint32_t(largestBlock_) ? frames - done : uint32_t(largestBlock_);
        processPiece(done, n);
        done += n;
    } while (done < frames);
}

void LV2Client::processPiece(uint32_t offset, uint32_t frames)
{
    for (uint32_t i = 0; i < inputCount_; ++i) {
        // Each input piece is copied into scratch that holds at least largestBlock_ frames,
        // starting at the piece's offset in the host buffer.
        float* scratch = inputScratch_[i]->ptr();
        if (frames > 0) {
            // An unconnected input is silence.
            if (hostInputs_[i] != nullptr)
                std::memcpy(scratch, hostInputs_[i] + offset, frames * sizeof(float));
            else
                std::memset(scratch, 0, frames * sizeof(float));
        }
        processingInputs_[i] = scratch;
    }
    for (uint32_t o = 0; o < outputCount_; ++o)
        processingOutputs_[o] = hostOutputs_[o] != nullptr ? hostOutputs_[o] + offset : outputScratch_[o]->ptr();
    // The client may advance the transport it is given; the position moves
    // here, by exactly the frames processed.
    TransportInfo transport = transport_;
    client_->processHostBuffers(processingInputs_.ptr(), int32_t(inputCount_), processingOutputs_.ptr(),
                                int32_t(outputCount_), int32_t(frames), transport);
    transport_.position += frames;
}

bool LV2Client::instantiateUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                              const LV2_Feature* const* features)
{
    // The write function and controller are stored before any check, so automate can reach the
    // host even when opening the editor fails below.
    uiWrite_ = writeFunction;
    uiController_ = controller;
    uiTouch_ = nullptr;
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (uriIs((*f)->URI, LV2_UI__parent))
            parent = (*f)->data;
        else if (uriIs((*f)->URI, LV2_UI__resize))
            resize = static_cast<const LV2UI_Resize*>((*f)->data);
        else if (uriIs((*f)->URI, LV2_UI__touch))
            uiTouch_ = static_cast<const LV2UI_Touch*>((*f)->data);
    }
    if (widget == nullptr || client_ == nullptr)
        return false;
    // The editor is created and opened under the same lock that cleanupUI uses to close it.
    std::lock_guard<FastMutex> hold(editorLock_);
    IGraphics* editor = client_->ensureEditor();
    if (editor == nullptr)
        return false;
    IHostCommand* command = client_->hostCommand();
    void* handle = editor->openEditor(parent, nullptr, command != nullptr ? command->hostKind() : DawKind::unknown,
                                      NativeWindowKind::platformDefault);
    int32_t width = 0, height = 0;
    editor->getEditorSize(width, height);
    // The host learns the editor's size only when it offers the resize feature.
    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize(resize->handle, width, height);
    *widget = handle;
    return true;
}

// Port events from the host are ignored; parameter values reach the client through run instead.
void LV2Client::uiPortEvent(uint32_t, uint32_t, uint32_t, const void*)
{}

void LV2Client::cleanupUI()
{
    {
        std::lock_guard<FastMutex> hold(editorLock_);
        if (client_ != nullptr && client_->editor() != nullptr)
            client_->editor()->closeEditor();
    }
    // The UI's write function and touch feature end with it.
    uiWrite_ = nullptr;
    uiController_ = nullptr;
    uiTouch_ = nullptr;
}

bool LV2Client::isParameterPort(int32_t index) const
{
    // Parameter ports come first in the numbering, so a parameter index is also its LV2 port
    // index.
    return client_ != nullptr && index >= 0 && index < client_->parameterCount();
}

void LV2Client::beginEdit(int32_t parameterIndex)
{
    if (uiTouch_ != nullptr && uiTouch_->touch != nullptr && isParameterPort(parameterIndex))
        uiTouch_->touch(uiTouch_->handle, uint32_t(parameterIndex), true);
}

void LV2Client::automate(int32_t parameterIndex, float normalized)
{
    if (uiWrite_ != nullptr && isParameterPort(parameterIndex))
        uiWrite_(uiController_, uint32_t(parameterIndex), sizeof(float), 0, &normalized);
}

void LV2Client::endEdit(int32_t parameterIndex)
{
    if (uiTouch_ != nullptr && uiTouch_->touch != nullptr && isParameterPort(parameterIndex))
        uiTouch_->touch(uiTouch_->handle, uint32_t(parameterIndex), false);
}

} // namespace plugkit
