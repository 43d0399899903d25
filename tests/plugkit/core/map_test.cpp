/*
 * Exercises the red-black tree and the ordered map built on it. checkTree is the shared oracle:
 * after any sequence of operations it walks the whole structure and checks the sentinel end node,
 * the parent links, the colour rules, the equal black heights, the strict ordering, the cached
 * length and begin node, and the successor chain. It returns the in-order elements so that each
 * test can compare them with an expected sequence or with a std::set model. The later tests cover
 * duplicate handling, removal that returns the successor, destruction order, and map lookups,
 * assignment and walks under unsigned and multi-field key orders.
 */
#include "plugkit/core/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using plugkit::KeyValue;
using plugkit::lessForAggregate;
using plugkit::OrderedMap;
using plugkit::RedBlackTree;

namespace {

using IntTree = RedBlackTree<int32_t, std::less<int32_t>>;

// Checks every structural property of a tree and returns its elements in
// order. Failures are reported through gtest with what.
template <class T, class Less>
std::vector<T> checkTree(const RedBlackTree<T, Less>& tree, const std::string& what)
{
    using Tree = RedBlackTree<T, Less>;
    using Node = typename Tree::Node;
    // Filled in order by Walk and handed back, so callers compare contents without walking the
    // tree again.
    std::vector<T> elements;
    // The sentinel end node must have no parent and no right child, and its left child is the
    // root, so begin, end and the successor walk all run through it.
    const Node* end = tree.endNode();
    EXPECT_NE(end, nullptr) << what;
    EXPECT_EQ(end->parent, nullptr) << what << ": sentinel has a parent";
    EXPECT_EQ(end->right, nullptr) << what << ": sentinel has a right child";
    const Node* root = tree.root();
    EXPECT_EQ(root, end->left) << what;
    // An empty tree keeps the sentinel but has a null root, and its begin node is the sentinel
    // itself.
    if (root == nullptr) {
        EXPECT_EQ(tree.length(), 0u) << what;
        EXPECT_EQ(tree.beginNode(), end) << what << ": begin of an empty tree";
        return elements;
    }
    EXPECT_EQ(root->parent, end) << what << ": root's parent";
    EXPECT_EQ(root->color, Tree::black) << what << ": root colour";

    // Depth-first with explicit black heights; in-order collection.
    struct Walk {
        const std::string& what;
        std::vector<T>& out;
        // Returns the number of black nodes from node down to any null leaf, counting the null
        // leaf as one. For example, a black node with two null children gives 1 + 1 = 2, and a red
        // leaf gives 1. Children are checked before recursing, so a broken link is reported at its
        // parent.
        int blackHeight(const Node* node)
        {
            if (node == nullptr) {
                return 1;
            }
            EXPECT_TRUE(node->color == Tree::red || node->color == Tree::black) << what;
            if (node->left != nullptr) {
                EXPECT_EQ(node->left->parent, node) << what << ": left child's parent link";
            }
            if (node->right != nullptr) {
                EXPECT_EQ(node->right->parent, node) << what << ": right child's parent link";
            }
            // A red node may only have null or black children.
            if (node->color == Tree::red) {
                EXPECT_TRUE(node->left == nullptr || node->left->color == Tree::black) << what << ": red under red";
                EXPECT_TRUE(node->right == nullptr || node->right->color == Tree::black) << what << ": red under red";
            }
            const int left = blackHeight(node->left);
            // Pushing between the two recursive calls yields the elements in in-order sequence.
            out.push_back(node->element);
            const int right = blackHeight(node->right);
            EXPECT_EQ(left, right) << what << ": black heights differ";
            return left + (node->color == Tree::black ? 1 : 0);
        }
    };
    Walk walk{what, elements};
    walk.blackHeight(root);

    // Requiring strict less between neighbours also proves that no element is stored twice.
    Less less;
    for (size_t i = 1; i < elements.size(); ++i) {
        EXPECT_TRUE(less(elements[i - 1], elements[i])) << what << ": not strictly ascending at " << i;
    }
    EXPECT_EQ(tree.length(), elements.size()) << what << ": length";
    // The leftmost node is the minimum, and beginNode must return exactly that node.
    const Node* leftmost = root;
    while (leftmost->left != nullptr) {
        leftmost = leftmost->left;
    }
    EXPECT_EQ(tree.beginNode(), leftmost) << what << ": begin is not the minimum";

    // The successor walk gives the same sequence and ends at the sentinel.
    size_t i = 0;
    const Node* node = tree.beginNode();
    // successor takes a non-const Node*, hence the const_cast. The bound on i stops an overlong
    // chain, which the checks after the loop then report. Equality is tested as neither element
    // being less than the other, the only equality the Less comparator provides.
    for (; node != end && i < elements.size(); node = Tree::successor(const_cast<Node*>(node)), ++i) {
        EXPECT_FALSE(less(node->element, elements[i]) || less(elements[i], node->element)) << what;
    }
    EXPECT_EQ(node, end) << what << ": walk does not end at the sentinel";
    EXPECT_EQ(i, elements.size()) << what;
    return elements;
}

// Counts the nodes on the longest path from node to a null child, with null counting as 0.
int treeHeight(const IntTree::Node* node)
{
    if (node == nullptr) {
        return 0;
    }
    return 1 + std::max(treeHeight(node->left), treeHeight(node->right));
}

} // namespace

