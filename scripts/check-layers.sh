#!/usr/bin/env bash
# The ground floor (app/core/) may use nothing from the feature areas above it. Exits 1 and
# names the offending lines when a file in app/core/ includes a feature area.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
areas='home|meetings|documents|tasks|account|notifications'
hits=$(grep -rnE "#include +[\"<](app/)?($areas)/" "$root/app/core" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "app/core/ includes a feature area:"
  echo "$hits"
  exit 1
fi
echo "layers: app/core/ includes no feature area"
