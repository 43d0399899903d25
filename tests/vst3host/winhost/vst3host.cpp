// A small VST3 host of our own: loads the plug-in DLL named on the command
// line with LoadLibrary and drives it only through its exports and the raw
// vtables of the objects it hands out, with the slot numbers, identifier
// bytes and record offsets of the published interface (not the plug-in's own
// declarations, so that an ABI mistake there is not mirrored here). Its own
// objects (host application, component handler, streams, parameter changes)
// are built the same way. Prints each failed check and exits with 1 when any
// check failed. With a second argument "load" it only loads the module and
// makes one instance.

#include "tests/support/echomodel.h"
#include "tests/support/hostcheck.h"
#include "tests/support/testsignals.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using testsignals::noise;

namespace {

// Interface methods are stdcall on x86 (the object pointer is the first
// stack argument); x64 has one convention.
#if defined(_WIN64)
#define HOSTCALL
#else
#define HOSTCALL __stdcall
#endif

// Selects the ProcessData size and the offsets of its pointer fields in ProcessCall::run, which
// move with the pointer width.
constexpr bool is64 = sizeof(void*) == 8;
// Result codes compared with what the plug-in returns; the host objects themselves return only
// kResultOk, kResultFalse or kNoInterface.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultFalse = 1;
constexpr int32_t kNoInterface = int32_t(0x80004002u);
constexpr int32_t kInvalidArgument = int32_t(0x80070057u);

// Interface identifiers, memory bytes as published for Windows.
using Iid = uint8_t[16];
const Iid iidFUnknown = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const Iid iidIComponent = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                           0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
const Iid iidIAudioProcessor = {0x99, 0x3F, 0x04, 0x42, 0xDA, 0xB7, 0x3C, 0x45,
                                0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
const Iid iidIEditController = {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44,
                                0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
const Iid iidIUnitInfo = {0xB5, 0xD6, 0x4B, 0x3D, 0x3A, 0x91, 0xD2, 0x4F,
                          0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1};
const Iid iidIPlugView = {0x07, 0x25, 0xC3, 0x5B, 0x60, 0xD0, 0xEA, 0x49,
                          0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
const Iid iidIHostApplication = {0xCC, 0x95, 0xE5, 0x58, 0x2D, 0xDB, 0x69, 0x49,
                                 0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5};
const Iid iidIComponentHandler = {0xA3, 0xBE, 0xA0, 0x93, 0xD0, 0x0B, 0xDB, 0x45,
                                  0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6};
const Iid iidIBStream = {0xA2, 0x6E, 0xBF, 0xC3, 0x99, 0x30, 0x52, 0x47,
                         0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B};
const Iid productClass = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                          0x78, 0x6D, 0x76, 0x51, 0x6E, 0x57, 0x72, 0x54};

// Passes an identifier as the char pointer the interface methods take; the 16 bytes are used as
// stored, with no reordering for the platform.
const char* tuid(const Iid& iid)
{
    return reinterpret_cast<const char*>(iid);
}

// Method `slot` of the object at p: the function pointer from its vtable,
// the object as the first argument.
template <class R, class... A>
R call(void* p, int slot, A... args)
{
    using Function = R(HOSTCALL*)(void*, A...);
    // The first pointer-sized word of every interface object is its vtable, so slot indexes
    // straight into it; the argument types given to call must match the method's parameters
    // exactly, since nothing converts them, hence the explicit int32_t, uint8_t and uint32_t casts
    // at the call sites.
    void** table = *static_cast<void***>(p);
    return reinterpret_cast<Function>(table[slot])(p, args...);
}

// FUnknown slots.
int32_t queryInterface(void* p, const Iid& iid, void** obj)
{
    // Slot 0; release is slot 2 and returns the count left after the release, which the checks
    // compare with exact values to prove who still holds references.
    return call<int32_t>(p, 0, tuid(iid), obj);
}
uint32_t release(void* p)
{
    return call<uint32_t>(p, 2);
}

// Records as byte buffers written and read at the published offsets.
template <class T>
void put(std::vector<uint8_t>& record, size_t offset, T value)
{
    // Copies the value's bytes without any alignment requirement, so offset plus sizeof value must
    // lie inside the record.
    std::memcpy(record.data() + offset, &value, sizeof value);
}
template <class T>
T get(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

std::string narrowField(const void* record, size_t offset, size_t size)
{
    const char* text = static_cast<const char*>(record) + offset;
    // strnlen stops at the field's size, so a field filled without a terminator yields all its
    // characters instead of reading past it.
    return std::string(text, strnlen(text, size));
}

std::u16string wideField(const void* record, size_t offset, size_t units)
{
    std::u16string s;
    // Reads one UTF-16 unit at a time through get, so the record need not be aligned; stops at the
    // first zero or after units units.
    for (size_t i = 0; i < units; ++i) {
        char16_t c = get<char16_t>(record, offset + 2 * i);
        if (c == 0)
            break;
        s.push_back(c);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Host objects: a vtable pointer first, then the object's own data.

template <class Self>
struct HostObject {
    // Must stay the first member: the object's address is handed out as the interface pointer, and
    // call reads the vtable from there.
    void** vtable;
    // Starts at 1 for the host's own reference; nothing is freed at 0, since these objects live on
    // the host's stack or in globals, and the checks only compare the count, where 1 means the
    // plug-in released all it took.
    std::atomic<uint32_t> refs{1};
    // The one interface besides FUnknown that hostQuery answers.
    const uint8_t* ownIid;

    // Static with Self* first, so the function has the layout of a method reached through call's
    // convention. FUnknown and ownIid return the object itself plus a reference; anything else
    // writes null and returns kNoInterface.
    static int32_t HOSTCALL hostQuery(Self* self, const char* iid, void** obj)
    {
        if (std::memcmp(iid, iidFUnknown, 16) == 0 || std::memcmp(iid, self->ownIid, 16) == 0) {
            *obj = self;
            ++self->refs;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t HOSTCALL hostAddRef(Self* self) { return ++self->refs; }
    static uint32_t HOSTCALL hostRelease(Self* self) { return --self->refs; }
};

// Passed to the plug-in's initialize; main checks its count is back at 1 after all tests.
struct HostApplication : HostObject<HostApplication> {
    // Copies the 9 units of u"vst3host" including its terminator, 18 bytes, into the caller's
    // buffer, without a size check.
    static int32_t HOSTCALL getName(HostApplication*, char16_t* name)
    {
        const char16_t text[] = u"vst3host";
        std::memcpy(name, text, sizeof text);
        return kResultOk;
    }
    // Refuses every request, writing null first so the caller never sees a stale pointer.
    static int32_t HOSTCALL createInstance(HostApplication*, char*, char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Slot order: the three FUnknown methods, then getName and createInstance; the plug-in calls
    // by position, not by name.
    void* table[5] = {reinterpret_cast<void*>(&hostQuery), reinterpret_cast<void*>(&hostAddRef),
                      reinterpret_cast<void*>(&hostRelease), reinterpret_cast<void*>(&getName),
                      reinterpret_cast<void*>(&createInstance)};
    HostApplication()
    {
        vtable = table;
        ownIid = iidIHostApplication;
    }
};

// Set on the controller in testInterfacesAndDescription to observe restartComponent; the edit
// callbacks accept and ignore everything.
struct ComponentHandler : HostObject<ComponentHandler> {
    // Atomic because the plug-in may call restartComponent from a thread other than the test's.
    std::atomic<int> restarts{0};
    static int32_t HOSTCALL beginEdit(ComponentHandler*, uint32_t) { return kResultOk; }
    static int32_t HOSTCALL performEdit(ComponentHandler*, uint32_t, double) { return kResultOk; }
    static int32_t HOSTCALL endEdit(ComponentHandler*, uint32_t) { return kResultOk; }
    // Counts only calls with flags exactly 8; the test expects one such call after the rate
    // changes from 44.1 to 96 kHz.
    static int32_t HOSTCALL restartComponent(ComponentHandler* self, int32_t flags)
    {
        if (flags == 8)
            ++self->restarts;
        return kResultOk;
    }
    void* table[7] = {reinterpret_cast<void*>(&hostQuery),       reinterpret_cast<void*>(&hostAddRef),
                      reinterpret_cast<void*>(&hostRelease),     reinterpret_cast<void*>(&beginEdit),
                      reinterpret_cast<void*>(&performEdit),     reinterpret_cast<void*>(&endEdit),
                      reinterpret_cast<void*>(&restartComponent)};
    ComponentHandler()
    {
        vtable = table;
        ownIid = iidIComponentHandler;
    }
};

// Backs getState and setState: the plug-in writes into or reads from bytes through slots 3 to 6,
// and position is where the next read or write starts.
struct MemoryStream : HostObject<MemoryStream> {
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    static int32_t HOSTCALL read(MemoryStream* self, void* buffer, int32_t n, int32_t* done)
    {
        // available is negative after a seek past the end, and count is then 0. Example: 82 bytes,
        // position 80, n 4 gives available 2 and count 2, so done reports a short read and
        // position becomes 82.
        int64_t available = int64_t(self->bytes.size()) - self->position;
        int32_t count = n < available ? n : int32_t(available < 0 ? 0 : available);
        if (count > 0)
            std::memcpy(buffer, self->bytes.data() + self->position, size_t(count));
        self->position += count;
        if (done != nullptr)
            *done = count;
        // Returns kResultOk even for a short or empty read; the reader sees the end only through
        // done.
        return kResultOk;
    }
    static int32_t HOSTCALL write(MemoryStream* self, void* buffer, int32_t n, int32_t* done)
    {
        // Grows the buffer to cover the write, zero-filling any gap left by a seek past the end.
        if (size_t(self->position) + size_t(n) > self->bytes.size())
            self->bytes.resize(size_t(self->position) + size_t(n));
        std::memcpy(self->bytes.data() + self->position, buffer, size_t(n));
        self->position += n;
        if (done != nullptr)
            *done = n;
        return kResultOk;
    }
    static int32_t HOSTCALL seek(MemoryStream* self, int64_t pos, int32_t mode, int64_t* result)
    {
        // Mode 0 counts from the start, 1 from the current position and any other value from the
        // end; the result is not clamped, so a later read past the end returns nothing.
        int64_t base = mode == 0 ? 0 : mode == 1 ? self->position : int64_t(self->bytes.size());
        self->position = base + pos;
        if (result != nullptr)
            *result = self->position;
        return kResultOk;
    }
    static int32_t HOSTCALL tell(MemoryStream* self, int64_t* pos)
    {
        *pos = self->position;
        return kResultOk;
    }
    // Slot order: FUnknown, then read, write, seek and tell.
    void* table[7] = {reinterpret_cast<void*>(&hostQuery),   reinterpret_cast<void*>(&hostAddRef),
                      reinterpret_cast<void*>(&hostRelease), reinterpret_cast<void*>(&read),
                      reinterpret_cast<void*>(&write),       reinterpret_cast<void*>(&seek),
                      reinterpret_cast<void*>(&tell)};
    MemoryStream()
    {
        vtable = table;
        ownIid = iidIBStream;
    }
};

// One parameter's points of a block (IParamValueQueue: slots 3 getParameterId,
// 4 getPointCount, 5 getPoint, 6 addPoint).
struct ValueQueue : HostObject<ValueQueue> {
    // Reported as given; ids the plug-in does not know, like 12345 in testAutomationFlushAndState,
    // are passed through too.
    uint32_t id = 0;
    // Pairs of sample offset and normalized value, in the order given to ParameterChanges::add.
    std::vector<std::pair<int32_t, double>> points;

    static uint32_t HOSTCALL getParameterId(ValueQueue* self) { return self->id; }
    static int32_t HOSTCALL getPointCount(ValueQueue* self) { return int32_t(self->points.size()); }
    static int32_t HOSTCALL getPoint(ValueQueue* self, int32_t index, int32_t* offset, double* value)
    {
        // An index out of range returns kResultFalse and leaves offset and value unwritten.
        if (index < 0 || size_t(index) >= self->points.size())
            return kResultFalse;
        *offset = self->points[size_t(index)].first;
        *value = self->points[size_t(index)].second;
        return kResultOk;
    }
    // The queues are read-only input to process; adding points is refused.
    static int32_t HOSTCALL addPoint(ValueQueue*, int32_t, double, int32_t*) { return kResultFalse; }
    void* table[7] = {reinterpret_cast<void*>(&hostQuery),     reinterpret_cast<void*>(&hostAddRef),
                      reinterpret_cast<void*>(&hostRelease),   reinterpret_cast<void*>(&getParameterId),
                      reinterpret_cast<void*>(&getPointCount), reinterpret_cast<void*>(&getPoint),
                      reinterpret_cast<void*>(&addPoint)};
    ValueQueue()
    {
        vtable = table;
        // With ownIid equal to FUnknown, a query for any other interface is refused.
        ownIid = iidFUnknown;
    }
};

// IParameterChanges: slots 3 getParameterCount, 4 getParameterData,
// 5 addParameterData.
struct ParameterChanges : HostObject<ParameterChanges> {
    // Owned here and deleted in the destructor, so the queues handed to the plug-in stay valid
    // until the ParameterChanges goes out of scope after the process call.
    std::vector<ValueQueue*> queues;

    // One new queue per call, with the points moved in; calling twice with the same id adds two
    // queues.
    void add(uint32_t id, std::vector<std::pair<int32_t, double>> points)
    {
        auto* q = new ValueQueue();
        q->id = id;
        q->points = std::move(points);
        queues.push_back(q);
    }
    ~ParameterChanges()
    {
        for (ValueQueue* q : queues)
            delete q;
    }
    static int32_t HOSTCALL getParameterCount(ParameterChanges* self) { return int32_t(self->queues.size()); }
    static void* HOSTCALL getParameterData(ParameterChanges* self, int32_t index)
    {
        // An index outside 0 to count minus 1 yields null instead of a queue.
        return index >= 0 && size_t(index) < self->queues.size() ? self->queues[size_t(index)] : nullptr;
    }
    // Output changes are not collected: always null.
    static void* HOSTCALL addParameterData(ParameterChanges*, const uint32_t*, int32_t*) { return nullptr; }
    void* table[6] = {reinterpret_cast<void*>(&hostQuery),        reinterpret_cast<void*>(&hostAddRef),
                      reinterpret_cast<void*>(&hostRelease),      reinterpret_cast<void*>(&getParameterCount),
                      reinterpret_cast<void*>(&getParameterData), reinterpret_cast<void*>(&addParameterData)};
    ParameterChanges()
    {
        vtable = table;
        ownIid = iidFUnknown;
    }
};

// ---------------------------------------------------------------------------
// The plug-in's objects by slot.

struct Plugin {
    // The three interfaces of one instance, all reached from the component; destroyPlugin's
    // expected release counts 2, 1 and 0 assume they share one reference count.
    void* component = nullptr;
    void* processor = nullptr;
    void* controller = nullptr;
};

using GetFactoryProc = void*(HOSTCALL*)();
using BoolProc = bool (*)();
// Set in main from the module's export; testFactory calls it a second time to check the same
// factory comes back.
GetFactoryProc getPluginFactory = nullptr;
// Held with one reference that main releases after the tests, expecting 0.
void* factory = nullptr;
// Global so its reference count can be checked after every instance is gone.
HostApplication hostApplication;

// ProcessSetup: processMode @0, symbolicSampleSize @4, maxSamplesPerBlock @8,
// sampleRate @16; 24 bytes on both.
int32_t setupProcessing(const Plugin& p, double rate, int32_t maxBlock)
{
    // Zero-filled so the padding between offsets 12 and 16 stays zero; sample size 0 is the 32-bit
    // size, as in ProcessCall::run.
    std::vector<uint8_t> setup(24, 0);
    put<int32_t>(setup, 0, 0);
    put<int32_t>(setup, 4, 0);
    put<int32_t>(setup, 8, maxBlock);
    put<double>(setup, 16, rate);
    // Slot 7 of the processor; the result is returned so callers can check that bad rates or block
    // sizes are refused.
    return call<int32_t>(p.processor, 7, setup.data());
}

Plugin createPlugin(double rate, int32_t maxBlock)
{
    // Steps in the order the instance needs: create, query, initialize, bus arrangements,
    // processing setup, activate, start processing; destroyPlugin undoes the last of these in
    // reverse.
    Plugin p;
    void* obj = nullptr;
    // Slot 6 of the factory creates the instance by class id and returns its IComponent interface
    // in obj.
    CHECK(call<int32_t>(factory, 6, tuid(productClass), tuid(iidIComponent), &obj) == kResultOk);
    p.component = obj;
    // Without a component nothing else can be set up; the Plugin returned stays all null, and
    // destroyPlugin returns at once for it.
    if (p.component == nullptr)
        return p;
    CHECK(queryInterface(p.component, iidIAudioProcessor, &p.processor) == kResultOk);
    CHECK(queryInterface(p.component, iidIEditController, &p.controller) == kResultOk);
    CHECK(call<int32_t>(p.component, 3, static_cast<void*>(&hostApplication)) == kResultOk); // initialize
    // Bit mask for a left and right pair, passed as the arrangement of the one input and the one
    // output.
    uint64_t stereo = 0x3;
    CHECK(call<int32_t>(p.processor, 3, &stereo, int32_t(1), &stereo, int32_t(1)) == kResultOk);
    CHECK(setupProcessing(p, rate, maxBlock) == kResultOk);
    // setActive and setProcessing take a one-byte boolean, so the argument is passed as uint8_t to
    // match it exactly.
    CHECK(call<int32_t>(p.component, 11, uint8_t(1)) == kResultOk); // setActive
    CHECK(call<int32_t>(p.processor, 8, uint8_t(1)) == kResultOk);  // setProcessing
    return p;
}

void destroyPlugin(Plugin& p)
{
    // A null component marks an instance never created or already torn down, as testView leaves it
    // after its own releases.
    if (p.component == nullptr)
        return;
    // Stops processing, deactivates and terminates before releasing, the reverse of createPlugin's
    // order.
    CHECK(call<int32_t>(p.processor, 8, uint8_t(0)) == kResultOk);
    CHECK(call<int32_t>(p.component, 11, uint8_t(0)) == kResultOk);
    CHECK(call<int32_t>(p.component, 4) == kResultOk); // terminate
    CHECK(release(p.controller) == 2u);
    CHECK(release(p.processor) == 1u);
    CHECK(release(p.component) == 0u);
    // Resets the pointers so a second destroyPlugin on the same Plugin does nothing.
    p = Plugin();
}

// ProcessData at its published offsets, with AudioBusBuffers records
// (numChannels @0, silenceFlags @8, channel array @16; 24 bytes).
struct ProcessCall {
    // 80 bytes with 64-bit pointers and 48 with 32-bit ones; fields not written in run stay zero,
    // so the output parameter changes and the event lists are null.
    std::vector<uint8_t> data = std::vector<uint8_t>(is64 ? 80 : 48, 0);
    // Zero-filled so the silence flags at offset 8 stay 0 for every block.
    std::vector<uint8_t> inBus = std::vector<uint8_t>(24, 0);
    std::vector<uint8_t> outBus = std::vector<uint8_t>(24, 0);
    // Channel pointer arrays the bus records point to; as members they stay valid for the whole
    // process call.
    float* ins[2] = {nullptr, nullptr};
    float* outs[2] = {nullptr, nullptr};

    // Rewrites every field on each call, so one ProcessCall can be reused for any number of blocks
    // with new buffers; 0 frames with null buffers is a flush, as in testAutomationFlushAndState.
    int32_t run(const Plugin& p, float* inL, float* inR, float* outL, float* outR, int32_t frames,
                void* changes = nullptr, void* context = nullptr)
    {
        ins[0] = inL;
        ins[1] = inR;
        outs[0] = outL;
        outs[1] = outR;
        put<int32_t>(inBus, 0, 2);
        put<float**>(inBus, 16, ins);
        put<int32_t>(outBus, 0, 2);
        put<float**>(outBus, 16, outs);
        put<int32_t>(data, 0, 0);      // processMode
        put<int32_t>(data, 4, 0);      // kSample32
        put<int32_t>(data, 8, frames); // numSamples
        put<int32_t>(data, 12, 1);     // numInputs
        put<int32_t>(data, 16, 1);     // numOutputs
        // The pointer fields follow the five 32-bit fields: at 24 after padding to 8-byte
        // alignment on 64-bit, at 20 directly on 32-bit; the context is the last field, at 72 or
        // 44.
        put<void*>(data, is64 ? 24 : 20, inBus.data());
        put<void*>(data, is64 ? 32 : 24, outBus.data());
        put<void*>(data, is64 ? 40 : 28, changes);
        put<void*>(data, is64 ? 72 : 44, context);
        // Slot 9 of the processor processes the block.
        return call<int32_t>(p.processor, 9, data.data());
    }
};

// Renders left/right in host blocks of `block` frames.
void render(const Plugin& p, const std::vector<float>& left, const std::vector<float>& right, int32_t block,
            std::vector<float>& outL, std::vector<float>& outR)
{
    // Outputs are sized to left and zeroed; right must have at least as many frames as left.
    outL.assign(left.size(), 0.0f);
    outR.assign(left.size(), 0.0f);
    // The input is copied through block-sized scratch buffers, so the plug-in's input pointers
    // never equal its output pointers.
    std::vector<float> inL(static_cast<size_t>(block)), inR(static_cast<size_t>(block));
    ProcessCall pc;
    for (size_t at = 0; at < left.size(); at += size_t(block)) {
        // The last block is the remainder: 12000 frames in blocks of 128 make 93 full blocks and a
        // last one of 96.
        int32_t n = int32_t(left.size() - at < size_t(block) ? left.size() - at : size_t(block));
        std::memcpy(inL.data(), left.data() + at, sizeof(float) * size_t(n));
        std::memcpy(inR.data(), right.data() + at, sizeof(float) * size_t(n));
        // Each block writes straight into the outputs at offset at, and every block's result is
        // checked.
        CHECK(pc.run(p, inL.data(), inR.data(), outL.data() + at, outR.data() + at, n) == kResultOk);
    }
}

// True when x[from, to) holds only exact zeros; to must not exceed the size.
bool silent(const std::vector<float>& x, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// Saves the component's state through slot 13 into a fresh stream and returns its bytes.
std::vector<uint8_t> getState(const Plugin& p)
{
    MemoryStream stream;
    CHECK(call<int32_t>(p.component, 13, static_cast<void*>(&stream)) == kResultOk);
    // A count back at 1 means the plug-in kept no reference to the stream.
    CHECK(stream.refs.load() == 1u);
    return stream.bytes;
}

// ---------------------------------------------------------------------------

void testFactory()
{
    // PFactoryInfo: vendor @0 (64), url @64 (256), email @320 (128), flags @448.
    std::vector<uint8_t> info(452, 0x55);
    // The buffer is filled with 0x55 rather than zero, so the check that byte 63 is zero shows the
    // plug-in terminated the vendor field itself.
    CHECK(call<int32_t>(factory, 3, info.data()) == kResultOk);
    CHECK(narrowField(info.data(), 0, 64) == "Korvelle");
    CHECK(get<int32_t>(info.data(), 448) == 16);
    CHECK(get<uint8_t>(info.data(), 63) == 0);
    // Slot 4 counts the classes: one, so index 1 below must be refused with kInvalidArgument.
    CHECK(call<int32_t>(factory, 4) == 1);
    // PClassInfo: cid @0, cardinality @16, category @20, name @52.
    std::vector<uint8_t> classInfo(116, 0);
    CHECK(call<int32_t>(factory, 5, int32_t(0), classInfo.data()) == kResultOk);
    CHECK(std::memcmp(classInfo.data(), productClass, 16) == 0);
    CHECK(get<int32_t>(classInfo.data(), 16) == 0x7FFFFFFF);
    CHECK(narrowField(classInfo.data(), 20, 32) == "Audio Module Class");
    CHECK(narrowField(classInfo.data(), 52, 64) == "Tarrowin II");
    CHECK(call<int32_t>(factory, 5, int32_t(1), classInfo.data()) == kInvalidArgument);
    // PClassInfo2: classFlags @116, subCategories @120, vendor @248, version
    // @312, sdkVersion @376.
    std::vector<uint8_t> info2(440, 0);
    // Slot 7 fills the larger class record, whose first 116 bytes share the layout read above.
    CHECK(call<int32_t>(factory, 7, int32_t(0), info2.data()) == kResultOk);
    CHECK(get<uint32_t>(info2.data(), 116) == 2u);
    CHECK(narrowField(info2.data(), 120, 128) == "Fx|Delay");
    CHECK(narrowField(info2.data(), 248, 64) == "Korvelle");
    CHECK(narrowField(info2.data(), 312, 64) == "2.7.7");
    CHECK(narrowField(info2.data(), 376, 64) == "VST 3.6.11");
    // PClassInfoW: name @52 (64 units), classFlags @180, version @440.
    std::vector<uint8_t> infoW(696, 0);
    // Slot 8 fills the wide-character record; its name and version are UTF-16 and read with
    // wideField.
    CHECK(call<int32_t>(factory, 8, int32_t(0), infoW.data()) == kResultOk);
    CHECK(wideField(infoW.data(), 52, 64) == u"Tarrowin II");
    CHECK(get<uint32_t>(infoW.data(), 180) == 2u);
    CHECK(wideField(infoW.data(), 440, 64) == u"2.7.7");
    CHECK(call<int32_t>(factory, 9, static_cast<void*>(nullptr)) == int32_t(0x80004001u));

    // Preset to a non-null value so the checks after each refusal prove the factory wrote null.
    void* obj = reinterpret_cast<void*>(1);
    const Iid other = {1, 2, 3};
    // An unknown class id is refused, and so is the known class asked for an interface it does not
    // offer.
    CHECK(call<int32_t>(factory, 6, tuid(other), tuid(iidIComponent), &obj) == kNoInterface);
    CHECK(obj == nullptr);
    CHECK(call<int32_t>(factory, 6, tuid(productClass), tuid(iidIPlugView), &obj) == kNoInterface);
    CHECK(obj == nullptr);

    // The same factory again, with one more reference.
    void* again = getPluginFactory();
    // Same pointer as the first call with one more reference: releasing it must leave 1, the
    // reference main releases at the end.
    CHECK(again == factory);
    CHECK(release(again) == 1u);
}

void testInterfacesAndDescription()
{
    // Starts at 44.1 kHz so the tail length can be compared before and after the switch to 96 kHz.
    Plugin p = createPlugin(44100.0, 4096);
    void* units = nullptr;
    // Querying the controller adds a reference to the shared count: 3 after createPlugin becomes
    // 4, and the release below must leave 3.
    CHECK(queryInterface(p.controller, iidIUnitInfo, &units) == kResultOk);
    CHECK(call<int32_t>(units, 3) == 1); // getUnitCount
    // Program list record: id at 0, name at 4 (128 units), program count at 260.
    std::vector<uint8_t> list(264, 0);
    CHECK(call<int32_t>(units, 6, int32_t(0), list.data()) == kResultOk); // getProgramListInfo
    CHECK(get<int32_t>(list.data(), 0) == 999);
    CHECK(wideField(list.data(), 4, 128) == u"Factory Presets");
    CHECK(get<int32_t>(list.data(), 260) == 1);
    CHECK(release(units) == 3u);
    void* none = reinterpret_cast<void*>(1);
    // none starts non-null so the check proves null was written by the refused query.
    CHECK(queryInterface(p.component, iidIPlugView, &none) == kNoInterface && none == nullptr);

    // getBusCount takes media type then direction: audio 0 and event 1, input 0 and output 1.
    CHECK(call<int32_t>(p.component, 7, int32_t(0), int32_t(0)) == 1); // audio inputs
    CHECK(call<int32_t>(p.component, 7, int32_t(0), int32_t(1)) == 1); // audio outputs
    CHECK(call<int32_t>(p.component, 7, int32_t(1), int32_t(0)) == 0); // event inputs
    // Bus record: channel count at 8, name at 12 (128 units), flags at 272.
    std::vector<uint8_t> bus(276, 0);
    CHECK(call<int32_t>(p.component, 8, int32_t(0), int32_t(1), int32_t(0), bus.data()) == kResultOk);
    CHECK(get<int32_t>(bus.data(), 8) == 2);
    CHECK(wideField(bus.data(), 12, 128) == u"Audio Output");
    CHECK(get<uint32_t>(bus.data(), 272) == 1u);
    // Mono in, stereo out must be accepted, and slot 4 must report the input back as mono; stereo
    // in and out are then set again for the rest of the test.
    uint64_t mono = 0x80000, stereo = 0x3, arrangement = 0;
    CHECK(call<int32_t>(p.processor, 3, &mono, int32_t(1), &stereo, int32_t(1)) == kResultOk);
    CHECK(call<int32_t>(p.processor, 4, int32_t(0), int32_t(0), &arrangement) == kResultOk);
    CHECK(arrangement == mono);
    CHECK(call<int32_t>(p.processor, 3, &stereo, int32_t(1), &stereo, int32_t(1)) == kResultOk);
    CHECK(call<int32_t>(p.processor, 5, int32_t(1)) == kResultFalse); // 64-bit samples
    CHECK(call<uint32_t>(p.processor, 6) == 0u);                      // latency

    // Parameters: 16, the bypass first. ParameterInfo: id @0, title @4,
    // stepCount @772, default @776, unitId @784, flags @788.
    CHECK(call<int32_t>(p.controller, 8) == 16);
    // Sized to the end of the last field read, the flags at 788 plus four bytes.
    std::vector<uint8_t> pinfo(792, 0);
    CHECK(call<int32_t>(p.controller, 9, int32_t(0), pinfo.data()) == kResultOk);
    CHECK(get<uint32_t>(pinfo.data(), 0) == 998u);
    CHECK(wideField(pinfo.data(), 4, 128) == u"Bypass");
    CHECK(get<int32_t>(pinfo.data(), 772) == 1);
    CHECK(get<int32_t>(pinfo.data(), 788) == 0x10009);
    CHECK(call<int32_t>(p.controller, 9, int32_t(2), pinfo.data()) == kResultOk);
    CHECK(get<uint32_t>(pinfo.data(), 0) == 0u);
    CHECK(wideField(pinfo.data(), 4, 128) == u"Delay L");
    CHECK(get<double>(pinfo.data(), 776) == 0.5);
    // Index 16 is one past the last of the 16 parameters.
    CHECK(call<int32_t>(p.controller, 9, int32_t(16), pinfo.data()) == kResultFalse);

    // Texts: getParamStringByValue (slot 10), getParamValueByString (slot 11).
    char16_t text[128] = {};
    // Every call reuses text; wideField stops at the terminator the plug-in writes, so no earlier,
    // longer text leaks into the comparison.
    CHECK(call<int32_t>(p.controller, 10, uint32_t(0), 0.5, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"1000.00");
    CHECK(call<int32_t>(p.controller, 10, uint32_t(1), 0.2, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"3");
    CHECK(call<int32_t>(p.controller, 10, uint32_t(8), 1.0, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"yes");
    CHECK(call<int32_t>(p.controller, 10, uint32_t(11), 1.0, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"22000.00");
    CHECK(call<int32_t>(p.controller, 10, uint32_t(998), 0.5, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"Yes");
    CHECK(call<int32_t>(p.controller, 10, uint32_t(999), 0.3, text) == kResultOk);
    CHECK(wideField(text, 0, 128) == u"Default");
    char16_t input[128] = u"500";
    double value = -1.0;
    // The parse and the display agree at these two points: 0.5 shows as 1000.00 and 500 reads back
    // as half of that, 0.25.
    CHECK(call<int32_t>(p.controller, 11, uint32_t(0), input, &value) == kResultOk);
    CHECK(value == 0.25);
    char16_t bad[128] = u"abc";
    // An unparsable text is refused, and value keeps the 0.25 from the call before.
    CHECK(call<int32_t>(p.controller, 11, uint32_t(0), bad, &value) == kResultFalse);
    CHECK(value == 0.25);
    // normalizedParamToPlain (12), plainParamToNormalized (13),
    // getParamNormalized (14).
    CHECK(call<double>(p.controller, 12, uint32_t(998), 0.7) == 1.0);
    CHECK(call<double>(p.controller, 13, uint32_t(0), 3.0) == 1.0);
    CHECK(call<double>(p.controller, 14, uint32_t(0)) == 0.5);
    CHECK(call<double>(p.controller, 14, uint32_t(2)) == 0.3);

    // Tail at 44.1 and 96 kHz; a rate change is announced as a latency change.
    ComponentHandler handler;
    CHECK(call<int32_t>(p.controller, 16, static_cast<void*>(&handler)) == kResultOk);
    // getTailSamples is slot 10: 35280 frames at 44100 Hz and 76800 at 96000 Hz are both 0.8
    // seconds.
    CHECK(call<uint32_t>(p.processor, 10) == 35280u);
    // Processing is stopped and the component deactivated before setupProcessing, and both are
    // restarted afterwards so destroyPlugin finds a running instance.
    CHECK(call<int32_t>(p.processor, 8, uint8_t(0)) == kResultOk);
    CHECK(call<int32_t>(p.component, 11, uint8_t(0)) == kResultOk);
    CHECK(setupProcessing(p, 96000.0, 512) == kResultOk);
    CHECK(call<uint32_t>(p.processor, 10) == 76800u);
    CHECK(handler.restarts.load() == 1);
    // A zero maximum block or a negative rate is refused.
    CHECK(setupProcessing(p, 96000.0, 0) == kResultFalse);
    CHECK(setupProcessing(p, -1.0, 512) == kResultFalse);
    // Clearing the handler must drop the plug-in's reference to it, bringing the count back to 1.
    CHECK(call<int32_t>(p.controller, 16, static_cast<void*>(nullptr)) == kResultOk);
    CHECK(handler.refs.load() == 1u);
    CHECK(call<int32_t>(p.component, 11, uint8_t(1)) == kResultOk);
    CHECK(call<int32_t>(p.processor, 8, uint8_t(1)) == kResultOk);
    destroyPlugin(p);
}

// The defaults' echoes: a quarter note at 120 beats per minute for the left
// line, and the right line's answer a dotted quarter later.
void testEchoes(double rate)
{
    // At 44.1 kHz the left echo is at 22050 and the right at 22050 + 33075 = 55125; at 96 kHz at
    // 48000 and 120000; 300 more frames are rendered past the right echo.
    const size_t leftEcho = size_t(rate / 2), rightEcho = leftEcho + size_t(rate * 0.75);
    const size_t frames = rightEcho + 300;
    Plugin p = createPlugin(rate, 512);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f), outL, outR;
    left[0] = 1.0f;
    render(p, left, right, 512, outL, outR);
    // f0 is the product of the two model values at 20 Hz and 22000 Hz for this rate; each echo is
    // compared with a multiple of it.
    const float f0 =
        echomodel::highpassFirstSample(20.0f, float(rate)) * echomodel::lowpassFirstSample(22000.0f, float(rate));
    // The dry impulse comes out at half level at frame 0, and nothing else before each line's
    // echo.
    CHECK(outL[0] == 0.5f);
    CHECK(silent(outL, 1, leftEcho));
    CHECK(silent(outR, 0, rightEcho));
    // At 44.1 kHz the echoes land on whole frames and match the model; at
    // 96 kHz the line's read position falls between two frames, and the
    // first echo frame carries nearly all of the impulse.
    const double tolerance = rate == 44100.0 ? 1e-6 : 1e-2;
    // A relative tolerance: one part in a million at 44.1 kHz, one percent at 96 kHz.
    auto matches = [tolerance](double got, double model) {
        return std::fabs(got - model) <= tolerance * std::fabs(model);
    };
    CHECK(matches(outL[leftEcho], 0.5f * f0));
    // Expected at 0.5 * 0.09 * f0, the left echo's level scaled by 0.09.
    CHECK(matches(outR[rightEcho], 0.5f * (0.09f * f0)));
    destroyPlugin(p);
}

void testBlockSizes()
{
    const size_t frames = 12000;
    // Seeded noise, so every render sees the same input.
    const std::vector<float> left = noise(frames, 1), right = noise(frames, 2);
    std::vector<float> expectedL, expectedR;
    // The reference uses blocks of 128 with an announced maximum of 4096; every other block size
    // must reproduce it bit for bit, since the outputs are compared with ==.
    Plugin reference = createPlugin(44100.0, 4096);
    render(reference, left, right, 128, expectedL, expectedR);
    destroyPlugin(reference);
    for (int32_t block : {1, 2, 7, 127, 128, 129, 1000, 4096}) {
        // A fresh instance for each size, announced with that size as its maximum, so no state
        // carries over between sizes.
        Plugin p = createPlugin(44100.0, block);
        std::vector<float> outL, outR;
        render(p, left, right, block, outL, outR);
        bool same = outL == expectedL && outR == expectedR;
        if (!same)
            std::printf("block %d differs\n", int(block));
        CHECK(same);
        // Silence in, silence out.
        std::vector<float> zeros(2048, 0.0f);
        // A separate instance, since p's delay lines still hold the noise.
        Plugin quiet = createPlugin(44100.0, block);
        render(quiet, zeros, zeros, block, outL, outR);
        CHECK(silent(outL, 0, 2048) && silent(outR, 0, 2048));
        destroyPlugin(quiet);
        destroyPlugin(p);
    }
    // A block longer than announced.
    Plugin p = createPlugin(44100.0, 64);
    std::vector<float> outL, outR;
    render(p, left, right, 1000, outL, outR);
    CHECK(outL == expectedL && outR == expectedR);
    destroyPlugin(p);
}

void testAutomationFlushAndState()
{
    Plugin p = createPlugin(44100.0, 256);
    // Only the last point of a queue counts.
    ParameterChanges changes;
    // Three points for parameter 2, of which the last, 0.4 at offset 100, must win; the unknown id
    // 12345 must be ignored without failing the block.
    changes.add(2, {{0, 0.2}, {10, 0.7}, {100, 0.4}});
    changes.add(12345, {{0, 1.0}});
    std::vector<float> inL(256, 0.0f), inR(256, 0.0f), outL(256), outR(256);
    ProcessCall pc;
    CHECK(pc.run(p, inL.data(), inR.data(), outL.data(), outR.data(), 256, &changes) == kResultOk);
    // Compared with 0.4f widened to double: the value the controller reports has passed through a
    // float.
    CHECK(call<double>(p.controller, 14, uint32_t(2)) == double(0.4f));

    // A flush with 0 samples applies its changes.
    ParameterChanges flush;
    flush.add(9, {{0, 1.0}});
    // Zero frames with null buffers; parameter 9 must still change.
    CHECK(pc.run(p, nullptr, nullptr, nullptr, nullptr, 0, &flush) == kResultOk);
    CHECK(call<double>(p.controller, 14, uint32_t(9)) == 1.0);

    // getState: version 0, bypass 0, the state chunk of 80 bytes.
    std::vector<uint8_t> saved = getState(p);
    CHECK(saved.size() == 82u);
    // The header bytes are compared exactly; after them the int32_t at 22 must be 14, and the
    // float at 26 + 4 * 2 = 34 is parameter 2, holding the 0.4 set by the queue.
    const uint8_t head[] = {0x00, 0x00, 0x0B, 0x20, 0xBA, 0x92, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x07, 0x02, 0x00};
    CHECK(saved.size() >= sizeof head && std::memcmp(saved.data(), head, sizeof head) == 0);
    CHECK(get<int32_t>(saved.data(), 22) == 14);
    CHECK(get<float>(saved.data(), 26 + 4 * 2) == 0.4f);

    // Round trip into a second instance, byte for byte.
    Plugin other = createPlugin(48000.0, 512);
    MemoryStream stream;
    stream.bytes = saved;
    // setState is slot 12 and reads from position 0 of a copy of the saved bytes.
    CHECK(call<int32_t>(other.component, 12, static_cast<void*>(&stream)) == kResultOk);
    // Saving again must give the same 82 bytes, and parameter 9 from the flush must have come
    // across.
    CHECK(getState(other) == saved);
    CHECK(call<double>(other.controller, 14, uint32_t(9)) == 1.0);
    // A damaged state is refused and changes nothing.
    MemoryStream damaged;
    damaged.bytes = saved;
    // Two bytes near the start are changed; the whole state must be refused and the state saved
    // afterwards must still equal saved.
    damaged.bytes[1] = 1;
    damaged.bytes[3] = 0;
    CHECK(call<int32_t>(other.component, 12, static_cast<void*>(&damaged)) == kResultFalse);
    CHECK(getState(other) == saved);
    destroyPlugin(other);
    destroyPlugin(p);
}

void testBypassProgramAndSuspend()
{
    Plugin p = createPlugin(44100.0, 512);
    // Bypass from the controller: the input passes bit for bit.
    CHECK(call<int32_t>(p.controller, 15, uint32_t(998), 1.0) == kResultOk);
    std::vector<float> inL = noise(512, 3), inR = noise(512, 4), outL(512), outR(512);
    ProcessCall pc;
    CHECK(pc.run(p, inL.data(), inR.data(), outL.data(), outR.data(), 512) == kResultOk);
    // Bit-exact pass-through: outputs equal the inputs under ==.
    CHECK(outL == inL && outR == inR);
    std::vector<uint8_t> saved = getState(p);
    // Byte 1 of the state now holds 1, with bypass on.
    CHECK(saved.size() == 82u && saved[1] == 1);
    // Bypass off from a queue.
    ParameterChanges off;
    off.add(998, {{0, 0.0}});
    // The queue switches bypass off, and the controller then reports 0.
    CHECK(pc.run(p, inL.data(), inR.data(), outL.data(), outR.data(), 512, &off) == kResultOk);
    CHECK(call<double>(p.controller, 14, uint32_t(998)) == 0.0);

    // Program change, from the controller and from a queue: one preset.
    CHECK(call<int32_t>(p.controller, 15, uint32_t(999), 1.0) == kResultOk);
    CHECK(call<double>(p.controller, 14, uint32_t(999)) == 0.0);
    ParameterChanges program;
    program.add(999, {{0, 0.8}});
    // A program change from a queue at 0.8; afterwards parameter 0 is back at 0.5, the default its
    // parameter info reported.
    CHECK(pc.run(p, inL.data(), inR.data(), outL.data(), outR.data(), 512, &program) == kResultOk);
    CHECK(call<double>(p.controller, 14, uint32_t(0)) == 0.5);

    // Suspend and resume: processing starts afresh, the echo is gone.
    std::vector<float> impulse(1024, 0.0f), zeros(1024, 0.0f), l, r;
    impulse[0] = 1.0f;
    // The impulse leaves energy in the delay lines before the suspend.
    render(p, impulse, zeros, 512, l, r);
    // Off and on again in the order the lifecycle needs: stop processing, deactivate, activate,
    // start processing.
    CHECK(call<int32_t>(p.processor, 8, uint8_t(0)) == kResultOk);
    CHECK(call<int32_t>(p.component, 11, uint8_t(0)) == kResultOk);
    CHECK(call<int32_t>(p.component, 11, uint8_t(1)) == kResultOk);
    CHECK(call<int32_t>(p.processor, 8, uint8_t(1)) == kResultOk);
    // With the left echo 22050 frames after the impulse at this rate, an echo kept across the
    // reset would fall at frame 21026 of this render, since the impulse render was 1024 frames
    // long.
    std::vector<float> quiet(22050, 0.0f);
    render(p, quiet, quiet, 512, l, r);
    CHECK(silent(l, 0, 22050) && silent(r, 0, 22050));
    destroyPlugin(p);
}

void testView()
{
    Plugin p = createPlugin(44100.0, 512);
    // createView is slot 17 and takes a name: "editor" returns a view, another name null.
    void* view = call<void*>(p.controller, 17, "editor");
    CHECK(view != nullptr);
    CHECK(call<void*>(p.controller, 17, "other") == nullptr);
    if (view != nullptr) {
        // isPlatformTypeSupported is slot 3: the window handle type is accepted, the other
        // refused.
        CHECK(call<int32_t>(view, 3, "HWND") == kResultOk);
        CHECK(call<int32_t>(view, 3, "NSView") == kResultFalse);
        // A top-level window of the system STATIC class, never shown, used only as the parent.
        HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 360, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        // The product's editor: 600 x 300, opened as a child of the host's window.
        std::vector<uint8_t> rect(16, 0);
        // getSize is slot 9 and fills four int32_t values; offsets 8 and 12 hold right and bottom.
        CHECK(call<int32_t>(view, 9, rect.data()) == kResultOk);
        CHECK(get<int32_t>(rect.data(), 8) == 600 && get<int32_t>(rect.data(), 12) == 300);
        // attached is slot 4 and must create a child window of the parent, seen through GetWindow.
        CHECK(call<int32_t>(view, 4, static_cast<void*>(window), "HWND") == kResultOk);
        CHECK(GetWindow(window, GW_CHILD) != nullptr);
        // Attached twice without removed: refused, still one child window.
        CHECK(call<int32_t>(view, 4, static_cast<void*>(window), "HWND") == kResultFalse);
        HWND child = GetWindow(window, GW_CHILD);
        CHECK(child != nullptr && GetWindow(child, GW_HWNDNEXT) == nullptr);
        // removed is slot 5 and must destroy that child.
        CHECK(call<int32_t>(view, 5) == kResultOk);
        CHECK(GetWindow(window, GW_CHILD) == nullptr);
        // Reopened after removed.
        CHECK(call<int32_t>(view, 4, static_cast<void*>(window), "HWND") == kResultOk);
        CHECK(GetWindow(window, GW_CHILD) != nullptr);
        CHECK(call<int32_t>(view, 5) == kResultOk);
        CHECK(GetWindow(window, GW_CHILD) == nullptr);
        CHECK(call<int32_t>(view, 4, static_cast<void*>(window), "NSView") == kResultFalse);
        CHECK(call<int32_t>(view, 13) == kResultFalse); // canResize
        // The view keeps the controller alive: released first, it still answers.
        CHECK(call<int32_t>(p.component, 4) == kResultOk);
        CHECK(release(p.controller) == 3u);
        CHECK(release(p.processor) == 2u);
        CHECK(release(p.component) == 1u);
        // The view still answers with only its own reference, and releasing it brings the count to
        // 0.
        CHECK(call<int32_t>(view, 3, "HWND") == kResultOk);
        CHECK(release(view) == 0u);
        // Cleared so destroyPlugin below returns at once; when the view was null it tears down the
        // instance normally.
        p = Plugin();
        if (window != nullptr)
            DestroyWindow(window);
    }
    destroyPlugin(p);
}

// Shared between the test thread and audioThread: plugin is set before the thread starts, stop
// ends its loop, blocks counts finished process calls.
struct AudioJob {
    Plugin plugin;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
};

// Runs process calls back to back on its own thread, each with a new ParameterChanges carrying a
// program change and one other parameter, until stop is set.
DWORD WINAPI audioThread(LPVOID arg)
{
    auto* job = static_cast<AudioJob*>(arg);
    std::vector<float> inL = noise(256, 5), inR = noise(256, 6), outL(256), outR(256);
    ProcessCall pc;
    uint32_t seed = 99;
    while (!job->stop.load()) {
        // Linear congruential step on uint32_t, wrapping modulo 2^32, so the sequence is the same
        // on every run.
        seed = seed * 1103515245u + 12345u;
        ParameterChanges changes;
        // seed >> 16 lies in 0 to 65535, so the program value spans 0 to 1.
        changes.add(999, {{0, double(seed >> 16) / 65535.0}});
        // A parameter id in 0 to 13 and a value from 12 bits of the seed, spanning 0 to 1; the
        // process results are not checked, only that the calls keep coming.
        changes.add((seed >> 8) % 14, {{0, double((seed >> 4) & 0xFFF) / 4095.0}});
        pc.run(job->plugin, inL.data(), inR.data(), outL.data(), outR.data(), 256, &changes);
        ++job->blocks;
    }
    return 0;
}

void testThreadsAndManyInstances()
{
    AudioJob job;
    job.plugin = createPlugin(44100.0, 256);
    HANDLE thread = CreateThread(nullptr, 0, audioThread, &job, 0, nullptr);
    // Until the audio thread has run a good number of blocks alongside,
    // however the threads are scheduled (an audio thread that is stuck leaves
    // the program to its time limit).
    for (int i = 0; i < 2000 || job.blocks < 200; ++i) {
        call<int32_t>(job.plugin.controller, 15, uint32_t(999), double(i % 3) / 2.0);
        call<int32_t>(job.plugin.controller, 15, uint32_t(i % 14), double(i % 100) / 99.0);
        if (i % 200 == 0)
            getState(job.plugin);
    }
    // The thread is stopped and joined before destroyPlugin, so no process call overlaps the
    // teardown.
    job.stop.store(true);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(job.blocks >= 200);
    destroyPlugin(job.plugin);

    std::vector<Plugin> many;
    for (int i = 0; i < 32; ++i)
        many.push_back(createPlugin(44100.0 + 100.0 * i, 128 + i));
    std::vector<float> inL = noise(300, 7), inR = noise(300, 8), outL(300), outR(300);
    ProcessCall pc;
    for (Plugin& p : many)
        CHECK(pc.run(p, inL.data(), inR.data(), outL.data(), outR.data(), 300) == kResultOk);
    for (Plugin& p : many)
        destroyPlugin(p);
}

} // namespace

int main(int argc, char** argv)
{
    endofrun::watch();
    // Exit code 2 for a usage error, apart from the 1 for failed checks.
    if (argc < 2) {
        std::printf("usage: vst3host <plug-in.dll> [load]\n");
        return 2;
    }
    const bool loadOnly = argc >= 3 && std::strcmp(argv[2], "load") == 0;
    HMODULE module = LoadLibraryA(argv[1]);
    CHECK(module != nullptr);
    if (module == nullptr) {
        std::printf("cannot load %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    getPluginFactory =
        reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    auto initDll = reinterpret_cast<BoolProc>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    auto exitDll = reinterpret_cast<BoolProc>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    auto bundleExit = reinterpret_cast<BoolProc>(reinterpret_cast<void*>(GetProcAddress(module, "bundleExit")));
    // All four exports and bundleEntry are checked, but only GetPluginFactory, InitDll and ExitDll
    // are needed to go on.
    CHECK(getPluginFactory != nullptr && initDll != nullptr && exitDll != nullptr && bundleExit != nullptr);
    CHECK(GetProcAddress(module, "bundleEntry") != nullptr);
    if (getPluginFactory == nullptr || initDll == nullptr || exitDll == nullptr)
        return 1;
    // InitDll must succeed before the factory is fetched; ExitDll comes at the end, after every
    // reference has been released.
    CHECK(initDll());
    factory = getPluginFactory();
    CHECK(factory != nullptr);
    if (factory != nullptr) {
        // The load-only mode makes and tears down one instance and skips the tests.
        if (loadOnly) {
            Plugin p = createPlugin(44100.0, 512);
            destroyPlugin(p);
        } else {
            testFactory();
            testInterfacesAndDescription();
            testEchoes(44100.0);
            testEchoes(96000.0);
            testBlockSizes();
            testAutomationFlushAndState();
            testBypassProgramAndSuspend();
            testView();
            testThreadsAndManyInstances();
        }
        // After the tests the plug-in must hold no reference to the host application, and the
        // factory's last reference must be main's.
        CHECK(hostApplication.refs.load() == 1u);
        CHECK(release(factory) == 0u);
    }
    CHECK(exitDll());
    // Unloaded only after ExitDll; no plug-in object is used afterwards.
    FreeLibrary(module);
    return hostcheck::summary();
}
