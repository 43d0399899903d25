#pragma once
// How a test program shows that it finished its run, and how it ends when it
// cannot: shared by the test main (tests/support/testmain.h) and the console
// test hosts (tests/support/hostcheck.h).
//
// The end-of-run record. The runner that ctest calls (cmake/test-run.sh) names
// a file in the environment variable TARROWIN_END_OF_RUN. A program that
// reaches the end of its run writes one line there,
//     tarrowin-end-of-run code=<its exit code> <its counts>
// and then returns that code. The runner fails a program that left no record,
// or whose exit code is not the recorded one, whatever the code says: a
// program that called exit in the middle of its tests, was ended by a signal,
// or crashed where something swallowed the crash never writes the record, and
// one that crashed after writing it (a static destructor, a sanitizer's check
// at exit) ends with another code.
//
// watch(), the first call in main, also
// - makes stdout and stderr unbuffered, so that what was printed before a
//   crash is not lost with the process;
// - ends a program that calls exit before its run has finished with
//   kUnfinishedExitCode, so that such a run fails also without the runner.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace endofrun {

constexpr const char* kRecordVariable = "TARROWIN_END_OF_RUN";
constexpr const char* kRecordTag = "tarrowin-end-of-run";
// The exit code of a run that did not finish; neither 0 nor the skip code 77.
constexpr int kUnfinishedExitCode = 70;

inline std::atomic<bool> finished{false};
// What the program is doing, named when it ends before the end of its run
// (the running test); null when nothing in particular.
inline std::atomic<const char*> activity{nullptr};

// Called through atexit: exit before the end of the run (in the middle of a
// test, or a return from main that did not pass finish) fails the program.
inline void exitedBeforeTheEnd()
{
    if (finished.load())
        return;
    std::fprintf(stderr, "\nFAILED: the program exited before the end of its run%s%s\n", activity.load() ? ", in " : "",
                 activity.load() ? activity.load() : "");
    std::_Exit(kUnfinishedExitCode);
}

// The first call in main.
inline void watch()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::atexit(exitedBeforeTheEnd);
}

// The end of the run: writes the record (when the runner asked for one) with
// code and the counts, a short text such as "checks=40 failed=0", and returns
// code, the program's exit code.
inline int finish(int code, const char* counts)
{
    finished.store(true);
    const char* path = std::getenv(kRecordVariable);
    if (path == nullptr || *path == 0)
        return code;
    FILE* file = std::fopen(path, "w");
    bool written = file != nullptr && std::fprintf(file, "%s code=%d %s\n", kRecordTag, code, counts) > 0;
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "FAILED: cannot write the end-of-run record %s\n", path);
    return code;
}

} // namespace endofrun
