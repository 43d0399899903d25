// The render procedure must not touch the heap in steady state, also for
// blocks longer than the instance's own buffers and for host channel counts
// above the client's largest (a reset of the client is the client's own work
// and is left out of the count). This program replaces the allocation
// functions and the C allocator with counting forwarders (a whole-program act,
// hence a program of its own); only a build that counts the C allocator makes
// it (cmake/tests.cmake).

#include "plugkit/aax/aaxplugin.h"
#include "plugkit/core/memory.h"
#include "tarrowin/main.h"
#include "tests/support/fakeaaxhost.h"

#include "tests/support/heapcount_malloc.h"
#include "tests/support/heapcount_new.h"

#ifndef HEAPCOUNT_COUNTS_C_ALLOCATOR
#error "only a build that counts the C allocator makes this program (cmake/tests.cmake)"
#endif

#include <gtest/gtest.h>

#include <vector>

using heapcount::AllocationCount;

namespace {

plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

void callSlotBypass(void* parameters, double value)
{
    fakeaax::callSlot<int32_t>(parameters, fakeaax::epSetParameterNormalizedValue, "MasterBypassID", value);
}

TEST(AaxRenderHeap, NoAllocationWhileRendering)
{
    {
        AllocationCount counter; // the counter sees an allocation of the object code
        plugkit::Vec<float> seen;
        seen.resize(8);
        EXPECT_GT(counter.value(), 0);
    }
    fakeaax::Host host;
    void* unknown = plugkit::createEffectParameters<makeTarrowin>();
    void* parameters = nullptr;
    fakeaax::queryInterface(unknown, fakeaax::kEffectParametersV3, &parameters);
    fakeaax::Controller* controller = host.makeController();
    fakeaax::callSlot<int32_t>(parameters, fakeaax::epInitialize, static_cast<void*>(&controller->controller));
    fakeaax::RenderContext context;
    fakeaax::callSlot<int32_t>(parameters, fakeaax::epResetFieldData, int32_t(6),
                               static_cast<void*>(context.privateBlock), uint32_t(8));
    std::vector<float> a(5000, 0.25f), b(5000, -0.25f), c(5000), d(5000), e(5000);
    context.inputs = {a.data(), b.data(), a.data()};
    context.outputs = {c.data(), d.data(), e.data()};
    context.wire();
    void* list[1] = {context.fields};

    const int32_t stems[][2] = {{0x10002, 0x10002}, {0x00001, 0x10002}, {0x10002, 0x00001}, {0x20003, 0x20003}};
    controller->latencies.reserve(16);
    for (auto stem : stems) {
        SCOPED_TRACE(stem[0]);
        controller->inputStem = stem[0];
        controller->outputStem = stem[1];
        context.frames = 64;
        plugkit::renderAudioProc(list, list + 1); // the client's reset for these counts
        long count = 0;
        {
            AllocationCount counter;
            for (int32_t frames : {32, 1024, 1025, 4999}) {
                context.frames = frames;
                plugkit::renderAudioProc(list, list + 1);
            }
            callSlotBypass(parameters, 1.0);
            plugkit::renderAudioProc(list, list + 1);
            callSlotBypass(parameters, 0.0);
            count = counter.value();
        }
        EXPECT_EQ(count, 0);
    }

    fakeaax::callSlot<int32_t>(parameters, fakeaax::epUninitialize);
    fakeaax::release(parameters);
}

} // namespace
