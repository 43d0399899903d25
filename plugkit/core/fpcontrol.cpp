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

HostCallGuard::HostCallGuard()
{
    m_savedMxcsr = readMxcsr();
    writeMxcsr(kGuardedMxcsr);
    m_savedX87ControlWord = readX87ControlWord();
    writeX87ControlWord(kGuardedX87ControlWord);
}

HostCallGuard::~HostCallGuard()
{
    writeMxcsr(m_savedMxcsr);
    writeX87ControlWord(m_savedX87ControlWord);
}

} // namespace plugkit
