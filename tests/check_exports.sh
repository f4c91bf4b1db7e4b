#!/bin/sh
# A shared library exports every function the given headers declare (the SORCOM...
# exports and the Sorcom... functions) and nothing else, and libsorcom.so carries a
# versioned SONAME.
#   check_exports.sh LIBRARY HEADER...
set -eu
lib="$1"
shift
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort -u)
bad=$(echo "$defined" | grep -v -E '^(SORCOM[A-Z0-9]*|Sorcom[A-Za-z0-9]*)$' || true)
if [ -n "$bad" ]; then
  echo "unexpected exported symbols:"; echo "$bad"; exit 1
fi
declared=$(cat "$@" | grep -o -E '\b(SORCOM[A-Z0-9]+|Sorcom[A-Z][A-Za-z0-9]*)\(' | tr -d '(' | sort -u)
missing=$(echo "$declared" | while read -r name; do echo "$defined" | grep -qx "$name" || echo "$name"; done)
if [ -n "$missing" ]; then
  echo "declared but not exported:"; echo "$missing"; exit 1
fi
extra=$(echo "$defined" | while read -r name; do echo "$declared" | grep -qx "$name" || echo "$name"; done)
if [ -n "$extra" ]; then
  echo "exported but not declared in $*:"; echo "$extra"; exit 1
fi
count=$(echo "$declared" | wc -l)
case "$(basename "$lib")" in
  libsorcom.so*)
    soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    case "$soname" in
      libsorcom.so.[0-9]*) echo "$count exports ok, SONAME $soname" ;;
      *) echo "bad SONAME: '$soname'"; exit 1 ;;
    esac ;;
  *) echo "$count exports ok" ;;
esac
