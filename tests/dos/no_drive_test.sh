#!/usr/bin/env bash
# QZLOAD.COM with a valid image on a machine without the drive: DOSBox has
# no IDE controller, its IDE ports read 0xFF and ignore writes. The probe
# finds nothing after 400 pauses of 10 ms at the four positions: Error1,
# exit code 1, after at least four seconds (measured on the BIOS tick) and
# well within twice that. Redirected, standard output holds only the boot
# check value and the mode line.
#
# Usage: no_drive_test.sh <directory of the .COM programs> <work directory>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
dos_time_limit 20  # its session takes about 5 s
cp "$programs/QZLOAD.COM" "$programs/TICKS.COM" "$work/c/"
head -c 61440 /dev/urandom > "$work/c/ABCDEFGH.QZF"
dos_run T0 TICKS
dos_run NODRIVE 'QZLOAD abcdefgh'
dos_run T1 TICKS
dos_session_end

failed=0
code=$(dos_exit_code NODRIVE)
if [ "$code" != 1 ]; then
    echo "exit code $code, expected 1 (Error1)"
    failed=1
fi
expected='bytecount = ffffuser mode download'
if [ "$(cat "$work/c/NODRIVE.OUT")" != "$expected" ]; then
    echo "standard output: expected '$expected', written:"
    od -c "$work/c/NODRIVE.OUT"
    failed=1
fi
dos_expect_probe_ticks "no drive: Error1" T0 T1 || failed=1
exit "$failed"
