/*
 * Builds host-side objects that a plug-in binary takes for interface objects. Each object begins
 * with a pointer to a static array of plain functions, and each function receives the object as
 * its first argument, so calls through the plug-in's tables land here. Host keeps the objects it
 * makes in deques, so their addresses stay fixed while more are made. Each object points back to
 * its Host, which lets the slot functions append to one shared log and store the floating-point
 * control register. A test hands the plug-in the Host's unknown object, reads log, procedures,
 * component fields and controller records, and then checks heldReferences; RenderContext, the slot
 * enums and the chunk helpers drive the plug-in's own objects through callSlot.
 */
#pragma once
// A fake AAX host for the adapter tests, natively and under wine against the
// real DLL. Its objects are explicit tables of function pointers whose slot
// numbers and identifier bytes are written out here from the published
// interface values, independently of the plug-in's own declarations, so that a
// slot or layout mistake there is caught instead of mirrored. Host strings use
// the layout the host's compiler gives them (one destructor slot). Every call
// the plug-in makes is recorded; every object counts its references.
//
// Calls into the plug-in's objects also go by slot number (callSlot).

#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace fakeaax {

// ---------------------------------------------------------------------------
// Identifiers: the 16 bytes in memory.

struct Iid {
    // Compared byte for byte as stored, with no reordering of fields, so each constant below must
    // list its bytes in memory order.
    uint8_t b[16];
};

// Equality over all 16 bytes; the query and factory functions use it to match the identifier the
// plug-in passes by address.
inline bool operator==(const Iid& a, const Iid& b)
{
    return std::memcmp(a.b, b.b, 16) == 0;
}

