#!/bin/sh
# The rooms of src/ in their one order, lowest first: a file may include headers of its
# own room and of rooms before it, never of a room after it, so no include runs back up
# and none forms a circle. The emulator is apart: only the virtual devices, the state files
# of their emulated synths, and the host functions and test hooks that reach the emulated
# synths through them include it.
set -eu
src="$1/src"
order="base resources platform/files platform/midi platform wave transport bank frame synth sample bankfile api service"
rank() {
  i=0
  for r in $order; do
    [ "$r" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}
# The room of a path under src/: platform/files and platform/midi are rooms of their own.
room_of() {
  case "$1" in
    platform/files/*) echo platform/files ;;
    platform/midi/*) echo platform/midi ;;
    *) echo "${1%%/*}" ;;
  esac
}
bad=0
for file in $(cd "$src" && find . -name '*.h' -o -name '*.cc' | sed 's|^\./||' | sort); do
  from=$(room_of "$file")
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "src/$file: its room '$from' has no place in the order"; bad=1; continue
  fi
  for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$src/$file"); do
    case "$included" in
      sorcom/*) continue ;;
      emulator/*)
        case "$file" in
          platform/midi/virtual_midi.*|platform/midi/emulated_synth_state.*) continue ;;
          api/host_virtual_exports.cc|api/test_hook_exports.cc|api/library.cc) continue ;;
        esac
        echo "src/$file includes $included: the emulator is reached only through the virtual devices"
        bad=1; continue ;;
    esac
    to=$(room_of "$included")
    to_rank=$(rank "$to")
    if [ "$to_rank" -lt 0 ]; then
      echo "src/$file includes $included, of no room in the order"; bad=1
    elif [ "$to_rank" -gt "$from_rank" ]; then
      echo "src/$file ($from) includes $included ($to), a room above it"; bad=1
    fi
  done
done
[ "$bad" -eq 0 ] && echo "every include runs down: $order"
exit "$bad"
