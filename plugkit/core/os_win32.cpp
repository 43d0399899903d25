// The operating-system layer on kernel32 and the C run-time (Windows builds).
#include "plugkit/core/os.h"

#include <windows.h>
#include <shellapi.h>
#include <intrin.h>
#include <process.h>

#include <cstdlib>

namespace plugkit::os {

// ---------------------------------------------------------------------------
// Critical section.

struct CriticalSection {
    CRITICAL_SECTION section;
};

CriticalSection* createCriticalSection()
{
    auto* section = static_cast<CriticalSection*>(std::malloc(sizeof(CriticalSection)));
    if (!section)
        return nullptr;
    // Spins 40 times before blocking, the same count the pthread build uses for its trylock loop.
    InitializeCriticalSectionAndSpinCount(&section->section, 40);
    return section;
}

void destroyCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    DeleteCriticalSection(&section->section);
    std::free(section);
}

void enterCriticalSection(CriticalSection* section)
{
    EnterCriticalSection(&section->section);
}

bool tryEnterCriticalSection(CriticalSection* section)
{
    return TryEnterCriticalSection(&section->section) != 0;
}

void leaveCriticalSection(CriticalSection* section)
{
    LeaveCriticalSection(&section->section);
}

// ---------------------------------------------------------------------------
// Semaphore: the kernel object itself stands behind the pointer.

Semaphore* createSemaphore(int32_t initial, int32_t maximum)
{
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    // The pointer is the kernel handle itself; a failed CreateSemaphoreW returns null, so the
    // caller gets nullptr.
    HANDLE handle = CreateSemaphoreW(nullptr, initial, maximum, nullptr);
    return reinterpret_cast<Semaphore*>(handle);
}

void destroySemaphore(Semaphore* semaphore)
{
    if (semaphore)
        CloseHandle(reinterpret_cast<HANDLE>(semaphore));
}

WaitResult waitSemaphore(Semaphore* semaphore, uint32_t timeoutMs)
{
    // timeoutMs goes straight to the kernel; any result other than signaled or timed out is
    // reported as failed.
    DWORD result = WaitForSingleObject(reinterpret_cast<HANDLE>(semaphore), timeoutMs);
    if (result == WAIT_OBJECT_0)
        return WaitResult::signaled;
    if (result == WAIT_TIMEOUT)
        return WaitResult::timedOut;
    return WaitResult::failed;
}

bool releaseSemaphore(Semaphore* semaphore, int32_t count)
{
    if (count <= 0)
        return false;
    // ReleaseSemaphore fails and changes nothing when count would push the semaphore past its
    // maximum, so false matches the pthread build.
    return ReleaseSemaphore(reinterpret_cast<HANDLE>(semaphore), count, nullptr) != 0;
}

// ---------------------------------------------------------------------------
// Thread: _beginthreadex, created suspended.

struct Thread {
    HANDLE handle;
    ThreadRoutine routine;
    void* context;
};

namespace {

unsigned __stdcall threadStart(void* argument)
{
    auto* thread = static_cast<Thread*>(argument);
    // The routine's result becomes the thread's exit code.
    return thread->routine(thread->context);
}

} // namespace

Thread* createSuspendedThread(ThreadRoutine routine, void* context, size_t stackSize)
{
    // _beginthreadex takes the stack size as unsigned, so larger sizes are refused instead of
    // truncated; zero requests the default size.
    if (!routine || stackSize > 0xFFFFFFFFu)
        return nullptr;
    auto* thread = static_cast<Thread*>(std::malloc(sizeof(Thread)));
    if (!thread)
        return nullptr;
    thread->routine = routine;
    thread->context = context;
    unsigned id = 0;
    // CREATE_SUSPENDED holds the thread before threadStart runs, until resumeThread.
    uintptr_t handle = _beginthreadex(nullptr, unsigned(stackSize), threadStart, thread, CREATE_SUSPENDED, &id);
    if (handle == 0) {
        std::free(thread);
        return nullptr;
    }
    thread->handle = reinterpret_cast<HANDLE>(handle);
    return thread;
}

bool resumeThread(Thread* thread)
{
    // ResumeThread reports failure as (DWORD)-1; any other value is the previous suspend count.
    return ResumeThread(thread->handle) != DWORD(-1);
}

bool joinThread(Thread* thread)
{
    // Closes the handle and frees the Thread even when the wait fails, so the pointer is dead
    // afterwards.
    bool joined = WaitForSingleObject(thread->handle, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread->handle);
    std::free(thread);
    return joined;
}

// ---------------------------------------------------------------------------

int32_t processorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // Clamped to INT32_MAX before narrowing.
    return info.dwNumberOfProcessors > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(info.dwNumberOfProcessors);
}

uint64_t readTimeStampCounter()
{
    return __rdtsc();
}

uint64_t performanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return uint64_t(counter.QuadPart);
}

uint64_t performanceFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Ticks per second of performanceCounter; a counter difference divided by it gives seconds.
    return uint64_t(frequency.QuadPart);
}

// ---------------------------------------------------------------------------

void shellOpen(const char* text)
{
    // Asks the shell to open text with its default action; the result is ignored, and nothing is
    // counted as in the pthread build.
    ShellExecuteA(nullptr, "open", text, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace plugkit::os
