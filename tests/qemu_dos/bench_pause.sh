#!/usr/bin/env bash
# Benchmark, not a test: how long QZLOAD.COM's 10 ms and 1 ms pauses last
# on FreeDOS in QEMU's PC (host clock, which QEMU's timer follows), taken
# as differences between runs so that loading the program drops out.
#
#   tests/qemu_dos/bench_pause.sh [--build DIR] [--work DIR] [--rounds N] [--jobs N]
#
# Three runs a round, each QZLOAD FW with its standard output on COM2, so
# that the host times the text it writes itself:
#   sm     a CD-ROM at the secondary master: found on the probe's first
#          read, then the data-request wait's polls of 1 ms once QEMU has
#          aborted the download command, until "start2 error"
#   pm     the same CD-ROM at the primary master: the same run after the
#          probe's 200 reads at the empty secondary channel
#   empty  nothing attached: the probe's 400 reads, until the batch file's
#          next line
# Each run starts timing where its pauses start: "user mode download" is
# the last text before the first pause, which first measures the timer's
# tick from one tick edge to the next; the edges are found by reading the
# BIOS tick count through the monitor after the run (the timer keeps its
# phase), so that the second edge after that text starts the pauses.
#   10 ms = (pm - sm) / the 200 pauses of 10 ms between them
#   1 ms  = (sm - its one 10 ms pause) / its pauses of 1 ms
#   empty / 400 also holds the program's exit and the next batch line: an
#   upper bound.
# The pauses each run makes are counted in the host qzsim's trace of the
# same situation, not assumed. Other load on the host shows as spread
# between the rounds; the median of the rounds is printed last.
set -euo pipefail
export LC_ALL=C.UTF-8
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
build="$emu_root/build" work="" rounds=3 jobs=3
emu_options bench_pause 2,28 --build build --work work --rounds rounds --jobs jobs -- "$@"
emu_no_arguments bench_pause
fd_require
# The runs below start qzsim from the work folder: a relative --build must
# still name the same folder there.
build=$(cd "$build" && pwd)
qzload_com="$build/src/platform/dos/QZLOAD.COM"
qzsim="$build/tools/qzsim/qzsim"
[ -f "$qzload_com" ] && [ -x "$qzsim" ] || cmake --build "$build" --target qzload_com qzsim -j8 >/dev/null
work="${work:-$build/qemu_dos/bench}"
rm -rf "$work"
work=$(emu_work "$work")
(cd "$work" && "$qzsim" --make-image fw >/dev/null)

# The pauses of LENGTH ms that the program makes with ARGS, from qzsim's trace.
pauses() {  # LENGTH ARGS...
    local length=$1
    shift
    (cd "$work" && "$qzsim" --instant --headless --trace trace.txt "$@" >/dev/null 2>&1 || true)
    awk -v n="$length" '$2 == "pause" && $3 == n { count++ } END { print count + 0 }' "$work/trace.txt"
}
empty10=$(pauses 10 --no-drive fw)
sm10=$(pauses 10 --drive secondary-master --fault start2 fw)
sm1=$(pauses 1 --drive secondary-master --fault start2 fw)
pm10=$(pauses 10 --drive primary-master --fault start2 fw)
pm1=$(pauses 1 --drive primary-master --fault start2 fw)
[ "$pm1" = "$sm1" ] || { echo "bench_pause: pm and sm differ in 1 ms pauses ($pm1, $sm1)" >&2; exit 1; }

# One machine: when its pauses start, when its text ends, the tick edges.
timed_run() {  # DIR END-TEXT DEVICE...
    local dir=$1 end_text=$2
    shift 2
    mkdir -p "$dir"
    fd_floppy "$dir/floppy.img" "$qzload_com" "$work/FW.QZF"
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'QZLOAD FW > COM2' 'ECHO qz-after> COM2' ':hang' 'GOTO hang'
    fd_boot "$dir" "$dir/floppy.img" "$@"
    fd_wait_line "$dir" 'qz-after$' 90
    fd_tick_edges "$dir" 20 >"$dir/edges"
    fd_stop "$dir"
    echo "$(fd_text_time "$dir" 'user mode download' end) $(fd_text_time "$dir" "$end_text")" >"$dir/times"
}

