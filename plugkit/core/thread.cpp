#include "plugkit/core/thread.h"

#include "plugkit/core/memory.h"
#include "plugkit/core/os.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plugkit {

// ---------------------------------------------------------------------------
// CondVar
//
// Counts, all under the unblock lock except the registration (blocked + 1),
// which happens under the gate:
// - outside a wake-up (to unblock = 0): blocked = waiters still registered +
//   gone, where gone are waiters that left by time-out;
// - during a wake-up (the notifier took the gate, subtracted gone and moved
//   the picked waiters from blocked to to-unblock, releasing one queue count
//   each): waiters still registered = blocked + to unblock, and queue counts
//   not yet taken = to unblock + gone, gone now being wake-ups left over by
//   waiters that timed out when none of them was merely blocked.
// The waiter that brings to-unblock to 0 takes the left-over counts back from
// the queue and opens the gate. No count is ever left in the queue outside a
// wake-up, so no later waiter wakes for nothing and no notify is lost.

namespace {
constexpr int32_t kMaxSemaphoreCount = 0x7FFFFFFF;
constexpr int32_t kGoneLimit = 0x3FFFFFFF;
} // namespace

CondVar::CondVar() : gate_(1, 1), queue_(0, kMaxSemaphoreCount)
{}

bool CondVar::wait(FastMutex& lock, uint32_t timeoutMs)
{
    gate_.wait();
    waitersBlocked_++;
    gate_.release();

    lock.unlock();
    bool woken = queue_.wait(timeoutMs);

    int32_t leftOver = 0;
    bool openGate = false;
    unblockLock_.lock();
    if (waitersToUnblock_ != 0) {
        if (!woken) {
            if (waitersBlocked_ != 0) {
                // Count ourselves among those still blocked; the wake-ups stay
                // for the waiters that were picked.
                waitersBlocked_--;
            } else {
                // Every remaining waiter was picked: our wake-up is left over.
                waitersToUnblock_--;
                waitersGone_++;
            }
        } else {
            waitersToUnblock_--;
        }
        if (waitersToUnblock_ == 0) {
            // The wake-up is complete: take back what was left over, open the gate.
            leftOver = waitersGone_;
            waitersGone_ = 0;
            openGate = true;
        }
    } else {
        // Timed out with no wake-up in progress: still counted as blocked.
        // (A wake without a wake-up in progress cannot happen: no count is
        // left in the queue between wake-ups; it is counted the same way.)
        if (++waitersGone_ == kGoneLimit) {
            gate_.wait();
            waitersBlocked_ -= waitersGone_;
            gate_.release();
            waitersGone_ = 0;
        }
    }
    unblockLock_.unlock();

    if (openGate) {
        for (int32_t i = 0; i < leftOver; ++i)
            queue_.wait();
        gate_.release();
    }

    lock.lock();
    return woken;
}

void CondVar::notify(bool all)
{
    unblockLock_.lock();
    if (waitersToUnblock_ != 0) {
        // A wake-up is in progress and the gate is taken: add to it.
        if (waitersBlocked_ != 0) {
            int32_t picked = all ? waitersBlocked_.load() : 1;
            waitersBlocked_ -= picked;
            waitersToUnblock_ += picked;
            queue_.release(picked);
        }
        unblockLock_.unlock();
        return;
    }
    if (waitersBlocked_ > waitersGone_) {
        gate_.wait(); // held until the last picked waiter has woken
        waitersBlocked_ -= waitersGone_;
        waitersGone_ = 0;
        int32_t picked = all ? waitersBlocked_.load() : 1;
        waitersBlocked_ -= picked;
        waitersToUnblock_ = picked;
        queue_.release(picked);
    }
    unblockLock_.unlock();
}

// ---------------------------------------------------------------------------
// ThreadPool

struct ThreadPool::StartRecord {
    // A plain start (both null for pool workers).
    uint32_t (*function)(void* context);
    void* context;
    // A pool worker.
    ThreadPool* pool;
    void (*worker)(ThreadPool* pool, int32_t workerIndex);
    int32_t workerIndex;
};

uint32_t ThreadPool::threadStart(void* argument)
{
    auto* record = static_cast<StartRecord*>(argument);
    if (record->function || record->context)
        record->function(record->context);
    else
        record->worker(record->pool, record->workerIndex);
    return 0;
}

