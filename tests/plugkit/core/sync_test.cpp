#include "plugkit/core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using plugkit::FastMutex;
using plugkit::TripleBuffer;

namespace {

// A value whose fields all follow from its number, so that a torn copy shows.
struct Reading {
    uint32_t number = 0;
    uint32_t twice = 0;
    uint64_t square = 0;
    float third = 0.0f;
    static Reading of(uint32_t n) { return {n, 2 * n, uint64_t(n) * n, float(n) / 3.0f}; }
    bool whole() const
    {
        return twice == 2 * number && square == uint64_t(number) * number && third == float(number) / 3.0f;
    }
};

} // namespace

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

TEST(TripleBuffer, TheReaderTakesTheLatestValueOnce)
{
    TripleBuffer<Reading> buffer;
    Reading out = Reading::of(99);
    EXPECT_FALSE(buffer.takeLatest(out)); // nothing published yet
    EXPECT_EQ(out.number, 99u);
    // Each row: values published, then whether a take finds one and which.
    struct Step {
        std::vector<uint32_t> published;
        bool taken;
        uint32_t number;
    };
    const Step steps[] = {
        {{1}, true, 1}, {{}, false, 1}, {{2, 3}, true, 3}, {{4, 5, 6, 7}, true, 7}, {{}, false, 7}, {{8}, true, 8},
    };
    for (const Step& step : steps) {
        for (uint32_t n : step.published)
            buffer.publish(Reading::of(n));
        EXPECT_EQ(buffer.takeLatest(out), step.taken);
        EXPECT_EQ(out.number, step.number);
        EXPECT_TRUE(out.whole());
    }
}

// One writer publishes numbered values as fast as it can while the reader
// takes them: every value taken is whole and newer than the one before, and
// the last one published is taken after the writer ends.
TEST(TripleBufferThreads, TheReaderSeesWholeValuesInOrder)
{
    constexpr uint32_t kValues = 200000;
    TripleBuffer<Reading> buffer;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t n = 1; n <= kValues; ++n)
            buffer.publish(Reading::of(n));
        done.store(true);
    });
    uint32_t last = 0;
    int torn = 0, backwards = 0;
    Reading out;
    while (!done.load()) {
        if (!buffer.takeLatest(out))
            continue;
        torn += out.whole() ? 0 : 1;
        backwards += out.number > last ? 0 : 1;
        last = out.number;
    }
    writer.join();
    if (last != kValues) {
        ASSERT_TRUE(buffer.takeLatest(out));
        EXPECT_TRUE(out.whole());
        last = out.number;
    }
    EXPECT_EQ(last, kValues);
    EXPECT_FALSE(buffer.takeLatest(out));
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
}
