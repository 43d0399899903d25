#pragma once
// The AAX plug-in's process-wide parts: the host-services object, the effect
// description given to the host at registration (one processing component per
// channel layout), the create procedures, the bodies of the ACF exports and
// the enumeration of the factory presets as AAX preset records.

#include "interfaces/aax/aax.h"
#include "plugkit/aax/aaxclient.h"
#include "plugkit/client/client.h"
#include "plugkit/core/fpcontrol.h"

#include <cstdint>

namespace plugkit {

class AAX_VCollection;
class AAX_VEffectDescriptor;

using MakeClientProc = Client* (*)();

// What registration needs of the product: how to make its client, and the
// two create procedures handed to the host.
struct AAXProduct {
    MakeClientProc makeClient;
    aax::AAXCreateObjectProc createEffectParameters;
    aax::AAXCreateObjectProc createEffectGUI;
};

constexpr uint64_t kAaxSdkVersion = 0x0000020300BF7318ull;
constexpr int32_t kAaxNoStem = int32_t(0xFF9C0000u);

// The in-memory description of one processing component.
struct AaxComponentRecord {
    bool hasGlobalMidiNode = false;
    const char* globalMidiNodeName = "GlobalMIDI";
    uint32_t globalMidiChannelMask = 0xFFFF;
    bool hasInputMidiNode = false;
    const char* inputMidiNodeName = "InputMIDI";
    uint32_t inputMidiChannelMask = 0xFFFF;
    bool hasTransportNode = false;
    int32_t meterCount = 0;
    const uint32_t* meterIds = nullptr;
    int32_t inputStemFormat = 1;
    int32_t outputStemFormat = 1;
    bool addsProperty151 = false;
    uint8_t property60 = 0;
    uint32_t manufacturerId = aax::fourCC('n', 'o', 'n', 'e');
    uint32_t productId = aax::fourCC('n', 'o', 'n', 'e');
    uint32_t nativeId = aax::fourCC('n', 'o', 'n', 'e');
    uint32_t audioSuiteId = aax::fourCC('n', 'o', 'n', 'e');
    int32_t property56 = 0;
};

// The AAX stem format of a channel count (1 to 8; no stem otherwise).
int32_t stemFormatByChannels(int32_t channels);
// The AAX category bits of a product category.
uint32_t aaxCategoryBits(int32_t category);
// The component identifiers of a layout: c0, c1 (+1 for AudioSuite), '0' +
// inputs, '0' + outputs.
uint32_t nativePluginId(const char productCode[4], ChannelLayout layout);
uint32_t audioSuitePluginId(const char productCode[4], ChannelLayout layout);

// Host services: made by the first ACFStartup with a host, destroyed by
// ACFShutdown or by ACFStartup with a null host.
void startHostServices(aax::IACFUnknown* hostObject);
void stopHostServices();
bool hasHostServices();

aax::ACFRESULT registerPlugin(aax::IACFUnknown* hostObject, aax::IACFPluginDefinition** out, const AAXProduct& product);
aax::AAX_Result getEffectDescriptions(AAX_VCollection& collection, const AAXProduct& product);
aax::AAX_Result describeComponent(const AaxComponentRecord& record, AAX_VEffectDescriptor& descriptor);

// Bodies of the other exports.
aax::ACFRESULT registerComponent(aax::IACFUnknown* hostObject, uint32_t index, aax::IACFComponentDefinition** out);
aax::ACFRESULT getClassFactory(aax::IACFUnknown* hostObject, const aax::acfCLSID* classId, const aax::acfIID* iid,
                               void** out);
aax::ACFRESULT canUnloadNow();
aax::ACFRESULT getSdkVersion(uint64_t* out);

// The GUI create procedure (the same for every product).
aax::IACFUnknown* createEffectGUI();

// The effect-parameters create procedure of a product.
template <MakeClientProc makeClient>
aax::IACFUnknown* createEffectParameters()
{
    HostCallGuard guard;
    AAXClient* instance = createObject<AAXClient>(makeClient());
    return instance->clientFace();
}

// One factory preset handed to a preset-enumeration callback: its name and
// its record (length bytes, header big-endian, length counting the header).
using PresetBlobCallback = void (*)(const char* name, const uint8_t* record, uint64_t length, void* user);
constexpr size_t kPresetBlobHeaderBytes = 56;

void enumeratePresetBlobs(PresetBlobCallback callback, void* user, MakeClientProc makeClient);

} // namespace plugkit
