#pragma once
// CondVar, a condition variable made of two semaphores and a lock, and
// ThreadPool, the fixed set of worker threads the editor draws with.
#include "plugkit/core/sync.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace plugkit {

namespace os {
struct Thread;
}

// A condition variable. Waiters register at the gate, sleep on the queue and
// settle their counts under the unblock lock; a notifier holds the gate from
// the moment it picks the waiters to wake until the last of them has woken,
// so that waiters arriving later cannot take their wake-ups.
class CondVar {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    CondVar();
    ~CondVar() = default;

    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // lock is held (once) by the caller; it is released while waiting and held
    // again on return. True when woken, false when timeoutMs passed first.
    bool wait(FastMutex& lock, uint32_t timeoutMs = kInfinite);
    // Wakes one waiter, or every waiter blocked at the time.
    void notify(bool all);

private:
    Semaphore gate_;  // 1 of 1: admits new waiters
    Semaphore queue_; // where waiters sleep
    FastMutex unblockLock_;
    int32_t waitersGone_ = 0; // outside a wake-up: left by time-out, still counted as blocked;
                              // during one: wake-ups left over by waiters that timed out
    // Registered and not picked for a wake-up. Registration counts it under the
    // gate only, and a notifier reads it before taking the gate: atomic.
    std::atomic<int32_t> waitersBlocked_{0};
    int32_t waitersToUnblock_ = 0; // wake-ups issued and not yet taken
};

// A task of the pool: called with the task index and the index of the worker
// (0 for the calling thread) that runs it.
struct PoolTask {
    void* context = nullptr;
    void (*function)(void* context, int32_t taskIndex, int32_t threadIndex) = nullptr;
};

// A fixed set of worker threads that run counted sets of tasks, one set at a time.
// The pool is driven from one thread.
class ThreadPool {
public:
    // threadCount 0 takes the number of processors (at least 1); a maximum
    // other than 0 caps it. stackSize 0 is the default stack. A thread that
    // cannot be started is fatal.
    ThreadPool(int32_t threadCount, int32_t maxThreads, size_t stackSize);
    virtual ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs count tasks and returns when all are done. A count of 1 runs on the
    // calling thread with task index 0 and thread index 0.
    virtual void runParallel(const PoolTask& task, int32_t count);
    // Starts count tasks and returns at once; a set still running is waited
    // for first. After shutdown the tasks run on the calling thread.
    virtual void runParallelAsync(const PoolTask& task, int32_t count);
    // Returns when every task of the started set is done.
    virtual void waitParallel();
    virtual size_t threadCount() const;

    // Any callable void(int32_t taskIndex, int32_t threadIndex). For the
    // asynchronous form the callable must live until waitParallel returns.
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, PoolTask>) void runParallel(F&& task, int32_t count)
    {
        runParallel(poolTaskOf(task), count);
    }

    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, PoolTask>) void runParallelAsync(F& task, int32_t count)
    {
        runParallelAsync(poolTaskOf(task), count);
    }

    // Lets the workers finish the current set, then ends and joins them.
    void shutdown();

private:
    struct StartRecord;
    struct ThreadEntry {
        os::Thread* thread;
        StartRecord* start;
        size_t stackSize;
    };

    template <class F>
    static PoolTask poolTaskOf(F& task)
    {
        using Callable = std::remove_reference_t<F>;
        PoolTask poolTask;
        poolTask.context = const_cast<void*>(static_cast<const void*>(&task));
        poolTask.function = [](void* context, int32_t taskIndex, int32_t threadIndex) {
            (*static_cast<Callable*>(context))(taskIndex, threadIndex);
        };
        return poolTask;
    }

    static uint32_t threadStart(void* record);
    static void workerRoutine(ThreadPool* pool, int32_t workerIndex);

    size_t threadCount_ = 0;
    ThreadEntry* threads_ = nullptr;
    FastMutex workLock_;
    CondVar workCondition_;
    FastMutex doneLock_;
    CondVar doneCondition_;
    PoolTask task_;         // guarded by workLock_
    int32_t taskCount_ = 0; // written by the driving thread under workLock_
    int32_t nextTask_ = 0;  // guarded by workLock_
    int32_t tasksDone_ = 0; // guarded by doneLock_
    bool stop_ = false;     // guarded by workLock_
    bool started_ = false;  // the driving thread's own
};

} // namespace plugkit
