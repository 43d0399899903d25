/*
 * Wraps the host's ACF interfaces in local objects that forward each call to the host. Each
 * wrapper asks for every interface version it knows at construction, keeps one reference per
 * version, and sends each call to the version that defines it. When the needed version is missing
 * it usually answers kAaxNullObject for version 1 and kAaxUnimplemented for later ones.
 * Collection, effect descriptor and component descriptor hold a reference on the host object,
 * create their host counterparts through its component factory and own the child wrappers they
 * make. The property map keeps pointer properties in the host when version 3 exists, otherwise in
 * a local ordered map.
 */
#include "plugkit/aax/aaxwrappers.h"

#include "plugkit/core/memory.h"

namespace plugkit {

using namespace aax;

namespace {

// The object's answer for iid (with its reference), or null.
template <class I>
I* query(IACFUnknown* object, const acfIID& iid)
{
    // A null object and a failed query both give null; a successful query can still answer null,
    // which callers check where it matters.
    if (object == nullptr)
        return nullptr;
    void* answer = nullptr;
    if (object->QueryInterface(iid, &answer) < 0)
        return nullptr;
    return static_cast<I*>(answer);
}

// Releases the held reference and clears the pointer, so a second call does nothing.
template <class I>
void releaseHost(I*& pointer)
{
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}

// A host object of class componentId made by hostObject's component factory
// (with its reference), or null.
template <class I>
I* createHostComponent(IACFUnknown* hostObject, const acfUID& componentId, const acfIID& iid)
{
    // The factory reference lasts only for this call; the made object keeps its own.
    IACFComponentFactory* factory = query<IACFComponentFactory>(hostObject, IID_IACFComponentFactory);
    if (factory == nullptr)
        return nullptr;
    void* made = nullptr;
    // A failed creation gives null even if the factory wrote something to made.
    if (factory->CreateComponent(componentId, nullptr, iid, &made) < 0)
        made = nullptr;
    factory->Release();
    return static_cast<I*>(made);
}

// A missing map passes null to the host.
IACFUnknown* hostOf(const AAX_VPropertyMap* map)
{
    return map != nullptr ? map->GetIUnknown() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Property map

AAX_VPropertyMap* AAX_VPropertyMap::create(IACFUnknown* hostObject)
{
    // Returns null without a host object or its component factory. Otherwise a map is always
    // returned, but v1_ stays null if the host cannot create the component, and every call then
    // answers with its fallback.
    if (hostObject == nullptr)
        return nullptr;
    IACFComponentFactory* factory = query<IACFComponentFactory>(hostObject, IID_IACFComponentFactory);
    if (factory == nullptr)
        return nullptr;
    // The factory is only probed here; createHostComponent queries it again.
    factory->Release();
    AAX_VPropertyMap* map = createObject<AAX_VPropertyMap>();
    map->v1_ = createHostComponent<AAX_IACFPropertyMap>(hostObject, AAXCompID_AAXPropertyMap, IID_IAAXPropertyMapV1);
    // Later versions are queried from the version-1 component, so without it they stay null too.
    map->v2_ = query<AAX_IACFPropertyMap_V2>(map->v1_, IID_IAAXPropertyMapV2);
    map->v3_ = query<AAX_IACFPropertyMap_V3>(map->v1_, IID_IAAXPropertyMapV3);
    return map;
}

AAX_VPropertyMap::~AAX_VPropertyMap()
{
    // The local pointer store and each of the three version references are let go separately.
    destroyObject(pointers_);
    releaseHost(v1_);
    releaseHost(v2_);
    releaseHost(v3_);
}

AAX_CBoolean AAX_VPropertyMap::GetProperty(int32_t property, int32_t* value) const
{
    // Without the host map, every property reads as absent.
    return v1_ != nullptr ? v1_->GetProperty(property, value) : 0;
}

AAX_Result AAX_VPropertyMap::AddProperty(int32_t property, int32_t value)
{
    return v1_ != nullptr ? v1_->AddProperty(property, value) : kAaxNullObject;
}

AAX_Result AAX_VPropertyMap::RemoveProperty(int32_t property)
{
    return v1_ != nullptr ? v1_->RemoveProperty(property) : kAaxNullObject;
}

AAX_Result AAX_VPropertyMap::AddPropertyWithIDArray(int32_t property, const AAX_SPlugInIdentifierTriad* ids,
                                                    uint32_t count)
{
    return v2_ != nullptr ? v2_->AddPropertyWithIDArray(property, ids, count) : kAaxUnimplemented;
}

AAX_CBoolean AAX_VPropertyMap::GetPropertyWithIDArray(int32_t property, const AAX_SPlugInIdentifierTriad** ids,
                                                      uint32_t* count) const
{
    return v2_ != nullptr ? v2_->GetPropertyWithIDArray(property, ids, count) : 0;
}

bool AAX_VPropertyMap::GetPointerProperty(int32_t property, const void** value) const
{
    // With version 3, pointers travel through intptr_t as 64-bit integers; a zero answer from
    // GetProperty64 means absent.
    if (v3_ != nullptr) {
        int64_t stored = 0;
        if (value == nullptr || v3_->GetProperty64(property, &stored) == 0)
            return false;
        *value = reinterpret_cast<const void*>(static_cast<intptr_t>(stored));
        return true;
    }
    // Without version 3, only pointers stored by AddPointerProperty on this same wrapper can be
    // found.
    if (value == nullptr || pointers_ == nullptr)
        return false;
    const void* const* found = pointers_->find(property);
    if (found == nullptr)
        return false;
    *value = *found;
    return true;
}

AAX_Result AAX_VPropertyMap::AddPointerProperty(int32_t property, const void* value)
{
    if (v3_ != nullptr)
        return v3_->AddProperty64(property, static_cast<int64_t>(reinterpret_cast<intptr_t>(value)));
    // The local store takes only ids that isPointerPropertyId accepts; other ids are refused as
    // unimplemented.
    if (!isPointerPropertyId(property))
        return kAaxUnimplemented;
    // The store is made on first use, and assign replaces an earlier value for the same id.
    if (pointers_ == nullptr)
        pointers_ = createObject<OrderedMap<int32_t, const void*>>();
    pointers_->assign(property, value);
    return kAaxSuccess;
}

IACFUnknown* AAX_VPropertyMap::GetIUnknown() const
{
    // hostOf hands the newest version present to the host in place of this wrapper.
    if (v3_ != nullptr)
        return v3_;
    if (v2_ != nullptr)
        return v2_;
    return v1_;
}

// ---------------------------------------------------------------------------
// Collection

AAX_VCollection::AAX_VCollection(IACFUnknown* hostObject) : hostObject_(hostObject)
{
    // This reference keeps the host object alive for the collection and for every child it
    // creates; the destructor releases it last.
    if (hostObject_ != nullptr)
        hostObject_->AddRef();
    // collection_ is null when the host object lacks a factory or refuses the component; every
    // collection call then answers kAaxNullObject.
    collection_ = createHostComponent<AAX_IACFCollection>(hostObject_, AAXCompID_AAXCollection, IID_IAAXCollectionV1);
}

AAX_VCollection::~AAX_VCollection()
{
    // Children are destroyed before the host collection and the host object are released.
    descriptors_.destroyAll();
    propertyMaps_.destroyAll();
    releaseHost(collection_);
    releaseHost(hostObject_);
}

AAX_VEffectDescriptor* AAX_VCollection::NewDescriptor()
{
    // The collection owns the descriptor, so callers use it but do not destroy it. If the host
    // cannot create its counterpart, the wrapper still exists and its calls return kAaxNullObject.
    return descriptors_.add(createObject<AAX_VEffectDescriptor>(hostObject_));
}

AAX_Result AAX_VCollection::AddEffect(const char* effectId, AAX_VEffectDescriptor* descriptor)
{
    // A descriptor whose host counterpart could not be made is refused rather than passed on as
    // null.
    if (collection_ == nullptr || descriptor == nullptr || descriptor->hostDescriptor() == nullptr)
        return kAaxNullObject;
    return collection_->AddEffect(effectId, descriptor->hostDescriptor());
}

AAX_Result AAX_VCollection::SetManufacturerName(const char* name)
{
    return collection_ != nullptr ? collection_->SetManufacturerName(name) : kAaxNullObject;
}

AAX_Result AAX_VCollection::AddPackageName(const char* name)
{
    return collection_ != nullptr ? collection_->AddPackageName(name) : kAaxNullObject;
}

AAX_Result AAX_VCollection::SetPackageVersion(uint32_t version)
{
    return collection_ != nullptr ? collection_->SetPackageVersion(version) : kAaxNullObject;
}

AAX_VPropertyMap* AAX_VCollection::NewPropertyMap()
{
    // The result is null when AAX_VPropertyMap::create fails, for example when the host object has
    // no component factory.
    return propertyMaps_.add(AAX_VPropertyMap::create(hostObject_));
}

AAX_Result AAX_VCollection::SetProperties(AAX_VPropertyMap* properties)
{
    // A null map sends null properties to the host.
    return collection_ != nullptr ? collection_->SetProperties(hostOf(properties)) : kAaxNullObject;
}

// ---------------------------------------------------------------------------
// Effect descriptor

AAX_VEffectDescriptor::AAX_VEffectDescriptor(IACFUnknown* hostObject) : hostObject_(hostObject)
{
    // The collection's pattern again: a host reference, a version-1 descriptor from the factory,
    // and version 2 queried from that descriptor.
    if (hostObject_ != nullptr)
        hostObject_->AddRef();
    descriptor_ = createHostComponent<AAX_IACFEffectDescriptor>(hostObject_, AAXCompID_AAXEffectDescriptor,
                                                                IID_IAAXEffectDescriptorV1);
    descriptorV2_ = query<AAX_IACFEffectDescriptor_V2>(descriptor_, IID_IAAXEffectDescriptorV2);
}

AAX_VEffectDescriptor::~AAX_VEffectDescriptor()
{
    // Components and maps go first, then the descriptor versions, then the host object.
    components_.destroyAll();
    propertyMaps_.destroyAll();
    releaseHost(descriptorV2_);
    releaseHost(descriptor_);
    releaseHost(hostObject_);
}

AAX_VComponentDescriptor* AAX_VEffectDescriptor::NewComponentDescriptor()
{
    // Owned by this descriptor and freed with it, whether or not AddComponent was called for it.
    return components_.add(createObject<AAX_VComponentDescriptor>(hostObject_));
}

AAX_Result AAX_VEffectDescriptor::AddComponent(AAX_VComponentDescriptor* component)
{
    IACFUnknown* host = component != nullptr ? component->hostComponent() : nullptr;
    // Both the host descriptor and the component's host counterpart must exist.
    if (descriptor_ == nullptr || host == nullptr)
        return kAaxNullObject;
    return descriptor_->AddComponent(host);
}

AAX_Result AAX_VEffectDescriptor::AddName(const char* name)
{
    return descriptor_ != nullptr ? descriptor_->AddName(name) : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddCategory(uint32_t category)
{
    return descriptor_ != nullptr ? descriptor_->AddCategory(category) : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddCategoryBypassParameter(uint32_t category, AAX_CParamID parameterId)
{
    return descriptor_ != nullptr ? descriptor_->AddCategoryBypassParameter(category, parameterId) : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddProcPtr(void* procedure, int32_t procedureId)
{
    return descriptor_ != nullptr ? descriptor_->AddProcPtr(procedure, procedureId) : kAaxNullObject;
}

AAX_VPropertyMap* AAX_VEffectDescriptor::NewPropertyMap()
{
    return propertyMaps_.add(AAX_VPropertyMap::create(hostObject_));
}

AAX_Result AAX_VEffectDescriptor::SetProperties(AAX_VPropertyMap* properties)
{
    return descriptor_ != nullptr ? descriptor_->SetProperties(hostOf(properties)) : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddResourceInfo(int32_t resourceType, const char* info)
{
    return descriptor_ != nullptr ? descriptor_->AddResourceInfo(resourceType, info) : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddMeterDescription(uint32_t meterId, const char* name, AAX_VPropertyMap* properties)
{
    return descriptor_ != nullptr ? descriptor_->AddMeterDescription(meterId, name, hostOf(properties))
                                  : kAaxNullObject;
}

AAX_Result AAX_VEffectDescriptor::AddControlMIDINode(uint32_t nodeId, int32_t nodeType, const char* name,
                                                     uint32_t channelMask)
{
    // Control MIDI nodes need version 2 of the host descriptor.
    return descriptorV2_ != nullptr ? descriptorV2_->AddControlMIDINode(nodeId, nodeType, name, channelMask)
                                    : kAaxUnimplemented;
}

// ---------------------------------------------------------------------------
// Component descriptor

AAX_VComponentDescriptor::AAX_VComponentDescriptor(IACFUnknown* hostObject) : hostObject_(hostObject)
{
    if (hostObject_ != nullptr)
        hostObject_->AddRef();
    component_ = createHostComponent<AAX_IACFComponentDescriptor>(hostObject_, AAXCompID_AAXComponentDescriptor,
                                                                  IID_IAAXComponentDescriptorV1);
    // Versions 2 and 3 are queried from the version-1 component, so a host without version 1
    // yields neither.
    componentV2_ = query<AAX_IACFComponentDescriptor_V2>(component_, IID_IAAXComponentDescriptorV2);
    componentV3_ = query<AAX_IACFComponentDescriptor_V3>(component_, IID_IAAXComponentDescriptorV3);
}

AAX_VComponentDescriptor::~AAX_VComponentDescriptor()
{
    propertyMaps_.destroyAll();
    releaseHost(componentV3_);
    releaseHost(componentV2_);
    releaseHost(component_);
    releaseHost(hostObject_);
}

// Every version-1 call below returns kAaxNullObject when the host component is missing.
#define PLUGKIT_FORWARD_COMPONENT(call) return component_ != nullptr ? component_->call : kAaxNullObject

AAX_Result AAX_VComponentDescriptor::Clear()
{
    PLUGKIT_FORWARD_COMPONENT(Clear());
}
AAX_Result AAX_VComponentDescriptor::AddReservedField(int32_t field, uint32_t fieldType)
{
    PLUGKIT_FORWARD_COMPONENT(AddReservedField(field, fieldType));
}
AAX_Result AAX_VComponentDescriptor::AddAudioIn(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddAudioIn(field));
}
AAX_Result AAX_VComponentDescriptor::AddAudioOut(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddAudioOut(field));
}
AAX_Result AAX_VComponentDescriptor::AddAudioBufferLength(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddAudioBufferLength(field));
}
AAX_Result AAX_VComponentDescriptor::AddSampleRate(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddSampleRate(field));
}
AAX_Result AAX_VComponentDescriptor::AddClock(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddClock(field));
}
AAX_Result AAX_VComponentDescriptor::AddSideChainIn(int32_t field)
{
    PLUGKIT_FORWARD_COMPONENT(AddSideChainIn(field));
}
AAX_Result AAX_VComponentDescriptor::AddDataInPort(int32_t field, uint32_t packetSize, int32_t portType)
{
    PLUGKIT_FORWARD_COMPONENT(AddDataInPort(field, packetSize, portType));
}
AAX_Result AAX_VComponentDescriptor::AddAuxOutputStem(int32_t field, int32_t stemFormat, const char* name)
{
    PLUGKIT_FORWARD_COMPONENT(AddAuxOutputStem(field, stemFormat, name));
}
AAX_Result AAX_VComponentDescriptor::AddPrivateData(int32_t field, int32_t size, uint32_t options)
{
    PLUGKIT_FORWARD_COMPONENT(AddPrivateData(field, size, options));
}
AAX_Result AAX_VComponentDescriptor::AddDmaInstance(int32_t field, int32_t mode)
{
    PLUGKIT_FORWARD_COMPONENT(AddDmaInstance(field, mode));
}
AAX_Result AAX_VComponentDescriptor::AddMeters(int32_t field, const uint32_t* meterIds, uint32_t count)
{
    PLUGKIT_FORWARD_COMPONENT(AddMeters(field, meterIds, count));
}
AAX_Result AAX_VComponentDescriptor::AddMIDINode(int32_t field, int32_t nodeType, const char* name,
                                                 uint32_t channelMask)
{
    PLUGKIT_FORWARD_COMPONENT(AddMIDINode(field, nodeType, name, channelMask));
}
AAX_Result AAX_VComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc procedure, AAX_VPropertyMap* properties,
                                                           AAX_CInstanceInitProc instanceInit,
                                                           AAX_CBackgroundProc background, uint32_t* outProcId)
{
    // The wrapper map is replaced by its newest host face before it reaches the host.
    PLUGKIT_FORWARD_COMPONENT(
        AddProcessProc_Native(procedure, hostOf(properties), instanceInit, background, outProcId));
}
AAX_Result AAX_VComponentDescriptor::AddProcessProc_TI(const char* dllFileName, const char* processProcSymbol,
                                                       AAX_VPropertyMap* properties, const char* instanceInitSymbol,
                                                       const char* backgroundSymbol, uint32_t* outProcId)
{
    PLUGKIT_FORWARD_COMPONENT(AddProcessProc_TI(dllFileName, processProcSymbol, hostOf(properties), instanceInitSymbol,
                                                backgroundSymbol, outProcId));
}

#undef PLUGKIT_FORWARD_COMPONENT

AAX_Result AAX_VComponentDescriptor::AddTemporaryData(int32_t field, uint32_t elementSize)
{
    // Temporary data needs version 2.
    return componentV2_ != nullptr ? componentV2_->AddTemporaryData(field, elementSize) : kAaxUnimplemented;
}

AAX_Result AAX_VComponentDescriptor::AddProcessProc(AAX_VPropertyMap* properties, uint32_t* outProcIds,
                                                    int32_t capacity)
{
    // A version-3 host does the whole registration; the rest of this method rebuilds that work
    // from the version-1 calls.
    if (componentV3_ != nullptr)
        return componentV3_->AddProcessProc(hostOf(properties), outProcIds, capacity);
    if (properties == nullptr || component_ == nullptr)
        return kAaxNullObject;

    // At most two procedures are registered, one native and one TI, so two slots suffice.
    uint32_t ids[2] = {0, 0};
    int32_t kept = 0;
    int32_t unused = 0;
    // A native registration is wanted when the map holds property 13 or 14, the ids
    // describeComponent sets from the native and AudioSuite plug-in ids; only their presence
    // matters.
    bool native = properties->GetProperty(13, &unused) != 0 || properties->GetProperty(14, &unused) != 0;
    if (native) {
        const void* process = nullptr;
        const void* instanceInit = nullptr;
        const void* background = nullptr;
        // A native registration without its process procedure cannot be made.
        if (!properties->GetPointerProperty(36, &process))
            return kAaxNullObject;
        // Instance-init and background procedures are optional and stay null when absent.
        properties->GetPointerProperty(37, &instanceInit);
        properties->GetPointerProperty(38, &background);
        AAX_VPropertyMap* map = properties;
        // When property 54 is set, the native registration gets a copy without it; if copying or
        // removal fails, the original map is used.
        if (properties->GetProperty(54, &unused) != 0) {
            AAX_VPropertyMap* duplicate = DuplicatePropertyMap(properties);
            if (duplicate != nullptr && duplicate->RemoveProperty(54) == kAaxSuccess)
                map = duplicate;
        }
        uint32_t id = 0;
        AAX_Result result = component_->AddProcessProc_Native(
            reinterpret_cast<AAX_CProcessProc>(const_cast<void*>(process)), hostOf(map),
            reinterpret_cast<AAX_CInstanceInitProc>(const_cast<void*>(instanceInit)),
            reinterpret_cast<AAX_CBackgroundProc>(const_cast<void*>(background)), &id);
        if (result != kAaxSuccess)
            return result;
        ids[kept++] = id;
    }
    // Property 15 asks for a TI registration; its DLL name and process symbol, pointer properties
    // 39 and 40, are both required.
    if (properties->GetProperty(15, &unused) != 0) {
        const void* dll = nullptr;
        const void* process = nullptr;
        const void* instanceInit = nullptr;
        const void* background = nullptr;
        if (!properties->GetPointerProperty(39, &dll) || !properties->GetPointerProperty(40, &process))
            return kAaxNullObject;
        properties->GetPointerProperty(41, &instanceInit);
        properties->GetPointerProperty(42, &background);
        uint32_t id = 0;
        // The TI call gets the original map, even when property 54 is set.
        AAX_Result result = component_->AddProcessProc_TI(
            static_cast<const char*>(dll), static_cast<const char*>(process), hostOf(properties),
            static_cast<const char*>(instanceInit), static_cast<const char*>(background), &id);
        // A TI failure returns at once, and any native registration made above stays in place.
        if (result != kAaxSuccess)
            return result;
        ids[kept++] = id;
    }
    // Without an output array, the registrations stand and success is returned.
    if (outProcIds == nullptr)
        return kAaxSuccess;
    // The list ends with a zero, so capacity must exceed the count: two registrations need at
    // least 3 slots, and capacity 2 gives kAaxArgumentBufferOverflow after both were made.
    if (capacity <= kept)
        return kAaxArgumentBufferOverflow;
    for (int32_t i = 0; i < kept; ++i)
        outProcIds[i] = ids[i];
    // With no registration at all, the list is just the terminating zero.
    outProcIds[kept] = 0;
    return kAaxSuccess;
}

AAX_VPropertyMap* AAX_VComponentDescriptor::NewPropertyMap()
{
    return propertyMaps_.add(AAX_VPropertyMap::create(hostObject_));
}

AAX_VPropertyMap* AAX_VComponentDescriptor::DuplicatePropertyMap(AAX_VPropertyMap* source)
{
    // The copy is owned by this component descriptor, like any other map it creates.
    AAX_VPropertyMap* copy = NewPropertyMap();
    if (copy == nullptr || source == nullptr)
        return copy;
    // Ids 10 to 401 inclusive are copied; others are not. An integer value wins over a pointer for
    // the same id, so each id holds only one kind in the copy.
    for (int32_t id = 10; id <= 401; ++id) {
        int32_t value = 0;
        const void* pointer = nullptr;
        if (source->GetProperty(id, &value) != 0)
            copy->AddProperty(id, value);
        else if (source->GetPointerProperty(id, &pointer))
            copy->AddPointerProperty(id, pointer);
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Controller

AAX_VController::AAX_VController(IACFUnknown* controller)
{
    // Each version is queried straight from the host controller, not from version 1, so any of
    // them can be present without the others.
    controller_ = query<AAX_IACFController>(controller, IID_IAAXControllerV1);
    controllerV2_ = query<AAX_IACFController_V2>(controller, IID_IAAXControllerV2);
    controllerV3_ = query<AAX_IACFController_V3>(controller, IID_IAAXControllerV3);
    factory_ = query<IACFComponentFactory>(controller, IID_IACFComponentFactory);
}

AAX_VController::~AAX_VController()
{
    releaseHost(factory_);
    releaseHost(controllerV3_);
    releaseHost(controllerV2_);
    releaseHost(controller_);
}

#define PLUGKIT_FORWARD(pointer, missing, call) return pointer != nullptr ? pointer->call : missing

AAX_Result AAX_VController::GetEffectID(AAX_IString* id) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetEffectID(id));
}
AAX_Result AAX_VController::GetSampleRate(float* rate) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetSampleRate(rate));
}
AAX_Result AAX_VController::GetInputStemFormat(int32_t* stem) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetInputStemFormat(stem));
}
AAX_Result AAX_VController::GetOutputStemFormat(int32_t* stem) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetOutputStemFormat(stem));
}
AAX_Result AAX_VController::GetSignalLatency(int32_t* samples) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetSignalLatency(samples));
}
AAX_Result AAX_VController::GetCycleCount(int32_t which, int32_t* cycles) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetCycleCount(which, cycles));
}
AAX_Result AAX_VController::GetTODLocation(int64_t* location) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetTODLocation(location));
}
AAX_Result AAX_VController::SetSignalLatency(int32_t samples)
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, SetSignalLatency(samples));
}
AAX_Result AAX_VController::SetCycleCount(int32_t* which, int32_t* values, int32_t count)
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, SetCycleCount(which, values, count));
}
AAX_Result AAX_VController::PostPacket(int32_t field, const void* payload, uint32_t size)
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, PostPacket(field, payload, size));
}
AAX_Result AAX_VController::GetCurrentMeterValue(uint32_t meterId, float* value) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetCurrentMeterValue(meterId, value));
}
AAX_Result AAX_VController::GetMeterPeakValue(uint32_t meterId, float* value) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetMeterPeakValue(meterId, value));
}
AAX_Result AAX_VController::ClearMeterPeakValue(uint32_t meterId) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, ClearMeterPeakValue(meterId));
}
AAX_Result AAX_VController::GetMeterClipped(uint32_t meterId, AAX_CBoolean* clipped) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetMeterClipped(meterId, clipped));
}
AAX_Result AAX_VController::ClearMeterClipped(uint32_t meterId) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, ClearMeterClipped(meterId));
}
AAX_Result AAX_VController::GetMeterCount(uint32_t* count) const
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetMeterCount(count));
}
AAX_Result AAX_VController::GetNextMIDIPacket(int32_t* field, AAX_CMidiPacket* packet)
{
    PLUGKIT_FORWARD(controller_, kAaxNullObject, GetNextMIDIPacket(field, packet));
}
AAX_Result AAX_VController::SendNotification(uint32_t type, const void* data, uint32_t size)
{
    PLUGKIT_FORWARD(controllerV2_, kAaxUnimplemented, SendNotification(type, data, size));
}
AAX_Result AAX_VController::SendNotification(uint32_t type)
{
    // Sends the notification with no payload.
    return SendNotification(type, nullptr, 0);
}
AAX_Result AAX_VController::GetHybridSignalLatency(int32_t* samples) const
{
    PLUGKIT_FORWARD(controllerV2_, kAaxUnimplemented, GetHybridSignalLatency(samples));
}
AAX_Result AAX_VController::GetCurrentAutomationTimestamp(int64_t* timestamp) const
{
    // Without version 2, the timestamp is also set to zero and the call reports unimplemented.
    if (controllerV2_ == nullptr) {
        if (timestamp != nullptr)
            *timestamp = 0;
        return kAaxUnimplemented;
    }
    return controllerV2_->GetCurrentAutomationTimestamp(timestamp);
}
AAX_Result AAX_VController::GetHostName(AAX_IString* name) const
{
    PLUGKIT_FORWARD(controllerV2_, kAaxUnimplemented, GetHostName(name));
}
AAX_Result AAX_VController::GetPlugInTargetPlatform(int32_t* platform) const
{
    PLUGKIT_FORWARD(controllerV3_, kAaxUnimplemented, GetPlugInTargetPlatform(platform));
}
AAX_Result AAX_VController::GetIsAudioSuite(AAX_CBoolean* isAudioSuite) const
{
    PLUGKIT_FORWARD(controllerV3_, kAaxUnimplemented, GetIsAudioSuite(isAudioSuite));
}

