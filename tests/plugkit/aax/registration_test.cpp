// Registration of the product with a fake AAX host, the process-wide exports
// and the preset records.

#include "aaxfixture.h"
#include "plugkit/aax/acfunknown.h"
#include "plugkit/client/preset.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace aaxtest;

namespace {

// Packs the four characters into one 32-bit value with the first character in the top byte, then
// prints it as a signed decimal to match the form the expected log lines use. A code whose first
// byte is 0x80 or above therefore prints as a negative number.
std::string code(const char* four)
{
    // Each char goes through uint8_t first, so a byte with its high bit set is not sign-extended
    // over the upper bytes.
    uint32_t v = (uint32_t(uint8_t(four[0])) << 24) | (uint32_t(uint8_t(four[1])) << 16) |
                 (uint32_t(uint8_t(four[2])) << 8) | uint32_t(uint8_t(four[3]));
    return std::to_string(int32_t(v));
}

// What the host must hear for one component, in order.
std::vector<std::string> componentCalls(int32_t inputStem, int32_t outputStem, const char* native, const char* suite)
{
    // The component descriptor and its property map in the exact order the host must log them. The
    // stems become properties 51 and 52 and the two codes become 13 and 14. The map gets nine
    // AddProperty calls, which is the count the registration test checks on each stored map.
    return {"CreateComponent(component descriptor)",
            "AddPrivateData(4,4,0)",
            "AddPrivateData(3,4,0)",
            "AddMIDINode(5,3,Transport,65535)",
            "AddAudioIn(0)",
            "AddAudioOut(1)",
            "AddAudioBufferLength(2)",
            "AddPrivateData(6,8,0)",
            "AddPrivateData(7,4,0)",
            "CreateComponent(property map)",
            "AddProperty(56,0)",
            "AddProperty(51," + std::to_string(inputStem) + ")",
            "AddProperty(52," + std::to_string(outputStem) + ")",
            "AddProperty(60,1)",
            "AddProperty(11," + code("Qvmx") + ")",
            "AddProperty(12," + code("TrWn") + ")",
            "AddProperty(13," + code(native) + ")",
            "AddProperty(14," + code(suite) + ")",
            "AddProperty(118,1)",
            "AddProcessProc_Native()",
            "AddComponent"};
}

TEST(AaxRegistration, DescribesTheProductInOrder)
{
    Host host;
    aax::IACFPluginDefinition* definition = nullptr;
    // A return of 0 means the registration succeeded and the definition pointer was filled in.
    ASSERT_EQ(plugkit::registerPlugin(asUnknown(host.unknown), &definition, kProduct), 0);

    std::vector<std::string> expected = {"CreateComponent(collection)", "CreateComponent(effect descriptor)",
                                         "AddName(Tarrowin II)", "AddPackageName(Tarrowin II)", "AddCategory(0x10)"};
    // Four layouts in this order: 1→1, 1→2, 2→1 and 2→2, each with its own pair of codes. The log
    // must list the components in this same order.
    for (auto c : {componentCalls(0x00001, 0x00001, "Tr11", "Ts11"), componentCalls(0x00001, 0x10002, "Tr12", "Ts12"),
                   componentCalls(0x10002, 0x00001, "Tr21", "Ts21"), componentCalls(0x10002, 0x10002, "Tr22", "Ts22")})
        expected.insert(expected.end(), c.begin(), c.end());
    // Everything after the components: procedure slots 0 and 1, then the effect identifier and the
    // package details.
    for (const char* line : {"AddProcPtr(0)", "AddProcPtr(1)", "AddEffect(com.kvlaudiotarrowin.aax.Tarrowin-II)",
                             "SetManufacturerName(Korvelle)", "SetPackageVersion(2)"})
        expected.push_back(line);
    EXPECT_EQ(host.log, expected);

    // Every component is bound to the one process procedure with its own map.
    ASSERT_EQ(host.components.size(), 4u);
    // All four components share one process procedure, and each gets a map of its own with nine
    // properties.
    for (const ComponentDescriptor& c : host.components) {
        EXPECT_EQ(c.processProc, reinterpret_cast<void*>(&plugkit::renderAudioProc));
        ASSERT_NE(c.processMap, nullptr);
        EXPECT_EQ(c.processMap->properties.size(), 9u);
    }
    // Slots 0 and 1 must hold the product's parameter and GUI factories, matching AddProcPtr(0)
    // and AddProcPtr(1) in the log.
    EXPECT_EQ(procedure(host, 0), reinterpret_cast<void*>(kProduct.createEffectParameters));
    EXPECT_EQ(procedure(host, 1), reinterpret_cast<void*>(kProduct.createEffectGUI));

    // The definition handed back is the host's collection with one reference;
    // every other host object has been let go.
    EXPECT_EQ(static_cast<void*>(definition), static_cast<void*>(host.collection));
    // The only reference left is the one on the returned definition. Releasing it brings the count
    // to zero, and canUnloadNow then reports 0.
    EXPECT_EQ(host.heldReferences(), 1);
    release(definition);
    EXPECT_EQ(host.heldReferences(), 0);
    EXPECT_EQ(plugkit::canUnloadNow(), 0);
}

// Three refusals, each returning -20004: a host that offers no component factory, a null output
// pointer, and a null host. None of them leaks a reference.
TEST(AaxRegistration, HostWithoutComponentFactoryIsRefused)
{
    Host host;
    host.offerFactory = false;
    // Set to a non-null junk value, so the check below proves that the failure path writes nullptr
    // instead of leaving the pointer as it was.
    aax::IACFPluginDefinition* definition = reinterpret_cast<aax::IACFPluginDefinition*>(&host);
    EXPECT_EQ(plugkit::registerPlugin(asUnknown(host.unknown), &definition, kProduct), -20004);
    EXPECT_EQ(definition, nullptr);
    EXPECT_EQ(plugkit::registerPlugin(asUnknown(host.unknown), nullptr, kProduct), -20004);
    EXPECT_EQ(plugkit::registerPlugin(nullptr, &definition, kProduct), -20004);
    EXPECT_EQ(host.heldReferences(), 0);
    EXPECT_EQ(plugkit::canUnloadNow(), 0);
}

TEST(AaxRegistration, StemFormatsCategoriesAndIdentifiers)
{
    // The index is the channel count. In every valid entry the low 16 bits equal that count, for
    // example 0x20003 for 3. Counts 0 and 9 both give the same value.
    const int32_t stems[] = {
        int32_t(0xFF9C0000u), 0x00001, 0x10002, 0x20003, 0x40004, 0x50005, 0x60006, 0x80007, 0xC0008,
        int32_t(0xFF9C0000u)};
    for (int32_t channels = 0; channels <= 9; ++channels) {
        SCOPED_TRACE(channels);
        EXPECT_EQ(plugkit::stemFormatByChannels(channels), stems[channels]);
    }
    // Categories 0 to 14 map to the bit values listed here, in index order.
    const uint32_t categories[] = {0x2000, 0x10,   0x40,  0x02,  0x01,  0x200, 0x20,  0x04,
                                   0x08,   0x2000, 0x800, 0x800, 0x800, 0x800, 0x2000};
    for (int32_t category = 0; category <= 14; ++category) {
        SCOPED_TRACE(category);
        EXPECT_EQ(plugkit::aaxCategoryBits(category), categories[category]);
    }
    // For the same code and layout, the native and AudioSuite identifiers differ only in their
    // second byte: 0x72 versus 0x73.
    EXPECT_EQ(plugkit::nativePluginId("TrWn", {2, 2}), 0x54723232u);
    EXPECT_EQ(plugkit::audioSuitePluginId("TrWn", {2, 2}), 0x54733232u);
}

TEST(AaxExports, VersionClassFactoryAndComponents)
{
    uint64_t version = 0;
    EXPECT_EQ(plugkit::getSdkVersion(&version), 0);
    EXPECT_EQ(version, 0x0000020300BF7318ull);
    EXPECT_EQ(plugkit::getSdkVersion(nullptr), -20004);

    // The output pointer is set to non-null first, so the check can see getClassFactory clear it
    // on failure. The component pointer at 129 is checked the same way.
    void* factory = &version;
    EXPECT_EQ(plugkit::getClassFactory(nullptr, nullptr, nullptr, &factory), -20009);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(plugkit::getClassFactory(nullptr, nullptr, nullptr, nullptr), -20009);

    aax::IACFComponentDefinition* component = reinterpret_cast<aax::IACFComponentDefinition*>(&version);
    // registerComponent returns 0 and writes nullptr even when the other arguments are null. With
    // a null output pointer it still returns 0.
    EXPECT_EQ(plugkit::registerComponent(nullptr, 0, &component), 0);
    EXPECT_EQ(component, nullptr);
    EXPECT_EQ(plugkit::registerComponent(nullptr, 0, nullptr), 0);
}

TEST(AaxExports, HostServicesLiveFromStartupToShutdown)
{
    Host host;
    plugkit::stopHostServices(); // without a startup: nothing
    EXPECT_FALSE(plugkit::hasHostServices());
    plugkit::startHostServices(asUnknown(host.unknown));
    // A second start creates a second host-services component without releasing the first. That
    // leaves two references held, and the single stop below releases both.
    plugkit::startHostServices(asUnknown(host.unknown));
    EXPECT_TRUE(plugkit::hasHostServices());
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"CreateComponent(host services 1)", "CreateComponent(host services 2)"}));
    EXPECT_EQ(host.heldReferences(), 2);
    plugkit::stopHostServices();
    EXPECT_FALSE(plugkit::hasHostServices());
    EXPECT_EQ(host.heldReferences(), 0);

    plugkit::startHostServices(asUnknown(host.unknown));
    // Starting again with a null host after a successful start clears the services and drops their
    // reference.
    plugkit::startHostServices(nullptr); // a null host ends them too
    EXPECT_FALSE(plugkit::hasHostServices());
    EXPECT_EQ(host.heldReferences(), 0);
}

