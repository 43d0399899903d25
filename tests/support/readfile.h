#pragma once
// Reading a whole data file, for tests, fuzz targets and benchmarks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Appends the bytes of the file at path to out; false when it cannot be opened.
inline bool readWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

} // namespace testsupport
