#!/bin/sh
# Runs a Windows test program under wine, with a prefix private to the build
# folder the program lives in (created on first use, reused afterwards).
# "wine-run.sh --prefix <build folder>" only makes that folder's prefix.
# "wine-run.sh --start <build folder>", on the display that the programs will
# use, also starts the prefix's wine server, to run until "wineserver -k", and
# the prefix's own background programs (services, desktop), apart from the
# caller's output. Otherwise the first test program starts them, they keep its
# output open until the last program has ended, and ctest, which waits for the
# end of the output, counts all that time as the first program's.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Creates the prefix once (the test programs of one build may start side by
# side, so under a lock). A program that crashes must end at once with a
# failure: wine's crash debugger prints its report and ends the program, but by
# default it also shows a dialog first, which waits forever on a display that
# nobody watches; the prefix switches that dialog off.
make_prefix() {
  [ -f "$WINEPREFIX/.tarrowin-prefix" ] && return 0
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarrowin-prefix" ]; then
      wineboot -i >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
        { echo "wine-run.sh: cannot set up the prefix $WINEPREFIX" >&2; exit 1; }
      # Let the server end, so that the programs get a server of their own
      # display.
      wineserver -w
      touch "$WINEPREFIX/.tarrowin-prefix"
    fi
  ) 9>"$WINEPREFIX.lock"
}

if [ "$1" = --prefix ] || [ "$1" = --start ]; then
  export WINEPREFIX="$(cd "$2" && pwd)/wineprefix"
  make_prefix || exit 1
  if [ "$1" = --start ]; then
    # A server left from an earlier run would belong to another display.
    wineserver -k 2>/dev/null
    wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    wine wineboot </dev/null >/dev/null 2>&1
  fi
  exit 0
fi

prog="$1"; shift
dir=$(cd "$(dirname "$prog")" && pwd)
while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
[ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$prog")" && pwd)
export WINEPREFIX="$dir/wineprefix"
make_prefix || exit 1
case "$prog" in *.exe) ;; *) [ -f "$prog.exe" ] && prog="$prog.exe" ;; esac
exec wine "$prog" "$@"
