#!/bin/bash
# Builds and runs every test: native, AddressSanitizer + UndefinedBehaviorSanitizer,
# ThreadSanitizer (threaded tests), libFuzzer targets for a bounded time, and the
# Windows builds (x64 and x86) under wine.
set -uo pipefail
cd "$(dirname "$0")"
tools/setup.sh || exit 1
jobs=$(nproc)
failed=()

elapsed() { echo "$((SECONDS / 60)) min $((SECONDS % 60)) s"; }
step() { echo; echo "=== $* === (at $(elapsed))"; }
build() { # preset [cmake args...]
  local p=$1; shift
  cmake --preset "$p" -DTARROWIN_TESTS=ON "$@" >/dev/null && cmake --build "build/$p" -j "$jobs"
}
run_ctest() { # preset
  ctest --test-dir "build/$1" -j "$jobs" --output-on-failure --no-tests=error || failed+=("$1")
}

step native
if build native; then run_ctest native; else failed+=(native-build); fi

step "asan + ubsan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if build asan; then run_ctest asan; else failed+=(asan-build); fi

step "tsan (threaded tests)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if build tsan "-DTARROWIN_TEST_FILTER=*Threads*"; then run_ctest tsan; else failed+=(tsan-build); fi

step "fuzz (bounded)"
if build fuzz; then
  # The fuzzers run side by side, each for the same bounded time (and ended
  # by force two minutes later, should one input hang).
  seconds=${FUZZ_SECONDS:-30}
  names=(); pids=()
  for f in build/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    n=$(basename "$f"); n=${n#fuzz_}
    corpus=tests/fuzz/corpus/$n; work=build/fuzz/corpus-$n
    mkdir -p "$work"
    timeout -k 10 $((seconds + 120)) "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" \
      ${corpus:+$( [ -d "$corpus" ] && echo "$corpus")} >"build/fuzz/$n.log" 2>&1 &
    names+=("$n"); pids+=($!)
  done
  for i in "${!pids[@]}"; do
    n=${names[$i]}
    if wait "${pids[$i]}"; then echo "fuzz $n: ok"; else echo "fuzz $n: FAILED"; tail -40 "build/fuzz/$n.log"; failed+=("fuzz-$n"); fi
  done
else failed+=(fuzz-build); fi

for p in win64 win32; do
  step "$p under wine"
  if build "$p"; then
    # The build's wine prefix, made before the tests start side by side (a
    # crash in it ends the program at once, see cmake/wine-run.sh).
    cmake/wine-run.sh --prefix "build/$p" || failed+=("$p-prefix")
    export TARROWIN_WINE_DIR="$PWD/build/$p"
    # On the Xvfb display: the prefix's server and background programs, then
    # the tests.
    xvfb-run -a bash -c 'cmake/wine-run.sh --start "$1" && ctest --test-dir "$1" -j "$2" --output-on-failure --no-tests=error' \
      _ "build/$p" "$jobs" || failed+=("$p")
    WINEPREFIX="$PWD/build/$p/wineprefix" wineserver -k 2>/dev/null || true
  else failed+=("$p-build"); fi
done

echo
echo "Test command time: $(elapsed)"
if [ ${#failed[@]} -eq 0 ]; then echo "ALL TEST STAGES PASSED"; exit 0; fi
echo "FAILED STAGES: ${failed[*]}"; exit 1
