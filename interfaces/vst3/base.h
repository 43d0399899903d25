/*
 * Declares the VST 3 base binary interface as C++ types that must match the host's layout byte for
 * byte. Fixed-width aliases give every record field a set size. makeInterfaceId turns four 32-bit
 * words into the 16 bytes that queryInterface calls compare, and InterfaceId::matches performs
 * that comparison. FUnknown supplies reference counting and interface lookup, and every other
 * interface inherits it, so each derived class appends its slots after those three. The
 * static_asserts stop the build whenever the compiler lays a record out differently from the
 * expected offsets.
 */
#pragma once
// The VST 3 binary interface, base part: the basic types, result codes,
// interface identifiers and the calling convention, FUnknown and IPluginBase,
// the plug-in factory with its records, the byte stream and the host
// application. Declared from the published values; every record carries size
// and offset checks for x86 and x64, and the interfaces declare exactly the
// published methods in slot order (no destructor, no extra slot).

#include <cstddef>
#include <cstdint>
#include <cstring>

// Interface methods are stdcall on 32-bit Windows; x64 has one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TUID = char[16];
using FIDString = const char8*;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using TSamples = int64_t;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using TSize = int64_t;

// This makes String128 occupy 256 bytes, a figure the offset checks in the other headers rely on,
// and the build stops on any target where char16_t is wider.
static_assert(sizeof(char16) == 2);

// Result codes (the Windows values).
enum : tresult {
    kResultOk = 0,
    // kResultOk and kResultTrue share the value 0, so a caller cannot tell them apart;
    // kResultFalse (1) is non-negative and is not a failure.
    kResultTrue = 0,
    kResultFalse = 1,
    // Each cast turns an unsigned hex pattern with the top bit set into a negative int32_t, so
    // every failure code here tests true for result < 0.
    kNoInterface = int32_t(0x80004002u),
    kInvalidArgument = int32_t(0x80070057u),
    kNotImplemented = int32_t(0x80004001u),
    kInternalError = int32_t(0x80004005u),
    kNotInitialized = int32_t(0x8000FFFFu),
    kOutOfMemory = int32_t(0x8007000Eu),
};

// An interface identifier in memory order. Published as four 32-bit words;
// on Windows the first word and the two halves of the second are stored
// least significant byte first, the last two words most significant first.
struct InterfaceId {
    // This holds exactly the 16 bytes of a TUID, so the array can be handed over wherever a TUID
    // or FIDString is expected.
    uint8_t bytes[16];

    // A null pointer yields false without being read; otherwise all 16 bytes are compared, so the
    // caller's buffer must hold at least 16 readable bytes.
    bool matches(const void* tuid) const { return tuid != nullptr && std::memcmp(tuid, bytes, 16) == 0; }
    // The pointer aliases this object's array, is not NUL-terminated, and is valid only while the
    // InterfaceId lives.
    const char* tuid() const { return reinterpret_cast<const char*>(bytes); }
};