// The first element becomes the root, the begin node and a black node, and its successor is the
// sentinel.
TEST(RedBlackTree, FirstInsertionIsBlackRootAndBegin)
{
    IntTree tree;
    checkTree(tree, "empty");
    const auto result = tree.insert(42);
    EXPECT_TRUE(result.inserted);
    EXPECT_EQ(tree.root(), result.node);
    EXPECT_EQ(tree.beginNode(), result.node);
    EXPECT_EQ(result.node->color, IntTree::black);
    EXPECT_EQ(result.node->element, 42);
    EXPECT_EQ(tree.length(), 1u);
    EXPECT_EQ(IntTree::successor(result.node), tree.endNode());
}

// A second insert of an equal element reports inserted false and returns the node already holding
// it, leaving the length at 3. find returns null for an absent element.
TEST(RedBlackTree, EqualElementIsNotInsertedTwice)
{
    IntTree tree;
    for (int32_t v : {5, 3, 8}) {
        tree.insert(v);
    }
    IntTree::Node* three = tree.find(3);
    ASSERT_NE(three, nullptr);
    const auto again = tree.insert(3);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.node, three);
    EXPECT_EQ(tree.length(), 3u);
    EXPECT_EQ(tree.find(4), nullptr);
}

// The begin node must follow a new minimum, and it must stay put when a larger element is
// inserted.
TEST(RedBlackTree, SmallerElementMovesBegin)
{
    IntTree tree;
    tree.insert(10);
    tree.insert(20);
    EXPECT_EQ(tree.beginNode()->element, 10);
    const auto smaller = tree.insert(-3);
    EXPECT_EQ(tree.beginNode(), smaller.node);
    tree.insert(15);
    EXPECT_EQ(tree.beginNode(), smaller.node);
}

// Ascending input would degenerate an unbalanced tree into a 1000-deep chain. The bound below is
// int(2 × 9.967) = 19.
TEST(RedBlackTree, AscendingInsertionsStayBalanced)
{
    IntTree tree;
    for (int32_t v = 1; v <= 1000; ++v) {
        tree.insert(v);
    }
    const std::vector<int32_t> elements = checkTree(tree, "1..1000");
    ASSERT_EQ(elements.size(), 1000u);
    for (int32_t v = 1; v <= 1000; ++v) {
        EXPECT_EQ(elements[static_cast<size_t>(v - 1)], v);
    }
    // A red-black tree of n nodes is at most 2 log2(n + 1) high.
    EXPECT_LE(treeHeight(tree.root()), static_cast<int>(2 * std::log2(1001.0)));
}

// Random insertions and removals against std::set, every invariant checked
// after every step; removal returns the successor.
TEST(RedBlackTree, RandomRunsMatchStdSet)
{
    // Seed 1 draws from 41 values (-20..20), so duplicate inserts and successful removals are
    // frequent. Seed 2 uses -200..200, and seeds 3 and 4 use -2000..2000, which gives sparser and
    // larger trees.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        IntTree tree;
        std::set<int32_t> model;
        const int32_t range = seed == 1 ? 20 : (seed == 2 ? 200 : 2000);
        for (int step = 0; step < 3000; ++step) {
            const std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int32_t value = static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * range + 1)) - range;
            // Grow at first, then hover around a steady size.
            const bool insert = step < 1000 ? (rng() % 4 != 0) : (rng() % 2 == 0);
            if (insert) {
                const auto result = tree.insert(value);
                const bool modelInserted = model.insert(value).second;
                EXPECT_EQ(result.inserted, modelInserted) << what;
                ASSERT_NE(result.node, nullptr) << what;
                EXPECT_EQ(result.node->element, value) << what;
            } else {
                IntTree::Node* node = tree.find(value);
                auto it = model.find(value);
                // Presence in the tree must agree with presence in the model before anything is
                // removed.
                ASSERT_EQ(node != nullptr, it != model.end()) << what;
                if (node != nullptr) {
                    // remove returns the node after the removed one, or the sentinel. That is
                    // checked against the iterator returned by std::set::erase.
                    IntTree::Node* next = tree.remove(node);
                    it = model.erase(it);
                    if (it == model.end()) {
                        EXPECT_EQ(next, tree.endNode()) << what;
                    } else {
                        ASSERT_NE(next, tree.endNode()) << what;
                        EXPECT_EQ(next->element, *it) << what;
                    }
                }
            }
            const std::vector<int32_t> elements = checkTree(tree, what);
            ASSERT_EQ(elements, std::vector<int32_t>(model.begin(), model.end())) << what;
        }
    }
}