// ---------------------------------------------------------------------------
// Transport

AAX_VTransport::AAX_VTransport(IACFUnknown* controller)
{
    // Both versions come straight from the controller object, not from each other.
    transport_ = query<AAX_IACFTransport>(controller, IID_IAAXTransportV1);
    transportV2_ = query<AAX_IACFTransport_V2>(controller, IID_IAAXTransportV2);
}

AAX_VTransport::~AAX_VTransport()
{
    releaseHost(transportV2_);
    releaseHost(transport_);
}

AAX_Result AAX_VTransport::GetCurrentTempo(double* tempo) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentTempo(tempo));
}
AAX_Result AAX_VTransport::GetCurrentMeter(int32_t* numerator, int32_t* denominator) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentMeter(numerator, denominator));
}
AAX_Result AAX_VTransport::IsTransportPlaying(bool* playing) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, IsTransportPlaying(playing));
}
AAX_Result AAX_VTransport::GetCurrentTickPosition(int64_t* ticks) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentTickPosition(ticks));
}
AAX_Result AAX_VTransport::GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentLoopPosition(looping, startTick, endTick));
}
AAX_Result AAX_VTransport::GetCurrentNativeSampleLocation(int64_t* location) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentNativeSampleLocation(location));
}
AAX_Result AAX_VTransport::GetCustomTickPosition(int64_t* tick, int64_t sampleLocation) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCustomTickPosition(tick, sampleLocation));
}
AAX_Result AAX_VTransport::GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                              int64_t sampleLocation) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetBarBeatPosition(bars, beats, displayTicks, sampleLocation));
}
AAX_Result AAX_VTransport::GetTicksPerQuarter(uint32_t* ticks) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetTicksPerQuarter(ticks));
}
AAX_Result AAX_VTransport::GetCurrentTicksPerBeat(uint32_t* ticks) const
{
    PLUGKIT_FORWARD(transport_, kAaxNullObject, GetCurrentTicksPerBeat(ticks));
}
AAX_Result AAX_VTransport::GetTimelineSelectionStartPosition(int64_t* location) const
{
    PLUGKIT_FORWARD(transportV2_, kAaxUnimplemented, GetTimelineSelectionStartPosition(location));
}
AAX_Result AAX_VTransport::GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const
{
    PLUGKIT_FORWARD(transportV2_, kAaxUnimplemented, GetTimeCodeInfo(frameRate, offset));
}
AAX_Result AAX_VTransport::GetFeetFramesInfo(int32_t* feetFramesRate, int64_t* offset) const
{
    PLUGKIT_FORWARD(transportV2_, kAaxUnimplemented, GetFeetFramesInfo(feetFramesRate, offset));
}
AAX_Result AAX_VTransport::IsMetronomeEnabled(int32_t* enabled) const
{
    PLUGKIT_FORWARD(transportV2_, kAaxUnimplemented, IsMetronomeEnabled(enabled));
}

