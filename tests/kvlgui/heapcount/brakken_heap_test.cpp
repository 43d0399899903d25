// The compressor curve draws without touching the heap: a frame of the editor
// allocates nothing. This program replaces the global allocation functions
// (and, on glibc builds without sanitizers, the C allocator) with counting
// forwarders, hence a test program of its own.
#include "kvlgui/brakkendisplay.h"

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/gui/element.h"

#include "tests/support/heapcount_malloc.h"
#include "tests/support/heapcount_new.h"

#include <gtest/gtest.h>

#include <cstdlib>

using heapcount::AllocationCount;
using namespace plugkit;
using kvlgui::BrakkenDisplay;

TEST(BrakkenDisplayHeap, FramesDoNotAllocate)
{
    // The counter sees the allocations it is meant to see.
    {
        AllocationCount counter;
        int* volatile probe = new int(1);
        delete probe;
        ASSERT_GE(counter.value(), 1);
    }
#ifdef HEAPCOUNT_COUNTS_C_ALLOCATOR
    {
        AllocationCount counter;
        void* volatile probe = std::malloc(16);
        std::free(probe);
        ASSERT_EQ(counter.value(), 1);
    }
#endif

    UIContext* context = makeUIContext();
    LinearFloatParameter threshold(0, "Threshold", "dB", -60.0f, 0.0f, -20.0f);
    LinearFloatParameter knee(1, "Knee", "", 0.0f, 1.0f, 0.4f);
    LinearFloatParameter ratio(2, "Ratio", "", 1.0f, 20.0f, 4.0f);
    {
        BrakkenDisplay curve(context, IntRect{0, 0, 120, 80}, &threshold, &knee, &ratio);
        auto* image = createObject<OwnedImage<ColorRGBA8>>();
        image->setSize(120, 80);
        const IntRect parts[2] = {{0, 0, 60, 40}, {50, 30, 120, 80}};

        struct Frame {
            double threshold, knee, ratio;
            float level;
            const IntRect* dirty;
            size_t dirtyCount;
        };
        const Frame frames[] = {
            {-20.0, 0.4, 4.0, 0.0f, nullptr, 0}, // the first frame too
            {-20.0, 0.4, 4.0, 0.5f, nullptr, 0},  {-6.0, 0.0, 1.0, 1.0f, parts, 2},
            {-60.0, 1.0, 20.0, 0.3f, parts, 1},   {0.0, 0.7, 2.5, 0.8f, parts + 1, 1},
            {-35.0, 0.2, 8.0, 0.25f, nullptr, 0},
        };
        int index = 0;
        for (const Frame& f : frames) {
            SCOPED_TRACE(index++);
            threshold.setFromEditor(f.threshold);
            knee.setFromEditor(f.knee);
            ratio.setFromEditor(f.ratio);
            curve.setLevel(f.level);
            long allocations = 0;
            {
                AllocationCount counter;
                curve.drawRawLayer(image->view(), f.dirty, f.dirtyCount);
                allocations = counter.value();
            }
            EXPECT_EQ(allocations, 0);
        }
        destroyObject(image);
    }
    destroyObject(context);
}
