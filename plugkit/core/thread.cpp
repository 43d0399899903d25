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

CondVar::CondVar() : m_gate(1, 1), m_queue(0, kMaxSemaphoreCount) {}

bool CondVar::wait(FastMutex& lock, uint32_t timeoutMs)
{
    m_gate.wait();
    m_waitersBlocked++;
    m_gate.release();

    lock.unlock();
    bool woken = m_queue.wait(timeoutMs);

    int32_t leftOver = 0;
    bool openGate = false;
    m_unblockLock.lock();
    if (m_waitersToUnblock != 0) {
        if (!woken) {
            if (m_waitersBlocked != 0) {
                // Count ourselves among those still blocked; the wake-ups stay
                // for the waiters that were picked.
                m_waitersBlocked--;
            } else {
                // Every remaining waiter was picked: our wake-up is left over.
                m_waitersToUnblock--;
                m_waitersGone++;
            }
        } else {
            m_waitersToUnblock--;
        }
        if (m_waitersToUnblock == 0) {
            // The wake-up is complete: take back what was left over, open the gate.
            leftOver = m_waitersGone;
            m_waitersGone = 0;
            openGate = true;
        }
    } else {
        // Timed out with no wake-up in progress: still counted as blocked.
        // (A wake without a wake-up in progress cannot happen: no count is
        // left in the queue between wake-ups; it is counted the same way.)
        if (++m_waitersGone == kGoneLimit) {
            m_gate.wait();
            m_waitersBlocked -= m_waitersGone;
            m_gate.release();
            m_waitersGone = 0;
        }
    }
    m_unblockLock.unlock();

    if (openGate) {
        for (int32_t i = 0; i < leftOver; ++i)
            m_queue.wait();
        m_gate.release();
    }

    lock.lock();
    return woken;
}

void CondVar::notify(bool all)
{
    m_unblockLock.lock();
    if (m_waitersToUnblock != 0) {
        // A wake-up is in progress and the gate is taken: add to it.
        if (m_waitersBlocked != 0) {
            int32_t picked = all ? m_waitersBlocked.load() : 1;
            m_waitersBlocked -= picked;
            m_waitersToUnblock += picked;
            m_queue.release(picked);
        }
        m_unblockLock.unlock();
        return;
    }
    if (m_waitersBlocked > m_waitersGone) {
        m_gate.wait(); // held until the last picked waiter has woken
        m_waitersBlocked -= m_waitersGone;
        m_waitersGone = 0;
        int32_t picked = all ? m_waitersBlocked.load() : 1;
        m_waitersBlocked -= picked;
        m_waitersToUnblock = picked;
        m_queue.release(picked);
    }
    m_unblockLock.unlock();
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
    m_threadCount = size_t(threadCount);

    m_threads = static_cast<ThreadEntry*>(std::calloc(m_threadCount, sizeof(ThreadEntry)));
    if (!m_threads)
        fatalError("out of memory");
    for (size_t i = 0; i < m_threadCount; ++i) {
        auto* record = static_cast<StartRecord*>(std::malloc(sizeof(StartRecord)));
        if (!record)
            fatalError("out of memory");
        *record = StartRecord{nullptr, nullptr, this, workerRoutine, int32_t(i)};
        m_threads[i].start = record;
        m_threads[i].stackSize = stackSize;
    }
    for (size_t i = 0; i < m_threadCount; ++i) {
        ThreadEntry& entry = m_threads[i];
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
        pool->m_workLock.lock();
        int32_t n;
        for (;;) {
            n = pool->m_nextTask;
            if (n < pool->m_taskCount)
                break; // the current set is finished first, even when stopping
            if (pool->m_stop) {
                pool->m_workLock.unlock();
                return;
            }
            pool->m_workCondition.wait(pool->m_workLock);
        }
        pool->m_nextTask = n + 1;
        PoolTask task = pool->m_task;
        pool->m_workLock.unlock();

        task.function(task.context, n, workerIndex);

        pool->m_doneLock.lock();
        pool->m_tasksDone++;
        pool->m_doneLock.unlock();
        pool->m_doneCondition.notify(false);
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
    if (m_threadCount == 0) {
        // Shut down: nobody else is left to run them.
        for (int32_t i = 0; i < count; ++i)
            task.function(task.context, i, 0);
        return;
    }
    {
        std::lock_guard<FastMutex> guard(m_doneLock);
        m_tasksDone = 0;
    }
    {
        std::lock_guard<FastMutex> guard(m_workLock);
        m_task = task;
        m_taskCount = count;
        m_nextTask = 0;
    }
    if (size_t(count) < m_threadCount) {
        for (int32_t i = 0; i < count; ++i)
            m_workCondition.notify(false);
    } else {
        m_workCondition.notify(true);
    }
    m_started = true;
}

void ThreadPool::waitParallel()
{
    if (!m_started)
        return;
    std::lock_guard<FastMutex> guard(m_doneLock);
    while (m_tasksDone < m_taskCount)
        m_doneCondition.wait(m_doneLock);
    m_started = false;
}

size_t ThreadPool::threadCount() const
{
    return m_threadCount;
}

void ThreadPool::shutdown()
{
    if (m_threadCount == 0 && !m_threads)
        return;
    {
        std::lock_guard<FastMutex> guard(m_workLock);
        m_stop = true;
    }
    m_workCondition.notify(true);
    for (size_t i = 0; i < m_threadCount; ++i) {
        if (!os::joinThread(m_threads[i].thread))
            fatalError("thread join failed");
    }
    for (size_t i = 0; i < m_threadCount; ++i)
        std::free(m_threads[i].start);
    std::free(m_threads);
    m_threads = nullptr;
    m_threadCount = 0;
    m_started = false;
}

} // namespace plugkit
