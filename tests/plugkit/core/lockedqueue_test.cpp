#include "plugkit/core/lockedqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

using plugkit::BlockingQueue;

namespace {

struct Message {
    int32_t kind = 0;
    float sampleRate = NAN; // unset until a reset gives one
    int32_t value = 0;
};

struct Tagged {
    int32_t producer;
    int32_t sequence;
};

} // namespace

TEST(BlockingQueue, PopFromEmptyGivesTheDefaultItem)
{
    BlockingQueue<Message> queue(4);
    Message out{7, 44100.0f, 9};
    EXPECT_FALSE(queue.popFront(out));
    EXPECT_EQ(out.kind, 0);
    EXPECT_TRUE(std::isnan(out.sampleRate));
    EXPECT_EQ(out.value, 0);
}

TEST(BlockingQueue, FirstInFirstOut)
{
    BlockingQueue<Message> queue(8);
    queue.pushBack({1, 48000.0f, 10});
    queue.pushBack({2, 0.0f, 20});
    queue.pushBack({3, 0.0f, 30});
    Message out;
    for (int32_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(queue.popFront(out));
        EXPECT_EQ(out.kind, expected);
        EXPECT_EQ(out.value, expected * 10);
    }
    EXPECT_EQ(queue.popFront(out), false);
}

TEST(BlockingQueue, RingWrapsAgainstModel)
{
    // Interleaved pushes and pops over a capacity of 3, checked against a
    // deque; every pop, failed or not, is counted, and the consumer's pending
    // count is the deque's size.
    BlockingQueue<int32_t> queue(3);
    std::deque<int32_t> model;
    uint32_t random = 12345;
    int32_t next = 0;
    uint64_t pops = 0;
    EXPECT_EQ(queue.popCalls(), 0u);
    for (int step = 0; step < 2000; ++step) {
        random = random * 1103515245u + 12345u;
        if ((random >> 16) % 2 == 0) {
            bool pushed = queue.tryPushBack(next);
            EXPECT_EQ(pushed, model.size() < 3);
            if (pushed)
                model.push_back(next);
            next++;
        } else {
            int32_t out = -1;
            bool popped = queue.popFront(out);
            ++pops;
            ASSERT_EQ(popped, !model.empty());
            if (popped) {
                EXPECT_EQ(out, model.front());
                model.pop_front();
            } else {
                EXPECT_EQ(out, 0);
            }
        }
        ASSERT_EQ(queue.popCalls(), pops);
        ASSERT_EQ(queue.pendingForConsumer(), model.size());
    }
}

namespace {

// Lets a test act at the moment the first push has stored its item and
// released the ring's lock, as another producer and the consumer could while
// that producer's thread is stopped there.
struct ActWhileTheFirstPushIsUnderWay {
    std::function<void()>* act;
    int32_t* calls;
    void itemStored()
    {
        if ((*calls)++ == 0)
            (*act)();
    }
};

} // namespace

// A producer stops after storing its item; a second producer pushes and
// returns; the consumer then looks. Both items count as pending, both pop, in
// the order the pushes took the lock, and the queue counts its slots as before
// once the first push has ended.
TEST(BlockingQueue, APushThatReturnedCanBePoppedWhileAnEarlierPushIsUnderWay)
{
    std::function<void()> act;
    int32_t calls = 0;
    BlockingQueue<int32_t, ActWhileTheFirstPushIsUnderWay> queue(4, {&act, &calls});
    std::vector<int32_t> popped;
    uint64_t pendingSeen = 0;
    act = [&] {
        queue.pushBack(2); // returns while the push of 1 is under way
        pendingSeen = queue.pendingForConsumer();
        for (uint64_t n = 0; n < pendingSeen; ++n) {
            int32_t out = -1;
            if (queue.popFront(out))
                popped.push_back(out);
        }
    };
    queue.pushBack(1);
    EXPECT_EQ(pendingSeen, 2u);
    EXPECT_EQ(popped, (std::vector<int32_t>{1, 2}));
    // Nothing is left, and the ring holds exactly its capacity again.
    int32_t out = -1;
    EXPECT_EQ(queue.pendingForConsumer(), 0u);
    EXPECT_FALSE(queue.popFront(out));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.tryPushBack(10 + i)) << i;
    EXPECT_FALSE(queue.tryPushBack(99));
    EXPECT_EQ(queue.pendingForConsumer(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.popFront(out));
        EXPECT_EQ(out, 10 + i);
    }
    EXPECT_FALSE(queue.popFront(out));
    // And it is destroyed with an item in it, the same way.
    act = [&] { queue.pushBack(3); };
    calls = 0;
    queue.pushBack(4);
    EXPECT_EQ(queue.pendingForConsumer(), 2u);
}

