// The operating-system layer on pthreads (native build).
#include "plugkit/core/os.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <pthread.h>
#include <unistd.h>
#include <x86intrin.h>

namespace plugkit::os {

namespace {

// Number of failed trylock attempts enterCriticalSection makes before it blocks; the Windows build
// passes the same 40 as its spin count.
constexpr int kSpinCount = 40;

// Absolute CLOCK_MONOTONIC time timeoutMs from now.
timespec deadlineAfter(uint32_t timeoutMs)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Splits the timeout into whole seconds and leftover milliseconds, and carries nanosecond
    // overflow into seconds: with tv_nsec 900000000 and 1500 ms, nanoseconds is 1400000000, so the
    // deadline is now plus 2 seconds with tv_nsec 400000000.
    int64_t nanoseconds = int64_t(now.tv_nsec) + int64_t(timeoutMs % 1000u) * 1000000;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + time_t(timeoutMs / 1000u) + time_t(nanoseconds / 1000000000);
    deadline.tv_nsec = long(nanoseconds % 1000000000);
    return deadline;
}

// Binds the condition to CLOCK_MONOTONIC so that pthread_cond_timedwait reads the deadlines from
// deadlineAfter on the same clock, and changes to the wall clock neither lengthen nor shorten a
// wait.
void initMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

} // namespace

// ---------------------------------------------------------------------------
// Critical section: a recursive mutex, tried kSpinCount times before blocking.

struct CriticalSection {
    pthread_mutex_t mutex;
};

CriticalSection* createCriticalSection()
{
    auto* section = static_cast<CriticalSection*>(std::malloc(sizeof(CriticalSection)));
    if (!section)
        return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so a thread already holding the section can enter it again; each enter needs its
    // own leave.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return section;
}

void destroyCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    pthread_mutex_destroy(&section->mutex);
    std::free(section);
}

void enterCriticalSection(CriticalSection* section)
{
    // On a recursive mutex trylock also succeeds for the owner, so re-entry returns on the first
    // attempt.
    for (int i = 0; i < kSpinCount; ++i) {
        if (pthread_mutex_trylock(&section->mutex) == 0)
            return;
    }
    pthread_mutex_lock(&section->mutex);
}

bool tryEnterCriticalSection(CriticalSection* section)
{
    return pthread_mutex_trylock(&section->mutex) == 0;
}

void leaveCriticalSection(CriticalSection* section)
{
    pthread_mutex_unlock(&section->mutex);
}

// ---------------------------------------------------------------------------
// Semaphore: a count guarded by a mutex, waiters sleep on a condition.

struct Semaphore {
    pthread_mutex_t mutex;
    pthread_cond_t available;
    // Kept between 0 and maximum by createSemaphore and releaseSemaphore, and read or written only
    // while mutex is held.
    int32_t count;
    int32_t maximum;
};

Semaphore* createSemaphore(int32_t initial, int32_t maximum)
{
    // Invalid limits yield null, as a failed allocation does.
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    auto* semaphore = static_cast<Semaphore*>(std::malloc(sizeof(Semaphore)));
    if (!semaphore)
        return nullptr;
    pthread_mutex_init(&semaphore->mutex, nullptr);
    initMonotonicCondition(&semaphore->available);
    semaphore->count = initial;
    semaphore->maximum = maximum;
    return semaphore;
}

void destroySemaphore(Semaphore* semaphore)
{
    if (!semaphore)
        return;
    pthread_cond_destroy(&semaphore->available);
    pthread_mutex_destroy(&semaphore->mutex);
    std::free(semaphore);
}

WaitResult waitSemaphore(Semaphore* semaphore, uint32_t timeoutMs)
{
    WaitResult result = WaitResult::signaled;
    pthread_mutex_lock(&semaphore->mutex);
    // Loops rather than waiting once, because a condition wait may wake with no unit available or
    // lose the unit to another waiter.
    if (timeoutMs == kInfinite) {
        while (semaphore->count == 0) {
            if (pthread_cond_wait(&semaphore->available, &semaphore->mutex) != 0) {
                result = WaitResult::failed;
                break;
            }
        }
    } else if (semaphore->count == 0) {
        timespec deadline = deadlineAfter(timeoutMs);
        while (semaphore->count == 0) {
            // A zero timeout only polls: ETIMEDOUT is assumed without waiting. Otherwise the
            // absolute deadline stays fixed across spurious wakes, so the total wait never
            // restarts.
            int error = timeoutMs == 0 ? ETIMEDOUT
                                       : pthread_cond_timedwait(&semaphore->available, &semaphore->mutex, &deadline);
            if (error == ETIMEDOUT) {
                result = WaitResult::timedOut;
                break;
            }
            if (error != 0) {
                result = WaitResult::failed;
                break;
            }
        }
    }
    // Only a successful wait takes a unit, still under the lock that saw count above zero.
    if (result == WaitResult::signaled)
        semaphore->count--;
    pthread_mutex_unlock(&semaphore->mutex);
    return result;
}

