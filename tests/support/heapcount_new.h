// Counting replacements of the global allocation functions, forwarding to
// malloc. Replacing them is a whole-program act: include this header from
// exactly one source file of a program, and from none that goes into
// tarrowin_code.
#pragma once

#include "tests/support/heapcount.h"

#include <cstddef>
#include <cstdlib>
#include <new>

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
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return heapcount::allocateCounted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return heapcount::allocateCounted(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
