#!/usr/bin/env bash
# Cross-builds the Windows host and its tests with mingw-w64 into ${WIN32_BUILD_DIR:-build/win32};
# with the Windows SDK (scripts/build-win32-sdk.sh) also ostrelin.exe and its folder dist/, whose
# data/ui_assets come from the Linux build (${BUILD_DIR:-build}). The main build (scripts/build.sh)
# runs this too when the cross compiler is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WIN32_BUILD_DIR:-$root/build/win32}
if [ ! -f "$build/build.ninja" ]; then
  if sdk=$("$root/scripts/build-win32-sdk.sh" --path); then
    assets=${BUILD_DIR:-$root/build}/dist/data/ui_assets
    [ -d "$assets" ] || { echo "build-win32: no $assets: build the Linux client first (scripts/build.sh)" >&2; exit 1; }
    cmake -S "$root/host/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$sdk/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DTOVIMBRA_WIN32_QT=ON \
      -DTOVIMBRA_UI_ASSETS="$assets" >/dev/null
  else
    echo "build-win32: no Windows SDK at $sdk: the host and its tests only (scripts/build-win32-sdk.sh builds it)" >&2
    cmake -S "$root/host/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/host/win32/mingw-w64.cmake" >/dev/null
  fi
fi
cmake --build "$build" -- "$@"
