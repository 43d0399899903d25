#pragma once
// The checks of the test hosts that load a deliverable under wine: each
// failed check is printed with its place, and the counts decide the exit code.
// A host calls endofrun::watch() first in main and ends with summary(), which
// writes the end-of-run record (tests/support/endofrun.h): a host that does not
// get there, crashed or not, fails under its runner.

#include "tests/support/endofrun.h"

#include <cstdio>
#include <cstring>

namespace hostcheck {

inline int failures = 0;
inline int checks = 0;

// The end of the host's run: its exit code after the checks, 0 when some ran
// and none failed, with the end-of-run record.
inline int summary()
{
    std::printf("%d checks, %d failed\n", checks, failures);
    if (checks == 0)
        std::printf("FAILED: no check ran\n");
    char counts[64];
    std::snprintf(counts, sizeof counts, "checks=%d failed=%d", checks, failures);
    return endofrun::finish(failures == 0 && checks > 0 ? 0 : 1, counts);
}

} // namespace hostcheck

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        ++hostcheck::checks;                                                                                           \
        if (!(cond)) {                                                                                                 \
            ++hostcheck::failures;                                                                                     \
            std::printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond);                                              \
        }                                                                                                              \
    } while (0)

#define CHECK_TEXT(got, want)                                                                                          \
    do {                                                                                                               \
        ++hostcheck::checks;                                                                                           \
        if (std::strcmp((got), (want)) != 0) {                                                                         \
            ++hostcheck::failures;                                                                                     \
            std::printf("FAILED %s:%d: \"%s\" != \"%s\"\n", __FILE__, __LINE__, (got), (want));                        \
        }                                                                                                              \
    } while (0)
