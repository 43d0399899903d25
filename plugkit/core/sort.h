#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Stable in-place sort: a block merge sort (GrailSort) that needs O(1) extra
// memory and O(n log n) comparisons and moves. It never allocates, so the UI
// thread may sort at every input event and the glyph rasteriser may sort its
// edges without touching the heap.
//
// The comparison is any callable compare(const T& a, const T& b) -> int32_t:
// negative when a belongs before b, 0 when they are equal, positive when a
// belongs after b. Only the sign is ever looked at. Elements that compare
// equal keep their relative order.

namespace plugkit {

namespace sortdetail {

// 64-bit positions: doubled run lengths and squares of block lengths stay
// exact for every 32-bit count.
using Index = int64_t;

template <class T, class Compare>
class GrailSorter {
public:
    explicit GrailSorter(Compare& compare) : compare_(compare) {}

    void sort(T* arr, Index len, T* extBuffer, Index extLength)
    {
        if (len < 16) {
            insertionSort(arr, len);
            return;
        }

        Index blockLength = 1;
        while (blockLength * blockLength < len) {
            blockLength *= 2;
        }
        Index keyCount = (len - 1) / blockLength + 1;
        const Index found = findKeys(arr, len, keyCount + blockLength);
        bool haveBuffer = true;
        if (found < keyCount + blockLength) {
            if (found < 4) {
                lazyStableSort(arr, len);
                return;
            }
            keyCount = blockLength;
            while (keyCount > found) {
                keyCount /= 2;
            }
            haveBuffer = false;
            blockLength = 0;
        }

        const Index start = blockLength + keyCount;
        Index runLength = haveBuffer ? blockLength : keyCount;
        if (haveBuffer) {
            buildBlocks(arr + start, len - start, runLength, extBuffer, extLength);
        } else {
            buildBlocks(arr + start, len - start, runLength, nullptr, 0);
        }

        // Runs of 2 * runLength are sorted now.
        while (len - start > (runLength *= 2)) {
            Index passBlockLength = blockLength;
            bool passHasBuffer = haveBuffer;
            if (!haveBuffer) {
                if (keyCount > 4 && (keyCount / 8) * keyCount >= runLength) {
                    passBlockLength = keyCount / 2;
                    passHasBuffer = true;
                } else {
                    Index nk = 1;
                    Index s = runLength * found / 2;
                    while (nk < keyCount && s != 0) {
                        nk *= 2;
                        s /= 8;
                    }
                    passBlockLength = (2 * runLength) / nk;
                }
            }
            T* passExt = (passHasBuffer && extBuffer != nullptr && passBlockLength <= extLength) ? extBuffer : nullptr;
            combineBlocks(arr, arr + start, len - start, runLength, passBlockLength, passHasBuffer, passExt);
        }
        insertionSort(arr, start);
        mergeWithoutBuffer(arr, start, len - start);
    }

private:
    int32_t cmp(const T& a, const T& b) { return compare_(a, b); }

    static void swapOne(T* a, T* b)
    {
        using std::swap;
        swap(*a, *b);
    }

    // Element by element, in ascending order (the ranges may overlap).
    static void swapRange(T* a, T* b, Index n)
    {
        for (Index i = 0; i < n; ++i) {
            swapOne(a + i, b + i);
        }
    }

    // Scratch room on the stack for moving trivially copyable elements whole
    // (a fixed few hundred bytes, never the heap).
    static constexpr size_t scratchBytes = 512;
    static constexpr Index scratchCount = sizeof(T) >= scratchBytes ? 1 : Index(scratchBytes / sizeof(T));
    static constexpr bool copyWhole = std::is_trivially_copyable_v<T>;

    // Exchanges two ranges that do not overlap.
    static void swapDisjoint(T* a, T* b, Index n)
    {
        {
            Index i = 0;
            for (; i + 4 <= n; i += 4) {
                T t0 = std::move(a[i]);
                T t1 = std::move(a[i + 1]);
                T t2 = std::move(a[i + 2]);
                T t3 = std::move(a[i + 3]);
                a[i] = std::move(b[i]);
                a[i + 1] = std::move(b[i + 1]);
                a[i + 2] = std::move(b[i + 2]);
                a[i + 3] = std::move(b[i + 3]);
                b[i] = std::move(t0);
                b[i + 1] = std::move(t1);
                b[i + 2] = std::move(t2);
                b[i + 3] = std::move(t3);
            }
            for (; i < n; ++i) {
                swapOne(a + i, b + i);
            }
        }
    }

