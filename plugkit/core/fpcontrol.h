#pragma once
// Floating-point control around host entries. Hosts call in with whatever
// floating-point state their own code left; the system's DSP and drawing code
// want denormals flushed, rounding to nearest and every exception masked.
#include <cstdint>

namespace plugkit {

// The SSE control and status register (MXCSR) of the calling thread.
uint32_t readMxcsr();
void writeMxcsr(uint32_t value);

// The x87 control word of the calling thread. The no-wait forms are used
// throughout, so an x87 exception left pending by the caller raises nothing.
uint16_t readX87ControlWord();
// Clears pending x87 exceptions, then loads the control word.
void writeX87ControlWord(uint16_t value);

// MXCSR inside the guard: flush-to-zero and denormals-are-zero, rounding to
// nearest, all six exceptions masked (the six status flags written as set).
constexpr uint32_t kGuardedMxcsr = 0x9FFF;
// x87 control word inside the guard: all exceptions masked, 64-bit precision,
// rounding to nearest.
constexpr uint16_t kGuardedX87ControlWord = 0x037F;

// A scope that sets both control registers of the calling thread on entry and
// gives the caller's values back on exit.
class HostCallGuard {
public:
    HostCallGuard();
    ~HostCallGuard();

    HostCallGuard(const HostCallGuard&) = delete;
    HostCallGuard& operator=(const HostCallGuard&) = delete;

private:
    uint32_t savedMxcsr_;
    uint16_t savedX87ControlWord_;
};

} // namespace plugkit
