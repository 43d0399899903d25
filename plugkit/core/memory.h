#pragma once
// Memory helpers: object creation and release, the aligned reallocation
// routine, the growable array, and small shared helpers (little-endian
// integers, random UUIDs, window class names).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace plugkit {

// The fatal path: out of memory, a size that does not fit the address space,
// a failed thread or semaphore. Never returns.
[[noreturn]] void fatalError(const char* what);

// count × elementSize, fatal when the product overflows.
size_t checkedByteCount(size_t count, size_t elementSize);

// Grows, shrinks or creates a block of size bytes aligned to alignment (a
// power of two). Alignment 1 is a plain C heap block (realloc); any other
// alignment puts two machine words before the block: nearest the block the
// address the allocator returned, before it the size asked for. A block of the
// same alignment is kept as it is while its stored size is at least the new
// request (size + alignment + 2 words - 1) and below four times it; otherwise
// a new one receives min(old size, size) bytes of the old and the old is freed.
// Out of memory, and a request that overflows, is fatal; so the result is never
// null, except for size 0 with alignment 1, which frees the block and returns null.
void* resizeAlignedBlock(size_t alignment, size_t size, void* block);
// Frees a block made by resizeAlignedBlock with this alignment; null does nothing.
void freeAlignedBlock(size_t alignment, void* block);

// Allocates and constructs one instance; out of memory is fatal.
template <class T, class... A>
T* createObject(A&&... args)
{
    void* memory;
    if constexpr (alignof(T) > alignof(std::max_align_t))
        memory = resizeAlignedBlock(alignof(T), sizeof(T), nullptr);
    else
        memory = std::malloc(sizeof(T));
    if (!memory)
        fatalError("out of memory");
    return ::new (memory) T(std::forward<A>(args)...);
}

// Destroys and frees an instance made by createObject; null does nothing.
template <class T>
void destroyObject(T* object)
{
    if (!object)
        return;
    object->~T();
    if constexpr (alignof(T) > alignof(std::max_align_t))
        freeAlignedBlock(alignof(T), object);
    else
        std::free(object);
}

// The growable array of plain values. Its storage is a resizeAlignedBlock
// block of the array's alignment; it grows to 2 × the needed length.
template <class T>
class Vec {
    static_assert(std::is_trivially_copyable_v<T>, "Vec holds plain values only");

public:
    // alignment: a power of two; 1 = plain C heap storage. Types that need more
    // than the C heap gives get their own alignment at least.
    explicit Vec(size_t alignment = 1)
        : alignment_(alignof(T) > alignof(std::max_align_t) && alignment < alignof(T) ? alignof(T) : alignment)
    {}
    ~Vec() { release(); }

    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;

    Vec(Vec&& other) noexcept
        : length_(other.length_), pointer_(other.pointer_), capacity_(other.capacity_), alignment_(other.alignment_)
    {
        other.length_ = 0;
        other.pointer_ = nullptr;
        other.capacity_ = 0;
    }

    Vec& operator=(Vec&& other) noexcept
    {
        if (this != &other) {
            release();
            length_ = other.length_;
            pointer_ = other.pointer_;
            capacity_ = other.capacity_;
            alignment_ = other.alignment_;
            other.length_ = 0;
            other.pointer_ = nullptr;
            other.capacity_ = 0;
        }
        return *this;
    }

    void append(const T& element)
    {
        if (capacity_ < length_ + 1) {
            T copy = element; // element may live in the storage that moves
            grow(length_ + 1);
            pointer_[length_++] = copy;
            return;
        }
        pointer_[length_++] = element;
    }

    // New elements are not initialised.
    void resize(size_t n)
    {
        if (capacity_ < n)
            grow(n);
        length_ = n;
    }

    void release()
    {
        if (pointer_)
            freeAlignedBlock(alignment_, pointer_);
        pointer_ = nullptr;
        capacity_ = 0;
        length_ = 0;
    }

    // Length 0, storage kept.
    void clear() { length_ = 0; }

    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }
    size_t alignment() const { return alignment_; }
    T* ptr() { return pointer_; }
    const T* ptr() const { return pointer_; }
    T& operator[](size_t i) { return pointer_[i]; }
    const T& operator[](size_t i) const { return pointer_[i]; }
    T* begin() { return pointer_; }
    T* end() { return pointer_ + length_; }
    const T* begin() const { return pointer_; }
    const T* end() const { return pointer_ + length_; }

private:
    // Room for 2 × needed elements.
    void grow(size_t needed)
    {
        size_t capacity = checkedByteCount(needed, 2);
        size_t bytes = checkedByteCount(capacity, sizeof(T));
        pointer_ = static_cast<T*>(resizeAlignedBlock(alignment_, bytes, pointer_));
        capacity_ = capacity;
    }

    size_t length_ = 0;
    T* pointer_ = nullptr;
    size_t capacity_ = 0;
    size_t alignment_;
};

// Appends the four bytes of value, least significant first.
void appendInt32LE(int32_t value, Vec<uint8_t>& bytes);

// A random version-4 (variant 10) UUID from the process-wide generator, seeded
// from the time-stamp counter on first use.
std::array<uint8_t, 16> makeVersion4Uuid();

constexpr size_t kUuidTextLength = 36;
// The 36-character text form (lower-case hex, dashes at 8, 13, 18, 23); no terminating zero.
void uuidToText(const std::array<uint8_t, 16>& uuid, char text[kUuidTextLength]);

// Code units of a window class name made from a prefix of prefixLength units:
// the prefix, 36 UUID characters and a terminating zero.
constexpr size_t windowClassNameUnits(size_t prefixLength)
{
    return prefixLength + kUuidTextLength + 1;
}
// The editor window's class name: "plugkit_" + 36 + zero = 45 code units.
constexpr size_t kWindowClassNameUnits = windowClassNameUnits(8);

// Writes the zero-terminated prefix, the text of a new random UUID and a zero
// into buffer. False, with nothing written, when bufferUnits is too small.
bool makeWindowClassName(const char16_t* prefix, char16_t* buffer, size_t bufferUnits);

} // namespace plugkit
