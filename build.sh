#!/bin/bash
# Builds the plug-in DLLs for Windows (x64 and x86) into out/.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
for preset in win64 win32; do
  cmake --preset "$preset" -DTARROWIN_TESTS=OFF >/dev/null
  cmake --build "build/$preset" --target deliverables
done
mkdir -p out
cp build/win64/deliverables/*.dll build/win32/deliverables/*.dll out/ 2>/dev/null || true
echo "Plug-in DLLs in $(pwd)/out:"
ls -1 out/*.dll 2>/dev/null | sed 's/^/  /' || echo "  (none yet)"
