#pragma once
// FastMutex, the lock of every shared structure, the counting semaphore the
// queue and the condition variable are made of, and the wait-free hand-over of
// a latest value from one writer to one reader.
#include <atomic>
#include <cstdint>
#include <type_traits>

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

// Hands the latest of a series of values from a writer to a reader without
// either of them waiting: three slots, one the writer fills, one the reader
// reads, and one in the middle that the two swap theirs with. Writers must
// not overlap (their callers serialise them, under a lock of their own); there
// is one reader. A publish and a take are each one atomic exchange.
template <class T>
class TripleBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied by value");

public:
    TripleBuffer() = default;
    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer: makes value the latest; a value that the reader has not taken
    // yet is replaced.
    void publish(const T& value)
    {
        slots_[back_] = value;
        const uint32_t previous = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
        back_ = previous & kIndex;
    }

    // Reader: when a value was published since the last take, out becomes the
    // latest one and the result is true; otherwise out is left as it is.
    bool takeLatest(T& out)
    {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0)
            return false;
        const uint32_t previous = middle_.exchange(front_, std::memory_order_acq_rel);
        front_ = previous & kIndex;
        out = slots_[front_];
        return true;
    }

private:
    static constexpr uint32_t kIndex = 3;
    static constexpr uint32_t kFresh = 4;

    T slots_[3]{};
    uint32_t back_ = 0;               // the writer's slot
    std::atomic<uint32_t> middle_{1}; // the slot between the two, and whether it is new
    uint32_t front_ = 2;              // the reader's slot
};

} // namespace plugkit