struct PresetSeen {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> records;
};

// Copies the record into an owned vector, so the later checks do not depend on the record buffer
// outliving the call.
void collectPreset(const char* name, const uint8_t* record, uint64_t length, void* user)
{
    PresetSeen* seen = static_cast<PresetSeen*>(user);
    seen->names.push_back(name);
    seen->records.emplace_back(record, record + length);
}

TEST(AaxPresetRecords, OneRecordForTheDefaultPreset)
{
    PresetSeen seen;
    plugkit::enumeratePresetBlobs(collectPreset, &seen, makeTarrowin);
    ASSERT_EQ(seen.names, std::vector<std::string>{"Default"});
    const std::vector<uint8_t>& r = seen.records[0];
    // The record is 136 bytes: a 24-byte header, 32 zero bytes, and the 80-byte state chunk (24 +
    // 32 + 80 = 136).
    ASSERT_EQ(r.size(), 136u);
    // Total length 136 big-endian (header included), version 0, the codes in
    // written order, the native identifier of the first layout (1 in, 1 out).
    const uint8_t header[24] = {0,   0,   0,   136, 0,   0,   0,   0,   'Q', 'v', 'm', 'x',
                                'T', 'r', 'W', 'n', 'T', 'r', '1', '1', 'P', 'k', 'i', 't'};
    EXPECT_EQ(std::memcmp(r.data(), header, 24), 0);
    // Bytes 24 to 55 are the zero-filled gap between the header and the state chunk.
    for (size_t i = 24; i < 56; ++i)
        EXPECT_EQ(r[i], 0) << i;

    // A separate client supplies the expected chunk for preset 0 and is destroyed straight after.
    // Its bytes must appear unchanged from offset 56.
    plugkit::Client* client = makeTarrowin();
    plugkit::Vec<uint8_t> chunk = client->presetBank()->presetStateChunk(0);
    ASSERT_EQ(chunk.length(), 80u);
    EXPECT_EQ(std::memcmp(r.data() + 56, chunk.ptr(), 80), 0);
    plugkit::destroyObject(client);

    // With a null callback nothing is called, so the collected list still holds only the earlier
    // record.
    plugkit::enumeratePresetBlobs(nullptr, &seen, makeTarrowin); // nothing to call
    EXPECT_EQ(seen.names.size(), 1u);
}

} // namespace
