#pragma once
// The VST3 plug-in factory: the object GetPluginFactory hands to the host,
// with the vendor information, the one class the module offers and the
// creation of its instances; and the helpers that fill the factory's fixed
// text fields.

#include "interfaces/vst3/base.h"
#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst3/unknown.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plugkit {

// Makes the product's client with createObject.
using ClientMaker = Client* (*)();
// Makes a new instance of a class with one reference; context is the class
// entry's own.
using ClassCreateFunction = vst3::FUnknown* (*)(void* context);

// The first eight bytes of the class identifier; the vendor code and then
// the product code follow, each with its characters in reverse order.
inline constexpr uint8_t VST3ClassIdPrefix[8] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1};

// The class identifier of a product.
void makeClassId(const ProductDescription& description, uint8_t classId[16]);

// Copies a counted text into a fixed 8-bit field of fieldSize bytes: at most
// fieldSize - 1 characters, stopping at the text's first zero; the rest of the
// field is zeroed.
void copyToField(std::string_view text, char* field, size_t fieldSize);
// Widens a zero-terminated 8-bit field to UTF-16 (each byte read as unsigned
// becomes one unit); the rest of the wide field is zeroed.
void widenField(const char* field, size_t fieldSize, vst3::char16* wide, size_t wideUnits);

// The sub-category text of a ProductCategory; empty for an unknown one.
std::string_view subCategoriesOf(int32_t category);

class CPluginFactory final : public vst3::IPluginFactory3 {
public:
    CPluginFactory() = default;
    ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t VST3_CALL addRef() override;
    uint32_t VST3_CALL release() override;
    vst3::tresult VST3_CALL getFactoryInfo(vst3::PFactoryInfo* info) override;
    int32_t VST3_CALL countClasses() override;
    vst3::tresult VST3_CALL getClassInfo(int32_t index, vst3::PClassInfo* info) override;
    vst3::tresult VST3_CALL createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override;
    vst3::tresult VST3_CALL getClassInfo2(int32_t index, vst3::PClassInfo2* info) override;
    vst3::tresult VST3_CALL getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) override;
    vst3::tresult VST3_CALL setHostContext(vst3::FUnknown* context) override;

    // Registration, used while the factory is built (not host calls).
    void setFactoryInfo(const vst3::PFactoryInfo& info) { factoryInfo_ = info; }
    bool registerClassInfo1(const vst3::PClassInfo* info, ClassCreateFunction create, void* context);
    bool registerClass(const vst3::PClassInfo2* info, ClassCreateFunction create, void* context);
    bool registerClassUnicode(const vst3::PClassInfoW* info, ClassCreateFunction create, void* context);

    // The client maker that the product's class entry uses as its context.
    ClientMaker* clientMaker() { return &clientMaker_; }

private:
    struct ClassEntry {
        vst3::PClassInfo2 info;
        vst3::PClassInfoW wide;
        ClassCreateFunction create;
        void* context;
        bool wideOnly;
    };

    ReferenceCount references_;
    vst3::PFactoryInfo factoryInfo_{};
    Vec<ClassEntry> classes_;
    ClientMaker clientMaker_ = nullptr;
};

// The body of GetPluginFactory: the module's live factory with one more
// reference, or a new one (one reference, the caller's) that offers the
// product's class, described through a temporary client made by makeClient.
vst3::IPluginFactory* buildPluginFactory(ClientMaker makeClient);

// The class's create function: a client made by the ClientMaker that context
// points to, and a VST3Client for it; its IAudioProcessor face is returned.
vst3::FUnknown* createVST3Processor(void* context);

} // namespace plugkit
