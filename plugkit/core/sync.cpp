#include "plugkit/core/sync.h"

#include "plugkit/core/memory.h"
#include "plugkit/core/os.h"

namespace plugkit {

FastMutex::FastMutex()
{
    // A lock that cannot exist is out of memory like any other allocation.
    m_section = os::createCriticalSection();
    if (!m_section)
        fatalError("out of memory");
    m_initialised = true;
}

FastMutex::~FastMutex()
{
    if (m_initialised) {
        os::destroyCriticalSection(m_section);
        m_section = nullptr;
        m_initialised = false;
    }
}

void FastMutex::lock()
{
    os::enterCriticalSection(m_section);
}

void FastMutex::unlock()
{
    os::leaveCriticalSection(m_section);
}

bool FastMutex::tryLock()
{
    return os::tryEnterCriticalSection(m_section);
}

Semaphore::Semaphore(int32_t initial, int32_t maximum)
{
    m_semaphore = os::createSemaphore(initial, maximum);
    if (!m_semaphore)
        fatalError("semaphore creation failed");
}

Semaphore::~Semaphore()
{
    os::destroySemaphore(m_semaphore);
}

bool Semaphore::wait(uint32_t timeoutMs)
{
    switch (os::waitSemaphore(m_semaphore, timeoutMs)) {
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
    if (!os::releaseSemaphore(m_semaphore, count))
        fatalError("semaphore release failed");
}

} // namespace plugkit
