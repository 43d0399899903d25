/*
 * Describes the plug-in's components to the host and reaches the host's runtime services during
 * processing and editing. A collection makes effect descriptors, an effect descriptor makes
 * component descriptors, and each level makes property maps. OwnedWrappers keeps what each level
 * makes, so those wrappers live until their maker is destroyed. Controller, transport, view
 * container, automation delegate and host services each wrap one host object. Several wrappers
 * keep one pointer per interface version side by side, any of which may be null, so each method
 * can use whichever version it needs.
 */
#pragma once
// Wrappers around the AAX host's interfaces. Each holds the host pointers it
// was given or obtained (one reference each, released on destruction), offers
// the host methods under their own names and answers with a fixed code instead
// of calling when it holds no host interface.

#include "interfaces/aax/aax.h"
#include "plugkit/core/map.h"

#include <cstdint>

namespace plugkit {

// Declared ahead because the effect and component descriptor wrappers hand out and take maps
// before this class is defined.
class AAX_VPropertyMap;
// Declared ahead so the collection can make and own effect descriptors before this class is
// defined.
class AAX_VEffectDescriptor;
// Declared ahead so the effect descriptor can make and own component descriptors.
class AAX_VComponentDescriptor;

// The identifiers of pointer properties that a map without the 64-bit
// methods keeps on the plug-in side.
constexpr bool isPointerPropertyId(int32_t id)
{
    // The range is inclusive at both ends: 36 and 42 are pointer properties, 35 and 43 are not,
    // giving seven identifiers in all.
    return id >= 36 && id <= 42;
}

// Wrappers made and owned by a wrapper, ordered by address.
template <class W>
class OwnedWrappers {
public:
    // Starts with no set, so an owner that never adds anything allocates nothing.
    OwnedWrappers() = default;
    // Members are destroyed with their owner, so pointers handed out by add stay usable only while
    // the owner lives.
    ~OwnedWrappers() { destroyAll(); }
    // Copying is removed because two copies would share one set and destroy every member twice.
    OwnedWrappers(const OwnedWrappers&) = delete;
    OwnedWrappers& operator=(const OwnedWrappers&) = delete;
    // Takes ownership of wrapper and hands the same pointer back, so a maker can return the result
    // of add directly.
    W* add(W* wrapper)
    {
        // A null wrapper is returned as is and not stored, so a failed creation costs nothing
        // here.
        if (wrapper != nullptr) {
            // The set is created on the first non-null add and not before.
            if (set_ == nullptr)
                set_ = createObject<OrderedMap<const void*, W*, LessByAddress>>();
            // The wrapper's own address serves as both key and value, so the set sorts its members
            // by address.
            set_->insert(wrapper, wrapper);
        }
        return wrapper;
    }
    // Destroys every member and then the set.
    void destroyAll()
    {
        // With no set there is nothing to destroy, which also makes a second call do nothing.
        if (set_ == nullptr)
            return;
        // Members go first, while the set that lists them still exists.
        set_->walk([](const void*, W* wrapper) { destroyObject(wrapper); });
        destroyObject(set_);
        // Clearing the pointer lets the destructor run after an explicit destroyAll without
        // destroying anything twice.
        set_ = nullptr;
    }
    // Zero before the first non-null add and after destroyAll.
    size_t length() const { return set_ != nullptr ? set_->length() : 0; }

private:
    OrderedMap<const void*, W*, LessByAddress>* set_ = nullptr;
};

// A property map is a set of integer properties keyed by identifier. It can also hold identifier
// arrays and pointer properties.
class AAX_VPropertyMap {
public:
    // A map made by the component factory of hostObject; null when there is
    // no host object or it has no component factory.
    static AAX_VPropertyMap* create(aax::IACFUnknown* hostObject);
    // A wrapper that holds no host map (every host method answers its code).
    AAX_VPropertyMap() = default;
    // Drops the host references taken for the map, one per version held.
    ~AAX_VPropertyMap();
    AAX_VPropertyMap(const AAX_VPropertyMap&) = delete;
    AAX_VPropertyMap& operator=(const AAX_VPropertyMap&) = delete;