inline const Iid kIUnknown{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline const Iid kComponentFactory{
    {0x96, 0x6A, 0x2B, 0x38, 0xD0, 0x7F, 0xD6, 0x11, 0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
inline const Iid kPluginDefinition{
    {0x15, 0xF0, 0xEE, 0x00, 0xD0, 0x7F, 0xD6, 0x11, 0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
inline const Iid kCollectionClass{
    {0x2D, 0x2C, 0x88, 0x89, 0xBC, 0x77, 0xEF, 0x42, 0x70, 0x7B, 0x79, 0x81, 0xB7, 0xBD, 0x0C, 0xCA}};
inline const Iid kCollectionV1{
    {0x2D, 0x2C, 0xD4, 0x96, 0xBC, 0xEB, 0xDF, 0x41, 0xB1, 0xAB, 0x99, 0x91, 0xA2, 0xEE, 0x0C, 0xCA}};
inline const Iid kEffectDescriptorClass{
    {0x2D, 0x2C, 0x87, 0x89, 0xBC, 0x75, 0x3F, 0x42, 0x40, 0x1B, 0xF9, 0xA1, 0xBA, 0xAD, 0x0C, 0xCA}};
inline const Iid kEffectDescriptorV1{
    {0x2D, 0x2C, 0xD4, 0x96, 0xBC, 0xEB, 0xEF, 0x41, 0xD1, 0xCB, 0x49, 0x94, 0x42, 0xE4, 0x0F, 0xDA}};
inline const Iid kComponentDescriptorClass{
    {0x3D, 0x2C, 0x87, 0x94, 0xBC, 0x95, 0x3D, 0x41, 0xD0, 0xDB, 0xD9, 0xB1, 0x2A, 0xAD, 0x0C, 0xCA}};
inline const Iid kComponentDescriptorV1{
    {0x2D, 0x2C, 0xE4, 0x96, 0xBC, 0xE2, 0xEF, 0x51, 0x61, 0xC7, 0x48, 0x99, 0x4A, 0xEB, 0x0C, 0xDA}};
inline const Iid kPropertyMapClass{
    {0x3D, 0xAD, 0x87, 0xA5, 0x3C, 0xD5, 0xDC, 0x4A, 0xD0, 0xDD, 0xD9, 0xD1, 0x2D, 0xDD, 0xDC, 0xDA}};
inline const Iid kPropertyMapV1{
    {0x2D, 0x2C, 0xEE, 0x96, 0xCC, 0xEE, 0xFF, 0x5E, 0xE2, 0xD7, 0xE8, 0x49, 0xE3, 0xE2, 0xEE, 0xEE}};
inline const Iid kHostServicesClass{
    {0x2D, 0x2C, 0x88, 0x88, 0xBC, 0xEB, 0xEF, 0x42, 0xC0, 0xAB, 0x89, 0x81, 0xB0, 0xBD, 0x0C, 0xCA}};
inline const Iid kHostServicesV1{
    {0x2D, 0x2C, 0xD4, 0x96, 0xBC, 0xEB, 0xEF, 0x41, 0xB0, 0xAB, 0x99, 0x91, 0xA0, 0xED, 0x0C, 0xCA}};
inline const Iid kHostServicesV2{
    {0x9E, 0xEE, 0x07, 0xA2, 0x42, 0xB4, 0xE4, 0x11, 0xA7, 0x1E, 0x12, 0xE3, 0xF5, 0x12, 0xA3, 0x38}};
inline const Iid kControllerV1{
    {0x3D, 0x3E, 0x5E, 0x9D, 0xDC, 0x52, 0xFB, 0x5E, 0x20, 0x18, 0xDE, 0x1D, 0xE2, 0xE6, 0x3F, 0x4E}};
inline const Iid kControllerV2{
    {0x0E, 0xAA, 0x59, 0x4C, 0xC0, 0xD7, 0x05, 0x42, 0x8B, 0x6C, 0x32, 0x46, 0x8D, 0x42, 0xD2, 0x02}};
inline const Iid kControllerV3{
    {0x8C, 0x16, 0x6F, 0xDD, 0x86, 0xDA, 0xF8, 0x44, 0xB8, 0x64, 0xD6, 0xCD, 0x22, 0x19, 0x26, 0xE7}};
inline const Iid kTransportV1{
    {0xF4, 0x4E, 0xEE, 0x5C, 0x37, 0x63, 0x59, 0x43, 0xB6, 0x3B, 0xFE, 0x58, 0xDC, 0x36, 0x54, 0x3A}};
inline const Iid kViewContainerV1{
    {0xBC, 0x0B, 0xDA, 0x22, 0x50, 0xD5, 0x5E, 0x4D, 0x8C, 0xC6, 0x73, 0x44, 0x83, 0xB8, 0x83, 0x7F}};
inline const Iid kAutomationDelegateV1{
    {0x3D, 0x3D, 0x5E, 0x9D, 0xDC, 0x42, 0xFA, 0x5E, 0x22, 0x17, 0xEE, 0xE2, 0xE8, 0xE5, 0x3E, 0x2E}};
inline const Iid kEffectParametersV1{
    {0x3D, 0x33, 0x4E, 0x96, 0x4C, 0x33, 0x3F, 0x53, 0xC2, 0xC7, 0x38, 0x34, 0xC3, 0xC2, 0x3E, 0x3E}};
inline const Iid kEffectParametersV2{
    {0x06, 0x7D, 0xF4, 0xF1, 0x8F, 0x30, 0xC5, 0x4C, 0x9C, 0x7C, 0x50, 0xA8, 0x3F, 0x8A, 0xB8, 0x13}};
inline const Iid kEffectParametersV3{
    {0x9D, 0x0E, 0x54, 0xD2, 0x63, 0x91, 0xBB, 0x42, 0xA6, 0xFD, 0x81, 0xE1, 0x0E, 0xA3, 0x24, 0x98}};
inline const Iid kEffectParametersV4{
    {0x36, 0x55, 0x48, 0x2E, 0xA3, 0x31, 0x97, 0x46, 0x9C, 0x16, 0xE5, 0x9B, 0xF6, 0xB2, 0x8A, 0x41}};
inline const Iid kEffectGuiV1{
    {0x3D, 0x32, 0x4E, 0x96, 0x4C, 0x42, 0x1A, 0x5E, 0x22, 0x27, 0x28, 0x24, 0x23, 0x22, 0x2E, 0x1E}};
inline const Iid kPluginClient{
    {0xD5, 0xC1, 0x9A, 0x47, 0x95, 0x6B, 0x65, 0x43, 0xB2, 0xAD, 0x0F, 0xC8, 0x05, 0x9C, 0x17, 0x7E}};

// Failure results; success is 0. refuse returns kNoInterface, and the collection's definition
// slots return kNotImplemented. They are written as unsigned hex and cast, so the set high bit
// gives the negative int32 value.
constexpr int32_t kNoInterface = int32_t(0x80000004u);
constexpr int32_t kNotImplemented = int32_t(0x80000001u);

// ---------------------------------------------------------------------------
// Calling the plug-in's objects by slot: the object's first word is its table.

template <class R, class... A>
R callSlot(const void* object, int slot, A... args)
{
    // The object's first word is read as a pointer to an array of function pointers. Nothing here
    // checks slot against the table's length, so slot must be a real index in that object's table.
    void* const* table = *static_cast<void* const* const*>(object);
    using Fn = R (*)(const void*, A...);
    // The object goes first, as this does in a member call. A is deduced from the arguments as
    // given, so a literal 0 becomes int even where the slot takes a pointer or a 64-bit value;
    // cast each argument to the slot's own type.
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// Slots 0, 1 and 2 are the query, add-reference and release calls; the host tables below place
// their own functions at the same three slots.
inline int32_t queryInterface(const void* object, const Iid& iid, void** out)
{
    return callSlot<int32_t>(object, 0, &iid, out);
}
inline uint32_t addRef(const void* object)
{
    return callSlot<uint32_t>(object, 1);
}
inline uint32_t release(const void* object)
{
    return callSlot<uint32_t>(object, 2);
}

// ---------------------------------------------------------------------------
// Host objects. Each begins with its table and keeps a count of the
// references the plug-in holds (created objects start with the one handed
// out).

struct Host;

// Common header of the host objects. The plug-in reaches the function table at the object's
// address, and the slot functions reach the shared Host through host.
struct Object {
    // Must stay the first member, so the object's address is also the address of its table
    // pointer.
    void* const* table;
    Host* host;
    // Raised by answer and addRefObject and lowered by releaseObject. It is signed, so one release
    // too many shows as a negative count in heldReferences instead of wrapping.
    int32_t refs;
    int kind;
};

// Passed to Host::make and tableOf. tableOf has no table for the four controller kinds, so those
// faces get their tables from makeController.
enum Kind {
    hostUnknownKind,
    collectionKind,
    effectDescriptorKind,
    componentDescriptorKind,
    propertyMapKind,
    hostServicesKind,
    controllerKind,
    delegateKind,
    transportKind,
    viewContainerKind,
    controllerFactoryKind,
};

// Id and value pairs in insertion order. mapGetProperty returns the first match, so a duplicate id
// added later is never returned, and RemoveProperty removes nothing.
struct PropertyMap : Object {
    std::vector<std::pair<int32_t, int32_t>> properties;
};

struct ComponentDescriptor : Object {
    // Text of each recorded Add call on this component, in call order. The same strings also go to
    // the host log, so one component's calls can be checked apart from the others.
    std::vector<std::string> fields;
    // Set by AddProcessProc_Native. processMap is the map pointer the plug-in passed, cast to one
    // of the host's property maps.
    void* processProc = nullptr;
    PropertyMap* processMap = nullptr;
};

// The per-instance host side: controller, automation delegate, transport and
// the component factory, each a face of its own; for a GUI controller also
// the answer to the effect-parameters query. The controller face answers the
// controller's first, second and third versions (one table serves all three,
// each extending the one before), so every reference taken on any version is
// counted on it.
struct Controller;
// owner lets the slot functions of all four faces reach the shared Controller state, while each
// face is still an Object with its own count.
struct ControllerFace : Object {
    Controller* owner;
};

// The four faces are members, so their addresses are fixed within the Controller, and the deque in
// Host keeps the Controller itself in place once answer has handed those addresses out.
struct Controller {
    ControllerFace controller;
    ControllerFace delegate;
    ControllerFace transport;
    ControllerFace factory;
    // Returned unchanged by the stem getters at controller slots 5 and 6.
    int32_t inputStem = 0x00010002;
    int32_t outputStem = 0x00010002;
    // Returned by slot 4 unless failSampleRate is set. In that case the slot returns an error code
    // and leaves the caller's variable untouched.
    float sampleRate = 48000.0f;
    bool failSampleRate = false;
    // Read back by the transport's tempo, playing and location slots.
    double tempo = 120.0;
    bool playing = false;
    int64_t samplePosition = 0;
    // When false, a transport query through any face is refused with kNoInterface.
    bool answerTransport = true;
    // When false, the second and third controller identifiers are refused, and slots 21 and 24 are
    // then reachable only through a first-version pointer.
    bool answerLaterControllers = true; // the controller's second and third versions
    int32_t hybridLatency = 17;         // answered by the second version
    int32_t targetPlatform = 1;         // answered by the third version
    // When set, a first-version effect-parameters query returns this pointer after adding a
    // reference through the plug-in's own slot 1.
    void* effectParameters = nullptr;   // answered for the effect-parameters query
    // Each value passed to SetSignalLatency, in call order, duplicates included.
    std::vector<int32_t> latencies;
    // Each delegate call as Name(id). Only SetValue also appends to postedValues, so the n-th
    // value there belongs to the n-th SetValue entry here.
    std::vector<std::string> delegateCalls;
    std::vector<double> postedValues;
    // MXCSR as read at the most recent GetSampleRate call.
    uint32_t mxcsrSeen = 0;
    int sampleRateCalls = 0;
};

struct ViewContainer : Object {
    // Returned by view slot 4. The container does not own or check the window.
    void* window = nullptr;
};

// The host string in the host compiler's layout.
struct String {
    // Must come first, so the plug-in's calls land on stringTable. text is a fixed 256-byte
    // buffer, and stringSet cuts longer input to 255 characters.
    void* const* table;
    char text[256];
    String();
    // Copies up to the first NUL.
    std::string str() const { return text; }
};

// A MIDI packet (16 bytes) and the node's stream: a packet count and a
// pointer to the packets.
struct MidiPacket {
    uint32_t timestamp;
    uint32_t length;
    uint8_t data[4];
    uint8_t immediate;
    uint8_t padding[3];
};
// Holds the record at 16 bytes. A change to the field sizes or the padding then fails the build
// instead of shifting every packet after the first.
static_assert(sizeof(MidiPacket) == 16);

// count packets starting at packets. MidiNode starts with 0 and null, so a buffer read before a
// test fills it holds no packets.
struct MidiStream {
    uint32_t count;
    MidiPacket* packets;
};

// The host's MIDI node in the host compiler's layout: 0 destructor,
// 1 GetNodeBuffer, 2 PostMIDIPacket, 3 GetTransport.
struct MidiNode {
    // Must be first. midiNodeTable reuses the empty string destructor at slot 0.
    void* const* table;
    MidiStream stream;
    // Raised by each GetNodeBuffer call. Each of those calls returns the address of stream, so the
    // plug-in reads whatever the test has put there.
    int bufferCalls = 0;
    MidiNode();
};

struct Host {
    std::vector<std::string> log;
    // Deques because push_back and emplace_back there never move the existing elements, so objects
    // already handed to the plug-in keep their addresses when more are made.
    std::deque<Object> plainObjects;
    std::deque<PropertyMap> maps;
    std::deque<ComponentDescriptor> components;
    std::deque<Controller> controllers;
    std::deque<ViewContainer> views;
    // Made by the constructor with a count of 0.
    Object* unknown = nullptr;
    // The collection made most recently by the factory, null before the first; a second creation
    // replaces it.
    Object* collection = nullptr;
    // When false, the unknown refuses the component-factory query.
    bool offerFactory = true;
    // Overwritten by note at each logged call.
    uint32_t mxcsrSeen = 0;
    // Each AddProcPtr call as procedure pointer and id, in call order.
    std::vector<std::pair<void*, int32_t>> procedures;

    Host();
    Object* make(int kind);
    PropertyMap* makeMap();
    ComponentDescriptor* makeComponent();
    Controller* makeController();
    ViewContainer* makeView(void* window);
    // References still held by the plug-in on any object.
    int32_t heldReferences() const;
    std::string joinedLog(const std::string& separator = "\n") const;
};

// ---------------------------------------------------------------------------
// Slot functions (this first, as the member calls pass it).

namespace detail {

// Each table function gets its object as void*. The Object header sits at that address because
// each host type derives from Object alone, with the table pointer first.
inline Object* self(void* object)
{
    return static_cast<Object*>(object);
}

// Pre-increment, so the new count is returned.
inline uint32_t addRefObject(void* object)
{
    return uint32_t(++self(object)->refs);
}

// A count that drops below zero is returned cast to unsigned: -1 comes back as 4294967295.
inline uint32_t releaseObject(void* object)
{
    return uint32_t(--self(object)->refs);
}

// The rule for a successful query: out gets the object and one reference is counted on it.
// controllerQuery passes the face to return, which can differ from the face that was queried.
inline int32_t answer(void* object, void** out)
{
    *out = object;
    ++self(object)->refs;
    return 0;
}

// Clears out when it is given, so the caller does not keep a stale pointer, then returns
// kNoInterface.
inline int32_t refuse(void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return kNoInterface;
}

inline int32_t notImplemented()
{
    return kNotImplemented;
}

// Reads MXCSR before logging, so host->mxcsrSeen holds the control state at the plug-in's latest
// logged call.
inline void note(void* object, const std::string& text)
{
    Host* host = self(object)->host;
    host->mxcsrSeen = _mm_getcsr();
    host->log.push_back(text);
}

// Turns a null text into "(null)", so building a log line never reads through a null pointer.
inline std::string str(const char* text)
{
    return text != nullptr ? std::string(text) : std::string("(null)");
}

// Host unknown: IUnknown and the component factory (slots 3-7).
inline int32_t unknownQuery(void* object, const Iid* iid, void** out)
{
    // With offerFactory false, the factory identifier is refused like any other unknown one.
    if (*iid == kIUnknown || (*iid == kComponentFactory && self(object)->host->offerFactory))
        return answer(object, out);
    return refuse(out);
}

// Creates an object only for an exactly matching class and interface pair; outer is ignored. A
// mismatch, for example the collection class with the property-map interface, falls through to
// refuse.
inline int32_t factoryCreate(void* object, const Iid* componentId, void* outer, const Iid* iid, void** out)
{
    Host* host = self(object)->host;
    Object* made = nullptr;
    if (*componentId == kCollectionClass && *iid == kCollectionV1) {
        made = host->make(collectionKind);
        // Kept so a test can reach the collection afterwards.
        host->collection = made;
        note(object, "CreateComponent(collection)");
    } else if (*componentId == kEffectDescriptorClass && *iid == kEffectDescriptorV1) {
        made = host->make(effectDescriptorKind);
        note(object, "CreateComponent(effect descriptor)");
    } else if (*componentId == kComponentDescriptorClass && *iid == kComponentDescriptorV1) {
        made = host->makeComponent();
        note(object, "CreateComponent(component descriptor)");
    } else if (*componentId == kPropertyMapClass && *iid == kPropertyMapV1) {
        made = host->makeMap();
        note(object, "CreateComponent(property map)");
    } else if (*componentId == kHostServicesClass && (*iid == kHostServicesV1 || *iid == kHostServicesV2)) {
        made = host->make(hostServicesKind);
        // Both versions get servicesTable, so only this log line tells which one was asked for.
        note(object, *iid == kHostServicesV1 ? "CreateComponent(host services 1)" : "CreateComponent(host services 2)");
    }
    if (made == nullptr)
        return refuse(out);
    *out = made;
    return 0;
}

// Fills factory slots 4 to 7; they refuse whatever is asked.
inline int32_t factoryOther(void*, const void*, void*, const void*, void** out)
{
    return refuse(out);
}

// Collection: IUnknown, plug-in definition, collection (slots 3-6 are the
// definition's, 7-11 the collection's).
inline int32_t collectionQuery(void* object, const Iid* iid, void** out)
{
    // One object answers all three identifiers, so references taken through any of them land on
    // the same count.
    if (*iid == kIUnknown || *iid == kPluginDefinition || *iid == kCollectionV1)
        return answer(object, out);
    return refuse(out);
}
inline int32_t collectionAddEffect(void* object, const char* id, void* descriptor)
{
    // descriptor is neither stored nor referenced; only the id is logged.
    note(object, "AddEffect(" + str(id) + ")");
    return 0;
}
inline int32_t collectionSetManufacturerName(void* object, const char* name)
{
    note(object, "SetManufacturerName(" + str(name) + ")");
    return 0;
}
inline int32_t collectionAddPackageName(void* object, const char* name)
{
    note(object, "AddPackageName(" + str(name) + ")");
    return 0;
}
inline int32_t collectionSetPackageVersion(void* object, uint32_t version)
{
    note(object, "SetPackageVersion(" + std::to_string(version) + ")");
    return 0;
}
inline int32_t collectionSetProperties(void* object, void*)
{
    // The properties object passed in is not read.
    note(object, "SetProperties");
    return 0;
}

// Effect descriptor, first version only (slots 3-10).
inline int32_t descriptorQuery(void* object, const Iid* iid, void** out)
{
    if (*iid == kIUnknown || *iid == kEffectDescriptorV1)
        return answer(object, out);
    return refuse(out);
}
inline int32_t descriptorAddComponent(void* object, void* component)
{
    note(object, "AddComponent");
    // The call is logged first, and a null component then gets a nonzero error result.
    return component != nullptr ? 0 : -20004;
}
inline int32_t descriptorAddName(void* object, const char* name)
{
    note(object, "AddName(" + str(name) + ")");
    return 0;
}
inline int32_t descriptorAddCategory(void* object, uint32_t category)
{
    char text[32];
    // Hex with no leading zeros: category 16 logs as AddCategory(0x10).
    std::snprintf(text, sizeof text, "AddCategory(0x%X)", category);
    note(object, text);
    return 0;
}
inline int32_t descriptorAddProcPtr(void* object, void* procedure, int32_t id)
{
    note(object, "AddProcPtr(" + std::to_string(id) + ")");
    // Recorded on the Host rather than on the descriptor, so procedures from every descriptor
    // appear in one list.
    self(object)->host->procedures.push_back({procedure, id});
    return 0;
}
// Fills descriptor slots 6 and 8 to 10. A call there is logged and returns -1.
inline int32_t descriptorOther(void* object)
{
    note(object, "descriptor: unexpected slot");
    return -1;
}

// Component descriptor, first version (slots 3-18).
inline int32_t componentQuery(void* object, const Iid* iid, void** out)
{
    if (*iid == kIUnknown || *iid == kComponentDescriptorV1)
        return answer(object, out);
    return refuse(out);
}
inline void field(void* object, const std::string& text)
{
    // Appends to the component's own list, then logs through note.
    static_cast<ComponentDescriptor*>(object)->fields.push_back(text);
    note(object, text);
}
inline int32_t componentAddAudioIn(void* object, int32_t f)
{
    field(object, "AddAudioIn(" + std::to_string(f) + ")");
    return 0;
}
inline int32_t componentAddAudioOut(void* object, int32_t f)
{
    field(object, "AddAudioOut(" + std::to_string(f) + ")");
    return 0;
}
inline int32_t componentAddAudioBufferLength(void* object, int32_t f)
{
    field(object, "AddAudioBufferLength(" + std::to_string(f) + ")");
    return 0;
}
inline int32_t componentAddPrivateData(void* object, int32_t f, int32_t size, uint32_t options)
{
    // Values are logged in the order the plug-in passed them: field, size, options.
    field(object,
          "AddPrivateData(" + std::to_string(f) + "," + std::to_string(size) + "," + std::to_string(options) + ")");
    return 0;
}
inline int32_t componentAddMIDINode(void* object, int32_t f, int32_t type, const char* name, uint32_t mask)
{
    field(object, "AddMIDINode(" + std::to_string(f) + "," + std::to_string(type) + "," + str(name) + "," +
                      std::to_string(mask) + ")");
    return 0;
}
inline int32_t componentAddProcessProcNative(void* object, void* proc, void* map, void* init, void* background,
                                             uint32_t* outId)
{
    // Only proc and map are kept. init, background and outId appear in the log only as markers:
    // AddProcessProc_Native(procsid) when init or background is given and outId too,
    // AddProcessProc_Native() when all three are null. outId is not written.
    ComponentDescriptor* component = static_cast<ComponentDescriptor*>(object);
    component->processProc = proc;
    component->processMap = static_cast<PropertyMap*>(map);
    note(object, std::string("AddProcessProc_Native(") + (init == nullptr && background == nullptr ? "" : "procs") +
                     (outId == nullptr ? "" : "id") + ")");
    return 0;
}
inline int32_t componentOther(void* object)
{
    note(object, "component: unexpected slot");
    return -1;
}

// Property map, first version (slots 3-5).
inline int32_t mapQuery(void* object, const Iid* iid, void** out)
{
    if (*iid == kIUnknown || *iid == kPropertyMapV1)
        return answer(object, out);
    return refuse(out);
}
inline uint8_t mapGetProperty(void* object, int32_t id, int32_t* value)
{
    // Returns 1 and sets value at the first pair with a matching id. When the id is absent it
    // returns 0 and leaves value unchanged.
    for (auto& p : static_cast<PropertyMap*>(object)->properties)
        if (p.first == id) {
            *value = p.second;
            return 1;
        }
    return 0;
}
inline int32_t mapAddProperty(void* object, int32_t id, int32_t value)
{
    static_cast<PropertyMap*>(object)->properties.push_back({id, value});
    note(object, "AddProperty(" + std::to_string(id) + "," + std::to_string(value) + ")");
    return 0;
}
inline int32_t mapRemoveProperty(void* object, int32_t id)
{
    // Only logged: the pair stays, so a later GetProperty still finds it.
    note(object, "RemoveProperty(" + std::to_string(id) + ")");
    return 0;
}

// Host services, both versions (slots 3-5).
inline int32_t servicesQuery(void* object, const Iid* iid, void** out)
{
    if (*iid == kIUnknown || *iid == kHostServicesV1 || *iid == kHostServicesV2)
        return answer(object, out);
    return refuse(out);
}
inline int32_t servicesCall(void* object)
{
    // Fills slots 3 to 5 of both versions and ignores their arguments.
    note(object, "host services called");
    return 0;
}

// Controller faces.
inline Controller* ownerOf(void* object)
{
    return static_cast<ControllerFace*>(object)->owner;
}
// Used by the controller, delegate, transport and factory tables, so a query on any face gives the
// same answers. The reference is counted on the face that is returned: asking the delegate face
// for the transport adds one to transport.refs.
inline int32_t controllerQuery(void* object, const Iid* iid, void** out)
{
    Controller* c = ownerOf(object);
    if (*iid == kIUnknown || *iid == kControllerV1)
        return answer(&c->controller, out);
    if ((*iid == kControllerV2 || *iid == kControllerV3) && c->answerLaterControllers)
        return answer(&c->controller, out);
    if (*iid == kAutomationDelegateV1)
        return answer(&c->delegate, out);
    if (*iid == kTransportV1 && c->answerTransport)
        return answer(&c->transport, out);
    if (*iid == kComponentFactory)
        return answer(&c->factory, out);
    if (*iid == kEffectParametersV1 && c->effectParameters != nullptr) {
        *out = c->effectParameters;
        // The reference is taken through the plug-in's own slot 1, so it is counted in the
        // plug-in's object and is not part of heldReferences.
        addRef(c->effectParameters);
        return 0;
    }
    return refuse(out);
}
inline int32_t controllerGetSampleRate(void* object, float* rate)
{
    Controller* c = ownerOf(object);
    // The call is counted and MXCSR read before the failure check, so both also change when
    // failSampleRate makes the call fail.
    c->mxcsrSeen = _mm_getcsr();
    ++c->sampleRateCalls;
    if (c->failSampleRate)
        return -20004;
    *rate = c->sampleRate;
    return 0;
}
inline int32_t controllerGetInputStem(void* object, int32_t* stem)
{
    *stem = ownerOf(object)->inputStem;
    return 0;
}
inline int32_t controllerGetOutputStem(void* object, int32_t* stem)
{
    *stem = ownerOf(object)->outputStem;
    return 0;
}
inline int32_t controllerSetSignalLatency(void* object, int32_t samples)
{
    ownerOf(object)->latencies.push_back(samples);
    return 0;
}
inline int32_t controllerGetHybridSignalLatency(void* object, int32_t* samples)
{
    *samples = ownerOf(object)->hybridLatency;
    return 0;
}
inline int32_t controllerGetPlugInTargetPlatform(void* object, int32_t* platform)
{
    *platform = ownerOf(object)->targetPlatform;
    return 0;
}
// Placed at the unimplemented controller, delegate, transport and view slots. It returns -1 and
// logs nothing.
inline int32_t controllerOther(void*)
{
    return -1;
}
inline int32_t delegateCall(void* object, const char* what, const char* id)
{
    // what must not be null; a null id is logged as (null).
    ownerOf(object)->delegateCalls.push_back(std::string(what) + "(" + str(id) + ")");
    return 0;
}
inline int32_t delegateRegister(void* object, const char* id)
{
    return delegateCall(object, "Register", id);
}
inline int32_t delegateUnregister(void* object, const char* id)
{
    return delegateCall(object, "Unregister", id);
}
inline int32_t delegateSetValue(void* object, const char* id, double value)
{
    // The value is stored before the call is logged, so postedValues stays in step with the
    // SetValue entries.
    ownerOf(object)->postedValues.push_back(value);
    return delegateCall(object, "SetValue", id);
}
inline int32_t delegateTouch(void* object, const char* id)
{
    return delegateCall(object, "Touch", id);
}
inline int32_t delegateRelease(void* object, const char* id)
{
    return delegateCall(object, "Release", id);
}
inline int32_t transportTempo(void* object, double* tempo)
{
    *tempo = ownerOf(object)->tempo;
    return 0;
}
inline int32_t transportPlaying(void* object, bool* playing)
{
    *playing = ownerOf(object)->playing;
    return 0;
}
inline int32_t transportLocation(void* object, int64_t* location)
{
    *location = ownerOf(object)->samplePosition;
    return 0;
}

// View container (slots 3-9).
inline int32_t viewQuery(void* object, const Iid* iid, void** out)
{
    if (*iid == kIUnknown || *iid == kViewContainerV1)
        return answer(object, out);
    return refuse(out);
}
// The same type code whatever window the container holds.
inline int32_t viewGetType(void*)
{
    return 3;
}
inline void* viewGetPtr(void* object)
{
    return static_cast<ViewContainer*>(object)->window;
}

// Strings: 0 destructor, 1 Length, 2 MaxLength, 3 Get, 4 Set, 5 and 6 assignments.
inline void stringDestructor(void*)
{}
// The length is counted up to the first NUL, so it is at most 255 after stringSet.
inline uint32_t stringLength(void* object)
{
    return uint32_t(std::strlen(static_cast<String*>(object)->text));
}
inline uint32_t stringMaxLength(void*)
{
    // 255 leaves room for the terminator in the 256-byte text buffer.
    return 255;
}
inline const char* stringGet(void* object)
{
    return static_cast<String*>(object)->text;
}
inline void stringSet(void* object, const char* text)
{
    String* s = static_cast<String*>(object);
    // snprintf cuts the text to 255 characters and always terminates it; a null text gives an
    // empty string.
    std::snprintf(s->text, sizeof s->text, "%s", text != nullptr ? text : "");
}
inline void* stringAssign(void* object, const void*)
{
    // The assignment slots return the target unchanged and copy nothing from the source.
    return object;
}

inline void* nodeBuffer(void* object)
{
    MidiNode* node = static_cast<MidiNode*>(object);
    ++node->bufferCalls;
    return &node->stream;
}
inline int32_t nodePost(void*, void*)
{
    return 0;
}
inline void* nodeTransport(void*)
{
    // The MIDI node offers no transport; the slot returns null.
    return nullptr;
}

// Turns a function's address into a table entry. Converting a function pointer to void* is
// conditionally supported, and callSlot casts the entry back to the real signature.
#define FAKEAAX_FN(f) reinterpret_cast<void*>(&f)

// Slot 3 creates components. Slots 4 to 7 refuse with kNoInterface.
inline void* const unknownTable[8] = {FAKEAAX_FN(unknownQuery),  FAKEAAX_FN(addRefObject), FAKEAAX_FN(releaseObject),
                                      FAKEAAX_FN(factoryCreate), FAKEAAX_FN(factoryOther), FAKEAAX_FN(factoryOther),
                                      FAKEAAX_FN(factoryOther),  FAKEAAX_FN(factoryOther)};

inline void* const collectionTable[12] = {FAKEAAX_FN(collectionQuery),
                                          FAKEAAX_FN(addRefObject),
                                          FAKEAAX_FN(releaseObject),
                                          FAKEAAX_FN(notImplemented),
                                          FAKEAAX_FN(notImplemented),
                                          FAKEAAX_FN(notImplemented),
                                          FAKEAAX_FN(notImplemented),
                                          FAKEAAX_FN(collectionAddEffect),
                                          FAKEAAX_FN(collectionSetManufacturerName),
                                          FAKEAAX_FN(collectionAddPackageName),
                                          FAKEAAX_FN(collectionSetPackageVersion),
                                          FAKEAAX_FN(collectionSetProperties)};

// Slots 3 to 5 and 7 are implemented. Slots 6 and 8 to 10 go to descriptorOther.
inline void* const descriptorTable[11] = {
    FAKEAAX_FN(descriptorQuery),        FAKEAAX_FN(addRefObject),         FAKEAAX_FN(releaseObject),
    FAKEAAX_FN(descriptorAddComponent), FAKEAAX_FN(descriptorAddName),    FAKEAAX_FN(descriptorAddCategory),
    FAKEAAX_FN(descriptorOther),        FAKEAAX_FN(descriptorAddProcPtr), FAKEAAX_FN(descriptorOther),
    FAKEAAX_FN(descriptorOther),        FAKEAAX_FN(descriptorOther)};

// Slots 5 to 7, 13, 15 and 16 are implemented. The others log an unexpected slot and return -1.
inline void* const componentTable[19] = {FAKEAAX_FN(componentQuery),
                                         FAKEAAX_FN(addRefObject),
                                         FAKEAAX_FN(releaseObject),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentAddAudioIn),
                                         FAKEAAX_FN(componentAddAudioOut),
                                         FAKEAAX_FN(componentAddAudioBufferLength),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentAddPrivateData),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentAddMIDINode),
                                         FAKEAAX_FN(componentAddProcessProcNative),
                                         FAKEAAX_FN(componentOther),
                                         FAKEAAX_FN(componentOther)};

inline void* const mapTable[6] = {FAKEAAX_FN(mapQuery),       FAKEAAX_FN(addRefObject),
                                  FAKEAAX_FN(releaseObject),  FAKEAAX_FN(mapGetProperty),
                                  FAKEAAX_FN(mapAddProperty), FAKEAAX_FN(mapRemoveProperty)};

inline void* const servicesTable[6] = {FAKEAAX_FN(servicesQuery), FAKEAAX_FN(addRefObject), FAKEAAX_FN(releaseObject),
                                       FAKEAAX_FN(servicesCall),  FAKEAAX_FN(servicesCall), FAKEAAX_FN(servicesCall)};

// Implemented: 4 sample rate, 5 and 6 stems, 10 SetSignalLatency, 21 hybrid latency, 24 target
// platform. All three versions share this table, so a plug-in that received a second- or
// third-version pointer reaches the later slots on the same face.
inline void* const controllerTable[26] = {FAKEAAX_FN(controllerQuery),
                                          FAKEAAX_FN(addRefObject),
                                          FAKEAAX_FN(releaseObject),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerGetSampleRate),
                                          FAKEAAX_FN(controllerGetInputStem),
                                          FAKEAAX_FN(controllerGetOutputStem),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerSetSignalLatency),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerGetHybridSignalLatency),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerOther),
                                          FAKEAAX_FN(controllerGetPlugInTargetPlatform),
                                          FAKEAAX_FN(controllerOther)};