bool releaseSemaphore(Semaphore* semaphore, int32_t count)
{
    if (count <= 0)
        return false;
    pthread_mutex_lock(&semaphore->mutex);
    // Compared as a difference so the sum cannot overflow int32_t; with maximum 4, count 3 and a
    // release of 2, 2 <= 1 fails and nothing changes.
    bool fits = count <= semaphore->maximum - semaphore->count;
    if (fits) {
        semaphore->count += count;
        // One unit can satisfy one waiter; several units wake every waiter, and each rechecks
        // count.
        if (count == 1)
            pthread_cond_signal(&semaphore->available);
        else
            pthread_cond_broadcast(&semaphore->available);
    }
    pthread_mutex_unlock(&semaphore->mutex);
    return fits;
}

// ---------------------------------------------------------------------------
// Thread: the pthread starts at once and waits at its own gate until resumed.

struct Thread {
    pthread_t handle;
    pthread_mutex_t gateMutex;
    pthread_cond_t gateOpened;
    // Set by resumeThread under gateMutex; threadStart does not call routine until it is true.
    bool resumed;
    ThreadRoutine routine;
    void* context;
};

namespace {

void* threadStart(void* argument)
{
    auto* thread = static_cast<Thread*>(argument);
    pthread_mutex_lock(&thread->gateMutex);
    while (!thread->resumed)
        pthread_cond_wait(&thread->gateOpened, &thread->gateMutex);
    pthread_mutex_unlock(&thread->gateMutex);
    thread->routine(thread->context);
    return nullptr;
}

void freeThread(Thread* thread)
{
    pthread_cond_destroy(&thread->gateOpened);
    pthread_mutex_destroy(&thread->gateMutex);
    std::free(thread);
}

} // namespace

Thread* createSuspendedThread(ThreadRoutine routine, void* context, size_t stackSize)
{
    if (!routine)
        return nullptr;
    auto* thread = static_cast<Thread*>(std::malloc(sizeof(Thread)));
    if (!thread)
        return nullptr;
    // The gate must be ready before pthread_create, since the new thread may lock it at once.
    pthread_mutex_init(&thread->gateMutex, nullptr);
    pthread_cond_init(&thread->gateOpened, nullptr);
    thread->resumed = false;
    thread->routine = routine;
    thread->context = context;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0) {
        // A nonzero stackSize below the platform minimum is raised to it; zero keeps the default
        // size.
        long minimum = sysconf(_SC_THREAD_STACK_MIN);
        if (minimum > 0 && stackSize < size_t(minimum))
            stackSize = size_t(minimum);
        pthread_attr_setstacksize(&attributes, stackSize);
    }
    int error = pthread_create(&thread->handle, &attributes, threadStart, thread);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // The thread never started, so only the gate and the allocation need releasing.
        freeThread(thread);
        return nullptr;
    }
    return thread;
}

bool resumeThread(Thread* thread)
{
    pthread_mutex_lock(&thread->gateMutex);
    // Setting the flag under the mutex means threadStart either sees it before waiting or is woken
    // by this signal.
    thread->resumed = true;
    pthread_cond_signal(&thread->gateOpened);
    pthread_mutex_unlock(&thread->gateMutex);
    return true;
}

bool joinThread(Thread* thread)
{
    // The Thread is freed whether or not the join succeeded; the pointer must not be used
    // afterwards.
    bool joined = pthread_join(thread->handle, nullptr) == 0;
    freeThread(thread);
    return joined;
}

// ---------------------------------------------------------------------------

int32_t processorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // Clamps to INT32_MAX so the narrowing cast cannot wrap.
    if (count > INT32_MAX)
        return INT32_MAX;
    return int32_t(count);
}

uint64_t readTimeStampCounter()
{
    return __rdtsc();
}

uint64_t performanceCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds on the monotonic clock, so a difference divided by performanceFrequency gives
    // seconds.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t performanceFrequency()
{
    return 1000000000u;
}

// ---------------------------------------------------------------------------
// The shell: nothing is opened natively; the last text is kept for the tests.

namespace {
// Shared by shellOpen and shellOpenCount; the count grows on every call, even with null text.
pthread_mutex_t shellRecordLock = PTHREAD_MUTEX_INITIALIZER;
size_t shellRecordCount = 0;
char shellRecordText[1024] = {};
} // namespace

void shellOpen(const char* text)
{
    pthread_mutex_lock(&shellRecordLock);
    ++shellRecordCount;
    size_t i = 0;
    // Copies at most 1023 characters so the terminating zero always fits; null text records an
    // empty string.
    for (; text && text[i] != 0 && i + 1 < sizeof(shellRecordText); ++i)
        shellRecordText[i] = text[i];
    shellRecordText[i] = 0;
    pthread_mutex_unlock(&shellRecordLock);
}

size_t shellOpenCount()
{
    pthread_mutex_lock(&shellRecordLock);
    const size_t count = shellRecordCount;
    pthread_mutex_unlock(&shellRecordLock);
    return count;
}

const char* lastShellOpenText()
{
    // The shared buffer itself, overwritten by the next shellOpen.
    return shellRecordText;
}

} // namespace plugkit::os
