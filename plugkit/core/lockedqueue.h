#pragma once
// BlockingQueue: a bounded first-in-first-out ring of plain items that lets
// host threads hand messages to the audio thread. Producers may wait for room
// (a semaphore counts the free slots); the consumer never waits, and learns
// what it can take from the ring's count.
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace plugkit {

// The largest capacity the free-slot semaphore can count.
constexpr size_t kMaxQueueCapacity = 0x7FFFFFFF;

// capacity as the initial count of the free-slot semaphore; fatal above kMaxQueueCapacity.
int32_t queueSlotCount(size_t capacity);

// Where a test can stop a producer: after its item is in the ring and the
// ring's lock is released, before its push returns. The plug-ins use this
// one, which does nothing.
struct NoQueueProbe {
    void itemStored() {}
};

template <class T, class Probe = NoQueueProbe>
class BlockingQueue {
    static_assert(std::is_trivially_copyable_v<T>, "the queue copies items by value");
    static_assert(std::is_default_constructible_v<T>, "a failed pop hands out the default item");

public:
    // Out of memory, and a capacity above kMaxQueueCapacity, are fatal.
    // A capacity of 0 admits no item.
    explicit BlockingQueue(size_t capacity, Probe probe = Probe())
        : capacity_(capacity), free_(queueSlotCount(capacity), int32_t(kMaxQueueCapacity)), probe_(probe)
    {
        if (capacity != 0) {
            slots_ = static_cast<T*>(std::malloc(checkedByteCount(capacity, sizeof(T))));
            if (!slots_)
                fatalError("out of memory");
        }
    }

    // Frees the queue; no push is under way any more, and the items left are
    // not read.
    ~BlockingQueue() { std::free(slots_); }

    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // Waits for a free slot, then appends item.
    void pushBack(const T& item)
    {
        free_.wait();
        store(item);
    }

    // Appends item when a slot is free; never waits.
    bool tryPushBack(const T& item)
    {
        if (!free_.wait(0))
            return false;
        store(item);
        return true;
    }

    // Takes the oldest item; never waits. When the queue is empty, out is
    // the default item and the result false. For the one consumer.
    bool popFront(T& out)
    {
        out = T();
        // Only the consumer writes the counts it keeps: a plain load and store.
        popCalls_.store(popCalls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        // Only the consumer lowers the count, so what it sees here is still
        // there under the lock. An empty queue costs no call into the system.
        if (count_.load(std::memory_order_acquire) == 0)
            return false;
        {
            std::lock_guard<FastMutex> guard(lock_);
            out = slots_[first_];
            first_ = (first_ + 1) % capacity_;
            count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        }
        free_.release();
        return true;
    }

    // For the one consumer: the items it can pop now. An item counts from the
    // moment it is in the ring, under the ring's lock, so every push that
    // returned before this look is counted, and so is every push ahead of it,
    // even one whose producer has not returned yet. One atomic load, no lock
    // and no call into the system: the consumer can look at an empty queue
    // for almost nothing, and bound its reads by what was there when it
    // looked.
    uint64_t pendingForConsumer() const { return count_.load(std::memory_order_acquire); }

    size_t capacity() const { return capacity_; }

    // popFront calls so far, those that found the queue empty included: the
    // consumer's operations on the queue, for checks of how much one look at
    // the queue costs.
    uint64_t popCalls() const { return popCalls_.load(std::memory_order_relaxed); }

private:
    void store(const T& item)
    {
        {
            std::lock_guard<FastMutex> guard(lock_);
            size_t count = count_.load(std::memory_order_relaxed);
            if (count == capacity_) { // the free slots say this cannot be; keep the ring sound anyway
                first_ = (first_ + 1) % capacity_;
                count = capacity_ - 1;
            }
            slots_[(first_ + count) % capacity_] = item;
            count_.store(count + 1, std::memory_order_release);
        }
        probe_.itemStored();
    }

    size_t capacity_;
    T* slots_ = nullptr;
    size_t first_ = 0;
    std::atomic<size_t> count_{0};      // items in the ring; changed under lock_
    FastMutex lock_;
    Semaphore free_;                    // free slots
    std::atomic<uint64_t> popCalls_{0}; // written by the consumer only
    [[no_unique_address]] Probe probe_;
};

} // namespace plugkit