// 3 Register, 4 Unregister, 5 SetValue, 7 Touch, 8 Release. Slots 6 and 9 return -1.
inline void* const delegateTable[10] = {FAKEAAX_FN(controllerQuery),    FAKEAAX_FN(addRefObject),
                                        FAKEAAX_FN(releaseObject),      FAKEAAX_FN(delegateRegister),
                                        FAKEAAX_FN(delegateUnregister), FAKEAAX_FN(delegateSetValue),
                                        FAKEAAX_FN(controllerOther),    FAKEAAX_FN(delegateTouch),
                                        FAKEAAX_FN(delegateRelease),    FAKEAAX_FN(controllerOther)};

// 3 tempo, 5 playing, 8 sample location. The remaining slots return -1.
inline void* const transportTable[13] = {
    FAKEAAX_FN(controllerQuery), FAKEAAX_FN(addRefObject),    FAKEAAX_FN(releaseObject),
    FAKEAAX_FN(transportTempo),  FAKEAAX_FN(controllerOther), FAKEAAX_FN(transportPlaying),
    FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther), FAKEAAX_FN(transportLocation),
    FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther),
    FAKEAAX_FN(controllerOther)};

inline void* const controllerFactoryTable[8] = {
    FAKEAAX_FN(controllerQuery), FAKEAAX_FN(addRefObject), FAKEAAX_FN(releaseObject), FAKEAAX_FN(factoryOther),
    FAKEAAX_FN(factoryOther),    FAKEAAX_FN(factoryOther), FAKEAAX_FN(factoryOther),  FAKEAAX_FN(factoryOther)};

