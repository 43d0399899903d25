/*
 * Checks plugkit::stableSortInPlace against std::stable_sort as the model, over generated tables
 * of sizes, distinct-key counts and arrangements, over random shapes, and with external buffers of
 * every length. Items carry their original index, so comparing whole items catches any loss of
 * stability as well as wrong order. The library's own comparators, compareByY0 and
 * compareStackingAscending and compareStackingDescending, are tested on ties, NaN and the int32
 * extremes. Elements with their own move operations and large trivially copyable elements are also
 * sorted against the model.
 */
#include "plugkit/core/sort.h"

#include "tests/plugkit/core/sort_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using plugkit::stableSortInPlace;
using sorttest::Arrangement;
using sorttest::Item;

namespace {

// Takes the items by value, so each call sorts its own copy and the caller's vector stays
// unchanged for the next comparator.
template <class Compare>
void expectSortedLikeModel(std::vector<Item> items, Compare compare, const char* what)
{
    // The expected result must be computed before the in-place sort overwrites items.
    const std::vector<Item> expected = sorttest::modelSorted(items);
    stableSortInPlace(items.data(), static_cast<int32_t>(items.size()), compare);
    EXPECT_EQ(items, expected) << what;
}

} // namespace

TEST(StableSortInPlace, MatchesStandardStableSortOnTable)
{
    // The seed grows by one per case, so every case gets different data while the whole run stays
    // reproducible.
    uint32_t seed = 1;
    for (int32_t size : sorttest::kSizes) {
        for (int32_t distinct : sorttest::kDistinct) {
            for (Arrangement arrangement : sorttest::kArrangements) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", distinct " << distinct << ", "
                                                << sorttest::arrangementName(arrangement));
                const std::vector<Item> items = sorttest::makeItems(size, distinct, arrangement, seed++);
                expectSortedLikeModel(items, sorttest::CompareKeys{}, "unit results");
                // The same input again with a comparator that returns INT32_MIN and INT32_MAX, so
                // any use of the result beyond its sign shows up as a difference.
                expectSortedLikeModel(items, sorttest::CompareKeysExtreme{}, "extreme results");
            }
        }
    }
}

// 17 elements want 11 keys: 11 or more distinct keep an internal buffer, 4 to
// 10 merge without one, fewer than 4 take the lazy sort. Every count of
// distinct values, in every arrangement.
TEST(StableSortInPlace, SeventeenElementsEveryDistinctCount)
{
    // Seeds start at 100 so that these inputs differ from those of the table test.
    uint32_t seed = 100;
    for (int32_t distinct = 1; distinct <= 17; ++distinct) {
        for (Arrangement arrangement : sorttest::kArrangements) {
            SCOPED_TRACE(testing::Message()
                         << "distinct " << distinct << ", " << sorttest::arrangementName(arrangement));
            expectSortedLikeModel(sorttest::makeItems(17, distinct, arrangement, seed++), sorttest::CompareKeys{},
                                  "17 elements");
        }
    }
}

// Many sizes and numbers of distinct values, so that every shape of the last
// irregular block and every block-length choice of the bufferless merge occurs.
TEST(StableSortInPlace, MatchesStandardStableSortOnRandomShapes)
{
    std::mt19937 rng(20261212);
    for (int iteration = 0; iteration < 1500; ++iteration) {
        // The first 1000 iterations use sizes below 400, where small shapes are dense, and the
        // remaining 500 use sizes below 9000.
        const int32_t size = static_cast<int32_t>(rng() % (iteration < 1000 ? 400u : 9000u));
        // distinct falls in 1..size; for size 0 it stays 0, which makeItems treats as every key
        // distinct, giving an empty vector either way.
        const int32_t distinct = size == 0 ? 0 : 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(size));
        // The remainder 0, 1 or 2 maps directly onto sorted, reversed and random.
        const auto arrangement = static_cast<Arrangement>(rng() % 3u);
        SCOPED_TRACE(testing::Message() << "size " << size << ", distinct " << distinct << ", "
                                        << sorttest::arrangementName(arrangement));
        expectSortedLikeModel(sorttest::makeItems(size, distinct, arrangement, rng()), sorttest::CompareKeys{},
                              "random shape");
    }
}

