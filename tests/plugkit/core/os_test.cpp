/*
 * Exercises the plugkit::os wrappers: counting semaphores with a maximum, timed and infinite
 * waits, threads created suspended and then resumed and joined, processor and performance
 * counters, and reentrant critical sections. Each test creates its object, drives it through a
 * fixed sequence of calls and destroys it, and the destroy calls also take nullptr. The thread
 * tests check that a release or a resume on one thread is seen on another.
 */
#include "plugkit/core/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace plugkit::os;

TEST(OsSemaphore, CountsUpToTheMaximum)
{
    Semaphore* s = createSemaphore(1, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(waitSemaphore(s, 0), WaitResult::signaled);
    EXPECT_EQ(waitSemaphore(s, 0), WaitResult::timedOut);
    // The two waits above left the count at 0, so releasing 2 gives 2, within the maximum of 3.
    EXPECT_TRUE(releaseSemaphore(s, 2));
    EXPECT_FALSE(releaseSemaphore(s, 2)); // would pass 3: refused, count stays 2
    // 2 + 1 reaches the maximum of 3 exactly, so this release is accepted.
    EXPECT_TRUE(releaseSemaphore(s, 1));
    EXPECT_FALSE(releaseSemaphore(s, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(waitSemaphore(s, kInfinite), WaitResult::signaled);
    EXPECT_EQ(waitSemaphore(s, 0), WaitResult::timedOut);
    destroySemaphore(s);
    destroySemaphore(nullptr);

    // Rejected: an initial count above the maximum, a negative initial count, and a maximum of 0.
    EXPECT_EQ(createSemaphore(2, 1), nullptr);
    EXPECT_EQ(createSemaphore(-1, 1), nullptr);
    EXPECT_EQ(createSemaphore(0, 0), nullptr);
}

TEST(OsSemaphore, TimedWaitExpires)
{
    // The count starts at 0 and nothing releases it, so the timed wait can only expire.
    Semaphore* s = createSemaphore(0, 0x7FFFFFFF);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitSemaphore(s, 30), WaitResult::timedOut);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(20)); // timer granularity under wine
    destroySemaphore(s);
}

TEST(OsThreads, SemaphoreWakesWaiterOnOtherThread)
{
    Semaphore* s = createSemaphore(0, 10);
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        for (int i = 0; i < 5; ++i)
            if (waitSemaphore(s, kInfinite) == WaitResult::signaled)
                woken++;
    });
    // Five releases in all match the waiter's five waits, and the maximum of 10 means none is
    // refused even if the waiter has consumed nothing yet.
    EXPECT_TRUE(releaseSemaphore(s, 2));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(releaseSemaphore(s, 1));
    waiter.join();
    EXPECT_EQ(woken.load(), 5);
    destroySemaphore(s);
}

namespace {

struct StartProbe {
    std::atomic<bool> ran{false};
};

uint32_t markRan(void* context)
{
    static_cast<StartProbe*>(context)->ran = true;
    return 0;
}

} // namespace

TEST(OsThreads, ThreadStartsSuspendedAndJoins)
{
    // A stack size of 0 and an explicit 256 KiB size both go through the same checks.
    const size_t stackSizes[] = {0, 256 * 1024};
    for (size_t stackSize : stackSizes) {
        StartProbe probe;
        Thread* thread = createSuspendedThread(markRan, &probe, stackSize);
        ASSERT_NE(thread, nullptr);
        // The pause gives a thread that started running early the time to set the flag before it
        // is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(probe.ran.load());
        ASSERT_TRUE(resumeThread(thread));
        EXPECT_TRUE(joinThread(thread));
        EXPECT_TRUE(probe.ran.load());
    }
}

TEST(OsCounters, ProcessorsAndCounters)
{
    EXPECT_GE(processorCount(), 1);
    EXPECT_GT(performanceFrequency(), 0u);
    uint64_t a = performanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint64_t b = performanceCounter();
    EXPECT_GT(b, a);
    uint64_t t0 = readTimeStampCounter();
    uint64_t t1 = readTimeStampCounter();
    // The OR only requires that at least one of the two reads is nonzero.
    EXPECT_NE(t0 | t1, 0u);
}

TEST(OsCriticalSection, ReentrantAndTry)
{
    CriticalSection* section = createCriticalSection();
    ASSERT_NE(section, nullptr);
    enterCriticalSection(section);
    // The section is already held by this thread, so the try succeeds, and the two leaves below
    // balance the enter and the try.
    EXPECT_TRUE(tryEnterCriticalSection(section));
    leaveCriticalSection(section);
    leaveCriticalSection(section);
    destroyCriticalSection(section);
    destroyCriticalSection(nullptr);
}