// 3 type and 4 window. Slots 5 to 9 return -1.
inline void* const viewTable[10] = {
    FAKEAAX_FN(viewQuery),       FAKEAAX_FN(addRefObject),    FAKEAAX_FN(releaseObject),   FAKEAAX_FN(viewGetType),
    FAKEAAX_FN(viewGetPtr),      FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther),
    FAKEAAX_FN(controllerOther), FAKEAAX_FN(controllerOther)};

inline void* const stringTable[7] = {
    FAKEAAX_FN(stringDestructor), FAKEAAX_FN(stringLength), FAKEAAX_FN(stringMaxLength), FAKEAAX_FN(stringGet),
    FAKEAAX_FN(stringSet),        FAKEAAX_FN(stringAssign), FAKEAAX_FN(stringAssign)};

inline void* const midiNodeTable[4] = {FAKEAAX_FN(stringDestructor), FAKEAAX_FN(nodeBuffer), FAKEAAX_FN(nodePost),
                                       FAKEAAX_FN(nodeTransport)};

#undef FAKEAAX_FN

// Returns null for the four controller kinds; makeController sets those faces' tables itself.
inline void* const* tableOf(int kind)
{
    switch (kind) {
    case hostUnknownKind:
        return unknownTable;
    case collectionKind:
        return collectionTable;
    case effectDescriptorKind:
        return descriptorTable;
    case componentDescriptorKind:
        return componentTable;
    case propertyMapKind:
        return mapTable;
    case hostServicesKind:
        return servicesTable;
    case viewContainerKind:
        return viewTable;
    default:
        return nullptr;
    }
}

} // namespace detail

