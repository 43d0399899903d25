#pragma once
// The ordered container: a red-black search tree of unique elements under a
// strict less-than order, with an end sentinel, and the key-value map built
// on it. Insertion, lookup and removal are logarithmic; an in-order walk from
// beginNode() to endNode() yields the elements in ascending order. A tree has
// no lock: its owner guards it.
#include "plugkit/core/memory.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plugkit {

// Less is a default-constructible callable: less(a, b) is true when a belongs
// before b. Two elements are equal when neither is less than the other; the
// tree never holds two equal elements. T must be default-constructible (the
// sentinel holds a default element) and copyable.
template <class T, class Less>
class RedBlackTree {
public:
    static constexpr uint8_t red = 0;
    static constexpr uint8_t black = 1;

    struct Node {
        Node() = default;
        explicit Node(const T& value) : element(value) {}

        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
        T element{};
        uint8_t color = red;
    };

    struct InsertResult {
        bool inserted;
        Node* node;
    };

    RedBlackTree() : end_(createObject<Node>()), begin_(end_), length_(0) {}

    // Removes every element, greatest first, then frees the sentinel.
    ~RedBlackTree()
    {
        while (length_ > 0) {
            Node* greatest = end_->left;
            while (greatest->right != nullptr)
                greatest = greatest->right;
            remove(greatest);
        }
        destroyObject(end_);
    }

    RedBlackTree(const RedBlackTree&) = delete;
    RedBlackTree& operator=(const RedBlackTree&) = delete;

    // The sentinel: not an element; its left child is the root.
    Node* endNode() const { return end_; }
    // The leftmost (smallest) node, or the sentinel when the tree is empty.
    Node* beginNode() const { return begin_; }
    // Null when the tree is empty.
    Node* root() const { return end_->left; }
    size_t length() const { return length_; }

    // When an equal element is present: {false, its node}, nothing changes.
    // Otherwise a red node holding a copy of element is linked in and the
    // tree rebalanced: {true, the new node}.
    InsertResult insert(const T& element)
    {
        Less less;
        Node* parent = end_;
        Node* node = end_->left;
        bool goLeft = true;
        while (node != nullptr) {
            parent = node;
            if (less(element, node->element)) {
                goLeft = true;
                node = node->left;
            } else if (less(node->element, element)) {
                goLeft = false;
                node = node->right;
            } else {
                return {false, node};
            }
        }
        Node* added = createObject<Node>(element);
        added->parent = parent;
        // The sentinel orders after every element, so a left link below the
        // current begin (or below the sentinel of an empty tree) is the new
        // leftmost node.
        if (goLeft) {
            parent->left = added;
            if (parent == begin_)
                begin_ = added;
        } else {
            parent->right = added;
        }
        ++length_;
        rebalanceAfterInsert(added);
        return {true, added};
    }

    // The node holding an element equal to element, or null.
    Node* find(const T& element) const
    {
        Less less;
        Node* node = end_->left;
        while (node != nullptr) {
            if (less(element, node->element))
                node = node->left;
            else if (less(node->element, element))
                node = node->right;
            else
                return node;
        }
        return nullptr;
    }

    // Unlinks node (which must belong to this tree), keeps begin and length,
    // frees the node and returns its successor (the sentinel after the
    // greatest element).
    Node* remove(Node* z)
    {
        Node* next = successor(z);
        if (z->left != nullptr && z->right != nullptr)
            exchangeWithSuccessor(z, next);
        // z has at most one child now.
        Node* x = z->left != nullptr ? z->left : z->right;
        if (x != nullptr)
            replaceChild(z, x);
        else
            x = z; // stands in as a black leaf until the colours are mended
        if (z->color == black)
            rebalanceAfterRemove(x);
        if (x == z) {
            Node* parent = z->parent;
            if (parent->left == z)
                parent->left = nullptr;
            else
                parent->right = nullptr;
        }
        z->left = nullptr;
        z->right = nullptr;
        z->parent = nullptr;
        if (begin_ == z)
            begin_ = next;
        --length_;
        destroyObject(z);
        return next;
    }

    // In-order successor: the leftmost node of the right subtree, else the
    // first ancestor reached from a left child. The greatest element's
    // successor is the sentinel.
    static Node* successor(Node* node)
    {
        if (node->right != nullptr) {
            node = node->right;
            while (node->left != nullptr)
                node = node->left;
            return node;
        }
        while (node->parent != nullptr && node == node->parent->right)
            node = node->parent;
        return node->parent;
    }

private:
    static bool isBlack(const Node* node) { return node == nullptr || node->color == black; }

    // Puts replacement where child hangs under child's parent (the sentinel
    // included: the root is its left child).
    static void replaceChild(Node* child, Node* replacement)
    {
        Node* parent = child->parent;
        if (parent->left == child)
            parent->left = replacement;
        else
            parent->right = replacement;
        if (replacement != nullptr)
            replacement->parent = parent;
    }

    static void rotateLeft(Node* x)
    {
        Node* y = x->right;
        x->right = y->left;
        if (y->left != nullptr)
            y->left->parent = x;
        replaceChild(x, y);
        y->left = x;
        x->parent = y;
    }

    static void rotateRight(Node* x)
    {
        Node* y = x->left;
        x->left = y->right;
        if (y->right != nullptr)
            y->right->parent = x;
        replaceChild(x, y);
        y->right = x;
        x->parent = y;
    }

