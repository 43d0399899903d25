/*
 * Test doubles for driving the LV2 wrapper from tests. UridTable hands out URIDs through an
 * LV2_URID_Map and logs every lookup. Features builds the null-terminated array a host passes to
 * instantiate. SequenceWriter forges an atom sequence of MIDI events for an input port.
 * LV2TestClient appends each block, reset, parameter set and MIDI event to a ClientLog, and its
 * RecordingEditor writes open, close and size calls into that log's EditorLog, so a test drives
 * the wrapper and then reads the log. Client and editor keep raw pointers into the log, so the log
 * must outlive both.
 */
#pragma once
// A fixture LV2 host for the LV2 client: a URID map table, option arrays,
// feature lists, recording UI functions, and a client of 14 parameters
// (2 -> 2 and 1 -> 2 layouts, MIDI input) that records what the client model
// is asked to do, with an editor that records its calls.
#include <cstdint>
#include <string>
#include <vector>

#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/options/options.h"
#include "lv2/time/time.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"
#include "plugkit/client/client.h"
#include "plugkit/client/params.h"

namespace lv2test {

using namespace plugkit;

// URIDs are positions in a table, from 1; every request is recorded.
struct UridTable {
    std::vector<std::string> uris;
    std::vector<std::string> requests;
    // The handle is this, so a UridTable must stay where it is once map has been handed out; a
    // copy's map would still point at the original table.
    LV2_URID_Map map{this, &UridTable::mapUri};

    // Linear search over uris: the first request for a URI appends it and returns the new size,
    // and later requests return the same position plus one. For example, mapping "a", "b", "a"
    // gives 1, 2, 1, and requests then holds all three strings. URID 0 is never returned.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<UridTable*>(handle);
        self->requests.push_back(uri);
        for (size_t i = 0; i < self->uris.size(); ++i)
            if (self->uris[i] == uri)
                return LV2_URID(i + 1);
        self->uris.push_back(uri);
        return LV2_URID(self->uris.size());
    }
    // Goes through mapUri, so lookups made by the test itself are also appended to requests.
    LV2_URID id(const char* uri) { return mapUri(this, uri); }
};

// count linear parameters "P" from 0 to 1, default 0.5.
inline Vec<Parameter*> unitParameters(int32_t count)
{
    Vec<Parameter*> p;
    for (int32_t i = 0; i < count; ++i)
        p.append(createObject<LinearFloatParameter>(i, "P", "", 0.0f, 1.0f, 0.5f));
    return p;
}

struct EditorLog {
    std::vector<std::string> calls;
    void* parent = nullptr;
    // Starts non-null, so an openEditor call that passes null shows up as a change.
    void* controlInfo = reinterpret_cast<void*>(1);
    DawKind kind = DawKind::reaper;
    NativeWindowKind windowKind = NativeWindowKind::win32Window;
};

class RecordingEditor : public IGraphics {
public:
    explicit RecordingEditor(EditorLog* log) : log_(log) {}
    void* openEditor(void* parent, void* controlInfo, DawKind kind, NativeWindowKind windowKind) override
    {
        log_->calls.push_back("open");
        log_->parent = parent;
        log_->controlInfo = controlInfo;
        log_->kind = kind;
        log_->windowKind = windowKind;
        // The returned native handle is the address of the member, valid only while this editor
        // lives.
        return &handle;
    }
    void closeEditor() override { log_->calls.push_back("close"); }
    void getEditorSize(int32_t& width, int32_t& height) override
    {
        log_->calls.push_back("size");
        width = 600;
        height = 300;
    }
    int handle = 0;

private:
    EditorLog* log_;
};

struct Block {
    int32_t frames;
    TransportInfo transport;
    std::vector<std::vector<float>> inputs;
    std::vector<float*> outputs;
    // Read with stmxcsr only on SSE or x86_64 builds; elsewhere it stays 0.
    unsigned mxcsr = 0; // the SSE control register while the block ran
};

struct Reset {
    double rate;
    int32_t maxFrames, inputs, outputs;
};

struct ClientLog {
    std::vector<Block> blocks;
    std::vector<Reset> resets;
    std::vector<std::pair<int32_t, float>> parameterSets;
    std::vector<MidiEvent> midi;
    EditorLog editor;
    int editorsMade = 0;
};

struct ClientOptions {
    bool hasEditor = true;
    bool receivesMidi = true;
    // Returned unchanged by maxBlockFrames.
    int32_t blockLimit = 0;
};

