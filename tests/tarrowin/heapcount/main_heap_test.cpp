// Counts heap allocations made inside processFrames. The C allocator is
// interposed with glibc's own entry points (only the native glibc build
// without sanitizers, which bring their own allocator, can count, and only
// that build makes this program: cmake/tests.cmake); replacing it is a
// whole-program act, hence a test program of its own.
#include "tarrowin/main.h"

#include "plugkit/client/params.h"

#include "tests/support/heapcount_malloc.h"

#ifndef HEAPCOUNT_COUNTS_C_ALLOCATOR
#error "only a build that counts the C allocator makes this program (cmake/tests.cmake)"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

long allocationsIn(tarrowin::Tarrowin& t, float* const* in, int32_t inputs, float* const* out, int32_t outputs,
                   int32_t frames, plugkit::TransportInfo transport)
{
    const heapcount::AllocationCount counter;
    t.processFrames(in, inputs, out, outputs, frames, transport);
    return counter.value();
}

} // namespace

TEST(TarrowinAllocation, BlocksDoNotAllocate)
{
    using namespace tarrowin;
    // The counter itself sees an allocation.
    heapcount::gCounting.store(true);
    void* probe = std::malloc(16);
    heapcount::gCounting.store(false);
    std::free(probe);
    ASSERT_EQ(heapcount::gAllocations.load(), 1);

    Tarrowin t;
    t.resetForHost(48000.0, 128, 2, 3);
    std::vector<float> a(128, 0.1f), b(128, -0.1f), c(128);
    float* in[2] = {a.data(), b.data()};
    float* out[3] = {a.data(), b.data(), c.data()};
    plugkit::TransportInfo transport;
    for (int block = 0; block < 400; ++block) {
        // Everything a host may move between blocks, within one-second lines.
        t.parameter(highpassParameter)->asFloat()->setFromEditor(20.0 + block);
        t.parameter(lowpassParameter)->asFloat()->setFromEditor(22000.0 - 10.0 * block);
        t.parameter(driveParameter)->asFloat()->setFromEditor(block % 3 == 0 ? 0.0 : 40.0);
        t.parameter(gainParameter)->asFloat()->setFromEditor(block % 100);
        t.parameter(noteLeftParameter)->asInteger()->setFromEditor(block % 8);
        t.parameter(syncLeftParameter)->asBool()->setFromEditor(block % 50 < 25);
        t.parameter(delayRightParameter)->asFloat()->setFromEditor(block % 1000);
        transport.tempo = 120.0 + block % 7;
        const int32_t inputs = block % 4 == 1 ? 1 : 2;
        const int32_t outputs = block % 4 == 2 ? 1 : (block % 4 == 3 ? 3 : 2);
        ASSERT_EQ(allocationsIn(t, in, inputs, out, outputs, 128, transport), 0) << "block " << block;
    }

    // Every delay the knobs reach fits the storage a reset sets aside.
    t.parameter(syncLeftParameter)->asBool()->setFromEditor(false);
    t.parameter(delayLeftParameter)->asFloat()->setFromEditor(2000.0);
    t.parameter(delayRightParameter)->asFloat()->setFromEditor(2000.0);
    EXPECT_EQ(allocationsIn(t, in, 2, out, 2, 128, transport), 0);
    t.parameter(delayLeftParameter)->asFloat()->setFromEditor(1500.0);
    EXPECT_EQ(allocationsIn(t, in, 2, out, 2, 128, transport), 0);

    // The one allocation a block may make: a synced note longer than two
    // seconds (a whole note at 60 bpm is 4 s) grows its line, once.
    transport.tempo = 60.0;
    t.parameter(syncLeftParameter)->asBool()->setFromEditor(true);
    t.parameter(noteLeftParameter)->asInteger()->setFromEditor(15);
    EXPECT_EQ(allocationsIn(t, in, 2, out, 2, 128, transport), 1);
    EXPECT_EQ(allocationsIn(t, in, 2, out, 2, 128, transport), 0);
}
