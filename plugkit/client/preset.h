#pragma once
// Presets and the preset bank: named sets of normalized values, the program
// change every adapter uses, and the state chunk that saves and restores the
// current state.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

namespace plugkit {

class Client;

// A named set of normalized parameter values, value i for parameter i.
class Preset {
public:
    // Copies the name and the values.
    Preset(std::string_view name, const float* values, int32_t valueCount);
    ~Preset();
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;

    // The name as it is; only for code that no other thread can rename it
    // under (a host's threads use copyName).
    std::string_view name() const { return std::string_view(name_, nameLength_); }
    // Copies at most limit - 1 characters of the name and a zero into buffer
    // (nothing for a null buffer or limit 0) and returns the name's length;
    // safe while another thread renames the preset.
    size_t copyName(char* buffer, size_t limit) const;
    // Replaces the name with a copy of newName; safe while another thread
    // copies the name.
    void rename(std::string_view newName);

    int32_t valueCount() const { return static_cast<int32_t>(values_.length()); }
    const float* values() const { return values_.ptr(); }
    float value(int32_t i) const { return values_.ptr()[i]; }
    void setValue(int32_t i, float normalized) { values_[static_cast<size_t>(i)] = normalized; }

private:
    mutable FastMutex nameLock_; // guards name_ and nameLength_ against rename
    char* name_ = nullptr;
    size_t nameLength_ = 0;
    Vec<float> values_;
};

// The preset "Default": every parameter's normalized default narrowed to
// float32, in parameter order.
Preset* buildDefaultPreset(Client& client);

// Why a state chunk was refused. A refused chunk changes nothing.
enum class StateChunkError : int32_t {
    none = 0,
    endOfInput,     // "Expected a byte, but found end of input"
    badMagic,       // "Can not load, magic number didn't match"
    newerVersion,   // "Can not load chunk done with a newer, incompatible plugkit library"
    badPresetIndex, // "Invalid preset index in state chunk"
    badValue,       // "Invalid parameter value in state chunk" (NaN or infinite)
};

// The message of an error; null for none.
const char* stateChunkErrorMessage(StateChunkError error);

// The client's presets and the index of the current one.
class PresetBank {
public:
    // Takes the preset references out of presets (storage for twice their
    // number) and releases the array it was given; starts at preset 0.
    PresetBank(Client* client, Vec<Preset*>&& presets);
    ~PresetBank();
    PresetBank(const PresetBank&) = delete;
    PresetBank& operator=(const PresetBank&) = delete;

    int32_t presetCount() const { return static_cast<int32_t>(presets_.length()); }
    // Preset index, or null when index is out of range.
    Preset* preset(int32_t index);
    int32_t currentPresetIndex() const { return currentPresetIndex_.load(std::memory_order_relaxed); }
    // The current preset, or null when the bank is empty.
    Preset* currentPreset();

    // The program change shared by the adapters: stores every parameter's
    // current normalized value into the current preset, applies preset index
    // to the parameters (the normalized default for a parameter the preset has
    // no value for) and makes it current. Runs even when index is current
    // already. An index outside the bank is ignored (false).
    bool changeCurrentPreset(int32_t index);

    // The state chunk of the current state: 0B 20 BA 92, framework major and
    // minor version (0, 0), product version, current preset index, value count
    // N, then N float32 normalized values; integers and floats little-endian.
    Vec<uint8_t> writeStateChunk();
    // The state chunk of stored preset index with that preset's values as they
    // are; an empty array for an index outside the bank.
    Vec<uint8_t> presetStateChunk(int32_t index);
    // Applies a state chunk: the preset index becomes current (its values are
    // not applied) and value j goes to parameter j through
    // Parameter::applyHostValue; values beyond the parameter count and bytes
    // after the values are ignored. The whole chunk is checked first: a chunk
    // that is refused changes nothing, and a value that is NaN or infinite
    // refuses the chunk.
    StateChunkError readStateChunk(const uint8_t* bytes, size_t length);

private:
    void appendChunkHeader(Vec<uint8_t>& bytes);

    Vec<Preset*> presets_;
    Client* client_;
    std::atomic<int32_t> currentPresetIndex_{0};
};

} // namespace plugkit