inline String::String() : table(detail::stringTable)
{
    // A fresh String holds the empty text, so Length gives 0 and Get gives "" before any Set.
    text[0] = 0;
}

inline MidiNode::MidiNode() : table(detail::midiNodeTable), stream{0, nullptr}
{}

// A string holding text, as the host passes one in.
inline String makeString(const char* text)
{
    // The string is returned by value, and its table pointer and text are copied with it.
    String s;
    detail::stringSet(&s, text);
    return s;
}

inline Host::Host()
{
    // The count is set back to 0 after make, so heldReferences counts only the references the
    // plug-in takes on the unknown.
    unknown = make(hostUnknownKind);
    unknown->refs = 0;
}

inline Object* Host::make(int kind)
{
    // Starts at 1 for the pointer the factory hands out, and deque push_back leaves the earlier
    // objects where they are.
    plainObjects.push_back(Object{detail::tableOf(kind), this, 1, kind});
    return &plainObjects.back();
}

inline PropertyMap* Host::makeMap()
{
    // Object has no constructor, so the header fields are set one by one after emplace_back; refs
    // is 1, as in make.
    maps.emplace_back();
    PropertyMap* map = &maps.back();
    map->table = detail::mapTable;
    map->host = this;
    map->refs = 1;
    map->kind = propertyMapKind;
    return map;
}

