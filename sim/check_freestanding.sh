#!/usr/bin/env bash
# The simulated hardware is also built into the DOS simulator, so it must
# compile freestanding, for the host and for real mode (-m16), and need no
# symbol from outside the project but memcpy, memset and memmove.
# Without the 32-bit multilib files the real-mode half is skipped with a
# message, as the DOS build itself is; QZ_REQUIRE_DOS=1 makes it an error.
# Usage: check_freestanding.sh CXX ROOT SOURCE...
set -euo pipefail
cxx=$1; root=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
modes=(host)
if echo '#include <cstdint>' | "$cxx" -std=c++20 -ffreestanding -m16 -x c++ -c - -o "$work/probe.o" 2>/dev/null; then
  modes+=(m16)
elif [ "${QZ_REQUIRE_DOS:-}" = 1 ]; then
  echo "$cxx -m16 cannot compile the freestanding headers (install g++-multilib), and QZ_REQUIRE_DOS asks for it" >&2
  exit 1
else
  echo "real-mode half skipped: $cxx -m16 cannot compile the freestanding headers (install g++-multilib)"
fi
flags=(-std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
       -fno-threadsafe-statics -fno-stack-protector -fno-pie -Wall -Wextra -Werror
       -I"$root" -I"$root/src")
for mode in "${modes[@]}"; do
  extra=(); ldmode=()
  if [ "$mode" = m16 ]; then extra=(-m16 -march=i386 -mgeneral-regs-only); ldmode=(-m elf_i386); fi
  objects=()
  for source in "$@"; do
    object="$work/$mode-$(basename "${source%.cpp}").o"
    "$cxx" "${flags[@]}" "${extra[@]}" -c "$source" -o "$object"
    objects+=("$object")
  done
  ld "${ldmode[@]}" -r -o "$work/$mode.o" "${objects[@]}"
  missing=$(nm -u "$work/$mode.o" | awk '{print $NF}' | grep -v -x -E 'memcpy|memset|memmove' || true)
  if [ -n "$missing" ]; then
    echo "the simulated hardware ($mode) needs symbols from outside the project:" >&2
    echo "$missing" | c++filt >&2
    exit 1
  fi
done
echo "freestanding sim: $# sources, ${modes[*]}, no outside symbols"