    static void copyRange(T* to, const T* from, Index n)
    {
        for (Index i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }

    // Exchanges the neighbouring ranges [a, a + l1) and [a + l1, a + l1 + l2):
    // the shorter range is swapped across the longer one block by block, and
    // once it fits in the scratch room (trivially copyable elements) it is
    // set aside while the longer one slides over, moving each element once.
    static void rotate(T* a, Index l1, Index l2)
    {
        while (l1 != 0 && l2 != 0) {
            if constexpr (copyWhole) {
                if (l1 + l2 < 64) {
                    // Short: the swaps below are cheaper than library calls.
                } else if (l1 <= scratchCount && l1 <= l2) {
                    alignas(T) unsigned char scratch[scratchCount * sizeof(T)];
                    std::memcpy(scratch, a, size_t(l1) * sizeof(T));
                    std::memmove(static_cast<void*>(a), a + l1, size_t(l2) * sizeof(T));
                    std::memcpy(static_cast<void*>(a + l2), scratch, size_t(l1) * sizeof(T));
                    return;
                }
                if (l2 <= scratchCount && l2 < l1) {
                    alignas(T) unsigned char scratch[scratchCount * sizeof(T)];
                    std::memcpy(scratch, a + l1, size_t(l2) * sizeof(T));
                    std::memmove(static_cast<void*>(a + l2), a, size_t(l1) * sizeof(T));
                    std::memcpy(static_cast<void*>(a), scratch, size_t(l2) * sizeof(T));
                    return;
                }
            }
            if (l1 <= l2) {
                swapDisjoint(a, a + l1, l1);
                a += l1;
                l2 -= l1;
            } else {
                swapDisjoint(a + (l1 - l2), a + l1, l2);
                l1 -= l2;
            }
        }
    }

    // ifOne when bit is 1, ifZero when it is 0, without a branch: which side
    // of a merge wins is unpredictable.
    static Index pick(Index bit, Index ifOne, Index ifZero) { return ifZero ^ ((ifOne ^ ifZero) & -bit); }

    // First position in arr[0, len) whose element is not before key.
    // (Bisection that halves the range with a select instead of a branch:
    // the outcome of each step is unpredictable.)
    Index searchLeft(const T* arr, Index len, const T& key)
    {
        if (len <= 0) {
            return 0;
        }
        const T* base = arr;
        while (len > 1) {
            const Index half = len / 2;
            base = cmp(base[half], key) < 0 ? base + half : base;
            len -= half;
        }
        return (base - arr) + (cmp(*base, key) < 0 ? 1 : 0);
    }

    // First position in arr[0, len) whose element is after key.
    Index searchRight(const T* arr, Index len, const T& key)
    {
        if (len <= 0) {
            return 0;
        }
        const T* base = arr;
        while (len > 1) {
            const Index half = len / 2;
            base = cmp(base[half], key) <= 0 ? base + half : base;
            len -= half;
        }
        return (base - arr) + (cmp(*base, key) <= 0 ? 1 : 0);
    }

    // For a predicate that holds on a prefix of [lo, hi): the first index in
    // [lo, hi) where it fails, or hi. Probes 1, 2, 4, ... elements from lo,
    // then bisects, so a short prefix costs few comparisons.
    template <class Pred>
    static Index prefixEndFromLow(Index lo, Index hi, Pred pred)
    {
        Index step = 1;
        for (;;) {
            const Index probe = lo + step - 1;
            if (probe >= hi) {
                break;
            }
            if (!pred(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
            step *= 2;
        }
        return bisectPrefixEnd(lo, hi, pred);
    }

    // The same index, probing 1, 2, 4, ... elements back from hi.
    template <class Pred>
    static Index prefixEndFromHigh(Index lo, Index hi, Pred pred)
    {
        Index step = 1;
        for (;;) {
            const Index probe = hi - step;
            if (probe < lo) {
                break;
            }
            if (pred(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
            step *= 2;
        }
        return bisectPrefixEnd(lo, hi, pred);
    }

    template <class Pred>
    static Index bisectPrefixEnd(Index lo, Index hi, Pred pred)
    {
        while (lo < hi) {
            const Index mid = lo + (hi - lo) / 2;
            if (pred(mid)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    void insertionSort(T* arr, Index len)
    {
        for (Index i = 1; i < len; ++i) {
            for (Index j = i; j > 0 && cmp(arr[j], arr[j - 1]) < 0; --j) {
                swapOne(arr + j, arr + j - 1);
            }
        }
    }

    // Gathers up to wanted mutually distinct elements, sorted, at the front
    // (the first element of each value found); the others keep their order.
    Index findKeys(T* arr, Index len, Index wanted)
    {
        Index h = 1;
        Index h0 = 0;
        Index u = 1;
        while (u < len && h < wanted) {
            const Index r = searchLeft(arr + h0, h, arr[u]);
            if (r == h || cmp(arr[u], arr[h0 + r]) != 0) {
                rotate(arr + h0, h, u - (h0 + h));
                h0 = u - h;
                rotate(arr + (h0 + r), h - r, 1);
                ++h;
            }
            ++u;
        }
        rotate(arr, h0, h);
        return h;
    }

    // Stable merge of the sorted neighbours arr[0, len1) and arr[len1, len1 + len2)
    // by bisection and rotation.
    void mergeWithoutBuffer(T* arr, Index len1, Index len2)
    {
        if (len1 < len2) {
            while (len1 != 0) {
                const Index h = searchLeft(arr + len1, len2, arr[0]);
                if (h != 0) {
                    rotate(arr, len1, h);
                    arr += h;
                    len2 -= h;
                }
                if (len2 == 0) {
                    break;
                }
                // arr[0] is in place; so is every following element of the
                // first run that does not go after arr[len1].
                const T& next = arr[len1];
                const Index skip = prefixEndFromLow(1, len1, [&](Index i) { return cmp(arr[i], next) <= 0; });
                arr += skip;
                len1 -= skip;
            }
        } else {
            while (len2 != 0) {
                const Index h = searchRight(arr, len1, arr[len1 + len2 - 1]);
                if (h != len1) {
                    rotate(arr + h, len1 - h, len2);
                    len1 = h;
                }
                if (len1 == 0) {
                    break;
                }
                // The last element is in place; so is every element of the
                // second run before it that does not go before arr[len1 - 1].
                const T& last = arr[len1 - 1];
                const T* second = arr + len1;
                len2 = prefixEndFromHigh(0, len2 - 1, [&](Index j) { return cmp(last, second[j]) > 0; });
            }
        }
    }

    // arr[m, 0) is buffer (m < 0); merges arr[0, l1) and arr[l1, l1 + l2)
    // into arr[m, m + l1 + l2), the buffer ending up behind the result.
    void mergeLeft(T* arr, Index l1, Index l2, Index m)
    {
        Index p0 = 0;
        Index p1 = l1;
        l2 += l1;
        // (Selects instead of branches: which side wins is unpredictable.)
        while (p0 < l1 && p1 < l2) {
            const Index right = cmp(arr[p0], arr[p1]) > 0 ? 1 : 0;
            swapOne(arr + m, arr + pick(right, p1, p0));
            ++m;
            p1 += right;
            p0 += 1 - right;
        }
        while (p1 < l2) {
            swapOne(arr + (m++), arr + (p1++));
        }
        if (m != p0) {
            swapRange(arr + m, arr + p0, l1 - p0);
        }
    }

    // The mirror image: the buffer lies behind arr[0, l1 + l2) (m elements)
    // and ends up in front of the result.
    void mergeRight(T* arr, Index l1, Index l2, Index m)
    {
        Index p0 = l1 + l2 + m - 1;
        Index p2 = l1 + l2 - 1;
        Index p1 = l1 - 1;
        while (p1 >= 0 && p2 >= l1) {
            const Index left = cmp(arr[p1], arr[p2]) > 0 ? 1 : 0;
            swapOne(arr + p0, arr + pick(left, p1, p2));
            --p0;
            p1 -= left;
            p2 -= 1 - left;
        }
        while (p1 >= 0) {
            swapOne(arr + (p0--), arr + (p1--));
        }
        if (p2 != p0) {
            while (p2 >= l1) {
                swapOne(arr + (p0--), arr + (p2--));
            }
        }
    }

    // mergeLeft through a copy buffer: the buffer's old contents are lost.
    void mergeLeftCopying(T* arr, Index l1, Index l2, Index m)
    {
        Index p0 = 0;
        Index p1 = l1;
        l2 += l1;
        while (p1 < l2) {
            if (p0 == l1 || cmp(arr[p0], arr[p1]) > 0) {
                arr[m++] = arr[p1++];
            } else {
                arr[m++] = arr[p0++];
            }
        }
        if (m != p0) {
            while (p0 < l1) {
                arr[m++] = arr[p0++];
            }
        }
    }

    // True when a goes before b in the merge; with invert set an element
    // of the second stream wins ties against the first (its origin came first).
    bool takesFirst(const T& a, const T& b, bool invert)
    {
        const int32_t c = cmp(a, b);
        return invert ? c <= 0 : c < 0;
    }

    // Merges the rest of the previous block (length *restLength, from the
    // stream *restKind: 0 = first, 1 = second) with the next block through the
    // buffer in front; what remains unmerged is left behind the output.
    void smartMergeWithBuffer(T* arr, Index* restLength, int* restKind, Index len2, Index bufferLength)
    {
        Index p0 = -bufferLength;
        Index p1 = 0;
        Index p2 = *restLength;
        Index q1 = p2;
        Index q2 = p2 + len2;
        const int nextKind = 1 - *restKind;
        const bool invert = nextKind != 0;
        while (p1 < q1 && p2 < q2) {
            const Index first = takesFirst(arr[p1], arr[p2], invert) ? 1 : 0;
            swapOne(arr + p0, arr + pick(first, p1, p2));
            ++p0;
            p1 += first;
            p2 += 1 - first;
        }
        if (p1 < q1) {
            *restLength = q1 - p1;
            while (p1 < q1) {
                swapOne(arr + (--q1), arr + (--q2));
            }
        } else {
            *restLength = q2 - p2;
            *restKind = nextKind;
        }
    }

    void smartMergeCopying(T* arr, Index* restLength, int* restKind, Index len2, Index bufferLength)
    {
        Index p0 = -bufferLength;
        Index p1 = 0;
        Index p2 = *restLength;
        Index q1 = p2;
        Index q2 = p2 + len2;
        const int nextKind = 1 - *restKind;
        while (p1 < q1 && p2 < q2) {
            if (takesFirst(arr[p1], arr[p2], nextKind != 0)) {
                arr[p0++] = arr[p1++];
            } else {
                arr[p0++] = arr[p2++];
            }
        }
        if (p1 < q1) {
            *restLength = q1 - p1;
            while (p1 < q1) {
                arr[--q2] = arr[--q1];
            }
        } else {
            *restLength = q2 - p2;
            *restKind = nextKind;
        }
    }

    void smartMergeWithoutBuffer(T* arr, Index* restLength, int* restKind, Index len2)
    {
        if (len2 == 0) {
            return;
        }
        Index len1 = *restLength;
        const int nextKind = 1 - *restKind;
        const bool invert = nextKind != 0;
        if (len1 != 0 && !takesFirst(arr[len1 - 1], arr[len1], invert)) {
            while (len1 != 0) {
                const Index h = invert ? searchLeft(arr + len1, len2, arr[0]) : searchRight(arr + len1, len2, arr[0]);
                if (h != 0) {
                    rotate(arr, len1, h);
                    arr += h;
                    len2 -= h;
                }
                if (len2 == 0) {
                    *restLength = len1;
                    return;
                }
                const T& next = arr[len1];
                const Index skip = prefixEndFromLow(1, len1, [&](Index i) { return takesFirst(arr[i], next, invert); });
                arr += skip;
                len1 -= skip;
            }
        }
        *restLength = len2;
        *restKind = nextKind;
    }

    // Sorts arr[0, len) into runs of 2 * k, using the k elements in front of
    // arr as buffer (swapped through it, or copied through an external buffer
    // of at least two elements). On return the buffer is in front again.
    void buildBlocks(T* arr, Index len, Index k, T* extBuffer, Index extLength)
    {
        Index copyLength = k < extLength ? k : extLength;
        while ((copyLength & (copyLength - 1)) != 0) {
            copyLength &= copyLength - 1;
        }
        // The first pass writes two elements in front of arr: a copy buffer
        // of one element could not save them.
        if (extBuffer == nullptr || copyLength < 2) {
            copyLength = 0;
        }

        Index h;
        if (copyLength != 0) {
            copyRange(extBuffer, arr - copyLength, copyLength);
            for (Index m = 1; m < len; m += 2) {
                const Index u = cmp(arr[m - 1], arr[m]) > 0 ? 1 : 0;
                arr[m - 3] = arr[m - 1 + u];
                arr[m - 2] = arr[m - u];
            }
            if (len % 2 != 0) {
                arr[len - 3] = arr[len - 1];
            }
            arr -= 2;
            for (h = 2; h < copyLength; h *= 2) {
                Index p0 = 0;
                const Index p1 = len - 2 * h;
                while (p0 <= p1) {
                    mergeLeftCopying(arr + p0, h, h, -h);
                    p0 += 2 * h;
                }
                const Index rest = len - p0;
                if (rest > h) {
                    mergeLeftCopying(arr + p0, h, rest - h, -h);
                } else {
                    for (; p0 < len; ++p0) {
                        arr[p0 - h] = arr[p0];
                    }
                }
                arr -= h;
            }
            copyRange(arr + len, extBuffer, copyLength);
        } else {
            for (Index m = 1; m < len; m += 2) {
                const Index u = cmp(arr[m - 1], arr[m]) > 0 ? 1 : 0;
                swapOne(arr + (m - 3), arr + (m - 1 + u));
                swapOne(arr + (m - 2), arr + (m - u));
            }
            if (len % 2 != 0) {
                swapOne(arr + (len - 1), arr + (len - 3));
            }
            arr -= 2;
            h = 2;
        }
        for (; h < k; h *= 2) {
            Index p0 = 0;
            const Index p1 = len - 2 * h;
            while (p0 <= p1) {
                mergeLeft(arr + p0, h, h, -h);
                p0 += 2 * h;
            }
            const Index rest = len - p0;
            if (rest > h) {
                mergeLeft(arr + p0, h, rest - h, -h);
            } else {
                rotate(arr + p0 - h, h, rest);
            }
            arr -= h;
        }
        const Index restK = len % (2 * k);
        Index p = len - restK;
        if (restK <= k) {
            rotate(arr + p, restK, k);
        } else {
            mergeRight(arr + p, k, restK - k, k);
        }
        while (p > 0) {
            p -= 2 * k;
            mergeRight(arr + p, k, k, k);
        }
    }

    // Merges the blocks of one pair of runs after they were put in order of
    // their first elements. keys tag the blocks (a key before midKey: the
    // block came from the first run). blockCount regular blocks are merged,
    // then tailBlocks blocks of the first run and the irregular last piece
    // of lastLength elements of the second run.
    void mergeBlocks(const T* keys, const T* midKey, T* arr, Index blockCount, Index blockLength, bool haveBuffer,
                     Index tailBlocks, Index lastLength)
    {
        if (blockCount == 0) {
            const Index l = tailBlocks * blockLength;
            if (haveBuffer) {
                mergeLeft(arr, l, lastLength, -blockLength);
            } else {
                mergeWithoutBuffer(arr, l, lastLength);
            }
            return;
        }

        Index restLength = blockLength;
        int restKind = cmp(keys[0], *midKey) < 0 ? 0 : 1;
        Index blockStart = blockLength;
        for (Index i = 1; i < blockCount; ++i, blockStart += blockLength) {
            const Index restStart = blockStart - restLength;
            const int nextKind = cmp(keys[i], *midKey) < 0 ? 0 : 1;
            if (nextKind == restKind) {
                if (haveBuffer) {
                    swapDisjoint(arr + restStart - blockLength, arr + restStart, restLength);
                }
                restLength = blockLength;
            } else if (haveBuffer) {
                smartMergeWithBuffer(arr + restStart, &restLength, &restKind, blockLength, blockLength);
            } else {
                smartMergeWithoutBuffer(arr + restStart, &restLength, &restKind, blockLength);
            }
        }
        Index restStart = blockStart - restLength;
        if (lastLength != 0) {
            if (restKind != 0) {
                if (haveBuffer) {
                    swapDisjoint(arr + restStart - blockLength, arr + restStart, restLength);
                }
                restStart = blockStart;
                restLength = blockLength * tailBlocks;
            } else {
                restLength += blockLength * tailBlocks;
            }
            if (haveBuffer) {
                mergeLeft(arr + restStart, restLength, lastLength, -blockLength);
            } else {
                mergeWithoutBuffer(arr + restStart, restLength, lastLength);
            }
        } else if (haveBuffer) {
            swapDisjoint(arr + restStart, arr + (restStart - blockLength), restLength);
        }
    }

    void mergeBlocksCopying(const T* keys, const T* midKey, T* arr, Index blockCount, Index blockLength,
                            Index tailBlocks, Index lastLength)
    {
        if (blockCount == 0) {
            mergeLeftCopying(arr, tailBlocks * blockLength, lastLength, -blockLength);
            return;
        }

        Index restLength = blockLength;
        int restKind = cmp(keys[0], *midKey) < 0 ? 0 : 1;
        Index blockStart = blockLength;
        for (Index i = 1; i < blockCount; ++i, blockStart += blockLength) {
            const Index restStart = blockStart - restLength;
            const int nextKind = cmp(keys[i], *midKey) < 0 ? 0 : 1;
            if (nextKind == restKind) {
                copyRange(arr + restStart - blockLength, arr + restStart, restLength);
                restLength = blockLength;
            } else {
                smartMergeCopying(arr + restStart, &restLength, &restKind, blockLength, blockLength);
            }
        }
        Index restStart = blockStart - restLength;
        if (lastLength != 0) {
            if (restKind != 0) {
                copyRange(arr + restStart - blockLength, arr + restStart, restLength);
                restStart = blockStart;
                restLength = blockLength * tailBlocks;
            } else {
                restLength += blockLength * tailBlocks;
            }
            mergeLeftCopying(arr + restStart, restLength, lastLength, -blockLength);
        } else {
            copyRange(arr + restStart - blockLength, arr + restStart, restLength);
        }
    }

    // Merges the sorted runs of runLength in arr[0, len) pairwise. The keys
    // in front of everything tag the blocks; with a buffer, its blockLength
    // elements lie directly in front of arr (or are copied to extBuffer).
    void combineBlocks(T* keys, T* arr, Index len, Index runLength, Index blockLength, bool haveBuffer, T* extBuffer)
    {
        const Index pairCount = len / (2 * runLength);
        Index lastRest = len % (2 * runLength);
        if (lastRest <= runLength) {
            len -= lastRest;
            lastRest = 0;
        }
        if (extBuffer != nullptr) {
            copyRange(extBuffer, arr - blockLength, blockLength);
        }
        for (Index b = 0; b <= pairCount; ++b) {
            if (b == pairCount && lastRest == 0) {
                break;
            }
            T* pair = arr + b * 2 * runLength;
            const Index blockCount = (b == pairCount ? lastRest : 2 * runLength) / blockLength;
            insertionSort(keys, blockCount + (b == pairCount ? 1 : 0));
            Index midKey = runLength / blockLength;
            // Selection sort of the blocks by first element; ties by key,
            // so that blocks of the first run stay in front.
            for (Index u = 1; u < blockCount; ++u) {
                Index p = u - 1;
                for (Index v = u; v < blockCount; ++v) {
                    const int32_t c = cmp(pair[p * blockLength], pair[v * blockLength]);
                    if (c > 0 || (c == 0 && cmp(keys[p], keys[v]) > 0)) {
                        p = v;
                    }
                }
                if (p != u - 1) {
                    swapDisjoint(pair + (u - 1) * blockLength, pair + p * blockLength, blockLength);
                    swapOne(keys + (u - 1), keys + p);
                    if (midKey == u - 1 || midKey == p) {
                        midKey ^= (u - 1) ^ p;
                    }
                }
            }
            Index tailBlocks = 0;
            Index lastLength = 0;
            if (b == pairCount) {
                lastLength = lastRest % blockLength;
            }
            if (lastLength != 0) {
                while (tailBlocks < blockCount &&
                       cmp(pair[blockCount * blockLength], pair[(blockCount - tailBlocks - 1) * blockLength]) < 0) {
                    ++tailBlocks;
                }
            }
            if (extBuffer != nullptr) {
                mergeBlocksCopying(keys, keys + midKey, pair, blockCount - tailBlocks, blockLength, tailBlocks,
                                   lastLength);
            } else {
                mergeBlocks(keys, keys + midKey, pair, blockCount - tailBlocks, blockLength, haveBuffer, tailBlocks,
                            lastLength);
            }
        }
        if (extBuffer != nullptr) {
            for (Index p = len; --p >= 0;) {
                arr[p] = arr[p - blockLength];
            }
            copyRange(arr - blockLength, extBuffer, blockLength);
        } else if (haveBuffer) {
            while (--len >= 0) {
                swapOne(arr + len, arr + len - blockLength);
            }
        }
    }

    // For arrays with fewer than four distinct values: sorted pairs, then
    // merges of neighbouring runs of 2, 4, 8, ... without a buffer.
    void lazyStableSort(T* arr, Index len)
    {
        for (Index m = 1; m < len; m += 2) {
            if (cmp(arr[m - 1], arr[m]) > 0) {
                swapOne(arr + (m - 1), arr + m);
            }
        }
        for (Index h = 2; h < len; h *= 2) {
            Index p0 = 0;
            const Index p1 = len - 2 * h;
            while (p0 <= p1) {
                mergeWithoutBuffer(arr + p0, h, h);
                p0 += 2 * h;
            }
            const Index rest = len - p0;
            if (rest > h) {
                mergeWithoutBuffer(arr + p0, h, rest - h);
            }
        }
    }

    Compare& compare_;
};

// -1, 0 or 1 as a is below, neither below nor above, or above b (values are
// compared, never subtracted; a NaN is neither).
template <class V>
constexpr int32_t compareValues(const V& a, const V& b)
{
    if (a < b) {
        return -1;
    }
    if (a > b) {
        return 1;
    }
    return 0;
}

} // namespace sortdetail

// Sorts elements[0, count) stably in place. externalBuffer, when given, is
// scratch room of externalCount elements that the merging may copy through
// instead of swapping; its contents are overwritten. A count below 2 or a
// null array does nothing.
template <class T, class Compare>
void stableSortInPlace(T* elements, int32_t count, Compare compare, T* externalBuffer = nullptr,
                       int32_t externalCount = 0)
{
    if (elements == nullptr || count < 2) {
        return;
    }
    if (externalBuffer == nullptr || externalCount <= 0) {
        externalBuffer = nullptr;
        externalCount = 0;
    }
    sortdetail::GrailSorter<T, Compare> sorter(compare);
    sorter.sort(elements, count, externalBuffer, externalCount);
}

// Edges of the glyph rasteriser (anything with a float y0) by y0 ascending.
// A NaN y0 compares equal to everything.
struct CompareByY0 {
    template <class E>
    int32_t operator()(const E& a, const E& b) const
    {
        return sortdetail::compareValues(a.y0, b.y0);
    }
};
inline constexpr CompareByY0 compareByY0{};

// References (pointers) to elements with an integer zOrder: lowest first.
// Values are compared, never subtracted, so no pair of orders can overflow.
struct CompareStackingAscending {
    template <class P>
    int32_t operator()(const P& a, const P& b) const
    {
        return sortdetail::compareValues(a->zOrder, b->zOrder);
    }
};
inline constexpr CompareStackingAscending compareStackingAscending{};

// The same references, highest zOrder first.
struct CompareStackingDescending {
    template <class P>
    int32_t operator()(const P& a, const P& b) const
    {
        return sortdetail::compareValues(b->zOrder, a->zOrder);
    }
};
inline constexpr CompareStackingDescending compareStackingDescending{};

} // namespace plugkit
