/*
 * Implements the fatal path, overflow-checked sizes, aligned heap blocks, little-endian appends
 * and random UUIDs. makeAlignedBlock writes two header words before each aligned block, and
 * storedSize and storedRawAddress read them back, so freeAlignedBlock and resizeAlignedBlock must
 * be given the alignment the block was made with. The UUID path runs from takeState, which
 * advances the shared xorshift state, through makeVersion4Uuid and uuidToText to
 * makeWindowClassName, which prefixes the text.
 */
#include "plugkit/core/memory.h"

#include "plugkit/core/os.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace plugkit {

void fatalError(const char* what)
{
    (void)what; // kept for a debugger: the system writes no log
    std::abort();
}

size_t checkedByteCount(size_t count, size_t elementSize)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes))
        fatalError("size overflow");
    return bytes;
}

namespace {

constexpr size_t kWord = sizeof(void*);

// The two header words before an aligned block; they may sit at any address
// for small alignments, so they are copied, not dereferenced.
void* storedRawAddress(void* block)
{
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - kWord, kWord);
    return raw;
}

size_t storedSize(void* block)
{
    size_t size;
    std::memcpy(&size, static_cast<char*>(block) - 2 * kWord, kWord);
    return size;
}

void* makeAlignedBlock(size_t alignment, size_t size, size_t request)
{
    void* raw = std::malloc(request);
    if (!raw)
        fatalError("out of memory");
    // Rounding up from raw + 2 words leaves room for both header words; e.g. raw 0x1003, alignment
    // 16, 8-byte words: 0x1003 + 31 = 0x1022, masked to 0x1020, headers at 0x1018 and 0x1010. The
    // block never starts more than alignment + 2 words - 1 past raw, so request bytes hold size.
    uintptr_t address = (reinterpret_cast<uintptr_t>(raw) + alignment + 2 * kWord - 1) & ~uintptr_t(alignment - 1);
    char* block = reinterpret_cast<char*>(address);
    std::memcpy(block - kWord, &raw, kWord);
    std::memcpy(block - 2 * kWord, &size, kWord);
    return block;
}

void checkAlignment(size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        fatalError("alignment not a power of two");
}

} // namespace

void* resizeAlignedBlock(size_t alignment, size_t size, void* block)
{
    checkAlignment(alignment);
    // Alignment 1 blocks have no header words, so they go straight to realloc and free.
    if (alignment == 1) {
        if (size == 0) {
            std::free(block);
            return nullptr;
        }
        void* result = std::realloc(block, size);
        if (!result)
            fatalError("out of memory");
        return result;
    }

    size_t request;
    if (__builtin_add_overflow(size, alignment + 2 * kWord - 1, &request))
        fatalError("size overflow");

    if (!block)
        return makeAlignedBlock(alignment, size, request);

    size_t stored = storedSize(block);
    // True when stored is below four times request, or when 4 × request would overflow. With
    // stored 100: request 40 keeps the block (100 < 160); with stored 200, request 40 gets a new
    // one.
    bool fourTimesAbove = request > SIZE_MAX / 4 || stored < 4 * request;
    if (request <= stored && fourTimesAbove)
        return block;

    void* resized = makeAlignedBlock(alignment, size, request);
    // Copies min(stored, size) bytes, so a shrink never reads past the old block.
    std::memcpy(resized, block, stored < size ? stored : size);
    std::free(storedRawAddress(block));
    return resized;
}

void freeAlignedBlock(size_t alignment, void* block)
{
    if (!block)
        return;
    if (alignment == 1)
        std::free(block);
    else
        std::free(storedRawAddress(block));
}

void appendInt32LE(int32_t value, Vec<uint8_t>& bytes)
{
    uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes.append(uint8_t(bits >> (8 * i)));
}

// ---------------------------------------------------------------------------
// Random UUIDs: a process-wide 32-bit xorshift generator. State 0 means not yet
// seeded (xorshift never reaches 0 from a non-zero state). The state is atomic
// so that two threads making names at once stay well-defined.

namespace {

std::atomic<uint32_t> g_uuidState{0};

uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 15;
    return x;
}

uint32_t seedState()
{
    uint32_t t = uint32_t(os::readTimeStampCounter());
    // A zero result is replaced because state 0 marks the generator as unseeded.
    uint32_t s = 1812433253u * (t ^ (t >> 30)) + 1u;
    if (s == 0)
        s = 1;
    return xorshift(s);
}

// Returns the current state and advances the generator by one step.
uint32_t takeState()
{
    uint32_t state = g_uuidState.load(std::memory_order_relaxed);
    for (;;) {
        if (state == 0) {
            uint32_t seeded = seedState();
            // A failed exchange reloads state; if another thread seeded first, the loop continues
            // from its state instead of reseeding.
            if (!g_uuidState.compare_exchange_weak(state, seeded, std::memory_order_relaxed))
                continue;
            state = seeded;
        }
        // Only one caller can advance from a given state; a loser retries with the reloaded value,
        // so concurrent callers take successive states.
        if (g_uuidState.compare_exchange_weak(state, xorshift(state), std::memory_order_relaxed))
            return state;
    }
}

} // namespace

std::array<uint8_t, 16> makeVersion4Uuid()
{
    std::array<uint8_t, 16> uuid;
    for (int word = 0; word < 4; ++word) {
        uint32_t state = takeState();
        for (int i = 0; i < 4; ++i)
            uuid[size_t(word * 4 + i)] = uint8_t(state >> (8 * i));
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the variant.
    uuid[6] = uint8_t((uuid[6] & 0x0F) | 0x40);
    uuid[8] = uint8_t((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

void uuidToText(const std::array<uint8_t, 16>& uuid, char text[kUuidTextLength])
{
    static constexpr char kHex[] = "0123456789abcdef";
    size_t position = 0;
    for (size_t i = 0; i < uuid.size(); ++i) {
        text[position++] = kHex[uuid[i] >> 4];
        text[position++] = kHex[uuid[i] & 0x0F];
        // Dashes after bytes 3, 5, 7 and 9 land at text positions 8, 13, 18 and 23: 32 hex digits
        // plus 4 dashes make 36.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            text[position++] = '-';
    }
}

bool makeWindowClassName(const char16_t* prefix, char16_t* buffer, size_t bufferUnits)
{
    if (!prefix || !buffer)
        return false;
    size_t prefixLength = 0;
    while (prefix[prefixLength] != 0)
        ++prefixLength;
    // The check runs before anything is written; e.g. an 8-unit prefix needs 45 units.
    if (bufferUnits < windowClassNameUnits(prefixLength))
        return false;

    char text[kUuidTextLength];
    uuidToText(makeVersion4Uuid(), text);
    size_t position = 0;
    for (size_t i = 0; i < prefixLength; ++i)
        buffer[position++] = prefix[i];
    for (char c : text)
        buffer[position++] = char16_t(c);
    // Position is now prefixLength + 36, the last unit that windowClassNameUnits counts.
    buffer[position] = 0;
    return true;
}

} // namespace plugkit
