#include "plugkit/core/fpcontrol.h"

#include <gtest/gtest.h>

using namespace plugkit;

namespace {

// x87 status word: the six exception flags are its low bits.
uint16_t readX87StatusWord()
{
    uint16_t value;
    __asm__ __volatile__("fnstsw %0" : "=m"(value) : : "memory");
    return value;
}

// 0 / 0 on the x87 stack: sets the invalid-operation flag (masked: no trap).
void raiseX87InvalidFlag()
{
    __asm__ __volatile__("fldz\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" : : : "memory", "st", "st(1)");
}

// Operands the compiler cannot fold.
volatile float g_smallNormal = 1.0e-37f;
volatile float g_denormal = 1.0e-40f;
volatile float g_scale = 0.01f;
volatile float g_one = 1.0f;

float productOfSmallNormal()
{
    return g_smallNormal * g_scale; // 1e-39: a denormal result
}

float denormalTimesOne()
{
    return g_denormal * g_one; // a denormal input
}

// The caller's state is put back by this scope whatever the test does.
class CallerState {
public:
    CallerState() : mxcsr_(readMxcsr()), x87_(readX87ControlWord()) {}
    ~CallerState()
    {
        writeMxcsr(mxcsr_);
        writeX87ControlWord(x87_);
    }

private:
    uint32_t mxcsr_;
    uint16_t x87_;
};

} // namespace

TEST(HostCallGuard, SetsBothRegistersAndRestoresTheCallers)
{
    struct Case {
        uint32_t mxcsr;
        uint16_t x87;
    };
    const Case cases[] = {
        {0x1F80, 0x037F}, // the usual defaults
        {0x7F80, 0x0F7F}, // rounding toward zero in both units
        {0x1F80, 0x027F}, // 53-bit x87 precision, as Windows x64 starts
        {0x3F80, 0x0B7F}, // rounding down, denormals on
        {0x1D00, 0x0372}, // some exceptions unmasked
        {0xDFBF, 0x007F}, // flush and DAZ already on, 24-bit precision
        {0x9FFF, 0x037F}, // already the guarded state in both units
        {0x9FFF, 0x027F}, // guarded SSE state, another x87 word
        {0x1F80, 0x037F}, // guarded x87 word, another SSE state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mxcsr << " " << c.x87);
        CallerState restoreAfterTest;
        writeMxcsr(c.mxcsr);
        writeX87ControlWord(c.x87);
        uint32_t insideMxcsr;
        uint16_t insideX87;
        {
            HostCallGuard guard;
            insideMxcsr = readMxcsr();
            insideX87 = readX87ControlWord();
        }
        uint32_t afterMxcsr = readMxcsr();
        uint16_t afterX87 = readX87ControlWord();
        EXPECT_EQ(insideMxcsr, 0x9FFFu);
        EXPECT_EQ(insideX87, 0x037F);
        EXPECT_EQ(afterMxcsr, c.mxcsr);
        EXPECT_EQ(afterX87, c.x87);
    }
}

TEST(HostCallGuard, DenormalsFlushedInsideKeptOutside)
{
    CallerState restoreAfterTest;
    writeMxcsr(0x1F80); // the caller lets denormals through
    float outsideProduct = productOfSmallNormal();
    float outsideInput = denormalTimesOne();
    float insideProduct, insideInput;
    {
        HostCallGuard guard;
        insideProduct = productOfSmallNormal();
        insideInput = denormalTimesOne();
    }
    float afterProduct = productOfSmallNormal();
    EXPECT_NE(outsideProduct, 0.0f);
    EXPECT_NE(outsideInput, 0.0f);
    EXPECT_EQ(insideProduct, 0.0f); // flush to zero
    EXPECT_EQ(insideInput, 0.0f);   // denormals are zero
    EXPECT_EQ(afterProduct, outsideProduct);
}

TEST(HostCallGuard, RoundingInsideIsToNearest)
{
    CallerState restoreAfterTest;
    writeMxcsr(0x7F80); // toward zero
    volatile float third = 1.0f;
    volatile float three = 3.0f;
    float outside = third / three;
    float inside;
    {
        HostCallGuard guard;
        inside = third / three;
    }
    // 1/3 rounds up to nearest (0x3EAAAAAB) and down toward zero (0x3EAAAAAA).
    EXPECT_EQ(inside, 1.0f / 3.0f);
    EXPECT_LT(outside, inside);
}

TEST(HostCallGuard, PendingX87ExceptionRaisesNothing)
{
    CallerState restoreAfterTest;
    // Leave an invalid-operation exception pending and unmasked, as a careless
    // caller might: the next waiting x87 instruction would trap.
    writeX87ControlWord(0x037F);
    raiseX87InvalidFlag();
    ASSERT_NE(readX87StatusWord() & 0x01, 0);
    const uint16_t invalidUnmasked = 0x037E;
    __asm__ __volatile__("fldcw %0" : : "m"(invalidUnmasked) : "memory");
    {
        HostCallGuard guard; // must not trap on entry
        EXPECT_EQ(readX87StatusWord() & 0x3F, 0);
        EXPECT_EQ(readX87ControlWord(), 0x037F);
        raiseX87InvalidFlag(); // masked inside: only a flag
    }
    // Back to the caller's word, with nothing left pending that it unmasks.
    EXPECT_EQ(readX87ControlWord(), 0x037E);
    EXPECT_EQ(readX87StatusWord() & 0x3F, 0);
}
