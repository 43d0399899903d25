#pragma once
// The little the framework core needs of the operating system. Everything
// above this layer calls only these functions; os_win32.cpp implements them on
// kernel32 and the C run-time, os_posix.cpp on pthreads for the native build.
#include <cstddef>
#include <cstdint>

namespace plugkit::os {

// Wait without a time-out.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A re-entrant critical section that spins 40 times before it sleeps.
struct CriticalSection;
// Null when its memory cannot be allocated.
CriticalSection* createCriticalSection();
// Null does nothing.
void destroyCriticalSection(CriticalSection* section);
void enterCriticalSection(CriticalSection* section);
bool tryEnterCriticalSection(CriticalSection* section);
void leaveCriticalSection(CriticalSection* section);

// A counting semaphore with a maximum count.
struct Semaphore;
enum class WaitResult { signaled, timedOut, failed };
// Null when it cannot be created (or 0 <= initial <= maximum, 0 < maximum does not hold).
Semaphore* createSemaphore(int32_t initial, int32_t maximum);
// Null does nothing.
void destroySemaphore(Semaphore* semaphore);
// Takes one count, waiting at most timeoutMs milliseconds (kInfinite: no time-out; 0: never waits).
WaitResult waitSemaphore(Semaphore* semaphore, uint32_t timeoutMs);
// Adds count (> 0); false, and nothing added, when that would pass the maximum or the call fails.
bool releaseSemaphore(Semaphore* semaphore, int32_t count);

// A thread that is created suspended and runs its routine once resumed.
struct Thread;
using ThreadRoutine = uint32_t (*)(void* context);
// Null when the thread cannot be created. stackSize 0 takes the default.
Thread* createSuspendedThread(ThreadRoutine routine, void* context, size_t stackSize);
// False when the thread cannot be resumed.
bool resumeThread(Thread* thread);
// Waits for a resumed thread to end and releases it; false when the wait fails
// (the thread is released all the same).
bool joinThread(Thread* thread);

// The number of processors the system reports (may be 0 or less when it reports nothing sensible).
int32_t processorCount();
// The processor's time-stamp counter.
uint64_t readTimeStampCounter();
// A monotonic high-resolution counter and its ticks per second.
uint64_t performanceCounter();
uint64_t performanceFrequency();

// Hands text (zero-terminated) to the system's shell with the verb "open"; the
// outcome is not reported. The native build opens nothing: it records the text.
void shellOpen(const char* text);
// Native build only: how many texts shellOpen was given, and a copy of the last
// one (empty before the first).
size_t shellOpenCount();
const char* lastShellOpenText();

} // namespace plugkit::os
