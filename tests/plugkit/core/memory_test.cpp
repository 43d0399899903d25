/*
 * Tests the aligned block allocator, the growable Vec, and several small helpers built on them.
 * Every aligned block carries two pointer-sized header words just below it, the stored size and
 * then the raw allocation address, and the local helpers read these directly to check layout and
 * the keep-or-move rule on resize. fill and holds write and verify a seeded byte pattern, so
 * content that survives a reallocation can be confirmed. Further tests pin Vec's doubling growth,
 * alignment and move behaviour, little-endian integer output, version-4 UUID generation and text,
 * window class name building, and object creation and destruction through the same allocator.
 */
#include "plugkit/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace plugkit;

namespace {

constexpr size_t kWord = sizeof(void*);

// Reads the stored size from two words below the block, using memcpy so that the read needs no
// particular alignment.
size_t headerSize(void* block)
{
    size_t size;
    std::memcpy(&size, static_cast<char*>(block) - 2 * kWord, kWord);
    return size;
}

// Reads the address the underlying allocation returned, which is stored in the word directly below
// the block.
void* headerRaw(void* block)
{
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - kWord, kWord);
    return raw;
}

bool isAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Byte i becomes seed + 7i modulo 256. For example, seed 3 gives 3, 10, 17 and so on, so shifted
// or truncated copies are detected.
void fill(void* block, size_t n, uint8_t seed)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<uint8_t*>(block)[i] = uint8_t(seed + i * 7);
}

bool holds(const void* block, size_t n, uint8_t seed)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<const uint8_t*>(block)[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

} // namespace

TEST(ResizeAlignedBlock, NewBlocksAreAlignedWithHeader)
{
    const size_t alignments[] = {2, 4, 8, 16, 32, 64, 4096};
    const size_t sizes[] = {0, 1, 7, 100, 10000};
    for (size_t alignment : alignments) {
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            void* block = resizeAlignedBlock(alignment, size, nullptr);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(isAligned(block, alignment));
            // The header records the size that was requested, including a size of 0.
            EXPECT_EQ(headerSize(block), size);
            // The raw address lies before both header words, within the padding.
            char* raw = static_cast<char*>(headerRaw(block));
            // The raw address lies at least two words below the block and less than alignment + 2
            // words below it, so the padding never reaches a full alignment step.
            EXPECT_LE(raw + 2 * kWord, static_cast<char*>(block));
            EXPECT_LT(static_cast<char*>(block), raw + alignment + 2 * kWord);
            fill(block, size, 3); // the whole size is writable (asan checks it)
            freeAlignedBlock(alignment, block);
        }
    }
}

TEST(ResizeAlignedBlock, ShrinkKeepsAndGrowCopies)
{
    void* block = resizeAlignedBlock(16, 100, nullptr);
    fill(block, 100, 11);
    // request 50 + 16 + 2 words - 1 is at most 100 and 100 is below four times it.
    void* same = resizeAlignedBlock(16, 50, block);
    EXPECT_EQ(same, block);
    // A kept block keeps its original stored size of 100, not the 50 that was asked for.
    EXPECT_EQ(headerSize(same), 100u);

    // A request for 200 exceeds the stored 100, so a new aligned block is made and the first 100
    // bytes are copied into it.
    void* grown = resizeAlignedBlock(16, 200, same);
    EXPECT_NE(grown, block);
    EXPECT_TRUE(isAligned(grown, 16));
    EXPECT_EQ(headerSize(grown), 200u);
    EXPECT_TRUE(holds(grown, 100, 11));
    freeAlignedBlock(16, grown);
}

// With 8-byte words, {16, 100, 69} gives request 100 and is kept, while {16, 100, 70} gives 101
// and moves. {16, 1000, 100} gives request 131, and 1000 is not below 524, so a block that would
// waste too much is reallocated even though it fits.
TEST(ResizeAlignedBlock, KeepRuleTable)
{
    // Kept exactly when stored >= request and stored < 4 × request, with
    // request = size + alignment + 2 words - 1.
    struct Case {
        size_t alignment, stored, size;
    };
    const Case cases[] = {
        {16, 100, 50},   {16, 100, 100},  {16, 100, 90},   {16, 100, 69},   {16, 100, 70},
        {16, 1000, 100}, {16, 1000, 300}, {16, 1000, 228}, {16, 1000, 229}, {16, 100, 0},
        {64, 1000, 800}, {64, 1000, 937}, {64, 1000, 936}, {8, 40, 5},      {8, 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << " " << c.stored << " -> " << c.size);
        size_t request = c.size + c.alignment + 2 * kWord - 1;
        bool kept = request <= c.stored && c.stored < 4 * request;
        void* block = resizeAlignedBlock(c.alignment, c.stored, nullptr);
        fill(block, c.stored, 5);
        void* resized = resizeAlignedBlock(c.alignment, c.size, block);
        EXPECT_EQ(resized == block, kept);
        EXPECT_TRUE(isAligned(resized, c.alignment));
        // The header holds the old stored size when the block is kept, and the new size when it is
        // not.
        EXPECT_EQ(headerSize(resized), kept ? c.stored : c.size);
        // Only the common prefix, the smaller of the two sizes, is required to survive.
        EXPECT_TRUE(holds(resized, c.size < c.stored ? c.size : c.stored, 5));
        freeAlignedBlock(c.alignment, resized);
    }
}

