// The checks of the console test hosts that load a real plug-in DLL under
// wine: each failed check prints its place and is counted; the host's main
// reports the counts and exits with 1 when any check failed.
#pragma once

#include <cstdio>
#include <cstring>

namespace hostchecks {

inline int failures = 0;
inline int checks = 0;

} // namespace hostchecks

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        ++hostchecks::checks;                                                                                          \
        if (!(cond)) {                                                                                                 \
            ++hostchecks::failures;                                                                                    \
            std::printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond);                                              \
        }                                                                                                              \
    } while (0)

#define CHECK_TEXT(got, want)                                                                                          \
    do {                                                                                                               \
        ++hostchecks::checks;                                                                                          \
        if (std::strcmp((got), (want)) != 0) {                                                                         \
            ++hostchecks::failures;                                                                                    \
            std::printf("FAILED %s:%d: \"%s\" != \"%s\"\n", __FILE__, __LINE__, (got), (want));                        \
        }                                                                                                              \
    } while (0)
