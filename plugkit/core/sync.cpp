/*
 * Wraps the operating system's critical sections and semaphores, turning a failed creation,
 * release or wait into a fatal error. FastMutex forwards lock, unlock and tryLock unchanged;
 * Semaphore::wait maps the three wait results to true, false or fatal.
 */
#include "plugkit/core/sync.h"

#include "plugkit/core/memory.h"
#include "plugkit/core/os.h"

namespace plugkit {

FastMutex::FastMutex()
{
    // A lock that cannot exist is out of memory like any other allocation.
    section_ = os::createCriticalSection();
    if (!section_)
        fatalError("out of memory");
    initialised_ = true;
}

FastMutex::~FastMutex()
{
    // initialised_ is set only after a section was created, so destruction releases only a section
    // the constructor obtained.
    if (initialised_) {
        os::destroyCriticalSection(section_);
        section_ = nullptr;
        initialised_ = false;
    }
}

void FastMutex::lock()
{
    os::enterCriticalSection(section_);
}

void FastMutex::unlock()
{
    os::leaveCriticalSection(section_);
}

bool FastMutex::tryLock()
{
    return os::tryEnterCriticalSection(section_);
}

Semaphore::Semaphore(int32_t initial, int32_t maximum)
{
    semaphore_ = os::createSemaphore(initial, maximum);
    if (!semaphore_)
        fatalError("semaphore creation failed");
}

Semaphore::~Semaphore()
{
    os::destroySemaphore(semaphore_);
}

bool Semaphore::wait(uint32_t timeoutMs)
{
    // Signaled means a count was taken and timedOut means timeoutMs passed; failed breaks out to
    // the fatal error below.
    switch (os::waitSemaphore(semaphore_, timeoutMs)) {
    case os::WaitResult::signaled:
        return true;
    case os::WaitResult::timedOut:
        return false;
    case os::WaitResult::failed:
        break;
    }
    fatalError("semaphore wait failed");
}

void Semaphore::release(int32_t count)
{
    if (!os::releaseSemaphore(semaphore_, count))
        fatalError("semaphore release failed");
}

} // namespace plugkit
