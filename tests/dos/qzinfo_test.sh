#!/usr/bin/env bash
# QZINFO.COM in DOSBox, which has no IDE controller: its IDE ports read
# 0xFF and ignore writes, so nothing answers at any position. The report,
# redirected, must be the host qzsim's report for a machine with no drive,
# line for line with DOS line ends; ERRORLEVEL 1, no question asked even
# with /C, after the probe's four seconds; a stray argument gets the usage
# on standard output and ERRORLEVEL 2 at once.
#
# Usage: qzinfo_test.sh <directory of the .COM programs> <work directory> <qzsim>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
qzsim=$3
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
dos_time_limit 40  # its session takes about 9 s
cp "$programs/QZINFO.COM" "$programs/TICKS.COM" "$work/c/"
dos_run T0 TICKS
dos_run NOTHING QZINFO
dos_run T1 TICKS
dos_run CONFIRM 'QZINFO /c'
dos_run STRAY 'QZINFO /x'
dos_session_end

failed=0
expect_code() {
    local code
    code=$(dos_exit_code "$1")
    if [ "$code" != "$2" ]; then
        echo "$1: exit code $code, expected $2"
        failed=1
    fi
}
expect_code NOTHING 1
expect_code CONFIRM 1
expect_code STRAY 2

expected=$("$qzsim" --instant --info --no-drive | sed 's/$/\r/'; echo x)
for name in NOTHING CONFIRM; do
    if [ "$(cat "$work/c/$name.OUT"; echo x)" != "$expected" ]; then
        echo "$name: the report differs from qzsim --info --no-drive:"
        diff <(printf '%s' "${expected%x}") "$work/c/$name.OUT" || true
        failed=1
    fi
done
printf 'QZINFO: stray argument: "/x"\r\nUSAGE : QZINFO [/C [/D FILE]] [/R FILE]\r\n' > "$work/stray.expected"
if ! cmp -s "$work/stray.expected" "$work/c/STRAY.OUT"; then
    echo "STRAY: expected the usage, written:"
    od -c "$work/c/STRAY.OUT"
    failed=1
fi

dos_expect_probe_ticks "QZINFO.COM, nothing on the bus: the report" T0 T1 || failed=1
[ "$failed" = 0 ] && cat "$work/c/NOTHING.OUT"
exit "$failed"
