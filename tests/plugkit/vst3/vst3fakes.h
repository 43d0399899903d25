#pragma once
// Small fakes of the host's VST3 objects for the adapter tests: a memory
// byte stream with settable faults, parameter-change lists, an event list, a
// recording component handler and a host application. Each counts its
// references so that a test can see that the plug-in gives back all it took.

#include "interfaces/vst3/controller.h"
#include "interfaces/vst3/processor.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vst3test {

using namespace vst3;

// queryInterface, addRef and release for a fake that offers FUnknown and one
// interface of its own.
template <class Interface>
class Counted : public Interface {
public:
    explicit Counted(const InterfaceId& own) : own_(own) {}
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (iidFUnknown.matches(iid) || own_.matches(iid)) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return ++refs; }
    uint32_t VST3_CALL release() override { return --refs; }

    std::atomic<uint32_t> refs{1};

private:
    InterfaceId own_;
};

// A byte stream in memory. Faults: reads deliver at most readLimit bytes per
// call (0 = all), a read at the end gives kResultOk with 0 bytes, and tell,
// seek or write can be made to fail.
class MemoryStream : public Counted<IBStream> {
public:
    MemoryStream() : Counted<IBStream>(iidIBStream) {}
    explicit MemoryStream(std::vector<uint8_t> contents) : Counted<IBStream>(iidIBStream), bytes(std::move(contents)) {}

    tresult VST3_CALL read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override
    {
        ++reads;
        int64_t available = int64_t(bytes.size()) - position;
        int64_t n = numBytes < 0 ? 0 : numBytes;
        if (n > available)
            n = available < 0 ? 0 : available;
        if (readLimit > 0 && n > readLimit)
            n = readLimit;
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, size_t(n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = int32_t(n);
        return kResultOk;
    }
    tresult VST3_CALL write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override
    {
        if (failWrites || numBytes < 0)
            return kResultFalse;
        if (size_t(position) + size_t(numBytes) > bytes.size())
            bytes.resize(size_t(position) + size_t(numBytes));
        std::memcpy(bytes.data() + position, buffer, size_t(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult VST3_CALL seek(int64_t pos, int32_t mode, int64_t* result) override
    {
        if (failSeek)
            return kResultFalse;
        int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : int64_t(bytes.size()) + endOffset;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult VST3_CALL tell(int64_t* pos) override
    {
        if (failTell || pos == nullptr)
            return kResultFalse;
        *pos = position;
        return kResultOk;
    }

    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int32_t readLimit = 0;
    int64_t endOffset = 0; // added to the end position that seek reports
    bool failWrites = false;
    bool failSeek = false;
    bool failTell = false;
    int reads = 0;
};

// One parameter's points in a block.
class ValueQueue final : public Counted<IParamValueQueue> {
public:
    ValueQueue(ParamID id, std::vector<std::pair<int32_t, double>> points)
        : Counted<IParamValueQueue>(iidIParamValueQueue), id_(id), points_(std::move(points))
    {}
    ParamID VST3_CALL getParameterId() override { return id_; }
    int32_t VST3_CALL getPointCount() override { return int32_t(points_.size()); }
    tresult VST3_CALL getPoint(int32_t index, int32_t* sampleOffset, ParamValue* value) override
    {
        if (index < 0 || size_t(index) >= points_.size() || sampleOffset == nullptr || value == nullptr)
            return kResultFalse;
        *sampleOffset = points_[size_t(index)].first;
        *value = points_[size_t(index)].second;
        return kResultOk;
    }
    tresult VST3_CALL addPoint(int32_t, ParamValue, int32_t*) override { return kResultFalse; }

private:
    ParamID id_;
    std::vector<std::pair<int32_t, double>> points_;
};

class ParameterChanges : public Counted<IParameterChanges> {
public:
    ParameterChanges() : Counted<IParameterChanges>(iidIParameterChanges) {}
    ~ParameterChanges()
    {
        for (ValueQueue* q : queues)
            delete q;
    }
    void add(ParamID id, std::vector<std::pair<int32_t, double>> points)
    {
        queues.push_back(new ValueQueue(id, std::move(points)));
    }
    int32_t VST3_CALL getParameterCount() override { return int32_t(queues.size()); }
    IParamValueQueue* VST3_CALL getParameterData(int32_t index) override
    {
        return index >= 0 && size_t(index) < queues.size() ? queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* VST3_CALL addParameterData(const ParamID*, int32_t*) override { return nullptr; }

    std::vector<ValueQueue*> queues;
};

struct HandlerCall {
    std::string what;
    ParamID id;
    double value;
};

class ComponentHandler : public Counted<IComponentHandler> {
public:
    ComponentHandler() : Counted<IComponentHandler>(iidIComponentHandler) {}
    tresult VST3_CALL beginEdit(ParamID id) override { return record("begin", id, 0.0); }
    tresult VST3_CALL performEdit(ParamID id, ParamValue value) override { return record("perform", id, value); }
    tresult VST3_CALL endEdit(ParamID id) override { return record("end", id, 0.0); }
    tresult VST3_CALL restartComponent(int32_t flags) override { return record("restart", ParamID(flags), 0.0); }

    std::vector<HandlerCall> calls;

private:
    tresult record(const char* what, ParamID id, double value)
    {
        calls.push_back({what, id, value});
        return kResultOk;
    }
};

class HostApplication : public Counted<IHostApplication> {
public:
    explicit HostApplication(std::u16string hostName)
        : Counted<IHostApplication>(iidIHostApplication), name(std::move(hostName))
    {}
    tresult VST3_CALL getName(char16* out) override
    {
        // Writes exactly 128 units; a name of 128 or more has no terminator.
        for (size_t i = 0; i < 128; ++i)
            out[i] = i < name.size() ? name[i] : 0;
        return kResultOk;
    }
    tresult VST3_CALL createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    std::u16string name;
};

} // namespace vst3test