inline ComponentDescriptor* Host::makeComponent()
{
    components.emplace_back();
    ComponentDescriptor* component = &components.back();
    component->table = detail::componentTable;
    component->host = this;
    component->refs = 1;
    component->kind = componentDescriptorKind;
    return component;
}

inline Controller* Host::makeController()
{
    // Each face starts at 0, so only references taken through controllerQuery are counted.
    controllers.emplace_back();
    Controller* c = &controllers.back();
    auto face = [this, c](ControllerFace& f, void* const* table, int kind) {
        f.table = table;
        f.host = this;
        f.refs = 0;
        f.kind = kind;
        f.owner = c;
    };
    face(c->controller, detail::controllerTable, controllerKind);
    face(c->delegate, detail::delegateTable, delegateKind);
    face(c->transport, detail::transportTable, transportKind);
    face(c->factory, detail::controllerFactoryTable, controllerFactoryKind);
    return c;
}

inline ViewContainer* Host::makeView(void* window)
{
    // Starts at 0 like the controller faces; the window is only stored.
    views.emplace_back();
    ViewContainer* view = &views.back();
    view->table = detail::viewTable;
    view->host = this;
    view->refs = 0;
    view->kind = viewContainerKind;
    view->window = window;
    return view;
}

// Sums the counts of all objects the Host made, the unknown included. A created collection
// released once (0) plus a created map that answered one query (2) gives 2.
inline int32_t Host::heldReferences() const
{
    int32_t held = 0;
    for (const Object& o : plainObjects)
        held += o.refs;
    for (const PropertyMap& m : maps)
        held += m.refs;
    for (const ComponentDescriptor& c : components)
        held += c.refs;
    for (const Controller& c : controllers)
        held += c.controller.refs + c.delegate.refs + c.transport.refs + c.factory.refs;
    for (const ViewContainer& v : views)
        held += v.refs;
    return held;
}