    // Returns the host's boolean and writes the found value through value.
    aax::AAX_CBoolean GetProperty(int32_t property, int32_t* value) const;
    aax::AAX_Result AddProperty(int32_t property, int32_t value);
    aax::AAX_Result RemoveProperty(int32_t property);
    aax::AAX_Result AddPropertyWithIDArray(int32_t property, const aax::AAX_SPlugInIdentifierTriad* ids,
                                           uint32_t count);
    aax::AAX_CBoolean GetPropertyWithIDArray(int32_t property, const aax::AAX_SPlugInIdentifierTriad** ids,
                                             uint32_t* count) const;
    // Unlike GetProperty, this answers with a C++ bool rather than the host's boolean type.
    bool GetPointerProperty(int32_t property, const void** value) const;
    aax::AAX_Result AddPointerProperty(int32_t property, const void* value);
    // The newest host version held, or null.
    aax::IACFUnknown* GetIUnknown() const;

private:
    // First version of the host map. Any of these three pointers may be null independently of the
    // others.
    aax::AAX_IACFPropertyMap* v1_ = nullptr;
    aax::AAX_IACFPropertyMap_V2* v2_ = nullptr;
    // Newest version. GetIUnknown prefers this one when it is held.
    aax::AAX_IACFPropertyMap_V3* v3_ = nullptr;
    // Plug-in side store for the pointer properties listed by isPointerPropertyId, keyed by
    // property identifier.
    OrderedMap<int32_t, const void*>* pointers_ = nullptr;
};

// The top-level description of the plug-in: effects are added to it along with the manufacturer,
// package names and version.
class AAX_VCollection {
public:
    // Keeps hostObject and has its component factory make the host collection.
    explicit AAX_VCollection(aax::IACFUnknown* hostObject);
    ~AAX_VCollection();
    AAX_VCollection(const AAX_VCollection&) = delete;
    AAX_VCollection& operator=(const AAX_VCollection&) = delete;

    // The returned descriptor is owned by this collection and destroyed with it, so callers must
    // not destroy it.
    AAX_VEffectDescriptor* NewDescriptor();
    aax::AAX_Result AddEffect(const char* effectId, AAX_VEffectDescriptor* descriptor);
    aax::AAX_Result SetManufacturerName(const char* name);
    aax::AAX_Result AddPackageName(const char* name);
    aax::AAX_Result SetPackageVersion(uint32_t version);
    // The returned map is owned by this collection, like the descriptors it makes.
    AAX_VPropertyMap* NewPropertyMap();
    aax::AAX_Result SetProperties(AAX_VPropertyMap* properties);
    // The host collection itself, or null when the factory made none.
    aax::IACFUnknown* hostCollection() const { return collection_; }

private:
    // The object whose component factory made collection_.
    aax::IACFUnknown* hostObject_ = nullptr;
    aax::AAX_IACFCollection* collection_ = nullptr;
    // Effect descriptors made by NewDescriptor. They live until the collection is destroyed.
    OwnedWrappers<AAX_VEffectDescriptor> descriptors_;
    OwnedWrappers<AAX_VPropertyMap> propertyMaps_;
};

// Describes one effect: its name, categories, procedures, resources, meters, MIDI nodes and
// components.
class AAX_VEffectDescriptor {
public:
    explicit AAX_VEffectDescriptor(aax::IACFUnknown* hostObject);
    ~AAX_VEffectDescriptor();
    AAX_VEffectDescriptor(const AAX_VEffectDescriptor&) = delete;
    AAX_VEffectDescriptor& operator=(const AAX_VEffectDescriptor&) = delete;

    // The component descriptor made here is owned by this effect descriptor and must not be
    // destroyed by the caller.
    AAX_VComponentDescriptor* NewComponentDescriptor();
    // The host component descriptor behind component is passed; -20004 when
    // there is none.
    aax::AAX_Result AddComponent(AAX_VComponentDescriptor* component);
    aax::AAX_Result AddName(const char* name);
    aax::AAX_Result AddCategory(uint32_t category);
    // Pairs a category with the parameter that bypasses it.
    aax::AAX_Result AddCategoryBypassParameter(uint32_t category, aax::AAX_CParamID parameterId);
    aax::AAX_Result AddProcPtr(void* procedure, int32_t procedureId);
    AAX_VPropertyMap* NewPropertyMap();
    aax::AAX_Result SetProperties(AAX_VPropertyMap* properties);
    aax::AAX_Result AddResourceInfo(int32_t resourceType, const char* info);
    aax::AAX_Result AddMeterDescription(uint32_t meterId, const char* name, AAX_VPropertyMap* properties);
    aax::AAX_Result AddControlMIDINode(uint32_t nodeId, int32_t nodeType, const char* name, uint32_t channelMask);
    // The first-version host descriptor, which AddComponent and AddEffect pass on to the host.
    aax::IACFUnknown* hostDescriptor() const { return descriptor_; }

private:
    aax::IACFUnknown* hostObject_ = nullptr;
    aax::AAX_IACFEffectDescriptor* descriptor_ = nullptr;
    // Second version, kept alongside the first. It may be null when the first is held.
    aax::AAX_IACFEffectDescriptor_V2* descriptorV2_ = nullptr;
    // Component descriptors made by NewComponentDescriptor, destroyed with this descriptor.
    OwnedWrappers<AAX_VComponentDescriptor> components_;
    OwnedWrappers<AAX_VPropertyMap> propertyMaps_;
};

// Describes one processing component: the fields of its context block and the procedures that
// process it.
class AAX_VComponentDescriptor {
public:
    explicit AAX_VComponentDescriptor(aax::IACFUnknown* hostObject);
    ~AAX_VComponentDescriptor();
    AAX_VComponentDescriptor(const AAX_VComponentDescriptor&) = delete;
    AAX_VComponentDescriptor& operator=(const AAX_VComponentDescriptor&) = delete;