// 14 parameters (0 to 1, default 0.5); outputs = inputs × 2 (+ 1 on the first output).
class LV2TestClient : public Client {
public:
    // options_ is initialised in the member list before buildFromHooks runs, so makeDescription
    // already sees the given editor and MIDI flags.
    LV2TestClient(ClientLog* log, ClientOptions options) : log_(log), options_(options) { buildFromHooks(); }

    void hostSetsParameter(int32_t index, float normalized) override
    {
        log_->parameterSets.push_back({index, normalized});
        // Records the call, then forwards it so the base class still applies the value.
        Client::hostSetsParameter(index, normalized);
    }
    IGraphics* makeEditor() override
    {
        ++log_->editorsMade;
        return createObject<RecordingEditor>(&log_->editor);
    }
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override {}
    void resetForHost(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override
    {
        log_->resets.push_back({sampleRate, maxFrames, inputs, outputs});
        Client::resetForHost(sampleRate, maxFrames, inputs, outputs);
    }
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.0f; }
    int32_t maxBlockFrames() override { return options_.blockLimit; }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, TransportInfo transport) override
    {
        // Input samples are copied into the block, while outputs are kept only as pointers, so a
        // test can compare buffer identity but not read outputs through them later.
        Block block{frames, transport, {}, {}};
#if defined(__SSE__) || defined(__x86_64__)
        block.mxcsr = __builtin_ia32_stmxcsr();
#endif
        for (int32_t c = 0; c < inputCount; ++c)
            block.inputs.emplace_back(inputs[c], inputs[c] + frames);
        for (int32_t c = 0; c < outputCount; ++c) {
            block.outputs.push_back(outputs[c]);
            for (int32_t i = 0; i < frames; ++i)
                outputs[c][i] = (c < inputCount ? inputs[c][i] * 2.0f : 0.0f) + (c == 0 ? 1.0f : 0.0f);
        }
        log_->blocks.push_back(std::move(block));
    }
    void queueMidiEvent(MidiEvent event) override
    {
        log_->midi.push_back(event);
        Client::queueMidiEvent(event);
    }
    Vec<Parameter*> makeParameters() override
    {
        return unitParameters(14);
    }
    ProductDescription makeDescription() override
    {
        ProductDescription d;
        d.vendorName = "Test";
        d.productName = "LV2 Test";
        d.hasEditor = options_.hasEditor;
        d.receivesMidi = options_.receivesMidi;
        return d;
    }
    Vec<ChannelLayout> makeChannelLayouts() override
    {
        Vec<ChannelLayout> layouts;
        layouts.append({2, 2});
        layouts.append({1, 2});
        return layouts;
    }

private:
    ClientLog* log_;
    ClientOptions options_;
};

// A null-terminated feature list.
struct Features {
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> list;

    void add(const char* uri, void* data) { features.push_back({uri, data}); }
    // Rebuilds list on every call from the current features. A later add can reallocate features
    // and invalidate the pointers, so call get only after the last add.
    const LV2_Feature* const* get()
    {
        list.clear();
        for (const LV2_Feature& f : features)
            list.push_back(&f);
        list.push_back(nullptr);
        return list.data();
    }
};

// A sequence buffer written with the forge.
struct SequenceWriter {
    // Aligned so that finish can return the buffer start as an LV2_Atom_Sequence.
    alignas(16) uint8_t buffer[8192];
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame frame;

    explicit SequenceWriter(UridTable& table)
    {
        lv2_atom_forge_init(&forge, &table.map);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        // Unit 0: the times written with frame_time are audio frame offsets.
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
    }
    void midi(int64_t time, std::vector<uint8_t> bytes, LV2_URID midiType)
    {
        lv2_atom_forge_frame_time(&forge, time);
        // The atom header carries the byte count, so an empty byte vector still writes an event
        // with a zero-size body.
        lv2_atom_forge_atom(&forge, uint32_t(bytes.size()), midiType);
        if (!bytes.empty())
            lv2_atom_forge_write(&forge, bytes.data(), uint32_t(bytes.size()));
    }
    LV2_Atom_Sequence* finish()
    {
        // Popping the frame fixes up the sequence size; call it once, after the last midi call.
        lv2_atom_forge_pop(&forge, &frame);
        return reinterpret_cast<LV2_Atom_Sequence*>(buffer);
    }
};

} // namespace lv2test
