#include "plugkit/core/thread.h"

#include "plugkit/core/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace plugkit;

TEST(CondVarThreads, TimeoutReturnsFalseWithLockHeld)
{
    FastMutex lock;
    CondVar condition;
    lock.lock();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition.wait(lock, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    bool otherGotIt = true;
    std::thread([&] {
        otherGotIt = lock.tryLock();
        if (otherGotIt)
            lock.unlock();
    }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_FALSE(condition.wait(lock, 0));
    lock.unlock();
}

TEST(CondVarThreads, NotifyWithoutWaitersIsForgotten)
{
    FastMutex lock;
    CondVar condition;
    condition.notify(false);
    condition.notify(true);
    std::lock_guard<FastMutex> guard(lock);
    EXPECT_FALSE(condition.wait(lock, 10)); // no stale wake-up
}

TEST(CondVarThreads, NotifyOneWakesOneAndAllWakesAll)
{
    FastMutex lock;
    CondVar condition;
    constexpr int kWaiters = 6;
    int registered = 0; // guarded by lock
    int tickets = 0;    // guarded by lock
    int woken = 0;      // guarded by lock
    int returns = 0;    // guarded by lock: waits that ended
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            std::lock_guard<FastMutex> guard(lock);
            registered++;
            while (tickets == 0) {
                condition.wait(lock);
                returns++;
            }
            tickets--;
            woken++;
        });
    }
    auto registeredCount = [&] {
        std::lock_guard<FastMutex> guard(lock);
        return registered;
    };
    while (registeredCount() < kWaiters)
        std::this_thread::yield();
    {
        std::lock_guard<FastMutex> guard(lock);
        tickets = 1;
        condition.notify(false);
    }
    auto wokenCount = [&] {
        std::lock_guard<FastMutex> guard(lock);
        return woken;
    };
    while (wokenCount() < 1)
        std::this_thread::yield();
    // A chance for a second waiter that the notify of one wrongly woke to
    // show: however long it takes, exactly one wait has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<FastMutex> guard(lock);
        EXPECT_EQ(woken, 1);
        EXPECT_EQ(returns, 1);
    }
    {
        std::lock_guard<FastMutex> guard(lock);
        tickets = kWaiters - 1;
        condition.notify(true);
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken, kWaiters);
}

TEST(CondVarThreads, TimeoutsRacingNotifiesEndAndLoseNothing)
{
    // Waiters with short time-outs come and go while patient waiters are
    // notified one by one and all at once. Afterwards the counts must still be
    // exact: a registered waiter is woken by a single notify, and nothing is
    // left over to wake a later waiter for nothing.
    //
    // A notify is issued only once the patient waiters have taken every
    // wake-up owed so far, so that each one meets a patient waiter asleep and
    // races the time-outs of the others. A notify of one may wake a timing-out
    // waiter instead (any waiter may take it); the patient one then stays
    // asleep with a wake-up owed, and the notify is issued again.
    FastMutex lock;
    CondVar condition;
    for (int storm = 0; storm < 2; ++storm) {
        std::atomic<bool> stopTimers{false};
        int pending = 0; // guarded by lock: wake-ups owed to the patient waiters
        int served = 0;  // guarded by lock

        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i) {
            threads.emplace_back([&, i] {
                while (!stopTimers.load()) {
                    {
                        std::lock_guard<FastMutex> guard(lock);
                        condition.wait(lock, uint32_t(i % 2)); // 0 and 1 ms
                    }
                    // On a loaded machine the time-outs of 0 ms would otherwise
                    // keep the patient waiters and the notifier from running.
                    std::this_thread::yield();
                }
            });
        }
        constexpr int kPatient = 2;
        constexpr int kRounds = 250;
        for (int i = 0; i < kPatient; ++i) {
            threads.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    std::lock_guard<FastMutex> guard(lock);
                    while (pending == 0)
                        condition.wait(lock);
                    pending--;
                    served++;
                }
            });
        }
        int round = 0;
        int64_t unserved = 0;
        while (round < kRounds * kPatient) {
            {
                std::lock_guard<FastMutex> guard(lock);
                if (pending == 0) {
                    pending++;
                    condition.notify(round % 5 == 0);
                    round++;
                    continue;
                }
                if (++unserved % 64 == 0)
                    condition.notify(false); // the wake-up may have gone to a timing-out waiter
            }
            std::this_thread::yield();
        }
        for (;;) {
            {
                std::lock_guard<FastMutex> guard(lock);
                if (served == kRounds * kPatient)
                    break;
                condition.notify(false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopTimers = true;
        for (std::thread& t : threads)
            t.join();
    }

    // Exactness afterwards: one notify wakes one registered waiter, every time.
    for (int round = 0; round < 50; ++round) {
        bool ready = false;   // guarded by lock
        bool waiting = false; // guarded by lock
        std::thread waiter([&] {
            std::lock_guard<FastMutex> guard(lock);
            waiting = true;
            while (!ready)
                EXPECT_TRUE(condition.wait(lock)); // woken only by the notify
        });
        for (;;) {
            {
                std::lock_guard<FastMutex> guard(lock);
                if (waiting) {
                    // The waiter registered before it let go of the lock.
                    ready = true;
                    condition.notify(false);
                    break;
                }
            }
            std::this_thread::yield(); // let the waiter have the lock
        }
        waiter.join();
    }
    std::lock_guard<FastMutex> guard(lock);
    EXPECT_FALSE(condition.wait(lock, 5)); // nothing left over
}

TEST(PoolThreads, ThreadCountTable)
{
    int32_t processors = std::max(os::processorCount(), 1);
    struct Case {
        int32_t threadCount, maxThreads;
        size_t expected;
    };
    const Case cases[] = {
        {0, 2, size_t(std::min(processors, 2))}, {0, 0, size_t(processors)}, {3, 0, 3}, {5, 2, 2}, {1, 4, 1},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.threadCount, c.maxThreads, 0);
        EXPECT_EQ(pool.threadCount(), c.expected) << c.threadCount << " " << c.maxThreads;
    }
}