TEST(StableSortInPlace, ExternalBufferOfAnySizeGivesTheSameResult)
{
    const int32_t sizes[] = {16, 17, 100, 1000, 4099};
    const int32_t distincts[] = {4, 11, 40, 0};
    // Lengths range from a single slot up to 4099, the largest size, so some buffers are too small
    // and some hold the whole array.
    const int32_t bufferLengths[] = {1, 2, 3, 4, 7, 8, 31, 64, 4099};
    uint32_t seed = 500;
    for (int32_t size : sizes) {
        for (int32_t distinct : distincts) {
            for (int32_t bufferLength : bufferLengths) {
                SCOPED_TRACE(testing::Message()
                             << "size " << size << ", distinct " << distinct << ", buffer " << bufferLength);
                std::vector<Item> items = sorttest::makeItems(size, distinct, Arrangement::random, seed++);
                const std::vector<Item> expected = sorttest::modelSorted(items);
                // The buffer is filled with index -7, which never occurs in makeItems output, so
                // any buffer slot copied into the result makes the comparison fail.
                std::vector<Item> buffer(static_cast<size_t>(bufferLength), Item{-7, -7});
                stableSortInPlace(items.data(), size, sorttest::CompareKeys{}, buffer.data(), bufferLength);
                EXPECT_EQ(items, expected);
            }
        }
    }
}

TEST(StableSortInPlace, RejectedArgumentsDoNothing)
{
    std::vector<Item> items = {{3, 0}, {1, 1}, {2, 2}};
    const std::vector<Item> before = items;
    // A negative count must leave the array exactly as it was.
    stableSortInPlace(items.data(), -5, sorttest::CompareKeys{});
    EXPECT_EQ(items, before);
    // The element type is spelled out because it cannot be deduced from nullptr; the call only has
    // to return without touching memory.
    stableSortInPlace<Item>(nullptr, 3, sorttest::CompareKeys{});
    // A negative buffer length means no buffer.
    std::vector<Item> many = sorttest::makeItems(300, 0, Arrangement::random, 9);
    const std::vector<Item> expected = sorttest::modelSorted(many);
    // items.data() is passed as a buffer with length -1; it must be ignored, and the 300-element
    // sort must still match the model.
    stableSortInPlace(many.data(), 300, sorttest::CompareKeys{}, items.data(), -1);
    EXPECT_EQ(many, expected);
}

namespace {

// Only x0 and y0 are used below: x0 holds the build order and y0 is the sort key.
struct Edge {
    float x0, y0, x1, y1;
    int32_t invert;
};

} // namespace

TEST(StableSortInPlace, EdgesByY0)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(plugkit::compareByY0(Edge{0, 1.0f, 0, 0, 0}, Edge{0, 2.0f, 0, 0, 0}), -1);
    EXPECT_EQ(plugkit::compareByY0(Edge{0, 2.0f, 0, 0, 0}, Edge{0, 1.0f, 0, 0, 0}), 1);
    EXPECT_EQ(plugkit::compareByY0(Edge{0, 2.0f, 0, 0, 0}, Edge{0, 2.0f, 0, 0, 0}), 0);
    // A NaN y0 compares as equal to any value, in either argument position.
    EXPECT_EQ(plugkit::compareByY0(Edge{0, nan, 0, 0, 0}, Edge{0, 2.0f, 0, 0, 0}), 0);
    EXPECT_EQ(plugkit::compareByY0(Edge{0, -1.0f, 0, 0, 0}, Edge{0, nan, 0, 0, 0}), 0);

    // Equal y0 keep the order in which they were built (x0 numbers them).
    std::mt19937 rng(77);
    for (int32_t size : {15, 16, 17, 100, 1000}) {
        std::vector<Edge> edges(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            // y0 is a multiple of 0.5 from 0 to 4, nine values, so ties are frequent and the x0
            // order among them tests stability.
            edges[static_cast<size_t>(i)] = Edge{static_cast<float>(i), static_cast<float>(rng() % 9) * 0.5f, 0, 0, 1};
        }
        std::vector<Edge> expected = edges;
        std::stable_sort(expected.begin(), expected.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
        stableSortInPlace(edges.data(), size, plugkit::compareByY0);
        for (int32_t i = 0; i < size; ++i) {
            // x0 identifies the edge, so matching x0 at every position means the same order as the
            // stable model.
            EXPECT_EQ(edges[static_cast<size_t>(i)].x0, expected[static_cast<size_t>(i)].x0) << "size " << size;
        }
    }
}