    void rebalanceAfterInsert(Node* x)
    {
        for (;;) {
            Node* p = x->parent;
            if (p == end_) {
                x->color = black;
                return;
            }
            if (p->color == black)
                return;
            // p is red, so it is not the root: g is a real node.
            Node* g = p->parent;
            Node* u = p == g->left ? g->right : g->left;
            if (u != nullptr && u->color == red) {
                p->color = black;
                u->color = black;
                x = g;
                if (g->parent == end_) {
                    g->color = black;
                    return;
                }
                g->color = red;
                if (g->parent->color == black)
                    return;
                continue;
            }
            if (p == g->left) {
                if (x == p->right) {
                    rotateLeft(p);
                    x = p;
                }
                x->parent->color = black;
                g->color = red;
                rotateRight(g);
            } else {
                if (x == p->left) {
                    rotateRight(p);
                    x = p;
                }
                x->parent->color = black;
                g->color = red;
                rotateLeft(g);
            }
            return;
        }
    }

    // z has two children and s is its successor (the leftmost node of z's
    // right subtree, so without a left child): the two nodes exchange their
    // places and colours, leaving z with at most one child.
    void exchangeWithSuccessor(Node* z, Node* s)
    {
        Node* zParent = z->parent;
        Node* zLeft = z->left;
        Node* zRight = z->right;
        Node* sParent = s->parent;
        Node* sRight = s->right;

        // s takes z's place.
        if (zParent->left == z)
            zParent->left = s;
        else
            zParent->right = s;
        s->parent = zParent;
        s->left = zLeft;
        zLeft->parent = s;
        if (zRight == s) {
            s->right = z;
            z->parent = s;
        } else {
            s->right = zRight;
            zRight->parent = s;
            sParent->left = z; // s was the leftmost node below zRight
            z->parent = sParent;
        }
        // z takes s's place.
        z->left = nullptr;
        z->right = sRight;
        if (sRight != nullptr)
            sRight->parent = z;
        const uint8_t color = z->color;
        z->color = s->color;
        s->color = color;
    }

    void rebalanceAfterRemove(Node* x)
    {
        while (x->parent != end_ && x->color == black) {
            Node* p = x->parent;
            if (x == p->left) {
                Node* w = p->right;
                if (w->color == red) {
                    w->color = black;
                    p->color = red;
                    rotateLeft(p);
                    w = p->right;
                }
                if (isBlack(w->left) && isBlack(w->right)) {
                    w->color = red;
                    x = p;
                } else {
                    if (isBlack(w->right)) {
                        w->left->color = black;
                        w->color = red;
                        rotateRight(w);
                        w = p->right;
                    }
                    w->color = p->color;
                    p->color = black;
                    w->right->color = black;
                    rotateLeft(p);
                    x = end_->left;
                }
            } else {
                Node* w = p->left;
                if (w->color == red) {
                    w->color = black;
                    p->color = red;
                    rotateRight(p);
                    w = p->left;
                }
                if (isBlack(w->left) && isBlack(w->right)) {
                    w->color = red;
                    x = p;
                } else {
                    if (isBlack(w->left)) {
                        w->right->color = black;
                        w->color = red;
                        rotateLeft(w);
                        w = p->left;
                    }
                    w->color = p->color;
                    p->color = black;
                    w->left->color = black;
                    rotateRight(p);
                    x = end_->left;
                }
            }
        }
        x->color = black;
    }

    Node* end_;
    Node* begin_;
    size_t length_;
};

template <class K, class V>
struct KeyValue {
    K key;
    V value;
};

// The order of KeyValue elements: by key alone, with KeyLess, so that a key
// names one entry whose value can be replaced in place.
template <class KeyLess>
struct lessForAggregate {
    template <class K, class V>
    bool operator()(const KeyValue<K, V>& a, const KeyValue<K, V>& b) const
    {
        return KeyLess{}(a.key, b.key);
    }
};

// Pointers ordered by address, as unsigned numbers.
struct LessByAddress {
    bool operator()(const void* a, const void* b) const
    {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};

// A map of unique keys: a RedBlackTree of KeyValue, created by the first
// insertion (or by ensureTree).
template <class K, class V, class KeyLess = std::less<K>>
class OrderedMap {
public:
    using Entry = KeyValue<K, V>;
    using Tree = RedBlackTree<Entry, lessForAggregate<KeyLess>>;

    OrderedMap() = default;
    ~OrderedMap() { destroyObject(tree_); }

    OrderedMap(const OrderedMap&) = delete;
    OrderedMap& operator=(const OrderedMap&) = delete;

    // The tree, or null before the first insertion.
    Tree* tree() const { return tree_; }

    Tree& ensureTree()
    {
        if (tree_ == nullptr)
            tree_ = createObject<Tree>();
        return *tree_;
    }

    // Adds {key, value}; false, with the present value left unchanged, when
    // the key is there already.
    bool insert(const K& key, const V& value) { return ensureTree().insert(Entry{key, value}).inserted; }

    // The value stored under key, or null.
    V* find(const K& key) const
    {
        if (tree_ == nullptr)
            return nullptr;
        typename Tree::Node* node = tree_->find(Entry{key, V{}});
        return node != nullptr ? &node->element.value : nullptr;
    }

    // Stores value under key, replacing an earlier value.
    void assign(const K& key, const V& value)
    {
        if (V* present = find(key))
            *present = value;
        else
            insert(key, value);
    }

    size_t length() const { return tree_ != nullptr ? tree_->length() : 0; }

    // Calls visit(key, value) for every entry in ascending key order.
    template <class Visit>
    void walk(Visit&& visit) const
    {
        if (tree_ == nullptr)
            return;
        for (typename Tree::Node* node = tree_->beginNode(); node != tree_->endNode(); node = Tree::successor(node))
            visit(static_cast<const K&>(node->element.key), node->element.value);
    }

private:
    Tree* tree_ = nullptr;
};

} // namespace plugkit
