// The program that the runner's test (tests/cmake/test-run_test.sh) runs
// through the runner, one test at a time chosen by its filter: each test but
// Fault.None is one way for a run to go wrong that the runner must fail. The
// program has the test main of every test program (tests/support/testmain.h),
// so that the test checks the end of the run that every program has. It is
// not an ordinary test program: run whole, its first fault ends it.

#include "tests/cmake/faultyrun/faults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Crashes in the destructors of static objects, after main has returned and
// the end-of-run record is written, when armed.
struct CrashAtExit {
    bool armed = false;
    ~CrashAtExit()
    {
        if (armed)
            faultyrun::accessViolation();
    }
};
CrashAtExit crashAtExit;

void exitWithZero()
{
    std::_Exit(0);
}

} // namespace

// A clean run, which passes.
TEST(Fault, None)
{
    EXPECT_EQ(1 + 1, 2);
}

// Ends the process at once with code 0: no exit handler runs.
TEST(Fault, QuickExitInTheMiddle)
{
    std::_Exit(0);
}

// Calls exit with code 0 in the middle of the run.
TEST(Fault, ExitInTheMiddle)
{
    std::exit(0);
}

// Passes, then crashes in a static destructor after the record.
TEST(Fault, CrashAfterTheRecord)
{
    crashAtExit.armed = true;
}

// Fails, so the record says code 1, and then an exit handler ends the process
// with code 0.
TEST(Fault, FailedRunThatEndsWithZero)
{
    std::atexit(exitWithZero);
    ADD_FAILURE() << "the failure that the exit code hides";
}

// Skips.
TEST(Fault, Skipped)
{
    GTEST_SKIP() << "a test that does not run in this build";
}
