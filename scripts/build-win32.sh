#!/usr/bin/env bash
# Cross-builds the Windows host and its tests with mingw-w64 into ${WIN32_BUILD_DIR:-build/win32}.
# The main build (scripts/build.sh) runs this too when the cross compiler is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WIN32_BUILD_DIR:-$root/build/win32}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/host/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/host/win32/mingw-w64.cmake" >/dev/null
fi
cmake --build "$build" -- "$@"