// NaN breaks the order, so no particular result is due; the sort must still
// finish inside the array and keep every edge.
TEST(StableSortInPlace, EdgesWithNaNStayAPermutation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(78);
    for (int32_t size : {15, 16, 17, 100, 1000, 4099}) {
        std::vector<Edge> edges(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            // About one edge in seven gets a NaN y0; the rest take one of 50 integer values.
            const float y = (rng() % 7 == 0) ? nan : static_cast<float>(rng() % 50);
            edges[static_cast<size_t>(i)] = Edge{static_cast<float>(i), y, 0, 0, 0};
        }
        stableSortInPlace(edges.data(), size, plugkit::compareByY0);
        std::vector<bool> seen(static_cast<size_t>(size), false);
        for (const Edge& e : edges) {
            // x0 was set from an integer below 4099, which a float holds exactly, so the cast
            // recovers the original index.
            const auto i = static_cast<size_t>(e.x0);
            ASSERT_LT(i, seen.size());
            // With size slots, every index in range and none seen twice, the result is a
            // permutation of the input.
            EXPECT_FALSE(seen[i]) << "edge " << i << " twice, size " << size;
            seen[i] = true;
        }
    }
}

namespace {

struct Stacked {
    int32_t zOrder;
    int32_t id;
};

} // namespace

TEST(StableSortInPlace, StackingOrders)
{
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    Stacked a{lo, 0}, b{hi, 1};
    // A subtraction would overflow here and give the wrong sign.
    EXPECT_LT(plugkit::compareStackingAscending(&a, &b), 0);
    EXPECT_GT(plugkit::compareStackingAscending(&b, &a), 0);
    // Descending reverses the sign of ascending for the same pair, including at the extremes.
    EXPECT_GT(plugkit::compareStackingDescending(&a, &b), 0);
    EXPECT_LT(plugkit::compareStackingDescending(&b, &a), 0);
    EXPECT_EQ(plugkit::compareStackingAscending(&a, &a), 0);
    EXPECT_EQ(plugkit::compareStackingDescending(&b, &b), 0);

    // The 20 values repeat 0, INT32_MAX and INT32_MIN, so ties occur at the extremes; each count
    // takes a prefix of this list.
    const int32_t orders[] = {0, hi, lo, 5, -5, 0, hi, lo, 1, 0, -1, 5, 0, 0, hi, lo, 3, 3, 2, -2};
    for (int32_t count : {3, 15, 16, 20}) {
        std::vector<Stacked> storage;
        for (int32_t i = 0; i < count; ++i) {
            storage.push_back(Stacked{orders[i], i});
        }
        // Pointers are sorted, and the comparators take pointers; comparing pointer vectors checks
        // which Stacked ended where, so ties must keep their order.
        std::vector<Stacked*> up, down;
        for (Stacked& s : storage) {
            up.push_back(&s);
        }
        down = up;
        std::vector<Stacked*> expectedUp = up, expectedDown = up;
        std::stable_sort(expectedUp.begin(), expectedUp.end(),
                         [](const Stacked* x, const Stacked* y) { return x->zOrder < y->zOrder; });
        std::stable_sort(expectedDown.begin(), expectedDown.end(),
                         [](const Stacked* x, const Stacked* y) { return x->zOrder > y->zOrder; });
        stableSortInPlace(up.data(), count, plugkit::compareStackingAscending);
        stableSortInPlace(down.data(), count, plugkit::compareStackingDescending);
        EXPECT_EQ(up, expectedUp) << "count " << count;
        EXPECT_EQ(down, expectedDown) << "count " << count;
    }
}

