// The stable sort must not touch the heap. This program replaces the global
// allocation functions (and, on glibc builds without sanitizers, malloc,
// calloc, realloc and memalign) with counting forwarders: replacing them is a
// whole-program act, hence a test program of its own.
#include "plugkit/core/sort.h"

#include "tests/plugkit/core/sort_cases.h"

#include "tests/support/heapcount_malloc.h"
#include "tests/support/heapcount_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using heapcount::AllocationCount;

// The counter sees what a sort with a temporary buffer does.
TEST(StableSortHeap, CounterSeesStandardStableSort)
{
    std::vector<sorttest::Item> items = sorttest::makeItems(1000, 0, sorttest::Arrangement::random, 3);
    long count = 0;
    {
        AllocationCount counter;
        std::stable_sort(items.begin(), items.end(),
                         [](const sorttest::Item& a, const sorttest::Item& b) { return a.key < b.key; });
        count = counter.value();
    }
    EXPECT_GT(count, 0);
}

TEST(StableSortHeap, NoAllocationOnTable)
{
    uint32_t seed = 1;
    for (int32_t size : sorttest::kSizes) {
        for (int32_t distinct : sorttest::kDistinct) {
            for (sorttest::Arrangement arrangement : sorttest::kArrangements) {
                std::vector<sorttest::Item> items = sorttest::makeItems(size, distinct, arrangement, seed++);
                const std::vector<sorttest::Item> expected = sorttest::modelSorted(items);
                long count = 0;
                {
                    AllocationCount counter;
                    plugkit::stableSortInPlace(items.data(), size, sorttest::CompareKeys{});
                    count = counter.value();
                }
                EXPECT_EQ(count, 0) << "size " << size << ", distinct " << distinct << ", "
                                    << sorttest::arrangementName(arrangement);
                EXPECT_EQ(items, expected);
            }
        }
    }
}

TEST(StableSortHeap, NoAllocationWithExternalBuffer)
{
    std::vector<sorttest::Item> items = sorttest::makeItems(4099, 0, sorttest::Arrangement::random, 11);
    std::vector<sorttest::Item> buffer(64);
    long count = 0;
    {
        AllocationCount counter;
        plugkit::stableSortInPlace(items.data(), 4099, sorttest::CompareKeys{}, buffer.data(), 64);
        count = counter.value();
    }
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [](const sorttest::Item& a, const sorttest::Item& b) { return a.key < b.key; }));
}