# Seconds from the second tick edge after START to END, with the edges'
# phase (their mean on the standard tick's grid); "?" when START lies within 2 ms of an
# edge, where the first edge cannot be told.
from_pauses() {  # DIR
    awk -v times="$(cat "$1/times")" 'BEGIN { split(times, t, " "); period = 65536 / 1193182 }
        { edge[NR] = $1 }
        END {
            offset = 0
            for (i = 1; i <= NR; i++) offset += (edge[i] - edge[1]) - period * int((edge[i] - edge[1]) / period + 0.5)
            offset /= NR
            first = edge[1] + offset + period * (int((t[1] - edge[1] - offset) / period) - 1)
            while (first <= t[1]) first += period
            if (first - t[1] < 0.002 || first - t[1] > period - 0.002) { print "?"; exit }
            printf "%.6f\n", t[2] - (first + period)
        }' "$1/edges"
}

cdrom_at() { echo "ide-cd,bus=ide.$1,unit=0,model=QZ EMU CD-ROM,ver=E7.2-QZ"; }
echo "pauses per run (qzsim's trace): empty $empty10 x 10 ms; sm $sm10 x 10 ms, $sm1 x 1 ms;" \
    "pm $pm10 x 10 ms, $pm1 x 1 ms"
trap 'fd_stop_all "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$EPOCHREALTIME
running=0
for ((round = 1; round <= rounds; round++)); do
    for run in empty sm pm; do
        case $run in
            empty) timed_run "$work/$round/$run" 'qz-after' & ;;
            sm) timed_run "$work/$round/$run" 'start2 error' -device "$(cdrom_at 1)" & ;;
            pm) timed_run "$work/$round/$run" 'start2 error' -device "$(cdrom_at 0)" & ;;
        esac
        running=$((running + 1))
        if [ $running -ge "$jobs" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
done
wait
wall=$(echo "$started $EPOCHREALTIME" | awk '{ printf "%.1f", $2 - $1 }')

for ((round = 1; round <= rounds; round++)); do
    echo "$round $(from_pauses "$work/$round/empty") $(from_pauses "$work/$round/sm") $(from_pauses "$work/$round/pm")"
done | awk -v e10="$empty10" -v s10="$sm10" -v s1="$sm1" -v p10="$pm10" '
    BEGIN {
        printf "%-6s %8s %8s %8s  %-22s %-23s %s\n", "round", "empty", "sm", "pm", "10 ms pause", "1 ms pause",
            "empty/400"
    }
    $2 == "?" || $3 == "?" || $4 == "?" { printf "%-6s a run began within 2 ms of a tick edge: left out\n", $1; next }
    {
        ten = ($4 - $3) / (p10 - s10)
        one = ($3 - s10 * ten) / s1
        printf "%-6s %8.3f %8.3f %8.3f  %8.4f ms (%+6.2f%%)  %8.5f ms (%+6.2f%%)  %8.4f ms\n", $1, $2, $3, $4,
            ten * 1000, (ten / 0.010 - 1) * 100, one * 1000, (one / 0.001 - 1) * 100, $2 / e10 * 1000
        print ten * 1000, one * 1000 >"/dev/stderr"
    }' 2>"$work/pauses"
# The median of the rounds: a round the host's other load stretched or
# delayed moves it least.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median: 10 ms pause $(cut -d' ' -f1 "$work/pauses" | median) ms, 1 ms pause $(cut -d' ' -f2 "$work/pauses" | median) ms"
echo "wall time: $wall s for $rounds rounds of 3 runs, $jobs at a time; load average before and after:" \
    "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)"
