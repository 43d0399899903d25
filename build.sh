#!/bin/bash
# Builds the plug-in DLLs for Windows (x64 and x86) into out/.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
for preset in dll-win64 dll-win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" --target deliverables
done
mkdir -p out
cp build/dll-win64/deliverables/*.dll build/dll-win32/deliverables/*.dll out/
# The AAX bundle folder (its binary is the same DLL under the bundle's name).
for bundle in build/dll-win64/deliverables/*.aaxplugin; do
  if [ -d "$bundle" ]; then
    rm -rf "out/$(basename "$bundle")"
    cp -r "$bundle" out/
  fi
done
# The VST3 bundle folder: both architectures side by side in one Tarrowin.vst3.
rm -rf out/Tarrowin.vst3
mkdir -p out/Tarrowin.vst3
for preset in dll-win64 dll-win32; do
  cp -r "build/$preset/deliverables/Tarrowin.vst3/." out/Tarrowin.vst3/
done
echo "Plug-in DLLs in $(pwd)/out:"
ls -1 out/*.dll 2>/dev/null | sed 's/^/  /' || echo "  (none yet)"
find out/Tarrowin.vst3 out/*.aaxplugin -type f 2>/dev/null | sed 's/^/  /' || true
