#!/bin/sh
# Runs a Windows test program under wine, with a prefix private to the build
# folder the program lives in (created on first use, reused afterwards).
prog="$1"; shift
dir=$(cd "$(dirname "$prog")" && pwd)
while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
[ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$prog")" && pwd)
export WINEPREFIX="$dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$prog" in *.exe) ;; *) [ -f "$prog.exe" ] && prog="$prog.exe" ;; esac
exec wine "$prog" "$@"