// Because 37 and 300 share no factor, (v * 37) % 300 visits each of 0..299 once, so 300 distinct
// values go in scrambled order. Using remove's return value as the next node lets the walk
// continue across removals. Only the 100 multiples of 3 are left.
TEST(RedBlackTree, RemovingWhileWalking)
{
    IntTree tree;
    for (int32_t v = 0; v < 300; ++v) {
        tree.insert((v * 37) % 300);
    }
    for (IntTree::Node* node = tree.beginNode(); node != tree.endNode();) {
        node = node->element % 3 != 0 ? tree.remove(node) : IntTree::successor(node);
    }
    const std::vector<int32_t> elements = checkTree(tree, "after removing non-multiples of 3");
    ASSERT_EQ(elements.size(), 100u);
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i], static_cast<int32_t>(3 * i));
    }
    // Everything out, begin first each time.
    while (tree.length() > 0) {
        const int32_t smallest = tree.beginNode()->element;
        IntTree::Node* next = tree.remove(tree.beginNode());
        EXPECT_EQ(tree.beginNode(), next);
        if (next != tree.endNode()) {
            EXPECT_GT(next->element, smallest);
        }
        checkTree(tree, "draining");
    }
    EXPECT_EQ(tree.root(), nullptr);
}

namespace {

// An element that counts its live copies and records the values it held
// when destroyed, to see the tree release its nodes and the sentinel.
struct Tracked {
    // Counts constructions minus destructions across all Tracked objects, including temporaries.
    static int live;
    // Values are recorded only while this points at a vector, so destructions that happen during
    // setup are not logged.
    static std::vector<int32_t>* destroyed;
    // -1 marks a default-constructed element, which the test identifies as the sentinel's.
    int32_t value = -1;

