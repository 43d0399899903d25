#include "plugkit/core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using plugkit::FastMutex;

TEST(FastMutex, ReentrantForTheHolder)
{
    FastMutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    mutex.unlock();
    mutex.unlock();
    {
        std::lock_guard<FastMutex> guard(mutex);
        std::unique_lock<FastMutex> again(mutex);
    }
}

TEST(FastMutexThreads, HeldLockExcludesOtherThreads)
{
    FastMutex mutex;
    mutex.lock();
    mutex.lock();
    bool acquired = true;
    std::thread([&] { acquired = mutex.tryLock(); }).join();
    EXPECT_FALSE(acquired);
    mutex.unlock();
    std::thread([&] { acquired = mutex.tryLock(); }).join();
    EXPECT_FALSE(acquired); // still held once
    mutex.unlock();
    std::thread([&] {
        acquired = mutex.tryLock();
        if (acquired)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(acquired);
}

TEST(FastMutexThreads, CountsExactlyUnderContention)
{
    FastMutex mutex;
    int64_t counter = 0; // guarded by mutex
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<FastMutex> guard(mutex);
                counter++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}
