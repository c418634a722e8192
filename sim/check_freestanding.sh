#!/usr/bin/env bash
# The simulated hardware is also built into the DOS simulator, so it must
# compile freestanding, for the host and for real mode (-m16), and need no
# symbol from outside the project but memcpy, memset and memmove.
# Usage: check_freestanding.sh CXX ROOT SOURCE...
set -euo pipefail
cxx=$1; root=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
       -fno-threadsafe-statics -fno-stack-protector -fno-pie -Wall -Wextra -Werror
       -I"$root" -I"$root/src")
for mode in host m16; do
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
echo "freestanding sim: $# sources, host and -m16, no outside symbols"
