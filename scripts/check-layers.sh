#!/usr/bin/env bash
# Keeps the areas of app/ layered. Exits 1 and names the offending lines when
#   - a file in app/core/ (the ground floor) includes a feature area;
#   - a feature area other than home/ includes home/ (the shell sits on top of the tabs it shows);
#   - feature areas include each other in a ring (shared code belongs in the one that owns it).
# Includes by bare name ("eventfmt.h") count for the area whose folder holds that header.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
app="$root/app"
areas=(home meetings documents tasks account notifications)

# "file:line:area" for every include of a header of one of app/'s areas.
edges() {
  # Every file under app/ as "folder-relative-to-app name", for bare names.
  local index
  index=$(cd "$app" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||')
  (cd "$root" && find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' /dev/null) |
    awk -v index_list="$index" -v areas="^($(IFS='|'; echo "${areas[*]}"))\$" '
      BEGIN {
        n = split(index_list, files, "\n")
        for (i = 1; i <= n; i++) {
          path = files[i]; base = path; sub(/.*\//, "", base)
          have[path] = 1
          if (!(base in owner)) { area = path; sub(/\/.*/, "", area); owner[base] = area }
        }
      }
      {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
        name = rest; sub(/^[^"<]*["<]/, "", name); sub(/[">].*/, "", name)
        sub(/^app\//, "", name)
        rel = substr(file, 5); dir = rel; sub(/\/[^\/]*$/, "", dir)
        area = dir; sub(/\/.*/, "", area)
        target = ""
        if (index(name, "/")) { target = name; sub(/\/.*/, "", target) }
        else if ((dir "/" name) in have) target = area   # the compiler looks beside the file first
        else if (name in owner) target = owner[name]
        if (target != "" && (target == "core" || target ~ areas))
          print file ":" line ":" target
      }'
}

all=$(edges)
fail=0
report() {
  echo "$1"
  printf '%s\n' "$2" | sed 's/^/  /'
  fail=1
}

from_area() { printf '%s\n' "$all" | awk -F: -v a="app/$1/" 'index($1, a) == 1'; }

hits=$(from_area core | awk -F: '$3 != "core"')
[ -n "$hits" ] && report "app/core/ includes a feature area:" "$hits"

hits=""
for a in "${areas[@]}"; do
  [ "$a" = home ] && continue
  h=$(from_area "$a" | awk -F: '$3 == "home"')
  [ -n "$h" ] && hits+="$h"$'\n'
done
hits=${hits%$'\n'}
[ -n "$hits" ] && report "a feature area includes home/, which sits above it:" "$hits"

# Area-to-area edges; tsort names a ring when there is one.
pairs=$(for a in "${areas[@]}"; do
  from_area "$a" | awk -F: -v a="$a" '$3 != a && $3 != "core" { print a, $3 }'
done | sort -u)
if [ -n "$pairs" ]; then
  ring=$(printf '%s\n' "$pairs" | tsort 2>&1 >/dev/null)
  ring=$(printf "%s\n" "$ring" | sed "s/^tsort: //")
  [ -n "$ring" ] && report "feature areas include each other in a ring:" "$ring"$'\n'"$pairs"
fi

[ "$fail" = 0 ] || exit 1
echo "layers: core/ includes no feature area, no area reaches up into home/, no ring between areas"