TEST(ResizeAlignedBlock, AlignmentOneIsPlainHeap)
{
    void* block = resizeAlignedBlock(1, 10, nullptr);
    ASSERT_NE(block, nullptr);
    fill(block, 10, 1);
    block = resizeAlignedBlock(1, 5000, block);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds(block, 10, 1));
    // With alignment 1, resizing to 0 returns null. Freeing null is accepted both at alignment 1
    // and at a larger alignment.
    EXPECT_EQ(resizeAlignedBlock(1, 0, block), nullptr); // frees it
    freeAlignedBlock(1, nullptr);
    freeAlignedBlock(16, nullptr);
}

#ifndef _WIN32
TEST(ResizeAlignedBlockDeathTest, OverflowingSizesAreFatal)
{
    // The first call overflows when padding and header are added. Alignment 3 is not a power of
    // two. The checkedByteCount call multiplies to one past SIZE_MAX. The two Vec resizes overflow
    // once capacity is doubled and scaled by the element size.
    EXPECT_DEATH(resizeAlignedBlock(16, SIZE_MAX - 8, nullptr), "");
    EXPECT_DEATH(resizeAlignedBlock(3, 16, nullptr), "");
    EXPECT_DEATH(checkedByteCount(SIZE_MAX / 2 + 1, 2), "");
    EXPECT_DEATH(
        {
            Vec<uint64_t> v;
            v.resize(SIZE_MAX / 16 + 1); // 2 × n × 8 wraps
        },
        "");
    EXPECT_DEATH(
        {
            Vec<uint8_t> v;
            v.resize(SIZE_MAX / 2 + 1); // 2 × n wraps
        },
        "");
}
#endif

TEST(Vec, AppendGrowsToTwiceTheNeededLength)
{
    Vec<int32_t> v;
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.ptr(), nullptr);
    // When an append needs length n beyond the capacity, capacity becomes 2n: 1 gives 2, 3 gives
    // 6, and 7 gives 14.
    const size_t expectedCapacity[] = {2, 2, 6, 6, 6, 6, 14};
    for (int32_t i = 0; i < 7; ++i) {
        v.append(i * 10);
        EXPECT_EQ(v.length(), size_t(i + 1));
        EXPECT_EQ(v.capacity(), expectedCapacity[i]);
    }
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(v[size_t(i)], i * 10);
    int32_t sum = 0;
    for (int32_t x : v)
        sum += x;
    EXPECT_EQ(sum, 210);
}

TEST(Vec, ResizeClearRelease)
{
    Vec<uint16_t> v;
    // resize follows the same rule: length 5 gives capacity 10, and later 11 gives 22.
    v.resize(5);
    EXPECT_EQ(v.length(), 5u);
    EXPECT_EQ(v.capacity(), 10u);
    for (size_t i = 0; i < 5; ++i)
        v[i] = uint16_t(i + 1);
    v.resize(3); // shrinking keeps storage and content
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_EQ(v[2], 3);
    v.resize(10);
    EXPECT_EQ(v.capacity(), 10u);
    v.resize(11);
    EXPECT_EQ(v.capacity(), 22u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);

    uint16_t* storage = v.ptr();
    // clear keeps the storage and capacity, while release frees them, so the next append starts
    // again at capacity 2.
    v.clear();
    EXPECT_EQ(v.length(), 0u);
    EXPECT_EQ(v.capacity(), 22u);
    EXPECT_EQ(v.ptr(), storage);

    v.release();
    EXPECT_EQ(v.ptr(), nullptr);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.length(), 0u);
    v.append(7);
    EXPECT_EQ(v.capacity(), 2u);
}

