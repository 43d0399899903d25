#pragma once
// The main function of every test program (the build compiles it into each
// one). It runs the tests as GoogleTest's own main does, but a run that
// skipped a test, or selected none at all, ends with kSkippedExitCode instead
// of 0 when nothing failed: ctest reports such a program as not run rather
// than passed (the tests are registered with this code as their skip code).
// A failure still ends the run with GoogleTest's failure code.

#include <gtest/gtest.h>

namespace testmain {

constexpr int kSkippedExitCode = 77;

} // namespace testmain

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && (unit.skipped_test_count() > 0 || unit.test_to_run_count() == 0))
        return testmain::kSkippedExitCode;
    return result;
}
