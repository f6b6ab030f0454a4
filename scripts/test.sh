#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest inside the test environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The Windows client needs its SDK (Qt and the rest cross-built for Windows), from the cache,
# TOVIMBRA_WIN32_SDK or ../shared/win32-sdk (an archive is unpacked into the cache, seconds).
# An SDK that is there must work: a broken archive fails the run rather than quietly leaving the
# Windows client out. Building one takes hours on two cores, so it is built here only when asked
# (TOVIMBRA_WIN32_SDK_BUILD=1); with none at all, ostrelin.exe and its tests under Wine are left
# out, and this says so.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  shared_sdk=$(cd "$root/.." && pwd)/shared/win32-sdk
  given=""
  if [ -n "${TOVIMBRA_WIN32_SDK:-}" ]; then
    given=$TOVIMBRA_WIN32_SDK
  elif [ -f "$shared_sdk/.complete" ] || compgen -G "$shared_sdk/*.tar.xz" >/dev/null; then
    given=$shared_sdk
  fi
  if [ -n "$given" ]; then
    "$root/scripts/build-win32-sdk.sh" --path >/dev/null || {
      echo "test: the Windows SDK in $given cannot be used (above)" >&2; exit 1; }
  elif "$root/scripts/build-win32-sdk.sh" --path >/dev/null; then
    :
  elif [ "${TOVIMBRA_WIN32_SDK_BUILD:-}" != 1 ]; then
    echo "test: no Windows SDK (cache, TOVIMBRA_WIN32_SDK or ../shared/win32-sdk): ostrelin.exe and its tests" \
         "under Wine are left out (scripts/build-win32-sdk.sh builds it, or TOVIMBRA_WIN32_SDK_BUILD=1 here)" >&2
  elif ! "$root/scripts/build-win32-sdk.sh" -j"$(nproc)" >/dev/null; then
    echo "test: the Windows SDK could not be built (above)" >&2; exit 1
  fi
fi
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
jobs=$(nproc)
exec "$root/scripts/with-test-env.sh" ctest --output-on-failure -j"$jobs" "$@"