TEST(Vec, AlignedStorageKeepsContentAcrossGrowth)
{
    // The constructor argument sets the storage alignment, which must hold after every regrowth.
    Vec<float> v(64);
    for (int i = 0; i < 1000; ++i) {
        v.append(float(i));
        ASSERT_TRUE(isAligned(v.ptr(), 64));
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(v[size_t(i)], float(i));
}

TEST(Vec, AppendOfOwnElementWhileGrowing)
{
    Vec<uint64_t> v;
    v.append(42);
    v.append(43);
    // The vector is full, so the next append must reallocate while its argument still refers into
    // the old storage.
    ASSERT_EQ(v.capacity(), v.length());
    v.append(v[0]); // the source moves with the storage
    EXPECT_EQ(v[2], 42u);
}

TEST(Vec, MoveTransfersStorage)
{
    Vec<int32_t> a(16);
    a.append(1);
    a.append(2);
    int32_t* storage = a.ptr();
    // Moving hands over the pointer and the alignment and leaves the source null and empty. Move
    // assignment below replaces storage that c already owned.
    Vec<int32_t> b(std::move(a));
    EXPECT_EQ(b.ptr(), storage);
    EXPECT_EQ(b.length(), 2u);
    EXPECT_EQ(a.ptr(), nullptr);
    EXPECT_EQ(a.length(), 0u);
    Vec<int32_t> c;
    c.append(9);
    c = std::move(b);
    EXPECT_EQ(c.ptr(), storage);
    EXPECT_EQ(c.alignment(), 16u);
    EXPECT_EQ(c[1], 2);
}

TEST(AppendInt32LE, LeastSignificantFirst)
{
    struct Case {
        int32_t value;
        uint8_t bytes[4];
    };
    const Case cases[] = {
        {2 * 65536 + 7 * 256 + 7, {0x07, 0x07, 0x02, 0x00}},
        {0, {0, 0, 0, 0}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
    };
    Vec<uint8_t> bytes;
    // A leading byte checks that each call appends after existing content instead of overwriting
    // it.
    bytes.append(0xAA);
    for (const Case& c : cases)
        appendInt32LE(c.value, bytes);
    ASSERT_EQ(bytes.length(), 1 + 4 * std::size(cases));
    EXPECT_EQ(bytes[0], 0xAA);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ(bytes[1 + 4 * i + j], cases[i].bytes[j]) << "case " << i << " byte " << j;
}

namespace {

uint32_t modelXorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 15;
    return x;
}

uint32_t wordAt(const std::array<uint8_t, 16>& u, size_t i)
{
    return uint32_t(u[i]) | uint32_t(u[i + 1]) << 8 | uint32_t(u[i + 2]) << 16 | uint32_t(u[i + 3]) << 24;
}

} // namespace

TEST(Uuid, TextForm)
{
    const std::array<uint8_t, 16> uuid = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd,
                                          0xef, 0xf0, 0x10, 0x2a, 0x3b, 0x4c, 0x5d, 0xff};
    char text[kUuidTextLength];
    uuidToText(uuid, text);
    // Bytes are written in order as lower-case hex in groups of 8-4-4-4-12, with no terminator,
    // hence the explicit length.
    EXPECT_EQ(std::string(text, kUuidTextLength), "00012345-6789-abcd-eff0-102a3b4c5dff");
}

TEST(Uuid, VersionVariantAndText)
{
    for (int i = 0; i < 200; ++i) {
        std::array<uint8_t, 16> uuid = makeVersion4Uuid();
        // The high nibble of byte 6 is the version, 4, and the top two bits of byte 8 are binary
        // 10. In text these appear at index 14 as '4' and at index 19 as one of 8, 9, a or b.
        EXPECT_EQ(uuid[6] >> 4, 4);
        EXPECT_EQ(uuid[8] >> 6, 2);
        char text[kUuidTextLength];
        uuidToText(uuid, text);
        std::string s(text, kUuidTextLength);
        EXPECT_EQ(s[14], '4');
        EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
        for (size_t p = 0; p < s.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23)
                EXPECT_EQ(s[p], '-');
            else
                EXPECT_NE(std::string("0123456789abcdef").find(s[p]), std::string::npos) << s;
        }
    }
}

