#!/usr/bin/env bash
# QZINFO.COM on FreeDOS in QEMU's PC, against its emulated IDE CD-ROMs:
# the report, redirected to the floppy, must name each CD-ROM at its
# position with the whole model and revision set here (40 and 8
# characters) and the drive the flasher would take; /C asks the question,
# and Enter or Esc pressed on the PC's keyboard gives its exit code, while
# an Enter typed before the question is thrown away.
#
#   tests/qemu_dos/qzinfo_test.sh QZINFO.COM WORK
set -euo pipefail
com=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/freedos.sh"
fd_require

revision="FD.5-QZ8"
model_for() { echo "QZ FREEDOS CDROM $1 MODEL: 40 CHARACTERS"; }
# NAME | ARGUMENTS | KEY after the question, or - | EXIT CODE | CD-ROMs as
# BUS:UNIT:TAG | KEY typed while QZINFO starts, or -
cases=(
    "primary-master||-|0|0:0:PM|-"
    "two-cdroms||-|0|1:1:SS 0:0:PM|-"
    "no-device||-|1||-"
    "enter|/C|ret|0|1:0:SM|-"
    "esc|/c|esc|10|0:1:PS|ret"
)

run_case() {  # NAME ARGUMENTS KEY CDROMS EARLY-KEY
    local name=$1 arguments=$2 key=$3 early=$5 dir="$work/$1" devices=() exits cd bus unit tag
    for cd in $4; do
        IFS=: read -r bus unit tag <<<"$cd"
        devices+=(-device "ide-cd,bus=ide.$bus,unit=$unit,model=$(model_for "$tag"),ver=$revision")
    done
    rm -rf "$dir" && mkdir -p "$dir"
    fd_floppy "$dir/floppy.img" "$com"
    mapfile -t exits < <(fd_exit_lines "qzinfo-exit" 0 1 2 10)
    # The question goes to standard output with the report: COM2 shows it.
    fd_autoexec "$dir/floppy.img" "@ECHO OFF" "ECHO qzinfo-start> COM2" "QZINFO $arguments > COM2" "${exits[@]}" \
        ":hang" "goto hang"
    fd_boot "$dir" "$dir/floppy.img" "${devices[@]}"
    if [ "$early" != - ]; then
        fd_wait_line "$dir" '^qzinfo-start' 60 "FreeDOS to boot" && fd_monitor "$dir" "sendkey $early"
    fi
    if [ "$key" != - ]; then
        fd_wait_line "$dir" 'Press Enter to flash the drive, Esc to stop\.' 60 "QZINFO's question" &&
            fd_monitor "$dir" "sendkey $key"
    fi
    fd_wait_line "$dir" '^qzinfo-exit done' 60 "QZINFO to end" || true
    fd_stop "$dir"
    tr -d '\r' <"$dir/com2.txt" | grep -v '^qzinfo-start' >"$dir/report.txt"
}

failures=()
fail() { failures+=("$1: $2"); }
expect_line() {  # NAME TEXT
    grep -qxF -- "$2" "$work/$1/report.txt" || fail "$1" "no line \"$2\""
}
identified() {  # NAME LABEL TAG
    local line
    line="$3: packet device, model \"$(model_for "$2")\" revision \"$revision\" serial \""
    grep -q -F -- "$line" "$work/$1/report.txt" || fail "$1" "no line starting \"$line\""
}
taken() {  # NAME LABEL TAG
    local model
    model=$(model_for "$3")
    expect_line "$1" "QZLOAD takes $2 and shows model \"${model:0:18}\" revision \"${revision:0:4}\""
}

for c in "${cases[@]}"; do
    IFS='|' read -r name arguments key code devices early <<<"$c"
    run_case "$name" "$arguments" "$key" "$devices" "$early" &
done
wait

for c in "${cases[@]}"; do
    IFS='|' read -r name arguments key code devices early <<<"$c"
    expect_line "$name" "qzinfo-exit $code"
done
identified primary-master PM "PRIMARY MASTER"
taken primary-master "PRIMARY MASTER" PM
expect_line primary-master "SECONDARY MASTER: no answer"
identified two-cdroms SS "SECONDARY SLAVE"
identified two-cdroms PM "PRIMARY MASTER"
taken two-cdroms "SECONDARY SLAVE" SS
expect_line no-device "QZLOAD finds no drive: it stops with Error1"
identified enter SM "SECONDARY MASTER"
identified esc PS "PRIMARY SLAVE"
expect_line esc "Stopped, nothing flashed."

for c in "${cases[@]}"; do
    name=${c%%|*}
    echo "== $name"
    sed 's/^/   | /' "$work/$name/report.txt"
done
if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL %s\n' "${failures[@]}"
    exit 1
fi
echo "QZINFO.COM on FreeDOS: ${#cases[@]} machines as expected"
