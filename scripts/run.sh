#!/usr/bin/env bash
# Sets up, builds, starts the stand-in backend on 127.0.0.1 with demo data, and starts the
# client against it. The backend stops when the client closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
port=${TOVIMBRA_DEV_PORT:-8787}
"$build/bin/devserver" --port "$port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fsS "http://127.0.0.1:$port/api/auth/config" >/dev/null 2>&1 && break
  sleep 0.1
done
TOVIMBRA_API_BASE="http://127.0.0.1:$port" "$build/dist/ostrelin" "$@"