TEST(Uuid, FourSuccessiveXorshiftStates)
{
    // The generator writes four successive states; the version and variant
    // bits overwrite parts of bytes 6 and 8 only.
    std::array<uint8_t, 16> first = makeVersion4Uuid();
    std::array<uint8_t, 16> second = makeVersion4Uuid();
    uint32_t s0 = wordAt(first, 0);
    uint32_t s1 = modelXorshift(s0);
    uint32_t s2 = modelXorshift(s1);
    uint32_t s3 = modelXorshift(s2);
    // 0xFF0FFFFF clears the high nibble of byte 6, and 0xFFFFFF3F clears the top two bits of byte
    // 8, so only generator bits are compared.
    EXPECT_EQ(wordAt(first, 4) & 0xFF0FFFFFu, s1 & 0xFF0FFFFFu);
    EXPECT_EQ(wordAt(first, 8) & 0xFFFFFF3Fu, s2 & 0xFFFFFF3Fu);
    EXPECT_EQ(wordAt(first, 12), s3);
    // The second UUID continues from the first one's last state, so the generator state persists
    // between calls.
    EXPECT_EQ(wordAt(second, 0), modelXorshift(s3));
    EXPECT_NE(first, second);
}

TEST(WindowClassName, FortyFiveUnitsWithZero)
{
    // 45 units hold the 8-unit prefix, the 36-character UUID text and a terminating zero.
    EXPECT_EQ(kWindowClassNameUnits, 45u);
    char16_t buffer[50];
    for (char16_t& c : buffer)
        c = u'#';
    ASSERT_TRUE(makeWindowClassName(u"plugkit_", buffer, kWindowClassNameUnits));
    EXPECT_EQ(std::u16string(buffer, 8), u"plugkit_");
    EXPECT_EQ(buffer[44], 0);
    // A sentinel '#' past the name proves that nothing is written beyond the given length.
    EXPECT_EQ(buffer[45], u'#'); // nothing past the name
    for (size_t i = 8; i < 44; ++i)
        EXPECT_NE(buffer[i], 0);
    // Offsets 8 + 14 and 8 + 8 fall on the UUID's version digit and its first hyphen.
    EXPECT_EQ(buffer[8 + 14], u'4');
    EXPECT_EQ(buffer[8 + 8], u'-');

    char16_t other[kWindowClassNameUnits];
    ASSERT_TRUE(makeWindowClassName(u"plugkit_", other, kWindowClassNameUnits));
    EXPECT_NE(std::u16string(buffer, 44), std::u16string(other, 44));
}

TEST(WindowClassName, TooSmallBufferIsRefusedUntouched)
{
    char16_t buffer[44];
    for (char16_t& c : buffer)
        c = u'#';
    // One unit short is refused before any write. An empty prefix needs exactly 36 + 1 = 37 units.
    EXPECT_FALSE(makeWindowClassName(u"plugkit_", buffer, 44));
    for (char16_t c : buffer)
        EXPECT_EQ(c, u'#');
    EXPECT_FALSE(makeWindowClassName(nullptr, buffer, 44));
    char16_t exact[37];
    EXPECT_TRUE(makeWindowClassName(u"", exact, 37));
    EXPECT_EQ(exact[36], 0);
}

namespace {

// Constructions count by 1. A Widget destruction adds 10 and its Base adds 1, so the total tells
// which destructors ran.
int g_constructed = 0;
int g_destroyed = 0;

struct Base {
    virtual ~Base() { g_destroyed += 1; }
};

struct Widget : Base {
    explicit Widget(int a, std::string b) : value(a), text(std::move(b)) { g_constructed++; }
    ~Widget() override { g_destroyed += 10; }
    int value;
    std::string text;
    double unset = 0.25; // default member value
};

struct alignas(64) Wide {
    float lanes[16] = {};
};

} // namespace

TEST(CreateObject, ConstructsAndDestroysTheWholeChain)
{
    g_constructed = g_destroyed = 0;
    Widget* w = createObject<Widget>(3, std::string("abc"));
    EXPECT_EQ(g_constructed, 1);
    EXPECT_EQ(w->value, 3);
    EXPECT_EQ(w->text, "abc");
    EXPECT_EQ(w->unset, 0.25);
    Base* asBase = w;
    // Destroying through a Base pointer runs Widget's destructor and then Base's, for 10 + 1 = 11.
    // A null pointer changes nothing.
    destroyObject(asBase);
    EXPECT_EQ(g_destroyed, 11); // derived, then base
    destroyObject(static_cast<Widget*>(nullptr));
    EXPECT_EQ(g_destroyed, 11);

    // createObject must honour the 64-byte over-alignment and run the member initializers.
    Wide* wide = createObject<Wide>();
    EXPECT_TRUE(isAligned(wide, 64));
    EXPECT_EQ(wide->lanes[15], 0.0f);
    destroyObject(wide);
}
