#!/usr/bin/env bash
# The timer-counted pauses inside DOSBox, against the BIOS tick: 1000
# pauses of 1 ms must last at least one second. They must also stay near
# it: twice as long would mean that the timer was misread (a mode counting
# by one taken for one counting by two). Prints the figures.
#
# Usage: pause_test.sh <directory of the .COM programs> <work directory>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
dos_time_limit 20  # its session takes about 4 s
cp "$programs/PAUSES.COM" "$work/c/"
dos_run PAUSES PAUSES
dos_session_end
tr -d '\r' < "$work/c/PAUSES.OUT"

failed=0
while read -r count _ ms _ ticks _ us _; do
    total_ms=$((count * ms))
    # The whole ticks that passed from an edge: at least the time asked
    # for, less the one tick that the tick count may lag behind.
    min_ticks=$(( (total_ms * 10000 - 549254 + 549253) / 549254 ))
    if [ "$ticks" -lt "$min_ticks" ] || [ "$us" -lt $((total_ms * 1000)) ]; then
        echo "$count pauses of $ms ms: $ticks ticks, $us us: shorter than $total_ms ms"
        failed=1
    fi
    if [ "$us" -ge $((total_ms * 1500)) ]; then
        echo "$count pauses of $ms ms: $us us: far beyond $total_ms ms"
        failed=1
    fi
done < <(tr -d '\r' < "$work/c/PAUSES.OUT" | sed -n 's/^\([0-9]*\) x \([0-9]*\) ms: \([0-9]*\) ticks, \([0-9]*\) us$/\1 x \2 ms: \3 ticks, \4 us/p' | tr ':,' '  ')
series=$(grep -c ' ticks, ' "$work/c/PAUSES.OUT" || true)
if [ "$series" != 3 ]; then
    echo "expected three series of pauses, found $series"
    failed=1
fi
exit "$failed"
