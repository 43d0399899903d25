#pragma once
// FastMutex, the lock of every shared structure, and the counting semaphore
// the queue and the condition variable are made of.
#include <cstdint>

namespace plugkit {

namespace os {
struct CriticalSection;
struct Semaphore;
} // namespace os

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
    os::CriticalSection* section_ = nullptr;
    bool initialised_ = false;
};

// A counting semaphore with a maximum. Failures of the operating system
// (creation, release, a wait that neither succeeds nor times out) are fatal.
class Semaphore {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    Semaphore(int32_t initial, int32_t maximum);
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // True when a count was taken, false when timeoutMs passed first.
    bool wait(uint32_t timeoutMs = kInfinite);
    // Adds count; passing the maximum is fatal.
    void release(int32_t count = 1);

private:
    os::Semaphore* semaphore_;
};

} // namespace plugkit