    // Asks the host to drop the fields added so far.
    aax::AAX_Result Clear();
    aax::AAX_Result AddReservedField(int32_t field, uint32_t fieldType);
    aax::AAX_Result AddAudioIn(int32_t field);
    aax::AAX_Result AddAudioOut(int32_t field);
    aax::AAX_Result AddAudioBufferLength(int32_t field);
    aax::AAX_Result AddSampleRate(int32_t field);
    aax::AAX_Result AddClock(int32_t field);
    aax::AAX_Result AddSideChainIn(int32_t field);
    aax::AAX_Result AddDataInPort(int32_t field, uint32_t packetSize, int32_t portType);
    aax::AAX_Result AddAuxOutputStem(int32_t field, int32_t stemFormat, const char* name);
    aax::AAX_Result AddPrivateData(int32_t field, int32_t size, uint32_t options);
    aax::AAX_Result AddTemporaryData(int32_t field, uint32_t elementSize);
    aax::AAX_Result AddDmaInstance(int32_t field, int32_t mode);
    // meterIds points at count identifiers.
    aax::AAX_Result AddMeters(int32_t field, const uint32_t* meterIds, uint32_t count);
    aax::AAX_Result AddMIDINode(int32_t field, int32_t nodeType, const char* name, uint32_t channelMask);
    // Native procedures are given as function pointers, and the new procedure's identifier is
    // written through outProcId.
    aax::AAX_Result AddProcessProc_Native(aax::AAX_CProcessProc procedure, AAX_VPropertyMap* properties,
                                          aax::AAX_CInstanceInitProc instanceInit, aax::AAX_CBackgroundProc background,
                                          uint32_t* outProcId);
    // Procedures for the other target are named by library file and symbol names instead of by
    // function pointers.
    aax::AAX_Result AddProcessProc_TI(const char* dllFileName, const char* processProcSymbol,
                                      AAX_VPropertyMap* properties, const char* instanceInitSymbol,
                                      const char* backgroundSymbol, uint32_t* outProcId);
    // The host's third version when it has one, else registered here from the
    // map's identifiers and pointer properties.
    aax::AAX_Result AddProcessProc(AAX_VPropertyMap* properties, uint32_t* outProcIds, int32_t capacity);
    AAX_VPropertyMap* NewPropertyMap();
    // A new owned map with the values (else pointers) of identifiers 10 to 401.
    AAX_VPropertyMap* DuplicatePropertyMap(AAX_VPropertyMap* source);
    // The first-version host component, which AddComponent passes on.
    aax::IACFUnknown* hostComponent() const { return component_; }

private:
    aax::IACFUnknown* hostObject_ = nullptr;
    aax::AAX_IACFComponentDescriptor* component_ = nullptr;
    aax::AAX_IACFComponentDescriptor_V2* componentV2_ = nullptr;
    // The version AddProcessProc calls when it is present.
    aax::AAX_IACFComponentDescriptor_V3* componentV3_ = nullptr;
    // Maps made by NewPropertyMap and DuplicatePropertyMap, destroyed with this descriptor.
    OwnedWrappers<AAX_VPropertyMap> propertyMaps_;
};

// Gives the plug-in access to per-instance host state: sample rate, stem formats, latency, meters,
// MIDI, notifications and host identity.
class AAX_VController {
public:
    explicit AAX_VController(aax::IACFUnknown* controller);
    ~AAX_VController();
    AAX_VController(const AAX_VController&) = delete;
    AAX_VController& operator=(const AAX_VController&) = delete;

