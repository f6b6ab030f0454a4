#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest inside the test environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
jobs=$(nproc)
exec "$root/scripts/with-test-env.sh" ctest --output-on-failure -j"$jobs" "$@"