// ---------------------------------------------------------------------------
// View container

AAX_VViewContainer::AAX_VViewContainer(IACFUnknown* container)
{
    container_ = query<AAX_IACFViewContainer>(container, IID_IAAXViewContainerV1);
    containerV2_ = query<AAX_IACFViewContainer_V2>(container, IID_IAAXViewContainerV2);
}

AAX_VViewContainer::~AAX_VViewContainer()
{
    releaseHost(containerV2_);
    releaseHost(container_);
}

int32_t AAX_VViewContainer::GetType()
{
    // Without the container, GetType answers 0 and GetPtr null, so openView then opens the editor
    // with a null parent.
    PLUGKIT_FORWARD(container_, 0, GetType());
}
void* AAX_VViewContainer::GetPtr()
{
    PLUGKIT_FORWARD(container_, nullptr, GetPtr());
}
AAX_Result AAX_VViewContainer::GetModifiers(uint32_t* modifiers)
{
    PLUGKIT_FORWARD(container_, kAaxUnimplemented, GetModifiers(modifiers));
}
AAX_Result AAX_VViewContainer::SetViewSize(AAX_Point& size)
{
    // Returns 0 rather than an error code when the container is missing.
    PLUGKIT_FORWARD(container_, 0, SetViewSize(size));
}
AAX_Result AAX_VViewContainer::HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers)
{
    PLUGKIT_FORWARD(container_, kAaxUnimplemented, HandleParameterMouseDown(id, modifiers));
}
AAX_Result AAX_VViewContainer::HandleParameterMouseDrag(AAX_CParamID id, uint32_t modifiers)
{
    PLUGKIT_FORWARD(container_, kAaxUnimplemented, HandleParameterMouseDrag(id, modifiers));
}
AAX_Result AAX_VViewContainer::HandleParameterMouseUp(AAX_CParamID id, uint32_t modifiers)
{
    PLUGKIT_FORWARD(container_, kAaxUnimplemented, HandleParameterMouseUp(id, modifiers));
}
AAX_Result AAX_VViewContainer::HandleMultipleParametersMouseDown(const AAX_CParamID* ids, uint32_t count,
                                                                 uint32_t modifiers)
{
    // Multi-parameter mouse calls need version 2 of the container.
    PLUGKIT_FORWARD(containerV2_, kAaxUnimplemented, HandleMultipleParametersMouseDown(ids, count, modifiers));
}
AAX_Result AAX_VViewContainer::HandleMultipleParametersMouseDrag(const AAX_CParamID* ids, uint32_t count,
                                                                 uint32_t modifiers)
{
    PLUGKIT_FORWARD(containerV2_, kAaxUnimplemented, HandleMultipleParametersMouseDrag(ids, count, modifiers));
}
AAX_Result AAX_VViewContainer::HandleMultipleParametersMouseUp(const AAX_CParamID* ids, uint32_t count,
                                                               uint32_t modifiers)
{
    PLUGKIT_FORWARD(containerV2_, kAaxUnimplemented, HandleMultipleParametersMouseUp(ids, count, modifiers));
}