    aax::AAX_Result GetEffectID(aax::AAX_IString* effectId) const;
    aax::AAX_Result GetSampleRate(float* sampleRate) const;
    aax::AAX_Result GetInputStemFormat(int32_t* stemFormat) const;
    aax::AAX_Result GetOutputStemFormat(int32_t* stemFormat) const;
    aax::AAX_Result GetSignalLatency(int32_t* samples) const;
    aax::AAX_Result GetCycleCount(int32_t which, int32_t* cycles) const;
    aax::AAX_Result GetTODLocation(int64_t* location) const;
    aax::AAX_Result SetSignalLatency(int32_t samples);
    // which and values are parallel arrays of count entries each.
    aax::AAX_Result SetCycleCount(int32_t* which, int32_t* values, int32_t count);
    aax::AAX_Result PostPacket(int32_t field, const void* payload, uint32_t size);
    aax::AAX_Result GetCurrentMeterValue(uint32_t meterId, float* value) const;
    aax::AAX_Result GetMeterPeakValue(uint32_t meterId, float* value) const;
    aax::AAX_Result ClearMeterPeakValue(uint32_t meterId) const;
    aax::AAX_Result GetMeterClipped(uint32_t meterId, aax::AAX_CBoolean* clipped) const;
    aax::AAX_Result ClearMeterClipped(uint32_t meterId) const;
    aax::AAX_Result GetMeterCount(uint32_t* count) const;
    // Writes the field and the packet of the next pending MIDI packet.
    aax::AAX_Result GetNextMIDIPacket(int32_t* field, aax::AAX_CMidiPacket* packet);
    aax::AAX_Result SendNotification(uint32_t type, const void* data, uint32_t size);
    // The form without a payload, for notifications that carry no data.
    aax::AAX_Result SendNotification(uint32_t type);
    aax::AAX_Result GetHybridSignalLatency(int32_t* samples) const;
    aax::AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const;
    aax::AAX_Result GetHostName(aax::AAX_IString* name) const;
    aax::AAX_Result GetPlugInTargetPlatform(int32_t* platform) const;
    aax::AAX_Result GetIsAudioSuite(aax::AAX_CBoolean* isAudioSuite) const;
    // Reflects only the first version, so it can be true while the second or third version is
    // null.
    bool hasHost() const { return controller_ != nullptr; }

private:
    aax::AAX_IACFController* controller_ = nullptr;
    aax::AAX_IACFController_V2* controllerV2_ = nullptr;
    // Newest version. It may be null even when controller_ is held.
    aax::AAX_IACFController_V3* controllerV3_ = nullptr;
    aax::IACFComponentFactory* factory_ = nullptr; // kept, never used
};

// Reads the host's timeline: tempo, meter, play and loop state, tick and sample positions, and
// time code.
class AAX_VTransport {
public:
    explicit AAX_VTransport(aax::IACFUnknown* controller);
    ~AAX_VTransport();
    AAX_VTransport(const AAX_VTransport&) = delete;
    AAX_VTransport& operator=(const AAX_VTransport&) = delete;

    aax::AAX_Result GetCurrentTempo(double* tempo) const;
    aax::AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const;
    aax::AAX_Result IsTransportPlaying(bool* playing) const;
    aax::AAX_Result GetCurrentTickPosition(int64_t* ticks) const;
    aax::AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const;
    aax::AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const;
    // Converts the given sample location into a tick.
    aax::AAX_Result GetCustomTickPosition(int64_t* tick, int64_t sampleLocation) const;
    // Gives bars, beats and display ticks at the given sample location.
    aax::AAX_Result GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                       int64_t sampleLocation) const;
    aax::AAX_Result GetTicksPerQuarter(uint32_t* ticks) const;
    aax::AAX_Result GetCurrentTicksPerBeat(uint32_t* ticks) const;
    aax::AAX_Result GetTimelineSelectionStartPosition(int64_t* location) const;
    aax::AAX_Result GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const;
    aax::AAX_Result GetFeetFramesInfo(int32_t* feetFramesRate, int64_t* offset) const;
    aax::AAX_Result IsMetronomeEnabled(int32_t* enabled) const;
    // Like the controller, this reflects only the first version.
    bool hasHost() const { return transport_ != nullptr; }

private:
    aax::AAX_IACFTransport* transport_ = nullptr;
    aax::AAX_IACFTransport_V2* transportV2_ = nullptr;
};