TEST(StableSortInPlace, EqualStackingLeavesTreeOrder)
{
    for (int32_t count : {7, 16, 40}) {
        // Every zOrder is 0, so any change in pointer order would mean the sort moved equal
        // elements.
        std::vector<Stacked> storage(static_cast<size_t>(count), Stacked{0, 0});
        std::vector<Stacked*> refs;
        for (Stacked& s : storage) {
            refs.push_back(&s);
        }
        const std::vector<Stacked*> before = refs;
        stableSortInPlace(refs.data(), count, plugkit::compareStackingAscending);
        EXPECT_EQ(refs, before);
        stableSortInPlace(refs.data(), count, plugkit::compareStackingDescending);
        EXPECT_EQ(refs, before);
    }
}

// Elements that are moved through their own move operations (a string) and
// trivially copyable elements larger than the few hundred bytes moved whole
// at a time take other paths through the rotations and swaps: the same
// results as the standard stable sort.
namespace {

// The std::string member makes the sort move elements through their move operations rather than as
// raw bytes.
struct Labelled {
    int32_t key;
    std::string label;
    bool operator==(const Labelled&) const = default;
};

struct Wide {
    int32_t key;
    int32_t index;
    char payload[700];
    // memcmp covers the whole 700-byte payload, so a partly moved element fails the comparison.
    bool operator==(const Wide& other) const
    {
        return key == other.key && index == other.index && std::memcmp(payload, other.payload, sizeof payload) == 0;
    }
};

// Builds a vector of E from the generated items through make, then compares stableSortInPlace with
// std::stable_sort on key alone.
template <class E, class Make>
void expectSortedLikeStandard(int32_t size, int32_t distinct, Arrangement arrangement, uint32_t seed, Make make)
{
    const std::vector<Item> items = sorttest::makeItems(size, distinct, arrangement, seed);
    std::vector<E> sorted;
    for (const Item& item : items) {
        sorted.push_back(make(item));
    }
    std::vector<E> expected = sorted;
    std::stable_sort(expected.begin(), expected.end(), [](const E& a, const E& b) { return a.key < b.key; });
    // The lambda declares an int32_t return so that it has the same three-way form as CompareKeys.
    stableSortInPlace(sorted.data(), size,
                      [](const E& a, const E& b) -> int32_t { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); });
    // ASSERT stops the helper at the first mismatch instead of reporting every later position.
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_TRUE(sorted[i] == expected[i]) << "position " << i;
    }
}

} // namespace

TEST(StableSortInPlace, OtherElementKinds)
{
    const int32_t sizes[] = {17, 100, 1000};
    const int32_t distincts[] = {3, 10, 0};
    uint32_t seed = 900;
    for (int32_t size : sizes) {
        for (int32_t distinct : distincts) {
            for (Arrangement arrangement : sorttest::kArrangements) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", distinct " << distinct << ", "
                                                << sorttest::arrangementName(arrangement));
                expectSortedLikeStandard<Labelled>(size, distinct, arrangement, seed++, [](const Item& item) {
                    return Labelled{item.key, "element number " + std::to_string(item.index)};
                });
                expectSortedLikeStandard<Wide>(size, distinct, arrangement, seed++, [](const Item& item) {
                    Wide wide{item.key, item.index, {}};
                    // The fill byte derives from the index, so the payload shows whether it
                    // travelled with its key and index.
                    std::memset(wide.payload, item.index & 0x7F, sizeof wide.payload);
                    return wide;
                });
            }
        }
    }
}
