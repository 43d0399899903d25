#!/bin/sh
# The runner's test: test-run_test.sh <runner> <faulty program>.
# Runs the faulty program (tests/cmake/faultyrun/) through the runner
# (cmake/test-run.sh, which runs a Windows program under wine) once for each
# row of the table below, the row's fault chosen by the program's test filter,
# and fails unless the runner passes the clean run and fails every faulty one
# with the reason the row gives. Each wrong verdict is reported with the fault
# it missed and the run's output.
runner="$1"
prog="$2"
out=$(mktemp "${TMPDIR:-/tmp}/tarrowin-runner-test.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
rows=0
wrong=0

# row <pass|fail> <text the failing run prints> <fault> <filter>
row() {
  want=$1 reason=$2 fault=$3 filter=$4
  rows=$((rows + 1))
  echo "run $rows: $fault"
  "$runner" "$prog" --gtest_brief=1 "--gtest_filter=$filter" >"$out" 2>&1
  code=$?
  verdict=
  if [ "$want" = pass ] && [ "$code" -ne 0 ]; then
    verdict="the runner failed it (code $code); it must pass"
  elif [ "$want" = fail ] && [ "$code" -eq 0 ]; then
    verdict="the runner passed it; it must fail"
  elif [ "$want" = fail ] && ! grep -qF -- "$reason" "$out"; then
    verdict="the run failed (code $code) without saying \"$reason\""
  fi
  if [ -n "$verdict" ]; then
    wrong=$((wrong + 1))
    echo "WRONG VERDICT: $fault: $verdict. The run's output:"
    sed 's/^/  | /' "$out"
  fi
}

row pass "" "a clean run" "Fault.None"
row fail "did not finish its run (exit code 0," "_Exit(0) in the middle of the run" "Fault.QuickExitInTheMiddle"
row fail "did not finish its run (exit code 70," "exit(0) in the middle of the run" "Fault.ExitInTheMiddle"
row fail "after its end-of-run record: tarrowin-end-of-run code=0 " \
  "a crash in a static destructor after the end-of-run record" "Fault.CrashAfterTheRecord"
row fail "ended with exit code 0 after its end-of-run record: tarrowin-end-of-run code=1 " \
  "a failed run whose exit code, set after the record, is 0" "Fault.FailedRunThatEndsWithZero"
row fail "skipped 1 test" "a test that skipped" "Fault.Skipped"
row fail "selected no test" "a filter that selects no test" "NoSuchSuite.NoSuchTest"
case "$prog" in
*.exe)
  # Exceptions that the system and wine swallow; the program's exception
  # handler must end the run at once with code 71.
  row fail "did not finish its run (exit code 71," "an access violation in a timer procedure" \
    "Fault.CrashInTimerProcedure"
  row fail "did not finish its run (exit code 71," \
    "an access violation in WM_CAPTURECHANGED sent by ReleaseCapture" "Fault.CrashInCaptureChanged"
  ;;
esac

if [ "$wrong" -ne 0 ]; then
  echo "FAILED: the runner judged $wrong of $rows runs wrongly"
  exit 1
fi
echo "the runner judged all $rows runs rightly"
