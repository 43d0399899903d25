// stableSortInPlace against std::stable_sort on 100000 random (key, index)
// pairs, with 16 and with 65536 distinct keys. The allocations counter is
// the number of heap allocations per sort, seen through counting global
// allocation functions.
#include "plugkit/core/sort.h"

#include "tests/support/heapcount_new.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The index keeps each item's position in the input, so among equal keys a stable sort leaves the
// indices ascending.
struct Item {
    int32_t key;
    int32_t index;
};

constexpr int32_t kCount = 100000;

std::vector<Item> makeInput(int32_t distinct)
{
    // The seed depends on the key count, so each argument has its own repeatable input.
    std::mt19937 rng(static_cast<uint32_t>(distinct) * 2654435761u);
    std::vector<Item> items(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        // Keys lie in 0..distinct-1. With 16 keys each appears about 6250 times; with 65536 keys
        // about 1.5 times.
        items[static_cast<size_t>(i)] = Item{static_cast<int32_t>(rng() % static_cast<uint32_t>(distinct)), i};
    }
    return items;
}

template <class Sort>
void runSort(benchmark::State& state, Sort sort)
{
    // Built once per run, outside the timed loop.
    const std::vector<Item> input = makeInput(static_cast<int32_t>(state.range(0)));
    std::vector<Item> work(input.size());
    long allocations = 0;
    const heapcount::AllocationCount counting;
    for (auto _ : state) {
        // Restoring the unsorted input and reading the counter are untimed, so only the sort is
        // measured and counted.
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        const long before = counting.value();
        state.ResumeTiming();
        sort(work);
        state.PauseTiming();
        // Only allocations made inside the sort add to the total.
        allocations += counting.value() - before;
        state.ResumeTiming();
        benchmark::DoNotOptimize(work.data());
    }
    // kAvgIterations divides the total by the iteration count, giving allocations per sort.
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_stableSortInPlace(benchmark::State& state)
{
    runSort(state, [](std::vector<Item>& items) {
        // The three-way comparator returns -1, 0 or 1 and compares keys only, as the less-than
        // comparator below does.
        plugkit::stableSortInPlace(
            items.data(), static_cast<int32_t>(items.size()),
            [](const Item& a, const Item& b) -> int32_t { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); });
    });
}

void BM_std_stable_sort(benchmark::State& state)
{
    runSort(state, [](std::vector<Item>& items) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    });
}

} // namespace

BENCHMARK(BM_stableSortInPlace)->Arg(16)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_std_stable_sort)->Arg(16)->Arg(65536)->Unit(benchmark::kMicrosecond);