// ---------------------------------------------------------------------------
// Automation delegate

AAX_VAutomationDelegate::~AAX_VAutomationDelegate()
{
    releaseHost(delegate_);
}

void AAX_VAutomationDelegate::attach(IACFUnknown* controller)
{
    // The earlier delegate is released first; a null controller, or one without the delegate,
    // leaves the wrapper detached, and every call then returns kAaxNullObject.
    releaseHost(delegate_);
    delegate_ = query<AAX_IACFAutomationDelegate>(controller, IID_IAAXAutomationDelegateV1);
}

AAX_Result AAX_VAutomationDelegate::RegisterParameter(AAX_CParamID id)
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, RegisterParameter(id));
}
AAX_Result AAX_VAutomationDelegate::UnregisterParameter(AAX_CParamID id)
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, UnregisterParameter(id));
}
AAX_Result AAX_VAutomationDelegate::PostSetValueRequest(AAX_CParamID id, double value) const
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, PostSetValueRequest(id, value));
}
AAX_Result AAX_VAutomationDelegate::PostCurrentValue(AAX_CParamID id, double value) const
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, PostCurrentValue(id, value));
}
AAX_Result AAX_VAutomationDelegate::PostTouchRequest(AAX_CParamID id)
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, PostTouchRequest(id));
}
AAX_Result AAX_VAutomationDelegate::PostReleaseRequest(AAX_CParamID id)
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, PostReleaseRequest(id));
}
AAX_Result AAX_VAutomationDelegate::GetTouchState(AAX_CParamID id, AAX_CBoolean* touched)
{
    PLUGKIT_FORWARD(delegate_, kAaxNullObject, GetTouchState(id, touched));
}

