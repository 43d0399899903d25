#pragma once
// A fake VST2 host for the adapter tests: a recording audioMaster whose
// answers the test sets, and helpers that drive an AEffect the way hosts do.

#include "interfaces/vst2/aeffect.h"
#include "plugkit/client/client.h"
#include "plugkit/vst/vstclient.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vsttest {

struct HostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    bool hadPointer;
    float opt;
};

// One fake host per effect, reached through the AEffect's host field `user`.
struct FakeHost {
    std::mutex lock;
    std::vector<HostCall> calls;
    bool giveTime = false;
    vst2::VstTimeInfo time{};
    intptr_t productAnswer = 1;
    std::string productString = "fake host";
    size_t productBytes = 0; // bytes written without terminator when not 0
    intptr_t sizeWindowAnswer = 0;

    int count(int32_t opcode)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const HostCall& c : calls)
            n += c.opcode == opcode ? 1 : 0;
        return n;
    }
    std::vector<HostCall> snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

// The host used for calls made before the effect's `user` field is set.
inline FakeHost*& pendingHost()
{
    static FakeHost* host = nullptr;
    return host;
}

inline intptr_t VST2_CALL fakeHostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                           void* ptr, float opt)
{
    FakeHost* host =
        effect != nullptr && effect->user != nullptr ? static_cast<FakeHost*>(effect->user) : pendingHost();
    if (host == nullptr)
        return 0;
    {
        std::lock_guard<std::mutex> hold(host->lock);
        host->calls.push_back({opcode, index, value, ptr != nullptr, opt});
    }
    switch (opcode) {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetTime:
        return host->giveTime ? reinterpret_cast<intptr_t>(&host->time) : 0;
    case vst2::audioMasterGetProductString:
        if (ptr != nullptr) {
            if (host->productBytes != 0)
                std::memset(ptr, 'a', host->productBytes);
            else
                std::strcpy(static_cast<char*>(ptr), host->productString.c_str());
        }
        return host->productAnswer;
    case vst2::audioMasterSizeWindow:
        return host->sizeWindowAnswer;
    default:
        return 0;
    }
}

// Makes an instance through the entry logic with makeClient and attaches host.
inline vst2::AEffect* openEffectWith(FakeHost& host, plugkit::Client* (*makeClient)())
{
    pendingHost() = &host;
    vst2::AEffect* e = plugkit::createVSTEffect(fakeHostCallback, makeClient);
    pendingHost() = nullptr;
    if (e != nullptr)
        e->user = &host;
    return e;
}

// The events list of a VstEvents record: numEvents entries from `events` on.
inline vst2::VstEvent** eventList(std::vector<char>& store)
{
    return reinterpret_cast<vst2::VstEvent**>(store.data() + offsetof(vst2::VstEvents, events));
}

inline intptr_t dispatch(vst2::AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

inline void closeEffect(vst2::AEffect* e)
{
    dispatch(e, vst2::effClose);
}

} // namespace vsttest
