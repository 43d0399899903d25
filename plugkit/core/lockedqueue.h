#pragma once
// BlockingQueue: a bounded first-in-first-out ring of plain items that lets
// host threads hand messages to the audio thread. Producers may wait for room;
// the consumer never waits.
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace plugkit {

// The largest capacity the slot semaphores can count.
constexpr size_t kMaxQueueCapacity = 0x7FFFFFFF;

// capacity as the initial count of the free-slot semaphore; fatal above kMaxQueueCapacity.
int32_t queueSlotCount(size_t capacity);

template <class T>
class BlockingQueue {
    static_assert(std::is_trivially_copyable_v<T>, "the queue copies items by value");
    static_assert(std::is_default_constructible_v<T>, "a failed pop hands out the default item");

public:
    // Out of memory, and a capacity above kMaxQueueCapacity, are fatal.
    // A capacity of 0 admits no item.
    explicit BlockingQueue(size_t capacity)
        : capacity_(capacity), filled_(0, int32_t(kMaxQueueCapacity)),
          free_(queueSlotCount(capacity), int32_t(kMaxQueueCapacity))
    {
        if (capacity != 0) {
            slots_ = static_cast<T*>(std::malloc(checkedByteCount(capacity, sizeof(T))));
            if (!slots_)
                fatalError("out of memory");
        }
    }

    // Drains the queue without reading the items, then frees it.
    ~BlockingQueue()
    {
        while (filled_.wait(0)) {
            {
                std::lock_guard<FastMutex> guard(lock_);
                count_--;
            }
            free_.release();
        }
        std::free(slots_);
    }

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
    // the default item and the result false.
    bool popFront(T& out)
    {
        out = T();
        // Only the consumer writes the counts it keeps: a plain load and store.
        popCalls_.store(popCalls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (!filled_.wait(0))
            return false;
        {
            std::lock_guard<FastMutex> guard(lock_);
            out = slots_[first_];
            first_ = (first_ + 1) % capacity_;
            count_--;
        }
        free_.release();
        ++popped_;
        return true;
    }

    // For the one consumer: the items it can pop now, at least (pushes still
    // under way are not counted). One atomic load, no lock and no call into
    // the system, so the consumer can look at an empty queue for almost
    // nothing, and bound its reads by what was there when it looked.
    uint64_t pendingForConsumer() const { return pushed_.load(std::memory_order_acquire) - popped_; }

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
            if (count_ == capacity_) { // the free slots say this cannot be; keep the ring sound anyway
                first_ = (first_ + 1) % capacity_;
                count_ = capacity_ - 1;
            }
            slots_[(first_ + count_) % capacity_] = item;
            count_++;
        }
        filled_.release();
        // Counted once the item can be popped.
        pushed_.fetch_add(1, std::memory_order_release);
    }

    size_t capacity_;
    T* slots_ = nullptr;
    size_t first_ = 0;
    size_t count_ = 0;
    FastMutex lock_;
    Semaphore filled_;                  // queued items
    Semaphore free_;                    // free slots
    std::atomic<uint64_t> pushed_{0};   // items stored, by every producer
    uint64_t popped_ = 0;               // items popped, by the consumer
    std::atomic<uint64_t> popCalls_{0}; // written by the consumer only
};

} // namespace plugkit