// ---------------------------------------------------------------------------
// Host services

AAX_VHostServices::AAX_VHostServices(IACFUnknown* hostObject)
{
    // Each version is created as its own host component through the factory rather than queried
    // from the other, so they are two separate host references.
    services_ = createHostComponent<AAX_IACFHostServices>(hostObject, AAXCompID_HostServices, IID_IAAXHostServicesV1);
    servicesV2_ =
        createHostComponent<AAX_IACFHostServices_V2>(hostObject, AAXCompID_HostServices, IID_IAAXHostServicesV2);
}

AAX_VHostServices::~AAX_VHostServices()
{
    releaseHost(servicesV2_);
    releaseHost(services_);
}

AAX_Result AAX_VHostServices::Assert(const char* file, int32_t line, const char* note)
{
    // Asserts and traces need only version 1; stack traces need version 2.
    PLUGKIT_FORWARD(services_, kAaxNullObject, Assert(file, line, note));
}
AAX_Result AAX_VHostServices::Trace(int32_t priority, const char* message)
{
    PLUGKIT_FORWARD(services_, kAaxNullObject, Trace(priority, message));
}
AAX_Result AAX_VHostServices::StackTrace(int32_t tracePriority, int32_t stackTracePriority, const char* message)
{
    PLUGKIT_FORWARD(servicesV2_, kAaxUnimplemented, StackTrace(tracePriority, stackTracePriority, message));
}

#undef PLUGKIT_FORWARD

} // namespace plugkit
