/*
 * Builds and serves the VST3 factory for the module's one product class. buildPluginFactory makes
 * a temporary client to read its product description, then fills the vendor record and one
 * PClassInfo2 with the fixed-field helpers. It registers that class with createVST3Processor as
 * creator and the factory's stored client maker as context, and records the factory in a
 * module-wide pointer so later calls share it with an added reference. Each class entry keeps both
 * a narrow and a wide record: the narrow getters refuse entries registered only in wide form,
 * while lookup by identifier goes through the wide copy that every entry has.
 */
#include "plugkit/vst3/pluginfactory.h"

#include "plugkit/client/hostio.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/vst3/vst3client.h"

#include <cstdio>
#include <cstring>

namespace plugkit {

using namespace vst3;

namespace {

// The module's live factory; null when there is none.
std::atomic<CPluginFactory*> liveFactory{nullptr};

// Used when the description has no home page or support address.
constexpr std::string_view kPlaceholderUrl = "http://www.example.com";
constexpr std::string_view kPlaceholderEmail = "info@example.com";

} // namespace

void makeClassId(const ProductDescription& description, uint8_t classId[16])
{
    std::memcpy(classId, VST3ClassIdPrefix, 8);
    // Bytes 8 to 11 take the vendor code and 12 to 15 the product code, each reversed: a vendor
    // code of "Abcd" gives 'd', 'c', 'b', 'a'.
    for (int i = 0; i < 4; ++i) {
        classId[8 + i] = uint8_t(description.vendorCode[3 - i]);
        classId[12 + i] = uint8_t(description.productCode[3 - i]);
    }
}

void copyToField(std::string_view text, char* field, size_t fieldSize)
{
    // A null or zero-size field has no room even for a terminator, so nothing is written.
    if (field == nullptr || fieldSize == 0)
        return;
    copyTextLimited(text.data(), text.size(), field, fieldSize);
    // Zeroing from the end of the copied text to the end of the field lets the whole field be
    // copied byte for byte later, as toClassInfoW and getClassInfo do, with no leftover bytes:
    // "VST" in an 8-byte field leaves bytes 3 to 7 zero.
    const size_t used = std::strlen(field);
    std::memset(field + used, 0, fieldSize - used);
}

void widenField(const char* field, size_t fieldSize, char16* wide, size_t wideUnits)
{
    size_t n = 0;
    // Stops at the first zero, at the end of the narrow field even without a terminator, or one
    // unit short of the wide field so a terminator fits: "Synth" into 64 units fills units 0 to 4
    // and zeroes 5 to 63.
    for (; n < fieldSize && n < wideUnits - 1 && field[n] != 0; ++n)
        wide[n] = char16(static_cast<unsigned char>(field[n]));
    for (; n < wideUnits; ++n)
        wide[n] = 0;
}

std::string_view subCategoriesOf(int32_t category)
{
    static constexpr std::string_view names[14] = {
        "Fx|Analyzer",     "Fx|Delay",           "Fx|Distortion",    "Fx|Dynamics",      "Fx|EQ",
        "Fx|Spatial",      "Fx|Modulation",      "Fx|Pitch Shift",   "Fx|Reverb",        "Fx",
        "Instrument|Drum", "Instrument|Sampler", "Instrument|Synth", "Instrument|Synth",
    };
    // Indexed by the ProductCategory value; anything outside 0 to 13 gives an empty text.
    return category >= 0 && category < 14 ? names[category] : std::string_view();
}

namespace {

// The wide form of a class's information.
PClassInfoW toClassInfoW(const PClassInfo2& info)
{
    PClassInfoW wide;
    // Zeroed first so padding and anything not set below reach the host as zeros.
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(wide.cid, info.cid, sizeof wide.cid);
    wide.cardinality = info.cardinality;
    std::memcpy(wide.category, info.category, sizeof wide.category);
    // Name, vendor, version and SDK version are widened into 64-unit fields; the cid, category and
    // sub-categories stay 8-bit and are copied as they are.
    widenField(info.name, sizeof info.name, wide.name, 64);
    wide.classFlags = info.classFlags;
    std::memcpy(wide.subCategories, info.subCategories, sizeof wide.subCategories);
    widenField(info.vendor, sizeof info.vendor, wide.vendor, 64);
    widenField(info.version, sizeof info.version, wide.version, 64);
    widenField(info.sdkVersion, sizeof info.sdkVersion, wide.sdkVersion, 64);
    return wide;
}

} // namespace

// ---------------------------------------------------------------------------

CPluginFactory::~CPluginFactory()
{
    CPluginFactory* self = this;
    // Clears the module pointer only if it still names this factory, so destroying an older
    // factory never erases a newer live one.
    liveFactory.compare_exchange_strong(self, nullptr);
    classes_.release();
}

tresult VST3_CALL CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    tresult checked = checkQuery(iid, obj);
    if (checked != kResultOk)
        return checked;
    // All four interfaces are answered with the IPluginFactory3 face, which in the VST3 interface
    // chain also serves as IPluginFactory2, IPluginFactory and FUnknown.
    const bool offered = iidFUnknown.matches(iid) || iidIPluginFactory.matches(iid) ||
                         iidIPluginFactory2.matches(iid) || iidIPluginFactory3.matches(iid);
    return answerQuery(offered ? static_cast<IPluginFactory3*>(this) : nullptr, obj);
}

