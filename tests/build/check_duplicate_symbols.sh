#!/usr/bin/env bash
# Fails when two object files of the project's libraries define the same
# global symbol: the linker takes one of them silently from a static library,
# and the program then runs with the other unit's code or data.
set -euo pipefail
libdir=$1
shopt -s nullglob
libs=("$libdir"/libquarn_*.a)
[ ${#libs[@]} -gt 0 ] || { echo "no libraries in $libdir"; exit 1; }
dups=$(for lib in "${libs[@]}"; do
         case "$lib" in *_tsan.a) continue ;; esac
         nm --defined-only -A "$lib" 2>/dev/null
       done | awk '$(NF-1) ~ /^[TDBR]$/ {print $NF}' | sort | uniq -d)
if [ -n "$dups" ]; then
  echo "Global symbols defined more than once:"
  echo "$dups" | c++filt | head -50
  exit 1
fi
echo "no duplicate global symbols in ${#libs[@]} libraries"
