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
//   kUnfinishedExitCode, so that such a run fails also without the runner;
// - on Windows, reports each fatal processor exception (access violation,
//   illegal instruction, stack overflow, integer division by zero, ...) the
//   moment it is raised, in any thread, and ends the program at once with
//   kCrashExitCode. The report comes before any handler on the stack can see
//   the exception: the system (and wine like it) swallows exceptions raised in
//   timer procedures and in some window messages (WM_CAPTURECHANGED sent by
//   ReleaseCapture), and the run would otherwise go on and pass. Exceptions
//   that are raised to be handled (debugger notices, thread names, C++
//   throws) are left alone; no test raises one of the fatal kinds on purpose.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace endofrun {

constexpr const char* kRecordVariable = "TARROWIN_END_OF_RUN";
constexpr const char* kRecordTag = "tarrowin-end-of-run";
// Exit codes of a run that did not finish; neither 0 nor GoogleTest's failure
// code 1.
constexpr int kUnfinishedExitCode = 70;
constexpr int kCrashExitCode = 71;

inline std::atomic<bool> finished{false};
// What the program is doing, named when it ends before the end of its run or
// in a crash report (the running test); null when nothing in particular.
inline std::atomic<const char*> activity{nullptr};

#ifdef _WIN32

// The fatal exceptions' names; null for every other exception code.
inline const char* fatalExceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_IN_PAGE_ERROR:
        return "in-page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "integer overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "datatype misalignment";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case 0xC00002B4: // multiple floating-point faults
    case 0xC00002B5: // multiple floating-point traps
        return "floating-point exception";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return "noncontinuable exception";
    case EXCEPTION_INVALID_DISPOSITION:
        return "invalid disposition";
    case 0xC0000374:
        return "heap corruption";
    case 0xC0000409:
        return "stack buffer overrun";
    default:
        return nullptr;
    }
}

// Text for the crash report, built without the C run-time (whose locks the
// crashing thread may hold) in a fixed buffer.
struct ReportLine {
    char text[320];
    size_t length = 0;

    void add(const char* s)
    {
        while (s && *s && length + 1 < sizeof text)
            text[length++] = *s++;
    }
    void addHex(uint64_t value)
    {
        add("0x");
        int digits = 1;
        while (digits < 16 && (value >> (4 * digits)) != 0)
            ++digits;
        for (int i = digits - 1; i >= 0; --i)
            if (length + 1 < sizeof text)
                text[length++] = "0123456789abcdef"[(value >> (4 * i)) & 0xF];
    }
};

inline LONG CALLBACK fatalExceptionHandler(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    const char* name = fatalExceptionName(record->ExceptionCode);
    if (name == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    ReportLine line;
    line.add("\nFATAL: ");
    line.add(name);
    line.add(" (exception ");
    line.addHex(record->ExceptionCode);
    line.add(") at ");
    line.addHex(uint64_t(uintptr_t(record->ExceptionAddress)));
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        line.add(kind == 0 ? ", reading " : kind == 1 ? ", writing " : ", executing ");
        line.addHex(uint64_t(record->ExceptionInformation[1]));
    }
    line.add(", thread ");
    line.addHex(GetCurrentThreadId());
    if (const char* what = activity.load()) {
        line.add(", in ");
        line.add(what);
    }
    line.add("; the program ends here\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, DWORD(line.length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(kCrashExitCode));
    return EXCEPTION_CONTINUE_SEARCH;
}

#endif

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
#ifdef _WIN32
    AddVectoredExceptionHandler(1, fatalExceptionHandler);
#endif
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
