#!/usr/bin/env bash
# QZINFO.COM /R FILE in DOSBox (nothing answers on its IDE ports): the
# recording is made, replays on the host with qzsim --replay to the same
# report and ERRORLEVEL; a file that exists is left alone (ERRORLEVEL 7),
# /R without a name is a bad command line (ERRORLEVEL 2), and a run refused
# by its own checks leaves no recording. A run that goes past midnight
# keeps counting its times from its start.
#
# Usage: qzinfo_record_test.sh <directory of the .COM programs> <work directory> <qzsim>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
qzsim=$3
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
cp "$programs/QZINFO.COM" "$programs/TICKS.COM" "$work/c/"
printf 'precious\r\n' >"$work/c/KEPT.REC"
dos_run RECORD 'QZINFO /R RUN.REC'
dos_run KEPT 'QZINFO /r KEPT.REC'
dos_run BARE 'QZINFO /R'
dos_run USAGE 'QZINFO /R NEW.REC /X'
# 40 ticks (2.2 s) before midnight; the run with nothing to find takes 4 s.
dos_run SET 'TICKS 1573000'
dos_run MIDNIGHT 'QZINFO /R MID.REC'
dos_run AFTER 'TICKS'
dos_session_end

failed=0
expect_code() {
    local code
    code=$(dos_exit_code "$1")
    [ "$code" = "$2" ] || { echo "$1: exit code $code, expected $2"; failed=1; }
}
expect_code RECORD 1
expect_code KEPT 7
expect_code BARE 2
expect_code USAGE 2
expect_code MIDNIGHT 1

# Midnight fell inside the run: a PC's BIOS starts the count again from 0
# there, DOSBox's goes on past a day's 1573040 (the FreeDOS test has the
# first). Either way the recording's times rise from 0 by the run's few
# seconds.
after=$(tr -d '\r\n' <"$work/c/AFTER.OUT")
[ "$after" -lt 1000 ] || [ "$after" -ge 1573040 ] ||
    { echo "MIDNIGHT: the tick count is $after after the run: midnight did not fall in it"; failed=1; }
if ! awk '$1 ~ /^[0-9]+$/ { if ($1 < last || $1 > 10000000) { print "MID.REC line " NR ": time " $1 " after " last; bad = 1 } last = $1 }
          END { exit bad }' "$work/c/MID.REC"; then
    echo "MID.REC: its times do not count from the start across midnight"
    failed=1
fi

grep -q '^program qzinfo .* dos$' "$work/c/RUN.REC" || { echo "RUN.REC: no program line"; failed=1; }
grep -q ' end 1 shown:[0-9a-f]* ' "$work/c/RUN.REC" || { echo "RUN.REC: no end with what QZINFO showed"; failed=1; }
[ ! -e "$work/c/NEW.REC" ] || { echo "NEW.REC: a run refused by its own checks left its recording"; failed=1; }
[ "$(cat "$work/c/KEPT.REC")" = "$(printf 'precious\r')" ] || { echo "KEPT.REC was changed"; failed=1; }
grep -q 'QZINFO: cannot create KEPT.REC' "$work/c/KEPT.OUT" || { echo "KEPT: no reason given"; failed=1; }

code=0
(cd "$work" && "$qzsim" --headless --replay c/RUN.REC >replay.out 2>replay.err) || code=$?
[ "$code" = 1 ] || { echo "the replay ended with $code, not 1:"; cat "$work/replay.err"; failed=1; }
if ! diff <(tr -d '\r' <"$work/c/RECORD.OUT") "$work/replay.out"; then
    echo "the replayed report differs from QZINFO's"
    failed=1
fi
[ "$failed" = 0 ] && echo "QZINFO /R: $(wc -l <"$work/c/RUN.REC") lines recorded, replayed to the same report"
exit "$failed"
