/*
 * Declares, in a layout that must match the host's binary interface bit for bit, everything the
 * plug-in exchanges with an AAX host. That covers integer result codes, 128-bit identifiers for
 * host components and interfaces, plain records passed by pointer, and abstract classes whose
 * virtual-function order defines each call slot. A component identifier names something to create
 * through the ACF component factory, and an interface identifier is then queried on the object to
 * get a typed pointer. Each versioned class derives from the previous version, so a pointer to a
 * later version also carries every earlier slot. Destructors are protected and non-virtual, so
 * they take no slot and nothing can delete a host object through these pointers; lifetime goes
 * through AddRef and Release.
 */
#pragma once
// The AAX host and plug-in interfaces on Windows x64: identifiers, result
// codes, the records shared with the host, the host's string and MIDI-node
// classes (declared by hand in the layout the host's compiler gives them), the
// host interfaces the plug-in calls and the two it implements. Declared from
// the published values; records have size and offset checks, slots are checked
// by the tests.

#include "interfaces/aax/acf.h"

#include <cstddef>
#include <cstdint>

namespace aax {

using AAX_Result = int32_t;
using AAX_CBoolean = uint8_t;
using AAX_CTypeID = uint32_t;
using AAX_CParamID = const char*;

// Results of the adapter.
constexpr AAX_Result kAaxSuccess = 0;
// Every failure value here is negative, so success versus failure can be told by comparing with
// kAaxSuccess. The numbering has gaps where this header names nothing.
constexpr AAX_Result kAaxInvalidParameterId = -20001;
constexpr AAX_Result kAaxInvalidStringConversion = -20002;
constexpr AAX_Result kAaxNullObject = -20004;
constexpr AAX_Result kAaxInvalidChunkIndex = -20006;
constexpr AAX_Result kAaxInvalidChunkId = -20007;
constexpr AAX_Result kAaxUnimplemented = -20009;
constexpr AAX_Result kAaxInvalidParameterIndex = -20010;
constexpr AAX_Result kAaxNotInitialized = -20011;
// This value stands apart from the run above it. Results cross the binary interface as plain
// numbers, so the exact value matters and the name does not.
constexpr AAX_Result kAaxArgumentBufferOverflow = -20046;

// Component identifiers of host classes and interface identifiers.
constexpr acfUID AAXCompID_AAXCollection{0x89882C2D, 0x77BC, 0x42EF, {0x70, 0x7B, 0x79, 0x81, 0xB7, 0xBD, 0x0C, 0xCA}};
// Identifiers are compared bytewise by sameUid, so every field, including each byte of the
// trailing array in order, must equal the host's value. One changed byte makes the lookup miss.
constexpr acfUID IID_IAAXCollectionV1{0x96D42C2D, 0xEBBC, 0x41DF, {0xB1, 0xAB, 0x99, 0x91, 0xA2, 0xEE, 0x0C, 0xCA}};
// Values named AAXCompID_ identify a host class to create, and values named IID_ identify an
// interface on an object. The two kinds are separate values and not interchangeable.
constexpr acfUID AAXCompID_AAXEffectDescriptor{
    0x89872C2D, 0x75BC, 0x423F, {0x40, 0x1B, 0xF9, 0xA1, 0xBA, 0xAD, 0x0C, 0xCA}};
constexpr acfUID IID_IAAXEffectDescriptorV1{
    0x96D42C2D, 0xEBBC, 0x41EF, {0xD1, 0xCB, 0x49, 0x94, 0x42, 0xE4, 0x0F, 0xDA}};
// A newer version's identifier bears no numeric relation to its predecessor's. The version
// relation exists only in the class hierarchy below, where V2 derives from V1 and appends slots.
constexpr acfUID IID_IAAXEffectDescriptorV2{
    0x41ECCC52, 0x416B, 0x4072, {0x84, 0xBD, 0x40, 0xB0, 0x52, 0x10, 0xA7, 0x4C}};
constexpr acfUID AAXCompID_AAXComponentDescriptor{
    0x94872C3D, 0x95BC, 0x413D, {0xD0, 0xDB, 0xD9, 0xB1, 0x2A, 0xAD, 0x0C, 0xCA}};
constexpr acfUID IID_IAAXComponentDescriptorV1{
    0x96E42C2D, 0xE2BC, 0x51EF, {0x61, 0xC7, 0x48, 0x99, 0x4A, 0xEB, 0x0C, 0xDA}};
constexpr acfUID IID_IAAXComponentDescriptorV2{
    0x1895259E, 0xAAA9, 0x4F0F, {0xA9, 0x85, 0x14, 0x98, 0x37, 0xB7, 0x6F, 0x89}};
constexpr acfUID IID_IAAXComponentDescriptorV3{
    0x979CFCD4, 0x2BCB, 0x43AE, {0x9C, 0xD0, 0x2D, 0x0E, 0xCD, 0x2A, 0xDC, 0xD5}};
constexpr acfUID AAXCompID_AAXPropertyMap{0xA587AD3D, 0xD53C, 0x4ADC, {0xD0, 0xDD, 0xD9, 0xD1, 0x2D, 0xDD, 0xDC, 0xDA}};
constexpr acfUID IID_IAAXPropertyMapV1{0x96EE2C2D, 0xEECC, 0x5EFF, {0xE2, 0xD7, 0xE8, 0x49, 0xE3, 0xE2, 0xEE, 0xEE}};
constexpr acfUID IID_IAAXPropertyMapV2{0x7177DF80, 0x7C9C, 0x11E2, {0xB9, 0x2A, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
constexpr acfUID IID_IAAXPropertyMapV3{0x6D4AB208, 0xD34B, 0x4368, {0xB4, 0xF1, 0x58, 0xBC, 0x24, 0x3F, 0x45, 0xC9}};
// The host services component and its two interface versions, declared below as
// AAX_IACFHostServices and AAX_IACFHostServices_V2.
constexpr acfUID AAXCompID_HostServices{0x88882C2D, 0xEBBC, 0x42EF, {0xC0, 0xAB, 0x89, 0x81, 0xB0, 0xBD, 0x0C, 0xCA}};
constexpr acfUID IID_IAAXHostServicesV1{0x96D42C2D, 0xEBBC, 0x41EF, {0xB0, 0xAB, 0x99, 0x91, 0xA0, 0xED, 0x0C, 0xCA}};
constexpr acfUID IID_IAAXHostServicesV2{0xA207EE9E, 0xB442, 0x11E4, {0xA7, 0x1E, 0x12, 0xE3, 0xF5, 0x12, 0xA3, 0x38}};
// The three controller identifiers pair with AAX_IACFController, _V2 and _V3. Because V3 derives
// from V2 and V1, a V3 pointer exposes slots 3 to 25.
constexpr acfUID IID_IAAXControllerV1{0x9D5E3E3D, 0x52DC, 0x5EFB, {0x20, 0x18, 0xDE, 0x1D, 0xE2, 0xE6, 0x3F, 0x4E}};
constexpr acfUID IID_IAAXControllerV2{0x4C59AA0E, 0xD7C0, 0x4205, {0x8B, 0x6C, 0x32, 0x46, 0x8D, 0x42, 0xD2, 0x02}};
constexpr acfUID IID_IAAXControllerV3{0xDD6F168C, 0xDA86, 0x44F8, {0xB8, 0x64, 0xD6, 0xCD, 0x22, 0x19, 0x26, 0xE7}};
// Transport versions, matching AAX_IACFTransport and AAX_IACFTransport_V2 below.
constexpr acfUID IID_IAAXTransportV1{0x5CEE4EF4, 0x6337, 0x4359, {0xB6, 0x3B, 0xFE, 0x58, 0xDC, 0x36, 0x54, 0x3A}};
constexpr acfUID IID_IAAXTransportV2{0x203CBD9F, 0x982C, 0x4FE6, {0xA8, 0x27, 0x07, 0x48, 0x02, 0x57, 0xAE, 0xC3}};
// View container versions, matching AAX_IACFViewContainer and AAX_IACFViewContainer_V2.
constexpr acfUID IID_IAAXViewContainerV1{0x22DA0BBC, 0xD550, 0x4D5E, {0x8C, 0xC6, 0x73, 0x44, 0x83, 0xB8, 0x83, 0x7F}};
constexpr acfUID IID_IAAXViewContainerV2{0x9143A0BE, 0x7A79, 0x4D02, {0xAE, 0x25, 0xAA, 0xDB, 0xA7, 0x6A, 0x50, 0xB2}};
constexpr acfUID IID_IAAXAutomationDelegateV1{
    0x9D5E3D3D, 0x42DC, 0x5EFA, {0x22, 0x17, 0xEE, 0xE2, 0xE8, 0xE5, 0x3E, 0x2E}};
// Interface identifiers for the effect-parameters interface that the plug-in side implements. The
// one class declared for it below is the third version.
constexpr acfUID IID_IAAXEffectParametersV1{
    0x964E333D, 0x334C, 0x533F, {0xC2, 0xC7, 0x38, 0x34, 0xC3, 0xC2, 0x3E, 0x3E}};
constexpr acfUID IID_IAAXEffectParametersV2{
    0xF1F47D06, 0x308F, 0x4CC5, {0x9C, 0x7C, 0x50, 0xA8, 0x3F, 0x8A, 0xB8, 0x13}};
constexpr acfUID IID_IAAXEffectParametersV3{
    0xD2540E9D, 0x9163, 0x42BB, {0xA6, 0xFD, 0x81, 0xE1, 0x0E, 0xA3, 0x24, 0x98}};
// Identifier for AAX_IACFEffectGUI, the other interface the plug-in side implements.
constexpr acfUID IID_IAAXEffectGUIV1{0x964E323D, 0x424C, 0x5E1A, {0x22, 0x27, 0x28, 0x24, 0x23, 0x22, 0x2E, 0x1E}};
// The plug-in's own interface: the effect parameters followed by getClient.
constexpr acfUID IID_IACFAAXClient{0x479AC1D5, 0x6B95, 0x4365, {0xB2, 0xAD, 0x0F, 0xC8, 0x05, 0x9C, 0x17, 0x7E}};

// Records shared with the host (natural alignment, 8-byte packing). The
// plug-in is built for x64 only; records holding pointers are checked there.
struct AAX_SPlugInChunkHeader {
    int32_t fSize; // data bytes, header excluded
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    // A fixed 32-byte field with no separate length.
    uint8_t fName[32];
};
// All members are 4-byte or byte-sized, so alignment is 4 and the size is six 4-byte fields plus
// 32 name bytes: 24 + 32 = 56, with no padding.
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56 && alignof(AAX_SPlugInChunkHeader) == 4);

// The data runs on past fData for fSize bytes.
struct AAX_SPlugInChunk {
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    uint8_t fName[32];
    // Declared with one element only so the data has an address. A chunk holding n data bytes
    // needs offsetof(fData) + n = 56 + n bytes, not sizeof(AAX_SPlugInChunk). The sizeof value
    // counts this one declared byte and three bytes of padding.
    char fData[1];
};
// The size is 56 header bytes, plus 1 declared data byte, plus 3 bytes that round up to the 4-byte
// alignment: 60.
static_assert(sizeof(AAX_SPlugInChunk) == 60 && alignof(AAX_SPlugInChunk) == 4);
// The header fields sit at the same offsets as in AAX_SPlugInChunkHeader, so the first 56 bytes of
// a chunk can be read as a header record.
static_assert(offsetof(AAX_SPlugInChunk, fSize) == 0 && offsetof(AAX_SPlugInChunk, fVersion) == 4 &&
              offsetof(AAX_SPlugInChunk, fManufacturerID) == 8 && offsetof(AAX_SPlugInChunk, fProductID) == 12 &&
              offsetof(AAX_SPlugInChunk, fPlugInID) == 16 && offsetof(AAX_SPlugInChunk, fChunkID) == 20 &&
              offsetof(AAX_SPlugInChunk, fName) == 24 && offsetof(AAX_SPlugInChunk, fData) == 56);

struct AAX_SPlugInIdentifierTriad {
    AAX_CTypeID mManufacturerID;
    AAX_CTypeID mProductID;
    AAX_CTypeID mPlugInID;
};
// Three 4-byte identifiers with no padding, so an array of triads steps by 12 bytes.
static_assert(sizeof(AAX_SPlugInIdentifierTriad) == 12 && offsetof(AAX_SPlugInIdentifierTriad, mPlugInID) == 8);

struct AAX_CMidiPacket {
    uint32_t mTimestamp;
    uint32_t mLength;
    // There is room for four bytes only, so a length above 4 cannot refer to bytes inside the
    // packet.
    uint8_t mData[4];
    // A single byte followed by three padding bytes.
    uint8_t mIsImmediate;
};
// The members take 4 + 4 + 4 + 1 = 13 bytes, rounded up to 16 by the 4-byte alignment, so an array
// of packets steps by 16.
static_assert(sizeof(AAX_CMidiPacket) == 16 && alignof(AAX_CMidiPacket) == 4);
static_assert(offsetof(AAX_CMidiPacket, mLength) == 4 && offsetof(AAX_CMidiPacket, mData) == 8 &&
              offsetof(AAX_CMidiPacket, mIsImmediate) == 12);

struct AAX_CMidiStream {
    uint32_t mBufferSize; // packet count
    // On x64 the pointer needs 8-byte alignment, so four padding bytes follow mBufferSize.
    AAX_CMidiPacket* mBuffer;
};
#if INTPTR_MAX == INT64_MAX
// A 4-byte count, 4 bytes of padding and an 8-byte pointer give 16.
static_assert(sizeof(AAX_CMidiStream) == 16 && offsetof(AAX_CMidiStream, mBuffer) == 8);
#endif

// The vertical value comes first, the reverse of the usual x-then-y order, so brace initialisation
// takes vert before horz.
struct AAX_Point {
    float vert;
    float horz;
};
static_assert(sizeof(AAX_Point) == 8 && offsetof(AAX_Point, vert) == 0 && offsetof(AAX_Point, horz) == 4);

// Holds an origin (top, left) and an extent (width, height), not a bottom-right corner.
struct AAX_Rect {
    float top;
    float left;
    float width;
    float height;
};
static_assert(sizeof(AAX_Rect) == 16 && offsetof(AAX_Rect, height) == 12);

struct AAX_SHybridRenderInfo {
    float** mAudioInputs;
    // Like every member here this is a pointer, including the counts, so a count is read as
    // *mNumAudioInputs rather than from the field itself.
    int32_t* mNumAudioInputs;
    float** mAudioOutputs;
    int32_t* mNumAudioOutputs;
    int32_t* mNumSamples;
    int64_t* mClock;
};
#if INTPTR_MAX == INT64_MAX
// Six 8-byte pointers give 48 bytes, with mClock last at offset 40.
static_assert(sizeof(AAX_SHybridRenderInfo) == 48 && offsetof(AAX_SHybridRenderInfo, mClock) == 40);
#endif

// The host's string class. The host's compiler gives its destructor one slot
// (slot 0) and puts the two assignment operators in reverse order; the
// placeholder keeps that slot so that Length, Get and Set land where the host
// has them. Nothing here ever calls the placeholder or an assignment.
class AAX_IString {
public:
    // If this slot were removed, every later method would move down by one. Length would then land
    // in slot 0 and call the host's destructor.
    virtual void destructorSlot() = 0;
    // Slot 1, then MaxLength in slot 2, Get in slot 3 and Set in slot 4.
    virtual uint32_t Length() const = 0;
    virtual uint32_t MaxLength() const = 0;
    virtual const char* Get() const = 0;
    virtual void Set(const char* text) = 0;
    // assignText takes slot 5 and assignString slot 6. They stay declared so the table keeps its
    // full length.
    virtual AAX_IString& assignText(const char* text) = 0;
    virtual AAX_IString& assignString(const AAX_IString& other) = 0;

protected:
    // A protected non-virtual destructor makes deleting through this pointer fail to compile and
    // adds no slot of its own.
    ~AAX_IString() = default;
};

// The host's MIDI node class, in the same layout: its stream comes from slot 1.
class AAX_IMIDINode {
public:
    // A placeholder for the host's destructor entry, keeping GetNodeBuffer in slot 1.
    virtual void destructorSlot() = 0;
    // The returned record's mBuffer points to mBufferSize packets.
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // Slot 2, then GetTransport in slot 3.
    virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
    // The result is untyped here; this header gives no type for it.
    virtual void* GetTransport() = 0;

protected:
    ~AAX_IMIDINode() = default;
};

// The procedures handed to the host.
using AAXCreateObjectProc = IACFUnknown* (*)();
using AAX_CProcessProc = void (*)(void* const* contextsBegin, const void* contextsEnd);
using AAX_CInstanceInitProc = int32_t (*)(const void* context, int32_t action);
using AAX_CBackgroundProc = int32_t (*)();

// Host interfaces, the versions concatenated (each version appends slots).
class AAX_IACFCollection : public IACFPluginDefinition {
public:
    // Slots continue after IACFUnknown (0-2), IACFDefinition (3-5) and InitializePlugin (6), so
    // AddEffect is slot 7 and SetProperties slot 11.
    virtual AAX_Result AddEffect(const char* effectId, IACFUnknown* effectDescriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
    virtual AAX_Result SetProperties(IACFUnknown* properties) = 0;

protected:
    ~AAX_IACFCollection() = default;
};

// Its own methods fill slots 3 to 10, following the three IACFUnknown slots.
class AAX_IACFEffectDescriptor : public IACFUnknown {
public:
    virtual AAX_Result AddComponent(IACFUnknown* componentDescriptor) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddCategoryBypassParameter(uint32_t category, AAX_CParamID parameterId) = 0;
    // The procedure is untyped here, and procedureId is the only argument that tells one kind of
    // procedure from another in this call.
    virtual AAX_Result AddProcPtr(void* procedure, int32_t procedureId) = 0;
    virtual AAX_Result SetProperties(IACFUnknown* properties) = 0;
    virtual AAX_Result AddResourceInfo(int32_t resourceType, const char* info) = 0;
    virtual AAX_Result AddMeterDescription(uint32_t meterId, const char* name, IACFUnknown* properties) = 0;

protected:
    ~AAX_IACFEffectDescriptor() = default;
};

class AAX_IACFEffectDescriptor_V2 : public AAX_IACFEffectDescriptor {
public:
    // V2 appends this as slot 11.
    virtual AAX_Result AddControlMIDINode(uint32_t nodeId, int32_t nodeType, const char* name,
                                          uint32_t channelMask) = 0;

protected:
    ~AAX_IACFEffectDescriptor_V2() = default;
};

// Clear is slot 3 and the methods run in order to AddMeters at slot 18. V2 then adds slot 19 and
// V3 adds slot 20.
class AAX_IACFComponentDescriptor : public IACFUnknown {
public:
    virtual AAX_Result Clear() = 0;
    virtual AAX_Result AddReservedField(int32_t field, uint32_t fieldType) = 0;
    virtual AAX_Result AddAudioIn(int32_t field) = 0;
    virtual AAX_Result AddAudioOut(int32_t field) = 0;
    virtual AAX_Result AddAudioBufferLength(int32_t field) = 0;
    virtual AAX_Result AddSampleRate(int32_t field) = 0;
    virtual AAX_Result AddClock(int32_t field) = 0;
    virtual AAX_Result AddSideChainIn(int32_t field) = 0;
    virtual AAX_Result AddDataInPort(int32_t field, uint32_t packetSize, int32_t portType) = 0;
    virtual AAX_Result AddAuxOutputStem(int32_t field, int32_t stemFormat, const char* name) = 0;
    virtual AAX_Result AddPrivateData(int32_t field, int32_t size, uint32_t options) = 0;
    virtual AAX_Result AddDmaInstance(int32_t field, int32_t mode) = 0;
    virtual AAX_Result AddMIDINode(int32_t field, int32_t nodeType, const char* name, uint32_t channelMask) = 0;
    // Slot 16. It takes plain function pointers of the procedure types declared above, and
    // outProcId receives a single identifier.
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc procedure, IACFUnknown* properties,
                                             AAX_CInstanceInitProc instanceInit, AAX_CBackgroundProc background,
                                             uint32_t* outProcId) = 0;
    // Slot 17. Its procedures are given as C strings rather than as function pointers.
    virtual AAX_Result AddProcessProc_TI(const char* dllFileName, const char* processProcSymbol,
                                         IACFUnknown* properties, const char* instanceInitSymbol,
                                         const char* backgroundSymbol, uint32_t* outProcId) = 0;
    // meterIds points to count identifiers.
    virtual AAX_Result AddMeters(int32_t field, const uint32_t* meterIds, uint32_t count) = 0;

protected:
    ~AAX_IACFComponentDescriptor() = default;
};

class AAX_IACFComponentDescriptor_V2 : public AAX_IACFComponentDescriptor {
public:
    // Slot 19, appended by V2.
    virtual AAX_Result AddTemporaryData(int32_t field, uint32_t elementSize) = 0;

protected:
    ~AAX_IACFComponentDescriptor_V2() = default;
};

class AAX_IACFComponentDescriptor_V3 : public AAX_IACFComponentDescriptor_V2 {
public:
    // Slot 20. Unlike the single-identifier out-parameters above, outProcIds is an array with room
    // for capacity entries.
    virtual AAX_Result AddProcessProc(IACFUnknown* properties, uint32_t* outProcIds, int32_t capacity) = 0;

protected:
    ~AAX_IACFComponentDescriptor_V3() = default;
};

class AAX_IACFPropertyMap : public IACFUnknown {
public:
    // Slot 3 returns a one-byte boolean rather than an AAX_Result, and the property value comes
    // back through the pointer.
    virtual AAX_CBoolean GetProperty(int32_t property, int32_t* value) const = 0;
    virtual AAX_Result AddProperty(int32_t property, int32_t value) = 0;
    virtual AAX_Result RemoveProperty(int32_t property) = 0;

protected:
    ~AAX_IACFPropertyMap() = default;
};

class AAX_IACFPropertyMap_V2 : public AAX_IACFPropertyMap {
public:
    // Slot 6; ids points to count triads.
    virtual AAX_Result AddPropertyWithIDArray(int32_t property, const AAX_SPlugInIdentifierTriad* ids,
                                              uint32_t count) = 0;
    // Slot 7 hands back, through its out-parameters, a pointer to a triad array and that array's
    // length.
    virtual AAX_CBoolean GetPropertyWithIDArray(int32_t property, const AAX_SPlugInIdentifierTriad** ids,
                                                uint32_t* count) const = 0;

protected:
    ~AAX_IACFPropertyMap_V2() = default;
};

class AAX_IACFPropertyMap_V3 : public AAX_IACFPropertyMap_V2 {
public:
    // Slots 8 and 9 are 64-bit counterparts of GetProperty and AddProperty.
    virtual AAX_CBoolean GetProperty64(int32_t property, int64_t* value) const = 0;
    virtual AAX_Result AddProperty64(int32_t property, int64_t value) = 0;

protected:
    ~AAX_IACFPropertyMap_V3() = default;
};

class AAX_IACFController : public IACFUnknown {
public:
    // Slot 3. The caller supplies the string object that receives the result, and its Set slot is
    // the one that can write into it.
    virtual AAX_Result GetEffectID(AAX_IString* effectId) const = 0;
    virtual AAX_Result GetSampleRate(float* sampleRate) const = 0;
    virtual AAX_Result GetInputStemFormat(int32_t* stemFormat) const = 0;
    virtual AAX_Result GetOutputStemFormat(int32_t* stemFormat) const = 0;
    virtual AAX_Result GetSignalLatency(int32_t* samples) const = 0;
    virtual AAX_Result GetCycleCount(int32_t which, int32_t* cycles) const = 0;
    virtual AAX_Result GetTODLocation(int64_t* location) const = 0;
    virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
    virtual AAX_Result SetCycleCount(int32_t* which, int32_t* values, int32_t count) = 0;
    virtual AAX_Result PostPacket(int32_t field, const void* payload, uint32_t size) = 0;
    virtual AAX_Result GetCurrentMeterValue(uint32_t meterId, float* value) const = 0;
    virtual AAX_Result GetMeterPeakValue(uint32_t meterId, float* value) const = 0;
    // const does not change a method's slot or how the call is made, so these const declarations
    // still reach the host's entries at slots 15 and 17.
    virtual AAX_Result ClearMeterPeakValue(uint32_t meterId) const = 0;
    virtual AAX_Result GetMeterClipped(uint32_t meterId, AAX_CBoolean* clipped) const = 0;
    virtual AAX_Result ClearMeterClipped(uint32_t meterId) const = 0;
    virtual AAX_Result GetMeterCount(uint32_t* count) const = 0;
    // Slot 19, the last slot of the first version.
    virtual AAX_Result GetNextMIDIPacket(int32_t* field, AAX_CMidiPacket* packet) = 0;

protected:
    ~AAX_IACFController() = default;
};

class AAX_IACFController_V2 : public AAX_IACFController {
public:
    // V2 begins at slot 20 and ends with GetHostName at slot 23.
    virtual AAX_Result SendNotification(uint32_t type, const void* data, uint32_t size) = 0;
    virtual AAX_Result GetHybridSignalLatency(int32_t* samples) const = 0;
    virtual AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const = 0;
    virtual AAX_Result GetHostName(AAX_IString* name) const = 0;

protected:
    ~AAX_IACFController_V2() = default;
};

class AAX_IACFController_V3 : public AAX_IACFController_V2 {
public:
    // V3 adds slots 24 and 25.
    virtual AAX_Result GetPlugInTargetPlatform(int32_t* platform) const = 0;
    virtual AAX_Result GetIsAudioSuite(AAX_CBoolean* isAudioSuite) const = 0;

protected:
    ~AAX_IACFController_V3() = default;
};

class AAX_IACFTransport : public IACFUnknown {
public:
    // GetCurrentTempo is slot 3, and the first version ends with GetCurrentTicksPerBeat at slot
    // 12.
    virtual AAX_Result GetCurrentTempo(double* tempo) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    // Writes a C++ bool, one byte on MSVC, rather than the AAX_CBoolean used elsewhere.
    // IsMetronomeEnabled in V2 writes an int32_t instead, so each out-parameter must use exactly
    // the declared type.
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
    virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const = 0;
    // The sample location goes in by value and the tick comes back through the pointer.
    virtual AAX_Result GetCustomTickPosition(int64_t* tick, int64_t sampleLocation) const = 0;
    virtual AAX_Result GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                          int64_t sampleLocation) const = 0;
    virtual AAX_Result GetTicksPerQuarter(uint32_t* ticks) const = 0;
    virtual AAX_Result GetCurrentTicksPerBeat(uint32_t* ticks) const = 0;

protected:
    ~AAX_IACFTransport() = default;
};

class AAX_IACFTransport_V2 : public AAX_IACFTransport {
public:
    // V2 adds slots 13 to 16.
    virtual AAX_Result GetTimelineSelectionStartPosition(int64_t* location) const = 0;
    virtual AAX_Result GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const = 0;
    virtual AAX_Result GetFeetFramesInfo(int32_t* feetFramesRate, int64_t* offset) const = 0;
    virtual AAX_Result IsMetronomeEnabled(int32_t* enabled) const = 0;

protected:
    ~AAX_IACFTransport_V2() = default;
};

class AAX_IACFViewContainer : public IACFUnknown {
public:
    // Slot 3. GetType and GetPtr return their values directly instead of through an out-parameter
    // with an AAX_Result.
    virtual int32_t GetType() = 0;
    virtual void* GetPtr() = 0;
    virtual AAX_Result GetModifiers(uint32_t* modifiers) = 0;
    // Slot 6. A reference travels as a pointer to an AAX_Point, with vert first.
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual AAX_Result HandleParameterMouseDown(AAX_CParamID parameterId, uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseDrag(AAX_CParamID parameterId, uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseUp(AAX_CParamID parameterId, uint32_t modifiers) = 0;

protected:
    ~AAX_IACFViewContainer() = default;
};

class AAX_IACFViewContainer_V2 : public AAX_IACFViewContainer {
public:
    // Slots 10 to 12 take parameterIds pointing to count identifiers.
    virtual AAX_Result HandleMultipleParametersMouseDown(const AAX_CParamID* parameterIds, uint32_t count,
                                                         uint32_t modifiers) = 0;
    virtual AAX_Result HandleMultipleParametersMouseDrag(const AAX_CParamID* parameterIds, uint32_t count,
                                                         uint32_t modifiers) = 0;
    virtual AAX_Result HandleMultipleParametersMouseUp(const AAX_CParamID* parameterIds, uint32_t count,
                                                       uint32_t modifiers) = 0;

protected:
    ~AAX_IACFViewContainer_V2() = default;
};

class AAX_IACFAutomationDelegate : public IACFUnknown {
public:
    // RegisterParameter is slot 3, and the slots run to GetTouchState at slot 9.
    virtual AAX_Result RegisterParameter(AAX_CParamID parameterId) = 0;
    virtual AAX_Result UnregisterParameter(AAX_CParamID parameterId) = 0;
    // Slots 5 and 6 are const, unlike their neighbours, which does not move them.
    virtual AAX_Result PostSetValueRequest(AAX_CParamID parameterId, double normalizedValue) const = 0;
    virtual AAX_Result PostCurrentValue(AAX_CParamID parameterId, double normalizedValue) const = 0;
    virtual AAX_Result PostTouchRequest(AAX_CParamID parameterId) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID parameterId) = 0;
    virtual AAX_Result GetTouchState(AAX_CParamID parameterId, AAX_CBoolean* touched) = 0;

protected:
    ~AAX_IACFAutomationDelegate() = default;
};

// The first version's slot 3 is Assert with three arguments.
class AAX_IACFHostServices : public IACFUnknown {
public:
    virtual AAX_Result Assert(const char* file, int32_t line, const char* note) = 0;
    // Slot 4.
    virtual AAX_Result Trace(int32_t priority, const char* message) = 0;

protected:
    ~AAX_IACFHostServices() = default;
};

class AAX_IACFHostServices_V2 : public AAX_IACFHostServices {
public:
    // V2 adds slot 5.
    virtual AAX_Result StackTrace(int32_t tracePriority, int32_t stackTracePriority, const char* message) = 0;

protected:
    ~AAX_IACFHostServices_V2() = default;
};

// Implemented by the plug-in: the effect parameters (third version; slots
// 3-49) and the GUI.
class AAX_IACFEffectParameters_V3 : public IACFUnknown {
public:
    // Slot 3. The controller arrives as a bare IACFUnknown, which offers only QueryInterface,
    // AddRef and Release, so a controller interface must be queried from it before use.
    virtual AAX_Result Initialize(IACFUnknown* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(uint32_t type, const void* data, uint32_t size) = 0;
    // From here on, parameters are named by AAX_CParamID, a C string. GetParameterIDFromIndex in
    // slot 18 maps an index back to such an identifier.
    virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
    virtual AAX_Result GetMasterBypassParameter(AAX_IString* id) const = 0;
    virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* automatable) const = 0;
    virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const = 0;
    virtual AAX_Result GetParameterName(AAX_CParamID id, AAX_IString* name) const = 0;
    // Slot 11, a separate entry from GetParameterName in slot 10, with an extra length argument.
    virtual AAX_Result GetParameterNameOfLength(AAX_CParamID id, AAX_IString* name, int32_t length) const = 0;
    virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const = 0;
    virtual AAX_Result SetParameterDefaultNormalizedValue(AAX_CParamID id, double value) = 0;
    virtual AAX_Result GetParameterType(AAX_CParamID id, int32_t* type) const = 0;
    virtual AAX_Result GetParameterOrientation(AAX_CParamID id, int32_t* orientation) const = 0;
    // Slot 16 hands out an untyped pointer through void**.
    virtual AAX_Result GetParameter(AAX_CParamID id, void** parameter) = 0;
    virtual AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* index) const = 0;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* id) const = 0;
    virtual AAX_Result GetParameterValueInfo(AAX_CParamID id, int32_t selector, int32_t* value) const = 0;
    // The text arrives by reference, which is a pointer in the binary interface.
    virtual AAX_Result GetParameterValueFromString(AAX_CParamID id, double* value, const AAX_IString* text) const = 0;
    virtual AAX_Result GetParameterStringFromValue(AAX_CParamID id, double value, AAX_IString* text,
                                                   int32_t maxLength) const = 0;
    virtual AAX_Result GetParameterValueString(AAX_CParamID id, AAX_IString* text, int32_t maxLength) const = 0;
    // Slots 23 to 25 read, set and relatively adjust the normalized value, and slots 29 and 30 are
    // the Update counterparts.
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
    virtual AAX_Result SetParameterNormalizedRelative(AAX_CParamID id, double delta) = 0;
    virtual AAX_Result TouchParameter(AAX_CParamID id) = 0;
    virtual AAX_Result ReleaseParameter(AAX_CParamID id) = 0;
    virtual AAX_Result UpdateParameterTouch(AAX_CParamID id, AAX_CBoolean touched) = 0;
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t source) = 0;
    virtual AAX_Result UpdateParameterNormalizedRelative(AAX_CParamID id, double delta) = 0;
    virtual AAX_Result GenerateCoefficients() = 0;
    virtual AAX_Result ResetFieldData(int32_t field, void* data, uint32_t size) const = 0;
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
    // Chunk calls in slots 35 to 38 take a chunk identifier rather than an index. This slot (34)
    // turns an index into that identifier.
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const = 0;
    // The chunk is written into a record the caller provides; the data part extends past fData as
    // described for AAX_SPlugInChunk.
    virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* equal) const = 0;
    virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result GetCurveData(uint32_t curveType, const float* values, uint32_t count, float* out) const = 0;
    virtual AAX_Result GetCustomData(uint32_t blockId, uint32_t size, void* data, uint32_t* written) const = 0;
    virtual AAX_Result SetCustomData(uint32_t blockId, uint32_t size, const void* data) = 0;
    virtual AAX_Result DoMIDITransfers() = 0;
    virtual AAX_Result RenderAudio_Hybrid(AAX_SHybridRenderInfo* info) = 0;
    // Like the text in slot 20, the packet is a reference and so travels as a pointer. Slots 46
    // and 47 differ in whether the packet is keyed by field or by node identifier.
    virtual AAX_Result UpdateMIDINodes(int32_t field, AAX_CMidiPacket& packet) = 0;
    virtual AAX_Result UpdateControlMIDINodes(uint32_t nodeId, AAX_CMidiPacket& packet) = 0;
    virtual AAX_Result GetCurveDataMeterIds(uint32_t curveType, uint32_t* xMeterId, uint32_t* yMeterId) const = 0;
    // Slot 49, the last slot declared.
    virtual AAX_Result GetCurveDataDisplayRange(uint32_t curveType, float* xMin, float* xMax, float* yMin,
                                                float* yMax) const = 0;

