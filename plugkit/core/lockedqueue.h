#pragma once
// BlockingQueue: a bounded first-in-first-out ring of plain items that lets
// host threads hand messages to the audio thread. Producers may wait for room;
// the consumer never waits.
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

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
        : m_capacity(capacity), m_filled(0, int32_t(kMaxQueueCapacity)), m_free(queueSlotCount(capacity), int32_t(kMaxQueueCapacity))
    {
        if (capacity != 0) {
            m_slots = static_cast<T*>(std::malloc(checkedByteCount(capacity, sizeof(T))));
            if (!m_slots)
                fatalError("out of memory");
        }
    }

    // Drains the queue without reading the items, then frees it.
    ~BlockingQueue()
    {
        while (m_filled.wait(0)) {
            {
                std::lock_guard<FastMutex> guard(m_lock);
                m_count--;
            }
            m_free.release();
        }
        std::free(m_slots);
    }

    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // Waits for a free slot, then appends item.
    void pushBack(const T& item)
    {
        m_free.wait();
        store(item);
    }

    // Appends item when a slot is free; never waits.
    bool tryPushBack(const T& item)
    {
        if (!m_free.wait(0))
            return false;
        store(item);
        return true;
    }

    // Takes the oldest item; never waits. When the queue is empty, out is
    // the default item and the result false.
    bool popFront(T& out)
    {
        out = T();
        if (!m_filled.wait(0))
            return false;
        {
            std::lock_guard<FastMutex> guard(m_lock);
            out = m_slots[m_first];
            m_first = (m_first + 1) % m_capacity;
            m_count--;
        }
        m_free.release();
        return true;
    }

    size_t capacity() const { return m_capacity; }

private:
    void store(const T& item)
    {
        {
            std::lock_guard<FastMutex> guard(m_lock);
            if (m_count == m_capacity) { // the free slots say this cannot be; keep the ring sound anyway
                m_first = (m_first + 1) % m_capacity;
                m_count = m_capacity - 1;
            }
            m_slots[(m_first + m_count) % m_capacity] = item;
            m_count++;
        }
        m_filled.release();
    }

    size_t m_capacity;
    T* m_slots = nullptr;
    size_t m_first = 0;
    size_t m_count = 0;
    FastMutex m_lock;
    Semaphore m_filled; // queued items
    Semaphore m_free;   // free slots
};

} // namespace plugkit
