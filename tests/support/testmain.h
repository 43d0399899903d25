#pragma once
// The main function of every test program (the build compiles it into each
// one). It runs the tests as GoogleTest's own main does, but a run fails (with
// GoogleTest's failure code) also when it skipped a test, selected none at
// all, or did not bring every selected test to its end: a test that cannot
// run in a build is left out of that build, never skipped in it.
//
// The run ends with the end-of-run record (tests/support/endofrun.h): a
// program that does not get there fails under its runner, whatever its exit
// code. On Windows a fatal exception anywhere ends the program at once with a
// report that names the running test.

#include "tests/support/endofrun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testmain {

// Keeps the name of the running test, for a run that ends before its end and
// for the crash report, and names each test that skipped.
class RunningTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override
    {
        endofrun::activity.store(nullptr);
        std::snprintf(name_, sizeof name_, "%s.%s", test.test_suite_name(), test.name());
        endofrun::activity.store(name_);
    }
    void OnTestEnd(const testing::TestInfo& test) override
    {
        endofrun::activity.store(nullptr);
        if (test.result() != nullptr && test.result()->Skipped())
            std::fprintf(stderr, "FAILED: %s.%s skipped\n", test.test_suite_name(), test.name());
    }

private:
    char name_[256] = {};
};

} // namespace testmain

int main(int argc, char** argv)
{
    endofrun::watch();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    unit.listeners().Append(new testmain::RunningTest);
    int result = RUN_ALL_TESTS();
    const int selected = unit.test_to_run_count();
    const int ended = unit.successful_test_count() + unit.failed_test_count() + unit.skipped_test_count();
    if (result == 0 && ended != selected && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "FAILED: %d tests selected, %d came to their end\n", selected, ended);
        result = 1;
    }
    if (result == 0 && unit.skipped_test_count() > 0)
        result = 1; // each skipped test was named as it ended
    if (result == 0 && selected == 0 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "FAILED: no test selected\n");
        result = 1;
    }
    char counts[160];
    std::snprintf(counts, sizeof counts, "selected=%d ended=%d failed=%d skipped=%d", selected, ended,
                  unit.failed_test_count(), unit.skipped_test_count());
    return endofrun::finish(result, counts);
}