protected:
    ~AAX_IACFEffectParameters_V3() = default;
};

class AAX_IACFEffectGUI : public IACFUnknown {
public:
    // Slots 3 to 5 have the same signatures as slots 3 to 5 of AAX_IACFEffectParameters_V3. A
    // class deriving from both would get one override serving both tables.
    virtual AAX_Result Initialize(IACFUnknown* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(uint32_t type, const void* data, uint32_t size) = 0;
    // Slot 6. The container arrives as IACFUnknown, so a view container interface has to be
    // queried from it.
    virtual AAX_Result SetViewContainer(IACFUnknown* viewContainer) = 0;
    // Writes an AAX_Point, vertical value first.
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result Draw(AAX_Rect* rect) = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;
    virtual AAX_Result GetCustomLabel(int32_t selector, AAX_IString* label) const = 0;
    virtual AAX_Result SetControlHighlightInfo(AAX_CParamID id, AAX_CBoolean highlighted, int32_t color) = 0;

protected:
    ~AAX_IACFEffectGUI() = default;
};

// Four-character codes, first character in the most significant byte.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    // Each character is cast to uint8_t before widening so that a negative char cannot sign-extend
    // and set the upper bits. For example, fourCC('A','B','C','D') gives 0x41424344.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

} // namespace aax