// The separator follows each line, the last one included: lines a and b give "a\nb\n".
inline std::string Host::joinedLog(const std::string& separator) const
{
    std::string all;
    for (const std::string& line : log)
        all += line + separator;
    return all;
}

// The per-instance record the host hands to the process procedure: eight
// pointer fields and the blocks behind them.
struct RenderContext {
    // Filled by wire. Its pointers point into this object and into its vectors, so wire must run
    // again after the object is copied or moved, or after a vector is resized.
    void* fields[8] = {};
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    // Frame count; field 2 points here.
    int32_t frames = 0;
    uint32_t filler3 = 0;
    uint32_t filler4 = 0;
    uint32_t filler7 = 0;
    // Eight zero bytes aligned to 8; field 6 points here.
    alignas(8) uint8_t privateBlock[8] = {};

    // Fields 3, 4 and 7 are the 4-byte filler blocks, 6 the private block.
    void wire()
    {
        // data() is read now, so fill inputs and outputs before wire; a later push_back that
        // reallocates would leave fields 0 and 1 pointing at freed storage.
        fields[0] = inputs.data();
        fields[1] = outputs.data();
        fields[2] = &frames;
        fields[3] = &filler3;
        fields[4] = &filler4;
        // Field 5 stays null.
        fields[5] = nullptr;
        fields[6] = privateBlock;
        fields[7] = &filler7;
    }
};

