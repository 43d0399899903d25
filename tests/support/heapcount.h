// Counting replacements of the global allocation functions, for the programs
// that check or measure heap use (a test and a benchmark). Replacing them is
// a whole-program act: include this header from exactly one source file of a
// program, and from none that goes into tarrowin_code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heapcount {

inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};

inline void noteAllocation()
{
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void* allocateCounted(std::size_t size)
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}

// Counts the allocations made while the scope is open.
class AllocationCount {
public:
    AllocationCount()
    {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationCount() { gCounting = false; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long value() const { return gAllocations.load(); }
};

} // namespace heapcount

// The forwarders pair malloc with free behind the compiler's back.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    void* p = heapcount::allocateCounted(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size)
{
    void* p = heapcount::allocateCounted(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heapcount::allocateCounted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heapcount::allocateCounted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
