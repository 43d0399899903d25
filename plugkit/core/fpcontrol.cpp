#include "plugkit/core/fpcontrol.h"

namespace plugkit {

uint32_t readMxcsr()
{
    uint32_t value;
    __asm__ __volatile__("stmxcsr %0" : "=m"(value) : : "memory");
    return value;
}

void writeMxcsr(uint32_t value)
{
    __asm__ __volatile__("ldmxcsr %0" : : "m"(value) : "memory");
}

uint16_t readX87ControlWord()
{
    uint16_t value;
    __asm__ __volatile__("fnstcw %0" : "=m"(value) : : "memory");
    return value;
}

void writeX87ControlWord(uint16_t value)
{
    // fnclex first: loading a word that unmasks a pending exception would
    // otherwise raise it at the next x87 instruction.
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(value) : "memory");
}

// A register that already holds the wanted value is not written again: the
// loads are the costly part of a guard that wraps every audio block, and in
// the common case (a host that calls with the same state every time) the
// state inside and after the guard is the same either way.
HostCallGuard::HostCallGuard()
{
    savedMxcsr_ = readMxcsr();
    if (savedMxcsr_ != kGuardedMxcsr)
        writeMxcsr(kGuardedMxcsr);
    savedX87ControlWord_ = readX87ControlWord();
    if (savedX87ControlWord_ != kGuardedX87ControlWord)
        writeX87ControlWord(kGuardedX87ControlWord);
}

HostCallGuard::~HostCallGuard()
{
    if (readMxcsr() != savedMxcsr_)
        writeMxcsr(savedMxcsr_);
    if (readX87ControlWord() != savedX87ControlWord_)
        writeX87ControlWord(savedX87ControlWord_);
}

} // namespace plugkit
