#!/usr/bin/env bash
# Fails when a source file of a library includes a header of a library above
# it in the layer order (the list in src/CMakeLists.txt, bottom up). The
# program folder (src/glquarn) sits on top and may include every library.
set -euo pipefail
srcdir=$1
shift
layers=("$@")
[ ${#layers[@]} -gt 0 ] || { echo "no layers given"; exit 1; }
declare -A position
for i in "${!layers[@]}"; do position[${layers[$i]}]=$i; done
status=0
checked=0
for lib in "${layers[@]}"; do
  [ -d "$srcdir/$lib" ] || continue
  own=${position[$lib]}
  while IFS=: read -r file line text; do
    used=${text#*\"}
    used=${used%%/*}
    [ -n "${position[$used]+x}" ] || continue
    if [ "${position[$used]}" -gt "$own" ]; then
      echo "$file:$line: $lib includes $used, which is above it: $text"
      status=1
    fi
  done < <(grep -Hn '^#include "[a-z]*/' "$srcdir/$lib"/*.h "$srcdir/$lib"/*.cpp 2>/dev/null || true)
  checked=$((checked + 1))
done
[ $status -eq 0 ] && echo "no include goes up the layers in $checked libraries"
exit $status
