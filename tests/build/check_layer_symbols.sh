#!/usr/bin/env bash
# Fails when a library of the project refers to a symbol that only a library
# above it in the layer order defines (an upward call that bypasses the
# headers, e.g. through a local extern declaration). The layers come bottom
# up, as listed in src/CMakeLists.txt.
set -euo pipefail
libdir=$1
shift
layers=("$@")
[ ${#layers[@]} -gt 0 ] || { echo "no layers given"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for lib in "${layers[@]}"; do
  a="$libdir/libquarn_$lib.a"
  [ -f "$a" ] || { : > "$tmp/def_$lib"; : > "$tmp/und_$lib"; continue; }
  nm --defined-only "$a" 2>/dev/null | awk '$2 ~ /^[TDBRVWu]$/ {print $3}' | sort -u > "$tmp/def_$lib"
  nm -u "$a" 2>/dev/null | awk '{print $2}' | sort -u > "$tmp/und_$lib"
done
status=0
for i in "${!layers[@]}"; do
  low=${layers[$i]}
  for j in "${!layers[@]}"; do
    [ "$j" -gt "$i" ] || continue
    high=${layers[$j]}
    up=$(comm -12 "$tmp/und_$low" "$tmp/def_$high" | comm -23 - "$tmp/def_$low")
    if [ -n "$up" ]; then
      echo "quarn_$low refers to symbols of quarn_$high, which is above it:"
      echo "$up" | c++filt | head -20
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "no library refers to a library above it (${#layers[@]} layers)"
exit $status
