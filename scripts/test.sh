#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest inside the test environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The Windows client needs its SDK (Qt and the rest cross-built for Windows): used from the
# cache, TOVIMBRA_WIN32_SDK or ../shared/win32-sdk, else built here (progress module by module)
# when the machine can do it in time; otherwise the Windows client and its tests are left out,
# and this says why. TOVIMBRA_WIN32_SDK_BUILD=1 builds it whatever the machine.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  if "$root/scripts/build-win32-sdk.sh" --path >/dev/null; then
    :
  elif [ "$(nproc)" -lt 4 ] && [ "${TOVIMBRA_WIN32_SDK_BUILD:-}" != 1 ]; then
    echo "test: no Windows SDK (cache, TOVIMBRA_WIN32_SDK or ../shared/win32-sdk), and building one on $(nproc) cores" \
         "takes longer than a CI run may: ostrelin.exe and its tests under Wine are left out" >&2
  elif ! "$root/scripts/build-win32-sdk.sh" -j"$(nproc)" >/dev/null; then
    echo "test: the Windows SDK could not be built (above): ostrelin.exe and its tests under Wine are left out" >&2
  fi
fi
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
jobs=$(nproc)
exec "$root/scripts/with-test-env.sh" ctest --output-on-failure -j"$jobs" "$@"
