// The factory as a host sees it: vendor and class information, the class
// identifier, interface queries, instance creation and reference counts.

#include "plugkit/vst3/pluginfactory.h"

#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vst3;
using namespace vst3test;

namespace {

// Creator handed to buildPluginFactory in every test here; each call builds a fresh object through
// plugkit::createObject.
plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

// Memory bytes of interface identifiers, as published.
const uint8_t kFUnknownBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const uint8_t kIComponentBytes[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                      0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
const uint8_t kIPluginFactory3Bytes[16] = {0xAB, 0xA2, 0x55, 0x45, 0x23, 0xC1, 0x57, 0x4E,
                                           0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31};
// Class identifier of the factory's single class. createInstance accepts it, and the class info
// records must report all 16 bytes of it unchanged.
const uint8_t kProductClassId[16] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                                     0x78, 0x6D, 0x76, 0x51, 0x6E, 0x57, 0x72, 0x54};

// Views a 16-byte identifier as the char pointer that createInstance takes. The bytes are not a
// string and may contain zeros, so nothing here relies on a terminator.
const char* id(const uint8_t* bytes)
{
    return reinterpret_cast<const char*>(bytes);
}

// True when the field holds text followed by zeros to its end.
bool fieldIs(const char* field, size_t size, const std::string& text)
{
    // The text must be strictly shorter than the field so that at least one zero follows it. For
    // example, an 8-byte field can hold at most 7 characters, and a 7-character text passes only
    // when field[7] is zero.
    if (text.size() >= size || std::memcmp(field, text.data(), text.size()) != 0)
        return false;
    // Every byte after the text must be zero, so any 0x55 fill the callee left behind makes the
    // check fail.
    for (size_t i = text.size(); i < size; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

bool wideFieldIs(const char16* field, size_t units, const std::u16string& text)
{
    // The same check over char16 units, but memcmp counts bytes, two per unit. An 11-unit text
    // therefore compares 22 bytes.
    if (text.size() >= units || std::memcmp(field, text.data(), text.size() * 2) != 0)
        return false;
    for (size_t i = text.size(); i < units; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

// SetUp gives each test a factory holding one reference, and TearDown expects releasing it to
// bring the count to zero. A test that takes extra references must release them. A test that drops
// the last reference itself sets factory to null so TearDown skips it.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override { factory = static_cast<IPluginFactory3*>(plugkit::buildPluginFactory(makeTarrowin)); }
    void TearDown() override
    {
        if (factory != nullptr) {
            EXPECT_EQ(factory->release(), 0u);
        }
    }
    IPluginFactory3* factory = nullptr;
};

} // namespace

// The identifiers are compared byte for byte with fixed tables, so any change in their layout or
// byte order fails here.
TEST(Vst3Interfaces, IdentifiersHaveThePublishedMemoryBytes)
{
    EXPECT_EQ(std::memcmp(iidFUnknown.bytes, kFUnknownBytes, 16), 0);
    EXPECT_EQ(std::memcmp(iidIComponent.bytes, kIComponentBytes, 16), 0);
    EXPECT_EQ(std::memcmp(iidIPluginFactory3.bytes, kIPluginFactory3Bytes, 16), 0);
    const uint8_t hostApplication[16] = {0xCC, 0x95, 0xE5, 0x58, 0x2D, 0xDB, 0x69, 0x49,
                                         0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5};
    EXPECT_EQ(std::memcmp(iidIHostApplication.bytes, hostApplication, 16), 0);
}

TEST_F(FactoryTest, VendorInformation)
{
    PFactoryInfo info;
    // Filling the record with 0x55 first means any byte the factory leaves unwritten breaks
    // fieldIs, which demands zeros to the end of each field.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_TRUE(fieldIs(info.vendor, 64, "Korvelle"));
    EXPECT_TRUE(fieldIs(info.url, 256, "https://www.korvelle.com/tarrowin"));
    EXPECT_TRUE(fieldIs(info.email, 128, "support@korvelle.com"));
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, ClassInformation)
{
    // There is a single class, so index 0 is the only valid index; the refusal test below checks
    // 1, -1 and 1000.
    ASSERT_EQ(factory->countClasses(), 1);
    PClassInfo info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(std::memcmp(info.cid, kProductClassId, 16), 0);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_TRUE(fieldIs(info.category, 32, "Audio Module Class"));
    EXPECT_TRUE(fieldIs(info.name, 64, "Tarrowin II"));

    PClassInfo2 info2;
    std::memset(&info2, 0x55, sizeof info2);
    ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, kProductClassId, 16), 0);
    EXPECT_EQ(info2.classFlags, 2u);
    EXPECT_TRUE(fieldIs(info2.subCategories, 128, "Fx|Delay"));
    EXPECT_TRUE(fieldIs(info2.vendor, 64, "Korvelle"));
    EXPECT_TRUE(fieldIs(info2.version, 64, "2.7.7"));
    EXPECT_TRUE(fieldIs(info2.sdkVersion, 64, "VST 3.6.11"));

    // The Unicode record mixes encodings: category and subCategories stay eight-bit while name,
    // vendor, version and sdkVersion are char16. That is why both fieldIs and wideFieldIs appear
    // below.
    PClassInfoW infoW;
    std::memset(&infoW, 0x55, sizeof infoW);
    ASSERT_EQ(factory->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_EQ(std::memcmp(infoW.cid, kProductClassId, 16), 0);
    EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
    EXPECT_TRUE(fieldIs(infoW.category, 32, "Audio Module Class"));
    EXPECT_TRUE(wideFieldIs(infoW.name, 64, u"Tarrowin II"));
    EXPECT_EQ(infoW.classFlags, 2u);
    EXPECT_TRUE(fieldIs(infoW.subCategories, 128, "Fx|Delay"));
    EXPECT_TRUE(wideFieldIs(infoW.vendor, 64, u"Korvelle"));
    EXPECT_TRUE(wideFieldIs(infoW.version, 64, u"2.7.7"));
    EXPECT_TRUE(wideFieldIs(infoW.sdkVersion, 64, u"VST 3.6.11"));
}

TEST_F(FactoryTest, ClassQueriesOutsideTheListAreRefused)
{
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    // Index 1 is one past the only class, -1 checks negative indexes, and 1000 is far out of
    // range. SCOPED_TRACE tags each failure with the index that caused it.
    for (int32_t index : {1, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->setHostContext(nullptr), kNotImplemented);
}

TEST_F(FactoryTest, TextsAreBoundedAndZeroFilledWideningBytesAsUnsigned)
{
    // An eight-bit field: 63 characters at most and zeros after them; bytes
    // above 127 widen to the same unit value.
    char field[8];
    std::memset(field, 0x55, sizeof field);
    // Eleven characters copied into an 8-byte field keep the first 7 and end with a zero, which is
    // what fieldIs checks for.
    plugkit::copyToField(std::string_view("abcdefghijk", 11), field, sizeof field);
    EXPECT_TRUE(fieldIs(field, 8, "abcdefg"));
    // Where char is signed, char(0xE9) is negative. Expecting 0xE9 rather than 0xFFE9 in out[1]
    // shows that the byte is widened as unsigned, not sign-extended.
    char source[4] = {'a', char(0xE9), 0, 0};
    char16 out[6];
    // The destination holds six units but the source only four bytes. Checking out[5] shows that
    // widenField zero-fills the destination past the source.
    plugkit::widenField(source, sizeof source, out, 6);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], char16(0xE9));
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[5], 0);
}

