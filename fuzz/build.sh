#!/usr/bin/env bash
# Builds one libFuzzer target with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/. Rebuilds only when a source
# is newer than the binary.
# Usage: fuzz/build.sh TARGET      (command_line, console, whole_run, recording)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz/build.sh TARGET}
out=$root/build-fuzz
mkdir -p "$out"

core=$(find "$root/src/run" "$root/src/drive" "$root/src/transfer" "$root/src/screen" -name '*.cpp' | sort)
host=("$root/sim/console/memory_screen.cpp" "$root/sim/console/captured_output.cpp"
      "$root/tests/support/hostile_screen_model.cpp" "$root/tests/support/memory_files.cpp")
case "$target" in
  command_line|console|whole_run|recording) ;;
  *) echo "unknown fuzz target: $target (command_line, console, whole_run, recording)" >&2; exit 2 ;;
esac
extra=()
if [ "$target" = whole_run ]; then
  extra+=("$root/tests/support/hostile_invariants.cpp")
fi
if [ "$target" = recording ]; then
  # The reader is fuzzed with the program, so it is instrumented with it.
  core="$core $root/src/recording/reader.cpp $root/src/recording/entry.cpp $root/sim/replay.cpp"
  extra+=("$root/src/platform/linux/terminal/screen_message_line.cpp"
          "$root/src/platform/linux/terminal/cp437_unicode.cpp" "$root/src/platform/linux/files/regular_file.cpp")
fi
sources=("$root/fuzz/${target}_fuzz.cpp" "${host[@]}" "${extra[@]}" $core)

binary=$out/$target
if [ -x "$binary" ]; then
  stale=0
  for f in "${sources[@]}" $(find "$root/src" "$root/sim" "$root/fuzz" "$root/tests/support" -name '*.h'); do
    if [ "$f" -nt "$binary" ]; then stale=1; break; fi
  done
  [ "$stale" = 0 ] && exit 0
fi

common=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all
        -I"$root" -I"$root/src" -I"$root/tests")
echo "building fuzz target $target"
# The program and the harness are instrumented for coverage; the test
# support and the oracles only for the sanitizers, so that the fuzzer
# follows the program's branches and not the checker's loops.
objects=$out/objects-$target
rm -rf "$objects"; mkdir -p "$objects"
pids=()
for f in "${host[@]}" "${extra[@]}"; do
  clang++ "${common[@]}" -c "$f" -o "$objects/$(basename "${f%.cpp}").o" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ "${common[@]}" -fsanitize=fuzzer "$root/fuzz/${target}_fuzz.cpp" $core "$objects"/*.o -o "$binary.new"
mv "$binary.new" "$binary"
