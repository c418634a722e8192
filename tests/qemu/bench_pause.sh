#!/usr/bin/env bash
# Benchmark, not a test: boots the emulator test guest and prints how long
# qzload's pauses and polls last under software emulation, twice over:
#   - as the guest's own clock sees them: pause_bench's 1, 10 and 100 ms
#     pauses and its polls (a status read, then 1 ms);
#   - as the drive sees them: the gaps between successive polls in QEMU's
#     own log of the IDE register accesses, each line timed on the host as
#     the access happens. Logged are pause_bench's polls, and qzload's own
#     in runs that find the CD-ROM at the primary master: first the probe's
#     10 ms polls of the empty secondary channel, then, once the drive has
#     aborted the download command, the data-request wait's 1 ms polls
#     until Error3 (about 10,000 of them).
#
#   tests/qemu/bench_pause.sh [--work DIR] [--qzload PATH] [--runs N]
#
# --qzload measures that statically linked qzload instead of one built in
# WORK/static (to compare two versions); --runs sets how many qzload runs
# (default 3, one after the other).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/emulators.sh
source "$here/../lib/emulators.sh"
work="$emu_root/build/qemu" qzload="" runs=3
emu_options bench_pause 2,18 --work work --qzload qzload --runs runs -- "$@"
emu_no_arguments bench_pause
work=$(emu_work "$work")

if [ -n "$qzload" ]; then
    emu_build_static "$work" qzplatform_linux
else
    emu_build_static "$work" qzplatform_linux qzload
fi
qzload="${qzload:-$work/static/src/platform/linux/qzload}"
g++ -std=c++20 -O2 -static -I"$emu_root/src" "$here/pause_bench.cpp" \
    "$work/static/src/platform/linux/libqzplatform_linux.a" "$work/static/src/libqzcore.a" \
    -o "$work/pause_bench"

emu_guest_kernel "$work/kernel"
"$here/build_initramfs.sh" "$work/bench-initrd.gz" "$modules" "$work/pause_bench" "qzload=$qzload"
bench="$work/bench"
rm -rf "$bench" && mkdir -p "$bench"

# One boot of the guest running PROGRAM, its console in OUT, QEMU's log of
# the IDE accesses in LOG. A boot takes some 20 s; one that has not ended
# in 300 s is stopped, and the benchmark with it.
boot() {  # PROGRAM OUT LOG
    timeout 300 qemu-system-x86_64 -machine pc -accel tcg -m 256 -nodefaults -no-user-config -display none \
        -monitor none -kernel "$vmlinuz" -initrd "$work/bench-initrd.gz" \
        -append "console=ttyS0 quiet loglevel=0 qz_run=$1 qz_args=fw" \
        -serial "file:$2" -serial null -device ide-cd,bus=ide.0,unit=0 \
        "${emu_ide_log[@]}" -D "$3" </dev/null ||
        { echo "bench_pause: the guest running $1 did not end within 300 s (its console: $2)" >&2; exit 1; }
}

# The log's lines read "PID@SECONDS.MICROSECONDS:ide_ioport_read IDE PIO rd
# @ 0x1f7 (Status); val ...". Prints "KIND MICROSECONDS" for each gap from
# one poll to the next:
#   status  pause_bench: the last run of status reads with nothing between
#           them (it reads the error register just before its polls)
#   1       qzload's 1 ms polls: drive select written, then status read,
#           the poll before it the same two accesses
#   10      the probe's 10 ms polls: a byte-count-high read right after
#           the same read
poll_gaps() {  # LOG
    awk '
        function register(port) { return (index("0123456789abcdef", substr(port, length(port), 1)) - 1) % 8 }
        {
            split($1, stamp, "[@:]")
            time = stamp[2] * 1000000
            kind = $4; port = $6; reg = register(port)
            if (kind == "rd" && reg == 7 && last == "rd" && lastPort == port) train[++trained] = time - lastTime
            else if (!(kind == "rd" && reg == 7)) trained = 0
            if (kind == "rd" && reg == 7 && last == "wr" && lastReg == 6 && before == "rd" && beforePort == port)
                print 1, time - beforeTime
            if (kind == "rd" && reg == 5 && last == "rd" && lastPort == port) print 10, time - lastTime
            before = last; beforePort = lastPort; beforeTime = lastTime
            last = kind; lastPort = port; lastReg = reg; lastTime = time
        }
        END { for (i = 1; i <= trained; ++i) print "status", train[i] }' "$1"
}

# Median, percentiles and share of polls within 2 % of NOMINAL for the gaps
# of KIND in the files given.
figures() {  # LABEL KIND NOMINAL_US FILE...
    local label="$1" kind="$2" nominal="$3"
    shift 3
    awk -v k="$kind" '$1 == k { print $2 }' "$@" | sort -n | awk -v label="$label" -v nominal="$nominal" '
        { gap[NR] = $1; sum += $1; if ($1 <= nominal * 1.02) within++ }
        function at(share) { return gap[int(share * (NR - 1)) + 1] / 1000 }
        END {
            if (NR == 0) { printf "  %-24s no polls found in the log\n", label; exit }
            median = at(0.5)
            printf "  %-24s %6d  %8.3f  %+6.2f %%  %8.3f %8.3f %8.3f %8.3f  %5.1f %%\n", label, NR, median,
                   100 * (median * 1000 - nominal) / nominal, at(0.1), at(0.9), at(0.99), gap[NR] / 1000,
                   100 * within / NR
        }'
}
heading() {
    printf '  %-24s %6s  %8s  %8s  %8s %8s %8s %8s  %7s\n' poll count median over 10th 90th 99th longest "<=+2 %"
}

boot pause_bench "$bench/pause_bench.out" "$bench/pause_bench.log"
echo "The guest's own clock (pause_bench):"
tr -d '\r' <"$bench/pause_bench.out" | grep -E '^(pause|[0-9]+ polls|no port)' | sed 's/^/  /'

# One after the other, as pause_bench ran: guests side by side would share
# the host's cores and stretch each other's polls.
for run in $(seq 1 "$runs"); do
    boot qzload "$bench/qzload-$run.out" "$bench/qzload-$run.log"
done
for run in $(seq 1 "$runs"); do
    poll_gaps "$bench/qzload-$run.log" >"$bench/qzload-$run.gaps"
done
poll_gaps "$bench/pause_bench.log" >"$bench/pause_bench.gaps"

echo
echo "Gaps between successive polls in QEMU's log of the IDE accesses, in ms:"
heading
figures "pause_bench 1 ms" status 1000 "$bench/pause_bench.gaps"
for run in $(seq 1 "$runs"); do
    figures "qzload 1 ms, run $run" 1 1000 "$bench/qzload-$run.gaps"
done
figures "qzload 1 ms, all runs" 1 1000 "$bench"/qzload-*.gaps
for run in $(seq 1 "$runs"); do
    figures "qzload 10 ms, run $run" 10 10000 "$bench/qzload-$run.gaps"
done
figures "qzload 10 ms, all runs" 10 10000 "$bench"/qzload-*.gaps
echo "  (logs in $bench)"
