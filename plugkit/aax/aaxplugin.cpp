/*
 * Builds what the host asks of the plug-in as a whole. Registration makes a throwaway client,
 * reads its product description and fills a host collection with one effect descriptor, one
 * processing component per channel layout and the two create procedures; the client is destroyed
 * before returning. The host-services wrapper lives in a file-level pointer that startHostServices
 * and stopHostServices manage. The other exports give fixed answers or count live objects.
 * enumeratePresetBlobs makes another client and turns each factory preset into a 56-byte header
 * followed by its state chunk.
 */
#include "plugkit/aax/aaxplugin.h"

#include "plugkit/aax/aaxgui.h"
#include "plugkit/aax/aaxwrappers.h"
#include "plugkit/client/hostio.h"
#include "plugkit/client/preset.h"

#include <cstring>
#include <string_view>

namespace plugkit {

using namespace aax;

namespace {

// Process-wide; null until the first startHostServices call with a host object.
AAX_VHostServices* hostServices = nullptr;

// A zero-terminated copy of the first length characters of text.
class TextCopy {
public:
    // Copies the shorter of length and text.size() characters, plus a terminator: a 40-character
    // name with length 31 gives 31 characters and a zero, and an empty text gives only the zero.
    explicit TextCopy(std::string_view text, size_t length = SIZE_MAX)
    {
        size_t n = length < text.size() ? length : text.size();
        chars_.resize(n + 1);
        if (n > 0)
            std::memcpy(chars_.ptr(), text.data(), n);
        chars_[n] = 0;
    }
    const char* c_str() const { return chars_.ptr(); }

private:
    Vec<char> chars_;
};

// The first non-zero result is kept: several failures report the first.
void keepFirstFailure(AAX_Result& result, AAX_Result step)
{
    if (result == kAaxSuccess)
        result = step;
}

uint32_t codeOf(const char code[4])
{
    return uint32_t(fourCharCode(code));
}

} // namespace

int32_t stemFormatByChannels(int32_t channels)
{
    // Counts outside 1 to 8, zero and negatives included, give kAaxNoStem.
    switch (channels) {
    case 1:
        return 0x00001;
    case 2:
        return 0x10002;
    case 3:
        return 0x20003;
    case 4:
        return 0x40004;
    case 5:
        return 0x50005;
    case 6:
        return 0x60006;
    case 7:
        return 0x80007;
    case 8:
        return 0xC0008;
    default:
        return kAaxNoStem;
    }
}

uint32_t aaxCategoryBits(int32_t category)
{
    // Categories 10 to 13 share one value; 9, 0 and every other number fall to the default.
    switch (category) {
    case 1:
        return 0x10;
    case 2:
        return 0x40;
    case 3:
        return 0x02;
    case 4:
        return 0x01;
    case 5:
        return 0x200;
    case 6:
        return 0x20;
    case 7:
        return 0x04;
    case 8:
        return 0x08;
    case 10:
    case 11:
    case 12:
    case 13:
        return 0x800;
    default:
        return 0x2000;
    }
}

uint32_t nativePluginId(const char productCode[4], ChannelLayout layout)
{
    // Only the first two characters of the product code are used: a code starting "Ab" with 2
    // inputs and 2 outputs gives the characters A, b, 2, 2.
    return fourCC(productCode[0], productCode[1], char('0' + layout.inputs), char('0' + layout.outputs));
}

uint32_t audioSuitePluginId(const char productCode[4], ChannelLayout layout)
{
    // Differs from nativePluginId only in the second character, which is raised by one: "Ab" with
    // a 1-in, 1-out layout gives A, c, 1, 1. The uint8_t cast makes the addition start from the
    // unsigned byte value.
    return fourCC(productCode[0], char(uint8_t(productCode[1]) + 1), char('0' + layout.inputs),
                  char('0' + layout.outputs));
}

// ---------------------------------------------------------------------------
// Host services

void startHostServices(IACFUnknown* hostObject)
{
    // Only the first call with a host makes the wrapper; later calls with a host keep it, and a
    // call with a null host destroys it.
    if (hostObject != nullptr && hostServices == nullptr) {
        hostServices = createObject<AAX_VHostServices>(hostObject);
    } else if (hostObject == nullptr && hostServices != nullptr) {
        destroyObject(hostServices);
        hostServices = nullptr;
    }
}

void stopHostServices()
{
    // Clears the pointer as well, so hasHostServices reports false afterwards.
    HostCallGuard guard;
    destroyObject(hostServices);
    hostServices = nullptr;
}

bool hasHostServices()
{
    return hostServices != nullptr;
}

// ---------------------------------------------------------------------------
// Registration

ACFRESULT registerPlugin(IACFUnknown* hostObject, IACFPluginDefinition** out, const AAXProduct& product)
{
    // out is cleared before any work, so every failure leaves the caller a null definition.
    if (out == nullptr)
        return kAaxNullObject;
    *out = nullptr;
    // The wrapper collection is temporary; only the definition obtained from the host collection
    // is handed out.
    AAX_VCollection* collection = createObject<AAX_VCollection>(hostObject);
    AAX_Result result = getEffectDescriptions(*collection, product);
    if (result == kAaxSuccess) {
        IACFUnknown* host = collection->hostCollection();
        void* definition = nullptr;
        if (host != nullptr && host->QueryInterface(IID_IACFPluginDefinition, &definition) >= 0 &&
            definition != nullptr)
            *out = static_cast<IACFPluginDefinition*>(definition);
        else
            result = kAaxNullObject;
    }
    // Destroyed on both paths; the collection also owns and destroys the descriptor that
    // getEffectDescriptions filled.
    destroyObject(collection);
    return result;
}

AAX_Result getEffectDescriptions(AAX_VCollection& collection, const AAXProduct& product)
{
    // A full client is made only to read its description and layouts, and it is destroyed on every
    // return path.
    Client* client = product.makeClient();
    const ProductDescription& description = client->description();
    AAX_VEffectDescriptor* descriptor = collection.NewDescriptor();
    if (descriptor == nullptr) {
        destroyObject(client);
        return kAaxNullObject;
    }
    TextCopy name(description.productName);
    descriptor->AddName(name.c_str());
    // Names of 32 or more characters are added a second time, cut to 31; package names of 17 or
    // more are added a second time, cut to 16. A 40-character name therefore adds its full text
    // and 31 characters as names, and its full text and 16 characters as package names.
    if (description.productName.size() >= 32)
        descriptor->AddName(TextCopy(description.productName, 31).c_str());
    collection.AddPackageName(name.c_str());
    if (description.productName.size() >= 17)
        collection.AddPackageName(TextCopy(description.productName, 16).c_str());

    // result starts from the category call; later steps change it only while it is still success.
    AAX_Result result = descriptor->AddCategory(aaxCategoryBits(description.category));
    // One component per channel layout; all share the vendor and product codes, and their plug-in
    // ids come from the layout.
    for (int32_t i = 0; i < client->channelLayoutCount(); ++i) {
        ChannelLayout layout = client->channelLayouts()[i];
        AaxComponentRecord record;
        record.inputStemFormat = stemFormatByChannels(layout.inputs);
        record.outputStemFormat = stemFormatByChannels(layout.outputs);
        record.property60 = 1;
        record.manufacturerId = codeOf(description.vendorCode);
        record.productId = codeOf(description.productCode);
        record.nativeId = nativePluginId(description.productCode, layout);
        record.audioSuiteId = audioSuitePluginId(description.productCode, layout);
        record.hasInputMidiNode = description.receivesMidi;
        // Every component gets a transport node; it gets a MIDI input node only when the product
        // receives MIDI.
        record.hasTransportNode = true;
        record.property56 = 0;
        keepFirstFailure(result, describeComponent(record, *descriptor));
    }
    // Procedure id 0 is the effect-parameters create procedure; id 1, the GUI one, is registered
    // only for products with an editor.
    keepFirstFailure(result, descriptor->AddProcPtr(reinterpret_cast<void*>(product.createEffectParameters), 0));
    if (description.hasEditor)
        keepFirstFailure(result, descriptor->AddProcPtr(reinterpret_cast<void*>(product.createEffectGUI), 1));
    // The effect is added only when every earlier step succeeded, but the manufacturer name and
    // package version are set in any case.
    if (result == kAaxSuccess)
        result = collection.AddEffect(TextCopy(description.aaxBundleIdentifier).c_str(), descriptor);
    collection.SetManufacturerName(TextCopy(description.vendorName).c_str());
    // Only the major version is passed.
    collection.SetPackageVersion(uint32_t(description.versionMajor));
    destroyObject(client);
    return result;
}

AAX_Result describeComponent(const AaxComponentRecord& record, AAX_VEffectDescriptor& descriptor)
{
    AAX_VComponentDescriptor* component = descriptor.NewComponentDescriptor();
    AAX_Result result = kAaxSuccess;

    // Each optional node is either added or has its field filled with 4 bytes of private data, so
    // the same fields exist either way.
    if (record.hasGlobalMidiNode)
        keepFirstFailure(result, component->AddMIDINode(aaxFieldGlobalMidi, 2, record.globalMidiNodeName,
                                                        record.globalMidiChannelMask));
    else
        keepFirstFailure(result, component->AddPrivateData(aaxFieldGlobalMidi, 4, 0));
    if (record.hasInputMidiNode)
        keepFirstFailure(result, component->AddMIDINode(aaxFieldInputMidi, 0, record.inputMidiNodeName,
                                                        record.inputMidiChannelMask));
    else
        keepFirstFailure(result, component->AddPrivateData(aaxFieldInputMidi, 4, 0));
    if (record.hasTransportNode)
        keepFirstFailure(result, component->AddMIDINode(aaxFieldTransport, 3, "Transport", 0xFFFF));
    else
        keepFirstFailure(result, component->AddPrivateData(aaxFieldTransport, 4, 0));
    keepFirstFailure(result, component->AddAudioIn(aaxFieldAudioIn));
    keepFirstFailure(result, component->AddAudioOut(aaxFieldAudioOut));
    keepFirstFailure(result, component->AddAudioBufferLength(aaxFieldBufferLength));
    keepFirstFailure(result, component->AddPrivateData(aaxFieldPrivateData, 8, 0));
    if (record.meterCount > 0)
        keepFirstFailure(result, component->AddMeters(aaxFieldMeters, record.meterIds, uint32_t(record.meterCount)));
    else
        keepFirstFailure(result, component->AddPrivateData(aaxFieldMeters, 4, 0));

    // Without a host property map the component cannot be registered.
    AAX_VPropertyMap* map = component->NewPropertyMap();
    // Returning here leaves the component out of the descriptor; it is still freed with the
    // descriptor that made it.
    if (map == nullptr || map->GetIUnknown() == nullptr)
        return result != kAaxSuccess ? result : kAaxNullObject;
    if (record.addsProperty151)
        map->AddProperty(151, 1);
    keepFirstFailure(result, map->AddProperty(56, record.property56));
    keepFirstFailure(result, map->AddProperty(51, record.inputStemFormat));
    keepFirstFailure(result, map->AddProperty(52, record.outputStemFormat));
    keepFirstFailure(result, map->AddProperty(60, record.property60));
    keepFirstFailure(result, map->AddProperty(11, int32_t(record.manufacturerId)));
    keepFirstFailure(result, map->AddProperty(12, int32_t(record.productId)));
    keepFirstFailure(result, map->AddProperty(13, int32_t(record.nativeId)));
    // getEffectDescriptions always sets an AudioSuite id, so there these two properties are always
    // added; only a record left at the 'none' default skips them.
    if (record.audioSuiteId != fourCC('n', 'o', 'n', 'e')) {
        keepFirstFailure(result, map->AddProperty(14, int32_t(record.audioSuiteId)));
        keepFirstFailure(result, map->AddProperty(118, 1));
    }
    // The same renderAudioProc serves every component, with no instance-init or background
    // procedure.
    keepFirstFailure(result, component->AddProcessProc_Native(renderAudioProc, map, nullptr, nullptr, nullptr));
    keepFirstFailure(result, descriptor.AddComponent(component));
    return result;
}

// ---------------------------------------------------------------------------
// Other exports

ACFRESULT registerComponent(IACFUnknown* hostObject, uint32_t index, IACFComponentDefinition** out)
{
    // No component definitions are offered: out is cleared and success is returned for any index.
    if (out != nullptr)
        *out = nullptr;
    return kAaxSuccess;
}

ACFRESULT getClassFactory(IACFUnknown* hostObject, const acfCLSID* classId, const acfIID* iid, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return kAaxUnimplemented;
}

ACFRESULT canUnloadNow()
{
    HostCallGuard guard;
    // The number of live ACF objects is itself the result.
    return liveAcfObjectCount();
}

ACFRESULT getSdkVersion(uint64_t* out)
{
    HostCallGuard guard;
    if (out == nullptr)
        return kAaxNullObject;
    *out = kAaxSdkVersion;
    return kAaxSuccess;
}

IACFUnknown* createEffectGUI()
{
    HostCallGuard guard;
    // Every product shares this procedure; the client is found later, when openView runs.
    AAXEffectGUI* gui = createObject<AAXEffectGUI>();
    return gui->guiFace();
}

// ---------------------------------------------------------------------------
// Preset records

void enumeratePresetBlobs(PresetBlobCallback callback, void* user, MakeClientProc makeClient)
{
    // With no callback nothing is made, not even the client.
    if (callback == nullptr)
        return;
    HostCallGuard guard;
    Client* client = makeClient();
    const ProductDescription& description = client->description();
    PresetBank* bank = client->presetBank();
    // The plug-in id comes from the first layout, or from 0 inputs and 0 outputs when there is
    // none, which gives '0','0' as its last characters.
    ChannelLayout first = client->channelLayoutCount() > 0 ? client->channelLayouts()[0] : ChannelLayout{0, 0};
    uint32_t pluginId = nativePluginId(description.productCode, first);
    Vec<uint8_t> record;
    for (int32_t i = 0; i < bank->presetCount(); ++i) {
        TextCopy name(bank->preset(i)->name());
        Vec<uint8_t> chunk = bank->presetStateChunk(i);
        // The buffer is reused across presets, so it is emptied before each record.
        record.clear();
        // Writes a 32-bit code most significant byte first.
        auto appendCode = [&record](uint32_t code) {
            for (int shift = 24; shift >= 0; shift -= 8)
                record.append(uint8_t(code >> shift));
        };
        // Header: 8 reserved bytes, four 4-byte codes and 32 zero bytes, 56 in all, matching
        // kPresetBlobHeaderBytes.
        for (int b = 0; b < 8; ++b)
            record.append(0);
        appendCode(codeOf(description.vendorCode));
        appendCode(codeOf(description.productCode));
        appendCode(pluginId);
        appendCode(kAaxChunkId);
        for (int b = 0; b < 32; ++b)
            record.append(0);
        for (uint8_t byte : chunk)
            record.append(byte);
        // The first four bytes are overwritten with the total length, header included, in
        // big-endian order: a 100-byte chunk gives 156, stored as 00 00 00 9C. Bytes 4 to 7 stay
        // zero.
        uint32_t total = uint32_t(record.length());
        for (int b = 0; b < 4; ++b)
            record[size_t(b)] = uint8_t(total >> (24 - 8 * b));
        // record is cleared for the next preset and freed after the loop, so the callback must
        // copy anything it keeps.
        callback(name.c_str(), record.ptr(), uint64_t(record.length()), user);
    }
    destroyObject(client);
}

} // namespace plugkit