TEST(PoolThreads, CountOneRunsOnTheCaller)
{
    ThreadPool pool(2, 0, 0);
    std::thread::id ranOn;
    int32_t taskIndex = -1, threadIndex = -1;
    pool.runParallel(
        [&](int32_t task, int32_t thread) {
            ranOn = std::this_thread::get_id();
            taskIndex = task;
            threadIndex = thread;
        },
        1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(taskIndex, 0);
    EXPECT_EQ(threadIndex, 0);
}

TEST(PoolThreads, EveryIndexRunsOnceBeforeReturn)
{
    struct Case {
        int32_t workers, count;
    };
    const Case cases[] = {{2, 5}, {1, 7}, {2, 2}, {4, 3}, {4, 1000}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " tasks");
        ThreadPool pool(c.workers, 0, 0);
        std::vector<std::atomic<int32_t>> runs(size_t(c.count) + 1);
        std::atomic<int32_t> badThreadIndex{0};
        auto task = [&](int32_t taskIndex, int32_t threadIndex) {
            if (threadIndex < 0 || threadIndex >= c.workers)
                badThreadIndex++;
            std::this_thread::sleep_for(std::chrono::microseconds(taskIndex % 3 == 0 ? 500 : 0));
            runs[size_t(taskIndex)]++;
        };
        pool.runParallel(task, c.count);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "task " << i;
        EXPECT_EQ(runs[size_t(c.count)].load(), 0);
        EXPECT_EQ(badThreadIndex.load(), 0);
    }
}

TEST(PoolThreads, ManySetsInARow)
{
    ThreadPool pool(2, 0, 0);
    std::atomic<int64_t> sum{0};
    for (int32_t set = 0; set < 2000; ++set) {
        int32_t count = 2 + set % 4;
        pool.runParallel([&](int32_t taskIndex, int32_t) { sum += taskIndex + 1; }, count);
    }
    int64_t expected = 0;
    for (int32_t set = 0; set < 2000; ++set) {
        int32_t count = 2 + set % 4;
        expected += int64_t(count) * (count + 1) / 2;
    }
    EXPECT_EQ(sum.load(), expected);
}

TEST(PoolThreads, AsyncThenWait)
{
    ThreadPool pool(3, 0, 256 * 1024);
    pool.waitParallel(); // nothing started: returns at once
    std::atomic<int32_t> done{0};
    auto task = [&](int32_t, int32_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        done++;
    };
    pool.runParallelAsync(task, 0);
    pool.waitParallel();
    EXPECT_EQ(done.load(), 0);
    pool.runParallelAsync(task, 9);
    pool.waitParallel();
    EXPECT_EQ(done.load(), 9);
    pool.waitParallel(); // already waited for
}

TEST(PoolThreads, ShutdownFinishesTheSetAndJoins)
{
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> running{0};
    auto task = [&](int32_t, int32_t) {
        running++;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done++;
        running--;
    };
    {
        ThreadPool pool(2, 0, 0);
        pool.runParallelAsync(task, 6);
        pool.shutdown();
        EXPECT_EQ(done.load(), 6);
        EXPECT_EQ(running.load(), 0);
        EXPECT_EQ(pool.threadCount(), 0u);
        pool.shutdown();           // again: nothing to do
        pool.runParallel(task, 2); // no workers left: runs on the caller
        EXPECT_EQ(done.load(), 8);
    }
    {
        ThreadPool idle(0, 2, 0); // destroyed while idle
    }
}
