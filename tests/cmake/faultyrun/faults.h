#pragma once
// The faults of the runner's test program (tests/cmake/test-run_test.sh runs
// it one fault at a time through cmake/test-run.sh and checks the verdicts).

#include <cstdint>

namespace faultyrun {

// A write to an address that is never mapped: an access violation (SIGSEGV).
// The address is read at run time, so the compiler cannot see the fault coming
// and put another instruction in its place.
inline void accessViolation()
{
    static volatile uintptr_t unmapped = 8;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
}

} // namespace faultyrun
