#!/bin/sh
# Installs the build, stripped, into a temporary prefix and checks what an application
# finds there: the shared object with its SONAME link, the headers, sorcom.pc (its prefix
# relative to its place, without a doubled slash), the CMake package, the tool with the
# manual pages of sorcom, sorcomd and sorcom-synth and its bash and zsh completion, the
# documentation in PREFIX/share/doc/sorcom, the service sorcomd in PREFIX/libexec/sorcom and
# the default bank in PREFIX/share/sorcom, where the installed library finds it; no
# installed program or library carries debug information or a symbol table. Then builds the C
# example against the installed files and runs it twice, once built through pkg-config
# and once through find_package(sorcom), and once more through the service: with a socket
# of its own, the example starts the installed sorcomd and gets its answers from it.
#   check_install.sh BUILD_DIR SOURCE_DIR [EXTRA_C_FLAGS]
set -eu
# The programs run here keep the library state in their own process, but for the one run
# through the service.
export SORCOM_SERVICE=off
build="$1"
source="$2"
cflags="${3:-}"
tmp=$(mktemp -d)
socket="$tmp/run/sorcomd.socket"
# The service started here ends with the check, whatever its outcome (its pid is in the
# lock file beside its socket).
stop_service() {
  [ -s "$socket.lock" ] || return 0
  pid=$(cat "$socket.lock")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
}
trap 'stop_service; rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
pc=$(find "$prefix" -name sorcom.pc | head -n1)
[ -n "$pc" ] || fail "no sorcom.pc installed"
libdir=$(dirname "$(dirname "$pc")")
[ -f "$libdir/libsorcom.so.1.0.0" ] || fail "no libsorcom.so.1.0.0 in $libdir"
[ "$(readlink "$libdir/libsorcom.so.1")" = libsorcom.so.1.0.0 ] || fail "libsorcom.so.1 is not the SONAME link"
[ -L "$libdir/libsorcom.so" ] || fail "no development link libsorcom.so"
readelf -d "$libdir/libsorcom.so.1.0.0" | grep -q 'SONAME.*\[libsorcom.so.1\]' || fail "SONAME is not libsorcom.so.1"
for header in sorcom.h host.h emulator.h; do
  [ -f "$prefix/include/sorcom/$header" ] || fail "no $header in $prefix/include/sorcom"
done
[ -z "$(find "$prefix" -name 'test_hooks.h' -o -name 'libsorcom_testing*')" ] ||
  fail "the tests' hooks were installed"
[ -f "$libdir/cmake/sorcom/sorcomConfig.cmake" ] || fail "no CMake package"
[ -x "$prefix/bin/sorcom" ] || fail "no sorcom binary"
[ -x "$prefix/libexec/sorcom/sorcomd" ] || fail "no sorcomd in $prefix/libexec/sorcom"
[ -f "$prefix/share/sorcom/ROM.SBF" ] || fail "no ROM.SBF in $prefix/share/sorcom"
[ ! -e "$libdir/sorcomd" ] && [ ! -e "$libdir/ROM.SBF" ] || fail "sorcomd or ROM.SBF left in $libdir"
for page in sorcom sorcomd sorcom-synth; do
  file="$prefix/share/man/man1/$page.1"
  title=$(echo "$page" | tr a-z A-Z)
  grep -Eq "^\.TH $title 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"sorcom [0-9]+\.[0-9]+\.[0-9]+\"" "$file" ||
    fail "no dated, versioned manual page $file"
  grep -q '^\.SH SEE ALSO' "$file" || fail "no SEE ALSO in $file"
done
for elf in "$prefix/bin/sorcom" "$prefix/bin/sorcom-synth" "$prefix/libexec/sorcom/sorcomd" \
  "$libdir/libsorcom.so.1.0.0"; do
  if readelf -S "$elf" | grep -Eq '\.(debug_info|symtab) '; then fail "$elf is not stripped"; fi
done
! grep -q '//' "$pc" || fail "a doubled slash in $pc"
[ "$(cd "$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --variable=prefix sorcom)" && pwd -P)" = \
  "$(cd "$prefix" && pwd -P)" ] || fail "the prefix of $pc is not $prefix"
for doc in README.md application-guide.md architecture.md panel.md examples/first_steps.c; do
  [ -f "$prefix/share/doc/sorcom/$doc" ] || fail "no $doc in $prefix/share/doc/sorcom"
