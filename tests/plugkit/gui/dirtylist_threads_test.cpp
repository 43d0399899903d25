// Several threads mark areas dirty while the UI thread drains the list.
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/gui/element.h"

using namespace plugkit;

namespace {

constexpr int32_t kGrid = 64;

// Adds each rectangle's pixels to counts (a kGrid × kGrid grid).
void paintCounts(const IntRect* rects, size_t count, std::vector<int32_t>& counts)
{
    for (size_t i = 0; i < count; ++i)
        for (int32_t y = rects[i].minY; y < rects[i].maxY; ++y)
            for (int32_t x = rects[i].minX; x < rects[i].maxX; ++x)
                counts[size_t(y * kGrid + x)] += 1;
}

TEST(DirtyListThreads, InsertersAndADrainingUIThread)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1500;
    DirtyList list;
    std::vector<std::vector<IntRect>> inserted(kThreads);
    std::atomic<int> running{kThreads};
    // Halfway through, each inserter waits for the UI thread's first drain, so
    // that at least one drain falls while all of them are still inserting.
    std::atomic<int> drains{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(uint32_t(100 + t));
            std::uniform_int_distribution<int32_t> corner(0, kGrid - 1);
            std::uniform_int_distribution<int32_t> extent(-2, 12); // some empty and inverted
            for (int i = 0; i < kPerThread; ++i) {
                if (i == kPerThread / 2)
                    while (drains.load() == 0)
                        std::this_thread::yield();
                const int32_t x = corner(random), y = corner(random);
                IntRect r{x, y, std::min(kGrid, x + extent(random)), std::min(kGrid, y + extent(random))};
                inserted[size_t(t)].push_back(r);
                list.insertRect(r);
            }
            running.fetch_sub(1);
        });
    }

    std::vector<int32_t> drainedUnion(kGrid * kGrid, 0);
    Vec<IntRect> batch;
    int32_t emptyRects = 0, overlaps = 0;
    bool last = false;
    while (!last) {
        last = running.load() == 0; // one more drain after every thread finished
        batch.clear();
        list.drainInto(batch);
        drains.fetch_add(1);
        // One drain holds pairwise disjoint, non-empty rectangles.
        std::vector<int32_t> counts(kGrid * kGrid, 0);
        paintCounts(batch.ptr(), batch.length(), counts);
        for (const IntRect& r : batch)
            emptyRects += r.isEmpty();
        for (int32_t c : counts)
            overlaps += c > 1;
        paintCounts(batch.ptr(), batch.length(), drainedUnion);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(emptyRects, 0);
    EXPECT_EQ(overlaps, 0);

    std::vector<int32_t> insertedUnion(kGrid * kGrid, 0);
    for (const auto& rects : inserted)
        for (const IntRect& r : rects)
            if (!r.isEmpty())
                paintCounts(&r, 1, insertedUnion);
    for (size_t i = 0; i < insertedUnion.size(); ++i)
        ASSERT_EQ(drainedUnion[i] > 0, insertedUnion[i] > 0) << "pixel " << i;
    EXPECT_GT(drains.load(), 1);
}

} // namespace
