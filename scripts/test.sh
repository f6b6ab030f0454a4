#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest inside the test environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The Windows client needs its SDK (Qt and the rest cross-built for Windows), from the cache,
# TOVIMBRA_WIN32_SDK or ../shared/win32-sdk. Building one takes the better part of an hour on
# a quiet machine, so it is built here only when asked (TOVIMBRA_WIN32_SDK_BUILD=1); without
# one, ostrelin.exe and its tests under Wine are left out, and this says why.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  if "$root/scripts/build-win32-sdk.sh" --path >/dev/null; then
    :
  elif [ "${TOVIMBRA_WIN32_SDK_BUILD:-}" != 1 ]; then
    echo "test: no Windows SDK (cache, TOVIMBRA_WIN32_SDK or ../shared/win32-sdk): ostrelin.exe and its tests" \
         "under Wine are left out (scripts/build-win32-sdk.sh builds it, or TOVIMBRA_WIN32_SDK_BUILD=1 here)" >&2
  elif ! "$root/scripts/build-win32-sdk.sh" -j"$(nproc)" >/dev/null; then
    echo "test: the Windows SDK could not be built (above): ostrelin.exe and its tests under Wine are left out" >&2
  fi
fi
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
jobs=$(nproc)
exec "$root/scripts/with-test-env.sh" ctest --output-on-failure -j"$jobs" "$@"