    Tracked() { ++live; }
    Tracked(int32_t v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    // Assignment is defaulted, so it copies value and leaves live unchanged.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked()
    {
        --live;
        if (destroyed != nullptr) {
            destroyed->push_back(value);
        }
    }
};
int Tracked::live = 0;
std::vector<int32_t>* Tracked::destroyed = nullptr;

struct LessTracked {
    bool operator()(const Tracked& a, const Tracked& b) const { return a.value < b.value; }
};

} // namespace

TEST(RedBlackTree, DestructionReleasesEveryNodeGreatestFirstThenTheSentinel)
{
    std::vector<int32_t> destroyed;
    {
        RedBlackTree<Tracked, LessTracked> tree;
        for (int32_t v : {7, 1, 9, 4, 12, 3, 8}) {
            // The temporary Tracked(v) is destroyed before the next loop turn, so live counts only
            // the stored copies.
            tree.insert(Tracked(v));
        }
        EXPECT_EQ(Tracked::live, 8); // seven elements and the sentinel's default
        // Logging starts only now, so the log holds exactly the destructions done by the tree's
        // destructor.
        Tracked::destroyed = &destroyed;
    }
    Tracked::destroyed = nullptr;
    EXPECT_EQ(Tracked::live, 0);
    // The seven nodes are destroyed from greatest to least, and the sentinel's default element
    // comes last.
    EXPECT_EQ(destroyed, (std::vector<int32_t>{12, 9, 8, 7, 4, 3, 1, -1}));
}

TEST(RedBlackTree, SignedOrder)
{
    IntTree tree;
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    // The extremes of int32_t must sort to the two ends alongside -1, 0 and 1.
    for (int32_t v : {0, hi, -1, lo, 1}) {
        tree.insert(v);
    }
    EXPECT_EQ(checkTree(tree, "signed"), (std::vector<int32_t>{lo, -1, 0, 1, hi}));
}

TEST(RedBlackTree, AddressOrder)
{
    char storage[8];
    RedBlackTree<const void*, plugkit::LessByAddress> tree;
    // storage + 5 is inserted twice, so four distinct addresses remain, ordered by position in the
    // array.
    for (int i : {5, 0, 7, 2, 5}) {
        tree.insert(storage + i);
    }
    const std::vector<const void*> elements = checkTree(tree, "addresses");
    EXPECT_EQ(elements, (std::vector<const void*>{storage, storage + 2, storage + 5, storage + 7}));
}

TEST(OrderedMap, InsertFindAssign)
{
    OrderedMap<uint32_t, void*> map;
    // Before the first insert the map has no tree at all. tree() is null, and find and length
    // still answer.
    EXPECT_EQ(map.tree(), nullptr);
    EXPECT_EQ(map.find(3), nullptr);
    EXPECT_EQ(map.length(), 0u);

    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(map.insert(3, &a));
    ASSERT_NE(map.tree(), nullptr);
    // insert never overwrites an existing key. assign below replaces the value of a present key or
    // inserts an absent one.
    EXPECT_FALSE(map.insert(3, &b)); // present: value unchanged
    ASSERT_NE(map.find(3), nullptr);
    EXPECT_EQ(*map.find(3), &a);

    map.assign(3, &b); // replaces
    EXPECT_EQ(*map.find(3), &b);
    map.assign(9, &c); // inserts
    EXPECT_EQ(*map.find(9), &c);
    EXPECT_EQ(map.length(), 2u);
    EXPECT_EQ(map.find(4), nullptr);
    checkTree(*map.tree(), "map");
}

TEST(OrderedMap, IdentifiersCompareUnsigned)
{
    OrderedMap<uint32_t, void*> map;
    int x = 0;
    // Keys of 0x80000000 and above must sort after small keys, which shows an unsigned comparison.
    // walk visits entries in ascending key order, passing the key and a reference to the value.
    map.insert(0xFFFFFFFFu, &x);
    map.insert(0u, nullptr);
    map.insert(0x80000000u, nullptr);
    map.insert(7u, nullptr);
    std::vector<uint32_t> keys;
    map.walk([&](const uint32_t& key, void*&) { keys.push_back(key); });
    EXPECT_EQ(keys, (std::vector<uint32_t>{0u, 7u, 0x80000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(*map.find(0xFFFFFFFFu), &x);
}

namespace {

// A key of several fields ordered in an order of its own (not declaration
// order), the way the glyph cache orders its keys.
struct FieldKey {
    uint32_t code;
    float scale;
    float xShift;
    float yShift;
};

struct FieldKeyLess {
    bool operator()(const FieldKey& a, const FieldKey& b) const
    {
        // Compares lexicographically by scale, then yShift, then code, then xShift.
        return std::tie(a.scale, a.yShift, a.code, a.xShift) < std::tie(b.scale, b.yShift, b.code, b.xShift);
    }
};

} // namespace

TEST(OrderedMap, AggregateKeysByTheirFieldOrder)
{
    OrderedMap<FieldKey, int, FieldKeyLess> map;
    EXPECT_TRUE(map.insert(FieldKey{65, 1.0f, 0.0f, 0.0f}, 1));
    EXPECT_TRUE(map.insert(FieldKey{65, 1.0f, 0.125f, 0.0f}, 2)); // differs only in xShift
    EXPECT_TRUE(map.insert(FieldKey{1, 2.0f, 0.0f, 0.0f}, 3));    // larger scale, smaller code
    EXPECT_TRUE(map.insert(FieldKey{900, 0.5f, 0.0f, 0.5f}, 4));
    EXPECT_FALSE(map.insert(FieldKey{65, 1.0f, 0.125f, 0.0f}, 5));
    std::vector<int> order;
    map.walk([&](const FieldKey&, int& value) { order.push_back(value); });
    // Key 4 has the smallest scale, 0.5. Keys 1 and 2 tie on scale, yShift and code, and xShift 0
    // < 0.125 puts 1 before 2. Key 3 has the largest scale, 2.0, and comes last despite code 1.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
    lessForAggregate<FieldKeyLess> less;
    // This is true because scale 1.0 < 2.0 decides before code is reached, even though the left
    // entry has the larger code (2 > 1) and the larger value (9 > 0).
    EXPECT_TRUE(less(KeyValue<FieldKey, int>{{2, 1.0f, 0, 0}, 9}, KeyValue<FieldKey, int>{{1, 2.0f, 0, 0}, 0}));
}
