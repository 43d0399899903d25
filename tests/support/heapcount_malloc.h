// Counting interposers of glibc's C allocator, forwarding to glibc's own entry
// points. Only the native glibc build without sanitizers (which bring their
// own allocator) can count this way; there HEAPCOUNT_COUNTS_C_ALLOCATOR is
// defined. Replacing the allocator is a whole-program act: include this header
// from exactly one source file of a program, and from none that goes into
// tarrowin_code.
#pragma once

#include "tests/support/heapcount.h"

#include <cstddef>

#if defined(__GLIBC__) && !defined(TARROWIN_SANITIZED)
#define HEAPCOUNT_COUNTS_C_ALLOCATOR 1

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    heapcount::noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    heapcount::noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size)
{
    heapcount::noteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    heapcount::noteAllocation();
    return __libc_memalign(alignment, size);
}
}
#endif
