#pragma once
// Inputs for the stable sort tests: (key, original index) pairs with an exact
// number of distinct keys, in sorted, reversed or random order.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace sorttest {

struct Item {
    int32_t key;
    int32_t index;
    bool operator==(const Item&) const = default;
};

enum class Arrangement { sorted, reversed, random };

inline const char* arrangementName(Arrangement a)
{
    switch (a) {
    case Arrangement::sorted:
        return "sorted";
    case Arrangement::reversed:
        return "reversed";
    case Arrangement::random:
        return "random";
    }
    return "?";
}

// distinct 0 means every key distinct; otherwise exactly min(distinct, size)
// different keys occur.
inline std::vector<Item> makeItems(int32_t size, int32_t distinct, Arrangement arrangement, uint32_t seed)
{
    if (distinct <= 0 || distinct > size) {
        distinct = size;
    }
    std::vector<int32_t> keys(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        // Spread over negative and positive values.
        keys[static_cast<size_t>(i)] = (i % distinct) * 7919 - 50000;
    }
    std::mt19937 rng(seed);
    switch (arrangement) {
    case Arrangement::sorted:
        std::sort(keys.begin(), keys.end());
        break;
    case Arrangement::reversed:
        std::sort(keys.begin(), keys.end(), std::greater<int32_t>());
        break;
    case Arrangement::random:
        std::shuffle(keys.begin(), keys.end(), rng);
        break;
    }
    std::vector<Item> items(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        items[static_cast<size_t>(i)] = Item{keys[static_cast<size_t>(i)], i};
    }
    return items;
}

// The comparison as callers write it: -1, 0, 1.
struct CompareKeys {
    int32_t operator()(const Item& a, const Item& b) const { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }
};

// Only the sign may matter: the extremes of the result range.
struct CompareKeysExtreme {
    int32_t operator()(const Item& a, const Item& b) const
    {
        if (a.key < b.key) {
            return std::numeric_limits<int32_t>::min();
        }
        return a.key > b.key ? std::numeric_limits<int32_t>::max() : 0;
    }
};

// The independent model: the standard library's stable sort.
inline std::vector<Item> modelSorted(std::vector<Item> items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    return items;
}

constexpr int32_t kSizes[] = {0, 1, 15, 16, 17, 100, 1000, 4099};
constexpr int32_t kDistinct[] = {1, 3, 4, 10, 11, 0};
constexpr Arrangement kArrangements[] = {Arrangement::sorted, Arrangement::reversed, Arrangement::random};

} // namespace sorttest
