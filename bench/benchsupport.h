#pragma once
// What the adapter benchmarks share: the least of the repetitions as a
// statistic, and the process's resident and peak memory.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchsupport {

// The least of the repetitions: the figure least disturbed by other work on the machine.
inline double minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

inline long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

} // namespace benchsupport