// Example: the words 0x11223344, 0x55667788, 0x99AABBCC and 0xDDEEFF00 give the bytes 44 33 22 11,
// 66 55 88 77, 99 AA BB CC, DD EE FF 00. The second word's upper half goes first and its lower
// half second, each least significant byte first, while the last two words keep their written
// order.
constexpr InterfaceId makeInterfaceId(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
{
    return InterfaceId{{uint8_t(w1), uint8_t(w1 >> 8), uint8_t(w1 >> 16), uint8_t(w1 >> 24), uint8_t(w2 >> 16),
                        uint8_t(w2 >> 24), uint8_t(w2), uint8_t(w2 >> 8), uint8_t(w3 >> 24), uint8_t(w3 >> 16),
                        uint8_t(w3 >> 8), uint8_t(w3), uint8_t(w4 >> 24), uint8_t(w4 >> 16), uint8_t(w4 >> 8),
                        uint8_t(w4)}};
}

// Each identifier is built at compile time, so matches() needs no runtime setup. Changing any word
// makes queryInterface lookups against the host fail.
inline constexpr InterfaceId iidFUnknown = makeInterfaceId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr InterfaceId iidIPluginBase = makeInterfaceId(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr InterfaceId iidIPluginFactory = makeInterfaceId(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr InterfaceId iidIPluginFactory2 = makeInterfaceId(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr InterfaceId iidIPluginFactory3 = makeInterfaceId(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr InterfaceId iidIComponent = makeInterfaceId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr InterfaceId iidIAudioProcessor = makeInterfaceId(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr InterfaceId iidIEditController = makeInterfaceId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr InterfaceId iidIEditController2 = makeInterfaceId(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr InterfaceId iidIUnitInfo = makeInterfaceId(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr InterfaceId iidIPlugView = makeInterfaceId(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr InterfaceId iidIPlugFrame = makeInterfaceId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr InterfaceId iidIComponentHandler = makeInterfaceId(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr InterfaceId iidIBStream = makeInterfaceId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr InterfaceId iidIParameterChanges = makeInterfaceId(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr InterfaceId iidIParamValueQueue = makeInterfaceId(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr InterfaceId iidIEventList = makeInterfaceId(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr InterfaceId iidIHostApplication = makeInterfaceId(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// The class has no data members, only pure virtual functions, so an object is a single vtable
// pointer. Slots follow declaration order, so reordering a method here or in any derived interface
// changes the binary interface.
class FUnknown {
public:
    // As a parameter, TUID decays to const char*, so InterfaceId::tuid() can be passed directly;
    // the found interface comes back through obj.
    virtual tresult VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    // Both counting methods return the new count as an unsigned 32-bit value. With no destructor
    // declared, the object's lifetime follows this count.
    virtual uint32_t VST3_CALL addRef() = 0;
    virtual uint32_t VST3_CALL release() = 0;
};

class IPluginBase : public FUnknown {
public:
    // context is typed only as FUnknown, so the callee must use queryInterface to reach a concrete
    // host interface such as IHostApplication.
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3_CALL terminate() = 0;
};

// ---------------------------------------------------------------------------
// Factory records. No packing pragma: every member is 4 bytes or smaller.

enum FactoryFlags : int32_t {
    kNoFlags = 0,
    // The values are separate bits and combine with bitwise OR into PFactoryInfo::flags.
    kClassesDiscardable = 1,
    kLicenseCheck = 2,
    kComponentNonDiscardable = 8,
    kUnicode = 16,
};

// This is INT32_MAX, the largest int32_t, stored in the cardinality field of the class records.
enum ClassCardinality : int32_t { kManyInstances = 0x7FFFFFFF };

enum ComponentFlags : uint32_t {
    kDistributable = 1,
    kSimpleModeSupported = 2,
};

// The record is 452 bytes: 64 + 256 + 128 for the three strings plus 4 for flags, with no padding
// because no member needs more than 4-byte alignment.
struct PFactoryInfo {
    static constexpr int32_t kNameSize = 64;
    static constexpr int32_t kURLSize = 256;
    static constexpr int32_t kEmailSize = 128;
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32_t flags;
};

struct PClassInfo {
    static constexpr int32_t kCategorySize = 32;
    static constexpr int32_t kNameSize = 64;
    // TUID is 16 bytes, so cardinality lands at offset 16 and category at 20.
    TUID cid;
    int32_t cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// The first four fields repeat PClassInfo's at the same offsets (0, 16, 20, 52), so the leading
// 116 bytes match a PClassInfo.
struct PClassInfo2 {
    static constexpr int32_t kVendorSize = 64;
    static constexpr int32_t kVersionSize = 64;
    static constexpr int32_t kSubCategoriesSize = 128;
    TUID cid;
    int32_t cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32_t classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// The field order is that of PClassInfo2, but name, vendor and the versions are char16, which
// doubles their bytes. name spans 52 to 180, so classFlags moves from 116 to 180 and the total
// from 440 to 696.
struct PClassInfoW {
    TUID cid;
    int32_t cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32_t classFlags;
    char8 subCategories[PClassInfo2::kSubCategoriesSize];
    char16 vendor[PClassInfo2::kVendorSize];
    char16 version[PClassInfo2::kVersionSize];
    char16 sdkVersion[PClassInfo2::kVersionSize];
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0 && offsetof(PFactoryInfo, url) == 64 &&
              offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0 && offsetof(PClassInfo2, cardinality) == 16 &&
              offsetof(PClassInfo2, category) == 20 && offsetof(PClassInfo2, name) == 52 &&
              offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0 && offsetof(PClassInfoW, cardinality) == 16 &&
              offsetof(PClassInfoW, category) == 20 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);

// Each derived factory appends its methods after these four, so a pointer to IPluginFactory3 still
// works where an IPluginFactory is expected.
class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t VST3_CALL countClasses() = 0;
    // index runs from 0 to countClasses() - 1, and the callee fills the caller's record.
    virtual tresult VST3_CALL getClassInfo(int32_t index, PClassInfo* info) = 0;
    // cid and iid are const char* pointers to 16-byte identifiers such as InterfaceId::tuid(), not
    // NUL-terminated text.
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;
};

// ---------------------------------------------------------------------------
// Byte stream and host application.

enum IBSeekMode : int32_t {
    // These are the origins for IBStream::seek: the start of the stream, the current position, or
    // the end.
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2,
};

class IBStream : public FUnknown {
public:
    // The count actually transferred comes back through numBytesRead and can be lower than
    // numBytes.
    virtual tresult VST3_CALL read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult VST3_CALL write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    // mode takes an IBSeekMode value; the resulting absolute position comes back through result.
    virtual tresult VST3_CALL seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult VST3_CALL tell(int64_t* pos) = 0;
};

class IHostApplication : public FUnknown {
public:
    // The call has no length parameter, so the buffer size is fixed by agreement between caller
    // and callee.
    virtual tresult VST3_CALL getName(char16* name) = 0;
    virtual tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
};

#if INTPTR_MAX == INT64_MAX
// This checks that the pointer width implied by INTPTR_MAX agrees with sizeof(void*), because the
// pointer-size branches of the record checks depend on sizeof(void*).
static_assert(sizeof(void*) == 8);
#else
static_assert(sizeof(void*) == 4);
#endif

} // namespace vst3