TEST_F(FactoryTest, OneLiveFactoryPerModule)
{
    // While the fixture's factory is alive, building again returns the same object with its count
    // raised to two, so this release returns 1.
    IPluginFactory* again = plugkit::buildPluginFactory(makeTarrowin);
    EXPECT_EQ(static_cast<IPluginFactory*>(factory), again);
    EXPECT_EQ(again->release(), 1u);
    // Once the last reference is gone, a new factory is built.
    EXPECT_EQ(factory->release(), 0u);
    // After the count reached zero, a fresh build starts again at one reference. addRef then gives
    // 2 and release gives 1, leaving the single reference that TearDown drops.
    factory = static_cast<IPluginFactory3*>(plugkit::buildPluginFactory(makeTarrowin));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_EQ(factory->release(), 1u);
}

TEST_F(FactoryTest, QueryInterfaceTable)
{
    struct Case {
        const InterfaceId* iid;
        bool offered;
    } cases[] = {{&iidFUnknown, true},        {&iidIPluginFactory, true}, {&iidIPluginFactory2, true},
                 {&iidIPluginFactory3, true}, {&iidIComponent, false},    {&iidIPlugView, false}};
    for (const Case& c : cases) {
        // obj starts as a non-null marker so that a refused query must visibly write nullptr into
        // it.
        void* obj = reinterpret_cast<void*>(1);
        tresult result = factory->queryInterface(c.iid->tuid(), &obj);
        if (c.offered) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(obj, static_cast<void*>(factory));
            // Each accepted query adds a reference. Releasing it returns the count to the
            // fixture's one, so every row of the table starts from the same state.
            EXPECT_EQ(factory->release(), 1u);
        } else {
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(obj, nullptr);
        }
    }
    EXPECT_EQ(factory->queryInterface(nullptr, nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, MethodsSitInThePublishedSlots)
{
    // Slots 0-9 of IPluginFactory3, called through the raw vtable.
    EXPECT_EQ(callSlot<int32_t>(factory, 4), 1);
    PClassInfo2 info2;
    // Slot 7 takes a class index and a PClassInfo2. Checking the version field confirms the call
    // reached getClassInfo2 and not another slot with the same arguments.
    EXPECT_EQ(callSlot<tresult>(factory, 7, int32_t(0), &info2), kResultOk);
    EXPECT_TRUE(fieldIs(info2.version, 64, "2.7.7"));
    PClassInfoW infoW;
    EXPECT_EQ(callSlot<tresult>(factory, 8, int32_t(0), &infoW), kResultOk);
    EXPECT_TRUE(wideFieldIs(infoW.name, 64, u"Tarrowin II"));
    EXPECT_EQ(callSlot<tresult>(factory, 9, static_cast<FUnknown*>(nullptr)), kNotImplemented);
    PFactoryInfo info;
    EXPECT_EQ(callSlot<tresult>(factory, 3, &info), kResultOk);
    EXPECT_EQ(info.flags, 16);
    // Slot 1 adds a reference and slot 2 releases it, so the count goes from 1 to 2 and back to 1.
    EXPECT_EQ(callSlot<uint32_t>(factory, 1), 2u);
    EXPECT_EQ(callSlot<uint32_t>(factory, 2), 1u);
}

TEST_F(FactoryTest, CreateInstance)
{
    void* obj = reinterpret_cast<void*>(1);
    // Only the first three bytes are set and the rest are zero. Any identifier other than
    // kProductClassId is refused with kNoInterface, and obj is cleared.
    const uint8_t unknownClass[16] = {1, 2, 3};
    EXPECT_EQ(factory->createInstance(id(unknownClass), iidIComponent.tuid(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // Reset the marker so that the next refusal must clear obj again.
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(id(kProductClassId), iidIPlugView.tuid(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr, iidIComponent.tuid(), &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(id(kProductClassId), nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(id(kProductClassId), iidIComponent.tuid(), nullptr), kInvalidArgument);

    ASSERT_EQ(factory->createInstance(id(kProductClassId), iidIComponent.tuid(), &obj), kResultOk);
    auto* created = static_cast<IComponent*>(obj);
    // Exactly the caller's reference.
    EXPECT_EQ(created->addRef(), 2u);
    EXPECT_EQ(created->release(), 1u);
    // The instance outlives the factory.
    EXPECT_EQ(factory->release(), 0u);
    factory = nullptr;
    // initialize accepts a null context, and the bus query shows the instance still works after
    // the factory's last reference is gone. The release returning 0 then drops the instance's last
    // reference.
    EXPECT_EQ(created->initialize(nullptr), kResultOk);
    EXPECT_EQ(created->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(created->terminate(), kResultOk);
    EXPECT_EQ(created->release(), 0u);
}