// Plug-in effect-parameters slots.
enum EffectParametersSlot {
    // Slot numbers on the plug-in's effect-parameters object, for use with callSlot. Numbers
    // missing from the list have no name here.
    epInitialize = 3,
    epUninitialize = 4,
    epGetNumberOfParameters = 6,
    epGetMasterBypassParameter = 7,
    epGetParameterIsAutomatable = 8,
    epGetParameterNumberOfSteps = 9,
    epGetParameterName = 10,
    epGetParameterNameOfLength = 11,
    epGetParameterDefaultNormalizedValue = 12,
    epGetParameterType = 14,
    epGetParameterIndex = 17,
    epGetParameterIDFromIndex = 18,
    epGetParameterValueFromString = 20,
    epGetParameterStringFromValue = 21,
    epGetParameterValueString = 22,
    epGetParameterNormalizedValue = 23,
    epSetParameterNormalizedValue = 24,
    epSetParameterNormalizedRelative = 25,
    epGenerateCoefficients = 31,
    epResetFieldData = 32,
    epGetNumberOfChunks = 33,
    epGetChunkIDFromIndex = 34,
    epGetChunkSize = 35,
    epGetChunk = 36,
    epSetChunk = 37,
    epCompareActiveChunk = 38,
    epGetNumberOfChanges = 39,
    epGetCurveDataDisplayRange = 49,
    clientGetClient = 50,
};

enum EffectGuiSlot {
    // Slot numbers on the plug-in's GUI object, for use with callSlot.
    guiInitialize = 3,
    guiUninitialize = 4,
    guiSetViewContainer = 6,
    guiGetViewSize = 7,
    guiGetCustomLabel = 11,
};

// The plug-in's chunk record: 56-byte header, then the data.
inline std::vector<uint8_t> makeChunkBuffer(uint32_t dataBytes)
{
    // All zero: 56 header bytes, dataBytes of data and 4 more bytes. A dataBytes of 100 gives 160
    // bytes.
    return std::vector<uint8_t>(56 + dataBytes + 4, 0);
}

inline int32_t chunkSize(const std::vector<uint8_t>& chunk)
{
    int32_t size;
    // Reads the first four bytes in host byte order; memcpy avoids any alignment requirement. The
    // buffer must hold at least four bytes.
    std::memcpy(&size, chunk.data(), 4);
    return size;
}

inline void setChunkSize(std::vector<uint8_t>& chunk, int32_t size)
{
    // Writes the size into the same first four bytes that chunkSize reads.
    std::memcpy(chunk.data(), &size, 4);
}

} // namespace fakeaax