// Wraps the host view that holds the plug-in's editor, and forwards parameter mouse gestures to
// the host.
class AAX_VViewContainer {
public:
    explicit AAX_VViewContainer(aax::IACFUnknown* container);
    ~AAX_VViewContainer();
    AAX_VViewContainer(const AAX_VViewContainer&) = delete;
    AAX_VViewContainer& operator=(const AAX_VViewContainer&) = delete;

    // GetType and GetPtr return plain values rather than result codes.
    int32_t GetType();
    void* GetPtr();
    aax::AAX_Result GetModifiers(uint32_t* modifiers);
    aax::AAX_Result SetViewSize(aax::AAX_Point& size);
    aax::AAX_Result HandleParameterMouseDown(aax::AAX_CParamID parameterId, uint32_t modifiers);
    aax::AAX_Result HandleParameterMouseDrag(aax::AAX_CParamID parameterId, uint32_t modifiers);
    aax::AAX_Result HandleParameterMouseUp(aax::AAX_CParamID parameterId, uint32_t modifiers);
    // ids points at count parameter identifiers that are handled as one gesture.
    aax::AAX_Result HandleMultipleParametersMouseDown(const aax::AAX_CParamID* ids, uint32_t count, uint32_t modifiers);
    aax::AAX_Result HandleMultipleParametersMouseDrag(const aax::AAX_CParamID* ids, uint32_t count, uint32_t modifiers);
    aax::AAX_Result HandleMultipleParametersMouseUp(const aax::AAX_CParamID* ids, uint32_t count, uint32_t modifiers);

private:
    aax::AAX_IACFViewContainer* container_ = nullptr;
    aax::AAX_IACFViewContainer_V2* containerV2_ = nullptr;
};

// Lets the plug-in register parameters for automation and post value, touch and release requests
// to the host.
class AAX_VAutomationDelegate {
public:
    // Holds no delegate until attach is called, so every method answers its code before then.
    AAX_VAutomationDelegate() = default;
    ~AAX_VAutomationDelegate();
    AAX_VAutomationDelegate(const AAX_VAutomationDelegate&) = delete;
    AAX_VAutomationDelegate& operator=(const AAX_VAutomationDelegate&) = delete;

    // Asks controller for the host's automation delegate and keeps the answer.
    void attach(aax::IACFUnknown* controller);
    aax::AAX_Result RegisterParameter(aax::AAX_CParamID parameterId);
    aax::AAX_Result UnregisterParameter(aax::AAX_CParamID parameterId);
    aax::AAX_Result PostSetValueRequest(aax::AAX_CParamID parameterId, double normalizedValue) const;
    aax::AAX_Result PostCurrentValue(aax::AAX_CParamID parameterId, double normalizedValue) const;
    aax::AAX_Result PostTouchRequest(aax::AAX_CParamID parameterId);
    aax::AAX_Result PostReleaseRequest(aax::AAX_CParamID parameterId);
    // Writes whether the host currently treats the parameter as touched.
    aax::AAX_Result GetTouchState(aax::AAX_CParamID parameterId, aax::AAX_CBoolean* touched);

private:
    // The only host pointer here, set by attach.
    aax::AAX_IACFAutomationDelegate* delegate_ = nullptr;
};

// Sends assertions and trace messages to the host's diagnostics.
class AAX_VHostServices {
public:
    // Made twice through hostObject's component factory, once per version.
    explicit AAX_VHostServices(aax::IACFUnknown* hostObject);
    ~AAX_VHostServices();
    AAX_VHostServices(const AAX_VHostServices&) = delete;
    AAX_VHostServices& operator=(const AAX_VHostServices&) = delete;

    // The first version's assertion report: file, line and note.
    aax::AAX_Result Assert(const char* file, int32_t line, const char* note);
    aax::AAX_Result Trace(int32_t priority, const char* message);
    // Takes one priority for the message and another for the stack trace that goes with it.
    aax::AAX_Result StackTrace(int32_t tracePriority, int32_t stackTracePriority, const char* message);

private:
    aax::AAX_IACFHostServices* services_ = nullptr;
    // Second version, made separately from the first. Either pointer may be null without the
    // other.
    aax::AAX_IACFHostServices_V2* servicesV2_ = nullptr;
};

} // namespace plugkit