uint32_t VST3_CALL CPluginFactory::addRef()
{
    return references_.add();
}

uint32_t VST3_CALL CPluginFactory::release()
{
    uint32_t remaining = references_.drop();
    // The remaining count is kept in a local before destroyObject, so nothing of the object is
    // touched after it is gone.
    if (remaining == 0)
        destroyObject(this);
    return remaining;
}

tresult VST3_CALL CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32_t VST3_CALL CPluginFactory::countClasses()
{
    return int32_t(classes_.length());
}

tresult VST3_CALL CPluginFactory::getClassInfo(int32_t index, PClassInfo* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const ClassEntry& entry = classes_[size_t(index)];
    // The output is zeroed before the wide-only check, so a refused entry still leaves an empty
    // record rather than whatever the caller had there.
    std::memset(info, 0, sizeof *info);
    if (entry.wideOnly)
        return kResultFalse;
    // Only the four PClassInfo fields are taken from the stored PClassInfo2.
    std::memcpy(info->cid, entry.info.cid, sizeof info->cid);
    info->cardinality = entry.info.cardinality;
    std::memcpy(info->category, entry.info.category, sizeof info->category);
    std::memcpy(info->name, entry.info.name, sizeof info->name);
    return kResultOk;
}

tresult VST3_CALL CPluginFactory::getClassInfo2(int32_t index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const ClassEntry& entry = classes_[size_t(index)];
    // An entry registered only in wide form has no narrow record; the caller gets zeros and
    // kResultFalse.
    if (entry.wideOnly) {
        std::memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    *info = entry.info;
    return kResultOk;
}

tresult VST3_CALL CPluginFactory::getClassInfoUnicode(int32_t index, PClassInfoW* info)
{
    // Every entry has a wide record, whichever way it was registered, so a valid index is never
    // refused here.
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = classes_[size_t(index)].wide;
    return kResultOk;
}

tresult VST3_CALL CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    for (const ClassEntry& entry : classes_) {
        // Matched on the wide identifier because it is filled for every entry, while the narrow
        // one is zero for wide-only entries; cid is read as 16 bytes and the first match wins.
        if (std::memcmp(entry.wide.cid, cid, 16) != 0)
            continue;
        // create hands back a new object holding one reference.
        FUnknown* made = entry.create(entry.context);
        if (made == nullptr)
            return kNoInterface;
        // The query adds the caller's reference; the creation's own goes, so
        // a failed query destroys the object.
        tresult result = made->queryInterface(iid, obj);
        made->release();
        // obj is cleared again so a failed query leaves no value behind.
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult VST3_CALL CPluginFactory::setHostContext(FUnknown*)
{
    // Any host context offered is ignored.
    return kNotImplemented;
}

bool CPluginFactory::registerClassInfo1(const PClassInfo* info, ClassCreateFunction create, void* context)
{
    if (info == nullptr)
        return false;
    // The PClassInfo2 fields that PClassInfo lacks stay zero, and registerClass then derives the
    // wide record, so the entry is an ordinary one, not wide-only.
    PClassInfo2 full;
    std::memset(&full, 0, sizeof full);
    std::memcpy(full.cid, info->cid, sizeof full.cid);
    full.cardinality = info->cardinality;
    std::memcpy(full.category, info->category, sizeof full.category);
    std::memcpy(full.name, info->name, sizeof full.name);
    return registerClass(&full, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, ClassCreateFunction create, void* context)
{
    if (info == nullptr || create == nullptr)
        return false;
    ClassEntry entry;
    entry.info = *info;
    // The wide record is made here so getClassInfoUnicode and createInstance can use it for every
    // entry.
    entry.wide = toClassInfoW(*info);
    entry.create = create;
    entry.context = context;
    entry.wideOnly = false;
    classes_.append(entry);
    return true;
}

bool CPluginFactory::registerClassUnicode(const PClassInfoW* info, ClassCreateFunction create, void* context)
{
    if (info == nullptr || create == nullptr)
        return false;
    ClassEntry entry;
    // The narrow record stays zero and wideOnly is set, so getClassInfo and getClassInfo2 refuse
    // this entry.
    std::memset(&entry.info, 0, sizeof entry.info);
    entry.wide = *info;
    entry.create = create;
    entry.context = context;
    entry.wideOnly = true;
    classes_.append(entry);
    return true;
}

// ---------------------------------------------------------------------------

FUnknown* createVST3Processor(void* context)
{
    // context is the client-maker slot inside the factory, valid while the factory lives; a null
    // slot or null maker makes no instance.
    auto* makeClient = static_cast<ClientMaker*>(context);
    if (makeClient == nullptr || *makeClient == nullptr)
        return nullptr;
    // The client and its wrapper are made inside the floating-point guard.
    HostCallGuard guard;
    Client* client = (*makeClient)();
    VST3Client* instance = createObject<VST3Client>(client);
    // The IAudioProcessor face is the FUnknown handed back; createInstance then queries it for the
    // interface the host asked for.
    return static_cast<IAudioProcessor*>(instance);
}

IPluginFactory* buildPluginFactory(ClientMaker makeClient)
{
    if (makeClient == nullptr)
        return nullptr;
    HostCallGuard guard;
    // A live factory is shared: the caller gets it with one more reference instead of a second
    // factory.
    if (CPluginFactory* live = liveFactory.load()) {
        live->addRef();
        return live;
    }
    // This client exists only so its product description can be read.
    Client* temporary = makeClient();
    const ProductDescription& description = temporary->description();

    auto* factory = createObject<CPluginFactory>();
    *factory->clientMaker() = makeClient;
    // Every PFactoryInfo field is written below, copyToField zeroing the rest of each text, so the
    // record is not cleared first.
    PFactoryInfo factoryInfo;
    copyToField(description.vendorName, factoryInfo.vendor, sizeof factoryInfo.vendor);
    // An empty home page or support address is replaced by a fixed placeholder.
    copyToField(description.homePage.empty() ? kPlaceholderUrl : description.homePage, factoryInfo.url,
                sizeof factoryInfo.url);
    copyToField(description.supportEmail.empty() ? kPlaceholderEmail : description.supportEmail, factoryInfo.email,
                sizeof factoryInfo.email);
    factoryInfo.flags = kUnicode;
    factory->setFactoryInfo(factoryInfo);

    PClassInfo2 info;
    std::memset(&info, 0, sizeof info);
    makeClassId(description, reinterpret_cast<uint8_t*>(info.cid));
    info.cardinality = kManyInstances;
    copyToField("Audio Module Class", info.category, sizeof info.category);
    copyToField(description.productName, info.name, sizeof info.name);
    info.classFlags = kSimpleModeSupported;
    copyToField(subCategoriesOf(description.category), info.subCategories, sizeof info.subCategories);
    copyToField(description.vendorName, info.vendor, sizeof info.vendor);
    char version[64];
    // Version numbers 1, 2 and 3 give "1.2.3"; 64 bytes hold three ints with their dots.
    std::snprintf(version, sizeof version, "%d.%d.%d", int(description.versionMajor), int(description.versionMinor),
                  int(description.versionPatch));
    copyToField(version, info.version, sizeof info.version);
    copyToField("VST 3.6.11", info.sdkVersion, sizeof info.sdkVersion);
    // The context is the factory's own client-maker slot, set above, which createVST3Processor
    // reads for each instance.
    factory->registerClass(&info, createVST3Processor, factory->clientMaker());

    // Destroyed only after the last copy, since description refers into this client.
    destroyObject(temporary);
    // Published only after the class is registered.
    liveFactory.store(factory);
    return factory;
}

} // namespace plugkit
