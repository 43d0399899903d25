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

} // namespace plugkit