done
[ -f "$prefix/share/zsh/site-functions/_sorcom" ] || fail "no zsh completion"
# The installed bash completion completes through the installed tool.
words=$(bash -c 'source "$1/share/bash-completion/completions/sorcom"
  COMP_WORDS=("$1/bin/sorcom" volu); COMP_CWORD=1; _sorcom; echo "${COMPREPLY[*]}"' sh "$prefix")
[ "$words" = volume ] || fail "the installed bash completion gave '$words'"
# The systemd user units: the socket where programs look for the service, the service as
# installed.
units="$prefix/lib/systemd/user"
grep -qx 'ListenStream=%t/sorcom/sorcomd.socket' "$units/sorcomd.socket" || fail "no sorcomd.socket unit in $units"
grep -qx "ExecStart=$prefix/libexec/sorcom/sorcomd" "$units/sorcomd.service" || fail "sorcomd.service does not start $prefix/libexec/sorcom/sorcomd"

# Runs a program in a settings directory of its own, from the examples directory (where
# the WAV file is); the library comes from the prefix alone.
run() {
  win="$tmp/win-$1"
  mkdir -p "$win"
  shift
  (cd "$source/examples" && SORCOM_WINDIR="$win" SORCOM_MODULE_DIR="$win" LD_LIBRARY_PATH="$libdir" "$@")
}
expect_example_output() {
  out="$1"
  echo "$out" | grep -qx 'synth 0: Sorvello 1' || fail "no synth in: $out"
  echo "$out" | grep -q '^sample 330: pluck-a4.wav, 22050 Hz, 16 bits$' || fail "no sample in: $out"
  echo "$out" | grep -q '^progress: 100%$' || fail "no progress in: $out"
  echo "$out" | grep -qx 'program 0: keymap 130, sample header 330' || fail "no program in: $out"
  echo "$out" | grep -qx 'program 0: pluck-a4.wav' || fail "the program is not listed in: $out"
}

export PKG_CONFIG_PATH="$(dirname "$pc")"
# shellcheck disable=SC2046,SC2086
cc $cflags -Wall -Wextra -Werror -o "$tmp/first_steps_pc" "$source/examples/first_steps.c" $(pkg-config --cflags --libs sorcom)
expect_example_output "$(run pc "$tmp/first_steps_pc")"

cmake -S "$source/examples" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
expect_example_output "$(run cmake "$tmp/cmake-build/first_steps")"

# The installed tool finds its library through its own run path.
(SORCOM_WINDIR="$tmp/win-pc" SORCOM_MODULE_DIR="$tmp/win-pc" XDG_STATE_HOME="$tmp/state" "$prefix/bin/sorcom" synths) |
  grep -q 'Sorvello 1' || fail "the installed sorcom does not run"
# Through the service: the program starts the installed sorcomd (from the library's
# directory) at its own socket, and the answers come from that process.
out=$(SORCOM_SERVICE="$socket" XDG_STATE_HOME="$tmp/state-service" run service "$tmp/first_steps_pc") || fail "the example failed through the service: $out"
expect_example_output "$out"
[ -s "$socket.lock" ] || fail "no service started at $socket"
service_exe=$(readlink "/proc/$(cat "$socket.lock")/exe") || fail "the service is not running"
[ "$service_exe" = "$(readlink -f "$prefix/libexec/sorcom/sorcomd")" ] || fail "the service running is $service_exe, not the installed sorcomd"
stop_service
# The installed library and service find the default bank in PREFIX/share/sorcom: a reset
# loads it (and names it as the bank last loaded), in the tool's process and through the
# service.
for side in off "$socket"; do
  mkdir -p "$tmp/win-rom"
  bank=$(SORCOM_SERVICE="$side" SORCOM_WINDIR="$tmp/win-rom" XDG_STATE_HOME="$tmp/state-rom" \
    "$prefix/bin/sorcom" --fresh --json synth reset) || fail "the installed sorcom could not reset the synth"
  echo "$bank" | grep -q "\"bank_file\":\"$(readlink -f "$prefix/share/sorcom")/ROM.SBF\"" ||
    fail "the reset did not load $prefix/share/sorcom/ROM.SBF (service: $side): $bank"
  stop_service
done
echo "installed, built and ran through pkg-config and find_package, and through the service"
