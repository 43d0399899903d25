#pragma once
// The checks of the test hosts that load a deliverable under wine: each
// failed check is printed with its place, and the counts decide the exit code.

#include <cstdio>
#include <cstring>

namespace hostcheck {

inline int failures = 0;
inline int checks = 0;

// The host's exit code after the checks: 0 when none failed.
inline int summary()
{
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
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
