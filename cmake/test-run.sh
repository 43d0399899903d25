#!/bin/sh
# Runs one test program for ctest: test-run.sh <program> [arguments...].
# A Windows program (<name>.exe) runs under wine through cmake/wine-run.sh in
# the same process chain (no other wine process is started for it).
#
# The program passes only if it finished its run: it writes its end-of-run
# record (tests/support/endofrun.h) into the file this script names in
# TARROWIN_END_OF_RUN, and ends with the exit code the record gives. A program
# that leaves no record (it called exit in the middle of its tests, was ended
# by a signal or a sanitizer, or crashed where something swallowed the crash)
# or ends with another code (it crashed after writing the record) fails,
# whatever its exit code said. A run that finished fails too when its record
# says it skipped a test, selected none, or (a console test host) made no
# check: a test that cannot run in a build is left out of that build, never
# skipped in it. Otherwise the program's own code is the result: 0 passed,
# anything else failed. The runner's own test is tests/cmake/test-run_test.sh.
prog="$1"
shift
record=$(mktemp "${TMPDIR:-/tmp}/tarrowin-end-of-run.XXXXXX") || exit 1
case "$prog" in
*.exe)
  # The program sees the file through wine's drive Z:, the root folder.
  TARROWIN_END_OF_RUN="Z:$(printf '%s' "$record" | tr / '\\')"
  export TARROWIN_END_OF_RUN
  "$(dirname "$0")/wine-run.sh" "$prog" "$@"
  ;;
*)
  TARROWIN_END_OF_RUN="$record"
  export TARROWIN_END_OF_RUN
  "$prog" "$@"
  ;;
esac
code=$?
# (A Windows program ends the line with a carriage return too.)
line=$(head -n 1 "$record" | tr -d '\r')
rm -f "$record"

name=$(basename "$prog")
case "$line" in
"tarrowin-end-of-run code=$code "*)
  counts=" ${line#"tarrowin-end-of-run code=$code "} "
  case "$counts" in
  *" selected=0 "*)
    echo "FAILED: $name selected no test" >&2
    exit 1
    ;;
  *" skipped=0 "*) ;;
  *" skipped="*)
    skipped=${counts##* skipped=}
    skipped=${skipped%% *}
    [ "$skipped" = 1 ] && tests=test || tests=tests
    echo "FAILED: $name skipped $skipped $tests" >&2
    exit 1
    ;;
  *" checks=0 "*)
    echo "FAILED: $name made no check" >&2
    exit 1
    ;;
  esac
  exit "$code"
  ;;
esac
if [ -z "$line" ]; then
  how="exit code $code"
  if [ "$code" -gt 128 ] && [ "$code" -lt 160 ]; then
    how="ended by signal $((code - 128)) ($(kill -l "$((code - 128))" 2>/dev/null))"
  fi
  echo "FAILED: $name did not finish its run ($how, no end-of-run record)" >&2
else
  echo "FAILED: $name ended with exit code $code after its end-of-run record: $line" >&2
fi
exit 1
