// The allocation counter of the programs that check or measure heap use. The
// counting replacements themselves are in heapcount_new.h (the global
// allocation functions) and heapcount_malloc.h (glibc's C allocator).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>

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
