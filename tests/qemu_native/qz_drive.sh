# shellcheck shell=bash
# What the tests against the QZ drive in QEMU's IDE emulation (ide-cd,
# qz=on) share: the revision of their image, QEMU's IDE log and the
# timing read from it. Sourced.
#
#   qz_ide_log                  the emulator options of the log; add
#                               -D FILE. Every line has the host's time.
#   qz_wait_log FILE REGEX SECONDS
#                               waits for a line of the log
#   qz_expect_timing FILE       the download as the drive saw it: the
#                               26,624 data writes after it asked for the
#                               block, with no read of any IDE register between
#                               them, and the completion polls (reads of
#                               byte count high after the block, the stage
#                               1 to 3 in each but the last, 0xEB) 100 ms
#                               never shorter than 99 ms, and their mean and
#                               median no shorter either: a pause cut short
#                               is the program's fault whatever the host
#                               does. Longer periods are the host's: a busy
#                               or small host delays the emulator (up to 5 ms
#                               a period seen with 15 cores loaded, 5 % on
#                               average on 2 busy cores), so they are
#                               measured and printed, and fail only with
#                               QZ_STRICT_TIMING=1 (for an idle host: mean
#                               and median within 1 % of 100 ms, no period
#                               over 110 ms). Says each fault on standard
#                               error and returns 1.

# The revision the images of these tests carry, which the drive reports
# after a successful update.
qz_new_revision="2.00"

# shellcheck source=../lib/emulators.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/emulators.sh"
qz_ide_log=("${emu_ide_log[@]}" -trace ide_data_writew -trace ide_data_readw -trace ide_qz)

qz_wait_log() {  # FILE REGEX SECONDS
    local tenths=$(($3 * 10))
    while [ $tenths -gt 0 ]; do
        grep -q -E "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
        tenths=$((tenths - 1))
    done
    echo "the drive's log did not show /$2/ within $3 s" >&2
    return 1
}

qz_expect_timing() {  # FILE
    awk -v strict="${QZ_STRICT_TIMING:-0}" '
        BEGIN { strict = strict == 1 }
        function hex(text,   i, value) {
            value = 0
            for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
            return value
        }
        # "PID@SECONDS.MICROSECONDS:event ... @ 0xPORT ... IDEState 0xPOINTER"
        match($0, /^[0-9]+@[0-9]+\.[0-9]+:ide_[a-z_]+ /) {
            stamp = substr($0, 1, RLENGTH - 1); sub(/^[0-9]+@/, "", stamp)
            event = stamp; sub(/^[^:]*:/, "", event); sub(/:.*/, "", stamp)
            state = ""
            if (match($0, /IDEState 0x[0-9a-f]+/)) state = substr($0, RSTART + 9, RLENGTH - 9)
            # The block is the one the drive asked for last (the BIOS sends
            # packets through the same port before).
            if (event == "ide_qz") { if ($0 ~ /asks for the block/) { drive = state; asked = n + 1 }; next }
            n++
            time[n] = stamp * 1000; kind[n] = event; device[n] = state; reg[n] = -1
            # A legacy channel logs the port, a PCI card the offset in its BAR.
            if (match($0, /@ 0x[0-9a-f]+/)) reg[n] = hex(substr($0, RSTART + 4, RLENGTH - 4)) % 8
            if (match($0, /val 0x[0-9a-f]+/)) value[n] = hex(substr($0, RSTART + 6, RLENGTH - 6))
        }
        END {
            for (i = asked; i <= n; i++) if (kind[i] == "ide_data_writew" && device[i] == drive) { if (!first) first = i; last = i; words++ }
            if (words != 26624) { printf "the drive took %d data writes, not 26624\n", words > "/dev/stderr"; bad = 1 }
            for (i = first; i <= last; i++)
                if (kind[i] == "ide_ioport_read" || kind[i] == "ide_data_readw") reads++
            if (reads) { printf "%d reads of IDE registers came between the data writes\n", reads > "/dev/stderr"; bad = 1 }
            for (i = last + 1; i <= n; i++) {
                if (kind[i] != "ide_ioport_read" || device[i] != drive || reg[i] != 5) continue
                # While it programs, byte count high shows the stage (1 to
                # 3), neither marker; the last poll shows 0xEB.
                if (previous_poll && (value[previous_poll] < 1 || value[previous_poll] > 3)) {
                    printf "byte count high 0x%02x before the last completion poll\n", value[previous_poll] > "/dev/stderr"; bad = 1
                }
                previous_poll = i
                if (previous) {
                    gap = time[i] - previous; polls++; sum += gap; period[polls] = gap
                    if (!low || gap < low) low = gap
                    if (gap > high) high = gap
                    if (gap < 99 || (strict && gap > 110)) { printf "two completion polls %.3f ms apart\n", gap > "/dev/stderr"; bad = 1 }
                }
                previous = time[i]
            }
            if (previous_poll && value[previous_poll] != 235) {
                printf "the last completion poll shows byte count high 0x%02x, not 0xeb\n", value[previous_poll] > "/dev/stderr"; bad = 1
            }
            if (polls < 5) { printf "only %d completion poll periods in the log\n", polls > "/dev/stderr"; exit 1 }
            # The median, the periods sorted in place.
            for (i = 2; i <= polls; i++) for (j = i; j > 1 && period[j] < period[j - 1]; j--) {
                gap = period[j]; period[j] = period[j - 1]; period[j - 1] = gap
            }
            median = polls % 2 ? period[(polls + 1) / 2] : (period[polls / 2] + period[polls / 2 + 1]) / 2
            mean = sum / polls
            if (mean < 99 || median < 99 || (strict && (mean > 101 || median > 101))) {
                printf "completion polls %.3f ms apart on average (median %.3f), not 100 ms within 1 %%\n", mean, median > "/dev/stderr"
                bad = 1
            }
            printf "%d data writes, no read between; %d poll periods %.2f-%.2f ms, mean %.3f, median %.3f\n", words, polls, low, high, mean, median
            exit bad
        }' "$1"
}
