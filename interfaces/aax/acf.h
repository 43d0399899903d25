#pragma once
// The ACF object model as the AAX plug-in side uses it on Windows x64:
// identifiers, result codes, IACFUnknown and the host's component factory and
// definition interfaces. Declared from the published values; every record has
// size and offset checks, and the slot numbers are checked by the tests.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace aax {

using ACFRESULT = int32_t;

constexpr ACFRESULT kAcfOk = 0;
constexpr ACFRESULT kAcfFalse = 1;
constexpr ACFRESULT kAcfNotImplemented = int32_t(0x80000001u);
constexpr ACFRESULT kAcfNoInterface = int32_t(0x80000004u);

// A 128-bit identifier in the usual GUID layout.
struct acfUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(acfUID) == 16 && alignof(acfUID) == 4);
static_assert(offsetof(acfUID, data1) == 0 && offsetof(acfUID, data2) == 4 && offsetof(acfUID, data3) == 6 &&
              offsetof(acfUID, data4) == 8);
using acfIID = acfUID;
using acfCLSID = acfUID;

inline bool sameUid(const acfUID& a, const acfUID& b)
{
    return std::memcmp(&a, &b, sizeof(acfUID)) == 0;
}

// {00000000-0000-0000-C000-000000000046}
constexpr acfUID IID_IACFUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr acfUID IID_IACFComponentFactory{0x382B6A96, 0x7FD0, 0x11D6, {0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
constexpr acfUID IID_IACFPluginDefinition{0x00EEF015, 0x7FD0, 0x11D6, {0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};

// Slots 0-2 of every ACF interface.
class IACFUnknown {
public:
    virtual ACFRESULT QueryInterface(const acfIID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IACFUnknown() = default;
};

class IACFDefinition;
class IACFEnumDefinitions;

// Creates the host's objects by component identifier.
class IACFComponentFactory : public IACFUnknown {
public:
    virtual ACFRESULT CreateComponent(const acfUID& componentId, IACFUnknown* outer, const acfIID& iid, void** out) = 0;
    virtual ACFRESULT CreateInstance(const acfCLSID& classId, IACFUnknown* outer, const acfIID& iid, void** out) = 0;
    virtual ACFRESULT GetClassFactory(const acfCLSID& classId, const acfIID& iid, void** out) = 0;
    virtual ACFRESULT FindDefinition(const acfUID& uid, const acfIID& iid, IACFDefinition** out) = 0;
    virtual ACFRESULT EnumDefinitions(const acfUID& componentTypeId, IACFEnumDefinitions** out) = 0;

protected:
    ~IACFComponentFactory() = default;
};

class IACFDefinition : public IACFUnknown {
public:
    virtual ACFRESULT DefineAttribute(const acfUID& attributeId, const acfUID& typeId, const void* data,
                                      uint32_t size) = 0;
    virtual ACFRESULT GetAttributeInfo(const acfUID& attributeId, acfUID* typeId, uint32_t* size) = 0;
    virtual ACFRESULT CopyAttribute(const acfUID& attributeId, const acfUID& typeId, void* data, uint32_t size) = 0;

protected:
    ~IACFDefinition() = default;
};

class IACFPluginDefinition : public IACFDefinition {
public:
    virtual ACFRESULT InitializePlugin(const acfUID& uid, uint32_t major, uint32_t minor, const char16_t* name,
                                       const acfUID& vendorId, const char16_t* vendorName, uint32_t componentCount,
                                       int32_t cacheDefinition) = 0;

protected:
    ~IACFPluginDefinition() = default;
};

class IACFComponentDefinition : public IACFDefinition {
public:
    virtual ACFRESULT InitializeComponent(const acfUID& componentId, const acfUID& componentTypeId, uint32_t major,
                                          uint32_t minor, const acfCLSID& classId, const char16_t* name) = 0;

protected:
    ~IACFComponentDefinition() = default;
};

} // namespace aax
