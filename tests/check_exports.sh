#!/bin/sh
# The shared library exports every function its public headers declare (the SORCOM...
# exports and the Sorcom... host functions) and nothing else, and carries a versioned
# SONAME.
set -eu
lib="$1"
include="$2"
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort -u)
bad=$(echo "$defined" | grep -v -E '^(SORCOM[A-Z0-9]*|Sorcom[A-Za-z0-9]*)$' || true)
if [ -n "$bad" ]; then
  echo "unexpected exported symbols:"; echo "$bad"; exit 1
fi
declared=$(cat "$include/sorcom.h" "$include/host.h" | grep -o -E '\b(SORCOM[A-Z0-9]+|Sorcom[A-Z][A-Za-z0-9]*)\(' | tr -d '(' | sort -u)
missing=$(echo "$declared" | while read -r name; do echo "$defined" | grep -qx "$name" || echo "$name"; done)
if [ -n "$missing" ]; then
  echo "declared but not exported:"; echo "$missing"; exit 1
fi
extra=$(echo "$defined" | while read -r name; do echo "$declared" | grep -qx "$name" || echo "$name"; done)
if [ -n "$extra" ]; then
  echo "exported but not declared:"; echo "$extra"; exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
case "$soname" in
  libsorcom.so.[0-9]*) echo "$(echo "$declared" | wc -l) exports ok, SONAME $soname" ;;
  *) echo "bad SONAME: '$soname'"; exit 1 ;;
esac