TEST(BlockingQueue, ZeroCapacityAdmitsNothing)
{
    BlockingQueue<int32_t> queue(0);
    EXPECT_FALSE(queue.tryPushBack(1));
    int32_t out = 5;
    EXPECT_FALSE(queue.popFront(out));
    EXPECT_EQ(out, 0);
}

TEST(BlockingQueue, DestroyingAFullQueueReturns)
{
    auto* queue = new BlockingQueue<Message>(4);
    for (int32_t i = 0; i < 4; ++i)
        queue->pushBack({i, 0.0f, i});
    EXPECT_FALSE(queue->tryPushBack({}));
    delete queue; // drains without reading; asan checks the release
}

#ifndef _WIN32
TEST(BlockingQueueDeathTest, ImpossibleCapacityIsFatal)
{
    EXPECT_DEATH(BlockingQueue<uint64_t> q(SIZE_MAX / 4), "");
    EXPECT_DEATH(BlockingQueue<uint8_t> q(size_t(0x7FFFFFFF) + 1), "");
}
#endif

TEST(QueueThreads, PushWaitsWhenFull)
{
    BlockingQueue<int32_t> queue(2);
    queue.pushBack(1);
    queue.pushBack(2);
    std::atomic<bool> thirdPushed{false};
    std::thread producer([&] {
        queue.pushBack(3);
        thirdPushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(thirdPushed.load());
    int32_t out = 0;
    ASSERT_TRUE(queue.popFront(out));
    EXPECT_EQ(out, 1);
    producer.join();
    EXPECT_TRUE(thirdPushed.load());
    ASSERT_TRUE(queue.popFront(out));
    EXPECT_EQ(out, 2);
    ASSERT_TRUE(queue.popFront(out));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(queue.popFront(out));
}

namespace {

constexpr int32_t kProducers = 4;
constexpr int32_t kItems = 10000;

// kProducers threads, each pushing {p, 0} ... {p, kItems - 1}, then adding 1
// to finished when given.
std::vector<std::thread> startProducers(BlockingQueue<Tagged>& queue, std::atomic<int32_t>* finished = nullptr)
{
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p, finished] {
            for (int32_t i = 0; i < kItems; ++i)
                queue.pushBack({p, i});
            if (finished != nullptr)
                finished->fetch_add(1);
        });
    }
    return producers;
}

} // namespace

TEST(QueueThreads, FourProducersArriveOnceInOrder)
{
    BlockingQueue<Tagged> queue(64);
    std::vector<std::thread> producers = startProducers(queue);
    // The consumer never waits in the queue; it polls like the audio thread.
    int32_t nextExpected[kProducers] = {};
    int32_t received = 0;
    bool inOrder = true;
    while (received < kProducers * kItems) {
        Tagged item;
        if (!queue.popFront(item)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(item.producer, 0);
        ASSERT_LT(item.producer, kProducers);
        if (item.sequence != nextExpected[item.producer])
            inOrder = false;
        nextExpected[item.producer] = item.sequence + 1;
        received++;
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_TRUE(inOrder);
    for (int32_t p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextExpected[p], kItems);
    Tagged extra;
    EXPECT_FALSE(queue.popFront(extra));
}

// Producers keep pushing while the consumer pops exactly what its pending
// count says: every one of those pops succeeds, and everything arrives once,
// in each producer's order, with no pop beyond the count.
TEST(QueueThreads, WhatIsPendingCanAlwaysBePopped)
{
    BlockingQueue<Tagged> queue(64);
    std::atomic<int32_t> finished{0};
    std::vector<std::thread> producers = startProducers(queue, &finished);
    int32_t nextExpected[kProducers] = {};
    int32_t received = 0;
    int32_t failedPops = 0;
    bool inOrder = true;
    while (received < kProducers * kItems) {
        const uint64_t pending = queue.pendingForConsumer();
        EXPECT_LE(pending, 64u);
        for (uint64_t n = 0; n < pending; ++n) {
            Tagged item;
            if (!queue.popFront(item)) {
                ++failedPops;
                break;
            }
            if (item.producer < 0 || item.producer >= kProducers || item.sequence != nextExpected[item.producer])
                inOrder = false;
            else
                nextExpected[item.producer] = item.sequence + 1;
            ++received;
        }
        if (pending == 0)
            std::this_thread::yield();
        if (failedPops != 0)
            break;
    }
    // A queue that failed a pop ends the loop early, with producers waiting
    // for room: what is left is taken until they have all ended, so that the
    // test fails here and now rather than at the program's time limit.
    const int32_t popCallsBeforeDraining = int32_t(queue.popCalls());
    int32_t drained = 0;
    Tagged item;
    while (finished.load() < kProducers) {
        if (queue.popFront(item))
            ++drained;
        else
            std::this_thread::yield();
    }
    while (queue.popFront(item))
        ++drained;
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(failedPops, 0);
    EXPECT_EQ(drained, 0);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(popCallsBeforeDraining, received);
    EXPECT_EQ(queue.pendingForConsumer(), 0u);
}
