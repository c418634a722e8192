#!/usr/bin/env bash
# Benchmark figures (not a test): what the live screen costs on a terminal,
# how closely the Linux pauses keep to their length, and how fast the data phase goes
# on the simulated bus. Builds what it needs; QZ_BUILD picks the build
# directory (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QZ_BUILD:-$top/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target qzsim qzplatform_linux >/dev/null 2>&1
qzsim="$build/tools/qzsim/qzsim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$qzsim" --make-image fw --revision 2.10

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# 1. The terminal: a whole successful run on an 80x25 pseudo-terminal. The
#    bytes qzsim counts are checked against what reached the terminal.
# The pty is an 80x25 terminal that moves the cursor and shows UTF-8,
# whatever the one the benchmark is started from (or none) would say.
stty_size="stty rows 25 cols 80 2>/dev/null; TERM=xterm LC_ALL=C.UTF-8"
script -qefc "$stty_size $qzsim --instant --stats tty.txt fw" /dev/null >pty.out </dev/null
total=$(value terminal_bytes tty.txt)
full=$(value full_redraw_bytes tty.txt)
polls=$(value completion_polls tty.txt)
mean=$(value poll_bytes_mean tty.txt)
echo "Terminal output of a whole successful run (80x25 pty, default 9 s flash):"
printf '  whole run           %7d bytes (%d reached the pty)\n' "$total" "$(wc -c <pty.out)"
printf '  full redraw         %7d bytes, the whole screen once\n' "$full"
printf '  per completion poll %7.1f bytes on average, %d to %d, over %d polls (%.1f%% of a full redraw)\n' \
  "$mean" "$(value poll_bytes_min tty.txt)" "$(value poll_bytes_max tty.txt)" "$polls" \
  "$(awk -v m="$mean" -v f="$full" 'BEGIN { print 100 * m / f }')"
awk -v t="$total" -v m="$mean" -v f="$full" 'BEGIN {
  rate = 11520  # 115,200 baud, 10 bits a byte
  printf "  at 115,200 baud     whole run %.2f s; a poll %.1f ms, a full redraw %.0f ms (the poll is 100 ms)\n",
         t / rate, 1000 * m / rate, 1000 * f / rate }'

# 2. The pauses on the monotonic clock, as qzload's polls make them (the same
#    program measures them in the emulator test guest: tests/qemu/bench_pause.sh).
g++ -std=c++20 -O2 -I"$top/src" "$top/tests/qemu/pause_bench.cpp" "$build/src/platform/linux/libqzplatform_linux.a" \
  "$build/src/libqzcore.a" -o pause
echo "Pauses (MonotonicClock) on this host:"
./pause | sed 's/^/  /'

# 3. Phase 5, the data words, on the simulated bus: the best of five runs.
best=""
for run in 1 2 3 4 5; do
  # Its closing line on standard error is no figure; anything else is shown.
  "$qzsim" --instant --headless --stats data.txt fw 2> >(grep -v "^qzsim: exit code 0: " >&2)
  per=$(value data_us_per_word data.txt)
  best=$(awk -v a="$per" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
echo "Phase 5 on the simulated bus ($(value data_words data.txt) words, best of 5 runs):"
awk -v p="$best" -v w="$(value data_words data.txt)" \
  'BEGIN { printf "  %.4f us per word, %.2f ms for the block\n", p, p * (w - 1) / 1000 }'

# 4. Recording (--record): what a poll's entries and its one write cost, and
#    how big the recording of whole runs on the simulated bus is.
g++ -std=c++20 -O2 -I"$top/src" "$top/tests/qemu/record_bench.cpp" "$build/src/platform/linux/libqzplatform_linux.a" \
  "$build/src/libqzcore.a" -o record
echo "Recording on this host:"
./record "$work/bench.rec" | sed 's/^/  /'
for run in "a successful run|" "Error1, no drive|--no-drive" "the flash never ends (timeout)|--fault timeout"; do
  what=${run%%|*}
  rm -f run.rec
  "$qzsim" --instant --headless ${run#*|} --record run.rec fw 2>/dev/null || true
  printf '  %-32s %8d bytes, %6d lines\n' "$what:" "$(wc -c <run.rec)" "$(wc -l <run.rec)"
done