ThreadPool::ThreadPool(int32_t threadCount, int32_t maxThreads, size_t stackSize)
{
    if (threadCount <= 0) {
        int32_t processors = os::processorCount();
        threadCount = processors > 0 ? processors : 1;
    }
    if (maxThreads > 0 && threadCount > maxThreads)
        threadCount = maxThreads;
    threadCount_ = size_t(threadCount);

    threads_ = static_cast<ThreadEntry*>(std::calloc(threadCount_, sizeof(ThreadEntry)));
    if (!threads_)
        fatalError("out of memory");
    for (size_t i = 0; i < threadCount_; ++i) {
        auto* record = static_cast<StartRecord*>(std::malloc(sizeof(StartRecord)));
        if (!record)
            fatalError("out of memory");
        *record = StartRecord{nullptr, nullptr, this, workerRoutine, int32_t(i)};
        threads_[i].start = record;
        threads_[i].stackSize = stackSize;
    }
    for (size_t i = 0; i < threadCount_; ++i) {
        ThreadEntry& entry = threads_[i];
        entry.thread = os::createSuspendedThread(threadStart, entry.start, entry.stackSize);
        if (!entry.thread)
            fatalError("thread creation failed");
        if (!os::resumeThread(entry.thread))
            fatalError("thread resumption failed");
    }
}

ThreadPool::~ThreadPool()
{
    shutdown();
}

void ThreadPool::workerRoutine(ThreadPool* pool, int32_t workerIndex)
{
    for (;;) {
        pool->workLock_.lock();
        int32_t n;
        for (;;) {
            n = pool->nextTask_;
            if (n < pool->taskCount_)
                break; // the current set is finished first, even when stopping
            if (pool->stop_) {
                pool->workLock_.unlock();
                return;
            }
            pool->workCondition_.wait(pool->workLock_);
        }
        pool->nextTask_ = n + 1;
        PoolTask task = pool->task_;
        pool->workLock_.unlock();

        task.function(task.context, n, workerIndex);

        pool->doneLock_.lock();
        pool->tasksDone_++;
        pool->doneLock_.unlock();
        pool->doneCondition_.notify(false);
    }
}

void ThreadPool::runParallel(const PoolTask& task, int32_t count)
{
    if (count == 1) {
        task.function(task.context, 0, 0);
        return;
    }
    runParallelAsync(task, count);
    waitParallel();
}

void ThreadPool::runParallelAsync(const PoolTask& task, int32_t count)
{
    if (count <= 0)
        return;
    waitParallel(); // one set at a time
    if (threadCount_ == 0) {
        // Shut down: nobody else is left to run them.
        for (int32_t i = 0; i < count; ++i)
            task.function(task.context, i, 0);
        return;
    }
    {
        std::lock_guard<FastMutex> guard(doneLock_);
        tasksDone_ = 0;
    }
    {
        std::lock_guard<FastMutex> guard(workLock_);
        task_ = task;
        taskCount_ = count;
        nextTask_ = 0;
    }
    if (size_t(count) < threadCount_) {
        for (int32_t i = 0; i < count; ++i)
            workCondition_.notify(false);
    } else {
        workCondition_.notify(true);
    }
    started_ = true;
}

void ThreadPool::waitParallel()
{
    if (!started_)
        return;
    std::lock_guard<FastMutex> guard(doneLock_);
    while (tasksDone_ < taskCount_)
        doneCondition_.wait(doneLock_);
    started_ = false;
}

size_t ThreadPool::threadCount() const
{
    return threadCount_;
}

void ThreadPool::shutdown()
{
    if (threadCount_ == 0 && !threads_)
        return;
    {
        std::lock_guard<FastMutex> guard(workLock_);
        stop_ = true;
    }
    workCondition_.notify(true);
    for (size_t i = 0; i < threadCount_; ++i) {
        if (!os::joinThread(threads_[i].thread))
            fatalError("thread join failed");
    }
    for (size_t i = 0; i < threadCount_; ++i)
        std::free(threads_[i].start);
    std::free(threads_);
    threads_ = nullptr;
    threadCount_ = 0;
    started_ = false;
}

} // namespace plugkit
