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
    m_savedMxcsr = readMxcsr();
    if (m_savedMxcsr != kGuardedMxcsr)
        writeMxcsr(kGuardedMxcsr);
    m_savedX87ControlWord = readX87ControlWord();
    if (m_savedX87ControlWord != kGuardedX87ControlWord)
        writeX87ControlWord(kGuardedX87ControlWord);
}

HostCallGuard::~HostCallGuard()
{
    if (readMxcsr() != m_savedMxcsr)
        writeMxcsr(m_savedMxcsr);
    if (readX87ControlWord() != m_savedX87ControlWord)
        writeX87ControlWord(m_savedX87ControlWord);
}

} // namespace plugkit
