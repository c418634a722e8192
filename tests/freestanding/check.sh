#!/usr/bin/env bash
# Compiles the core freestanding and fails if its objects need any symbol
# that the project does not define itself, apart from memcpy, memset and
# memmove (which every target provides).
set -euo pipefail
cxx=$1; include=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -O2 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
       -fno-threadsafe-statics -fno-stack-protector -fno-pie -Wall -Wextra -Werror -I"$include")
objects=()
for source in "$@"; do
  object="$work/$(basename "${source%.cpp}").o"
  "$cxx" "${flags[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
ld -r -o "$work/core.o" "${objects[@]}"
missing=$(nm -u "$work/core.o" | awk '{print $2}' | grep -v -x -E 'memcpy|memset|memmove' || true)
if [ -n "$missing" ]; then
  echo "the freestanding core needs symbols from outside the project:" >&2
  echo "$missing" | c++filt >&2
  exit 1
fi
echo "freestanding core: ${#objects[@]} sources, no outside symbols"
