/*
 * Holds the plug-in's presets and turns the current state into a byte chunk and back. Preset owns
 * a heap copy of its name, swapped under nameLock_ so that rename and copyName can run on
 * different threads, and a copy of its normalized values. PresetBank owns its presets and destroys
 * them. changeCurrentPreset first saves the live parameter values into the current preset, then
 * applies the next one through Parameter::applyHostValue. writeStateChunk and presetStateChunk
 * share appendChunkHeader, and readStateChunk checks a whole chunk before it changes the current
 * index or any parameter.
 */
#include "plugkit/client/preset.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugkit/client/client.h"
#include "plugkit/client/hostio.h"
#include "plugkit/client/params.h"

namespace plugkit {

// ---------------------------------------------------------------------------
// Preset

namespace {

// Returns a zero-terminated heap copy, which the caller frees with std::free; running out of
// memory is fatal.
char* copyText(std::string_view text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        fatalError("out of memory");
    // An empty view may carry a null data pointer, and memcpy with a null pointer is undefined
    // even for zero bytes.
    if (text.size() != 0)
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

} // namespace

Preset::Preset(std::string_view name, const float* values, int32_t valueCount)
{
    name_ = copyText(name);
    nameLength_ = name.size();
    // A count of zero or below leaves the preset with no values.
    if (valueCount > 0) {
        values_.resize(static_cast<size_t>(valueCount));
        for (int32_t i = 0; i < valueCount; ++i)
            values_[static_cast<size_t>(i)] = values[i];
    }
}

Preset::~Preset()
{
    std::free(name_);
    values_.release();
}

void Preset::rename(std::string_view newName)
{
    // The copy is made before the lock is taken, and the old name is freed after the lock is
    // released, so the lock covers only the pointer swap and a concurrent copyName never reads
    // freed characters.
    char* copy = copyText(newName);
    char* old = nullptr;
    {
        std::lock_guard<FastMutex> guard(nameLock_);
        old = name_;
        name_ = copy;
        nameLength_ = newName.size();
    }
    std::free(old);
}

size_t Preset::copyName(char* buffer, size_t limit) const
{
    std::lock_guard<FastMutex> guard(nameLock_);
    // The returned length is the whole name's, which can exceed what fit in buffer.
    copyTextLimited(name_, nameLength_, buffer, limit);
    return nameLength_;
}

Preset* buildDefaultPreset(Client& client)
{
    int32_t n = client.parameterCount();
    Vec<float> values;
    values.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(client.parameter(i)->normalizedDefault());
    // The preset copies the values, so the local array is released right after.
    Preset* preset = createObject<Preset>(std::string_view("Default"), values.ptr(), n);
    values.release();
    return preset;
}

// ---------------------------------------------------------------------------
// PresetBank

PresetBank::PresetBank(Client* client, Vec<Preset*>&& presets) : client_(client)
{
    // The pointers are copied one by one and the given array is released; the bank now owns the
    // presets.
    presets_.resize(presets.length());
    for (size_t i = 0; i < presets.length(); ++i)
        presets_[i] = presets[i];
    presets.release();
}

PresetBank::~PresetBank()
{
    for (size_t i = 0; i < presets_.length(); ++i)
        if (presets_[i] != nullptr)
            destroyObject(presets_[i]);
    presets_.release();
}

Preset* PresetBank::preset(int32_t index)
{
    // Negative and too-large indexes both give null, which changeCurrentPreset and
    // presetStateChunk treat as a refusal.
    if (index < 0 || static_cast<size_t>(index) >= presets_.length())
        return nullptr;
    return presets_[static_cast<size_t>(index)];
}

Preset* PresetBank::currentPreset()
{
    return preset(currentPresetIndex());
}

bool PresetBank::changeCurrentPreset(int32_t index)
{
    Preset* next = preset(index);
    if (next == nullptr)
        return false;
    int32_t n = client_->parameterCount();

    // Keep the edits made under the current preset.
    Preset* current = currentPreset();
    // The save is bounded by both counts, so a preset shorter than the parameter list keeps its
    // length. When index is already current, the live values are written back and then reapplied,
    // narrowed to float32 and announced to the listeners.
    if (current != nullptr) {
        for (int32_t i = 0; i < n && i < current->valueCount(); ++i)
            current->setValue(i, static_cast<float>(client_->parameter(i)->normalizedValue()));
    }
    for (int32_t i = 0; i < n; ++i) {
        Parameter* p = client_->parameter(i);
        if (i < next->valueCount())
            p->applyHostValue(static_cast<double>(next->value(i)));
        else
            p->applyHostValue(p->normalizedDefault());
    }
    currentPresetIndex_.store(index, std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------------------
// State chunk

namespace {

constexpr uint8_t chunkMagic[4] = {0x0B, 0x20, 0xBA, 0x92};
constexpr size_t chunkHeaderSize = 24;

int32_t readInt32LE(const uint8_t* p)
{
    // Byte 0 is the least significant, whatever the machine's own byte order.
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

float readFloat32LE(const uint8_t* p)
{
    uint32_t u = static_cast<uint32_t>(readInt32LE(p));
    float f;
    // memcpy reinterprets the bits without breaking aliasing rules; NaN and infinite patterns come
    // through as they are and are left to the caller to catch.
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void appendFloat32LE(float value, Vec<uint8_t>& bytes)
{
    uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    appendInt32LE(static_cast<int32_t>(u), bytes);
}

} // namespace

const char* stateChunkErrorMessage(StateChunkError error)
{
    switch (error) {
    case StateChunkError::none:
        return nullptr;
    case StateChunkError::endOfInput:
        return "Expected a byte, but found end of input";
    case StateChunkError::badMagic:
        return "Can not load, magic number didn't match";
    case StateChunkError::newerVersion:
        return "Can not load chunk done with a newer, incompatible plugkit library";
    case StateChunkError::badPresetIndex:
        return "Invalid preset index in state chunk";
    case StateChunkError::badValue:
        return "Invalid parameter value in state chunk";
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

void PresetBank::appendChunkHeader(Vec<uint8_t>& bytes)
{
    for (uint8_t b : chunkMagic)
        bytes.append(b);
    appendInt32LE(0, bytes); // framework major version
    appendInt32LE(0, bytes); // framework minor version
    const ProductDescription& d = client_->description();
    // Major, minor and patch each take one byte below bit 24, so version 1.2.3 gives (1 << 16) |
    // (2 << 8) | 3 = 66051.
    appendInt32LE(static_cast<int32_t>((static_cast<uint32_t>(d.versionMajor) << 16) |
                                       (static_cast<uint32_t>(d.versionMinor) << 8) |
                                       static_cast<uint32_t>(d.versionPatch)),
                  bytes);
}

Vec<uint8_t> PresetBank::writeStateChunk()
{
    Vec<uint8_t> bytes;
    appendChunkHeader(bytes);
    // The header, the index and the count put the first value at byte 24, the chunkHeaderSize that
    // readStateChunk expects.
    appendInt32LE(currentPresetIndex(), bytes);
    int32_t n = client_->parameterCount();
    appendInt32LE(n, bytes);
    // Each entry is the parameter's live value narrowed to float32; presetStateChunk writes the
    // stored preset values instead.
    for (int32_t i = 0; i < n; ++i)
        appendFloat32LE(static_cast<float>(client_->parameter(i)->normalizedValue()), bytes);
    return bytes;
}

Vec<uint8_t> PresetBank::presetStateChunk(int32_t index)
{
    Vec<uint8_t> bytes;
    Preset* p = preset(index);
    if (p == nullptr)
        return bytes;
    appendChunkHeader(bytes);
    appendInt32LE(index, bytes);
    appendInt32LE(p->valueCount(), bytes);
    for (int32_t i = 0; i < p->valueCount(); ++i)
        appendFloat32LE(p->value(i), bytes);
    return bytes;
}

// The chunk is checked field by field in the order a reader meets them, so
// each failure is the one the first bad or missing byte gives; only a chunk
// that passes every check is applied.
StateChunkError PresetBank::readStateChunk(const uint8_t* bytes, size_t length)
{
    // A null buffer is read as empty, so it fails with endOfInput.
    if (bytes == nullptr)
        length = 0;

    // All four bytes of the magic number are read before they are compared.
    if (length < 4)
        return StateChunkError::endOfInput;
    if (std::memcmp(bytes, chunkMagic, 4) != 0)
        return StateChunkError::badMagic;
    if (length < 8)
        return StateChunkError::endOfInput;
    // Only a positive major version is refused; zero and negative values pass.
    if (readInt32LE(bytes + 4) > 0)
        return StateChunkError::newerVersion;
    // Minor version and product version are not checked.
    if (length < 20)
        return StateChunkError::endOfInput;
    // The index at bytes 16 to 19 is checked before the count at 20 to 23 is known to be there, so
    // a 20-byte chunk with a bad index reports badPresetIndex, not endOfInput.
    int32_t presetIndex = readInt32LE(bytes + 16);
    if (presetIndex < 0 || presetIndex >= presetCount())
        return StateChunkError::badPresetIndex;
    if (length < chunkHeaderSize)
        return StateChunkError::endOfInput;
    int32_t count = readInt32LE(bytes + 20);
    // A count of zero or below reads and applies no values, though the preset index is still set.
    if (count > 0) {
        // The values that are there, in order, up to the first one that is
        // missing: a value that is not a number refuses the whole chunk.
        // (4 × count cannot overflow: count is below 2^31.)
        uint64_t present = (length - chunkHeaderSize) / 4;
        if (present > static_cast<uint64_t>(count))
            present = static_cast<uint64_t>(count);
        for (uint64_t j = 0; j < present; ++j)
            if (!std::isfinite(readFloat32LE(bytes + chunkHeaderSize + 4 * static_cast<size_t>(j))))
                return StateChunkError::badValue;
        uint64_t needed = chunkHeaderSize + 4 * static_cast<uint64_t>(count);
        if (static_cast<uint64_t>(length) < needed)
            return StateChunkError::endOfInput;
    }

    // Reached only after every check has passed; the index is stored without applying that
    // preset's values.
    currentPresetIndex_.store(presetIndex, std::memory_order_relaxed);
    int32_t parameters = client_->parameterCount();
    // Parameters beyond the value count keep their current values.
    for (int32_t j = 0; j < count && j < parameters; ++j)
        client_->parameter(j)->applyHostValue(
            static_cast<double>(readFloat32LE(bytes + chunkHeaderSize + 4 * static_cast<size_t>(j))));
    return StateChunkError::none;
}

} // namespace plugkit
