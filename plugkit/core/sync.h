#pragma once
// FastMutex: the lock of every shared structure.
namespace plugkit {

namespace os {
struct CriticalSection;
}

// A heap-allocated critical section with spin count 40, re-entrant for the
// thread that holds it. Works with std::lock_guard and std::unique_lock.
class FastMutex {
public:
    FastMutex();
    ~FastMutex();

    FastMutex(const FastMutex&) = delete;
    FastMutex& operator=(const FastMutex&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool try_lock() { return tryLock(); } // for the standard lock helpers

private:
    os::CriticalSection* m_section = nullptr;
    bool m_initialised = false;
};

} // namespace plugkit
