#!/usr/bin/env bash
# QZINFO.COM on FreeDOS in QEMU's PC, against its emulated IDE CD-ROMs:
# the report, redirected to the floppy, must name each CD-ROM at its
# position with the whole model and revision set here (40 and 8
# characters) and the drive the flasher would take, in rows that fit the
# console; /C asks the question that names the drive, and Enter or Esc
# pressed on the PC's keyboard gives its exit code, while an Enter typed
# before the question is thrown away. With two CD-ROMs Enter is followed
# by the number of the position the flasher takes; Enter alone stops.
# QZINFO /R run across midnight, where the BIOS starts its tick count
# again from 0, records times that still count from its start.
#
#   tests/qemu_dos/qzinfo_test.sh QZINFO.COM WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
fd_program_test "$@"

revision="FD.5-QZ8"
model_for() { echo "QZ FREEDOS CDROM $1 MODEL: 40 CHARACTERS"; }
# NAME | ARGUMENTS | KEY after the question, or - | EXIT CODE | CD-ROMs as
# BUS:UNIT:TAG | KEY typed while QZINFO starts, or - | KEYS after the
# question for the number (blank-separated), or -
cases=(
    "primary-master||-|0|0:0:PM|-|-"
    "two-cdroms||-|0|1:1:SS 0:0:PM|-|-"
    "no-device||-|1||-|-"
    "enter|/C|ret|0|1:0:SM|-|-"
    "esc|/c|esc|10|0:1:PS|ret|-"
    "number|/C|ret|0|1:1:SS 0:0:PM|-|2 ret"
    "enter-alone|/C|ret|11|1:1:SS 0:0:PM|-|ret"
)
number_question="To flash SECONDARY SLAVE, type its number in the report, then Enter:"

run_case() {  # NAME ARGUMENTS KEY CDROMS EARLY-KEY NUMBER-KEYS
    local name=$1 arguments=$2 key=$3 early=$5 number=$6 dir="$work/$1" devices=() exits cd bus unit tag k
    for cd in $4; do
        IFS=: read -r bus unit tag <<<"$cd"
        devices+=(-device "ide-cd,bus=ide.$bus,unit=$unit,model=$(model_for "$tag"),ver=$revision")
    done
    rm -rf "$dir" && mkdir -p "$dir"
    fd_floppy "$dir/floppy.img" "$com"
    mapfile -t exits < <(fd_exit_lines "qzinfo-exit" 0 1 2 10 11)
    # The question goes to standard output with the report: COM2 shows it.
    fd_autoexec "$dir/floppy.img" "@ECHO OFF" "ECHO qzinfo-start> COM2" "QZINFO $arguments > COM2" "${exits[@]}" \
        ":hang" "goto hang"
    fd_boot "$dir" "$dir/floppy.img" "${devices[@]}"
    if [ "$early" != - ]; then
        fd_wait_line "$dir" '^qzinfo-start' 60 "FreeDOS to boot" && fd_monitor "$dir" "sendkey $early"
    fi
    if [ "$key" != - ]; then
        fd_wait_line "$dir" 'Esc stops\.' 60 "QZINFO's question" && fd_monitor "$dir" "sendkey $key"
    fi
    if [ "$number" != - ] && fd_wait_line "$dir" "$number_question" 60 "QZINFO's question for the drive's number"; then
        for k in $number; do fd_monitor "$dir" "sendkey $k"; done
    fi
    fd_wait_line "$dir" '^qzinfo-exit done' 60 "QZINFO to end" || true
    fd_stop "$dir"
    tr -d '\r' <"$dir/com2.txt" | grep -v '^qzinfo-start' | sed 's/ *$//' >"$dir/rows.txt"
    emu_joined_rows <"$dir/rows.txt" >"$dir/report.txt"
}

# TICKS.COM, beside QZINFO.COM, puts midnight 20 ticks (1.1 s) into a run
# that finds nothing and takes 4 s.
run_midnight() {
    local dir="$work/midnight"
    rm -rf "$dir" && mkdir -p "$dir"
    fd_floppy "$dir/floppy.img" "$com" "$(dirname "$com")/TICKS.COM"
    fd_autoexec "$dir/floppy.img" "@ECHO OFF" "TICKS 1573020 > COM2" "QZINFO /R MID.REC > NUL" \
        "ECHO ticks-after> COM2" "TICKS > COM2" "ECHO midnight done> COM2" ":hang" "goto hang"
    fd_boot "$dir" "$dir/floppy.img"
    fd_wait_line "$dir" '^midnight done' 60 "QZINFO /R to end" || true
    fd_stop "$dir"
    mcopy -n -i "$dir/floppy.img" ::/MID.REC "$dir/MID.REC" 2>/dev/null || true
}

failures=()
fail() { failures+=("$1: $2"); }
expect_line() {  # NAME TEXT
    grep -qxF -- "$2" "$work/$1/report.txt" || fail "$1" "no line \"$2\""
}
identified() {  # NAME TAG LABEL
    local line
    line="$(emu_position_number "$3") $3: packet device \"$(model_for "$2")\" revision \"$revision\" serial \""
    grep -q -F -- "$line" "$work/$1/report.txt" || fail "$1" "no line starting \"$line\""
}
no_answer() {  # NAME LABEL
    expect_line "$1" "$(emu_position_number "$2") $2: no packet device"
}
taken() {  # NAME LABEL TAG
    local model
    model=$(model_for "$3")
    expect_line "$1" "QZLOAD takes $2 and shows model \"${model:0:18}\" revision \"${revision:0:4}\""
}
# A full row of 80 would leave the DOS cursor on the row below.
rows_fit() {  # NAME
    local row
    while IFS= read -r row; do
        [ ${#row} -lt 80 ] || fail "$1" "a row of ${#row} columns: \"$row\""
    done <"$work/$1/rows.txt"
}
two_cdroms_asked() {  # NAME
    identified "$1" SS "SECONDARY SLAVE"
    identified "$1" PM "PRIMARY MASTER"
    expect_line "$1" "More than one packet device answers. QZLOAD takes the one probed first, 2 SECONDARY SLAVE; also answering: 3 PRIMARY MASTER."
    expect_line "$1" "To be sure of the drive, disconnect the others, or move the QZ drive to SECONDARY MASTER, the position probed first."
    expect_line "$1" "Enter chooses SECONDARY SLAVE \"$(model_for SS)\" (revision \"$revision\"). Esc stops."
}

for c in "${cases[@]}"; do
    IFS='|' read -r name arguments key code devices early number <<<"$c"
    run_case "$name" "$arguments" "$key" "$devices" "$early" "$number" &
done
run_midnight &
wait

after=$(tr -d '\r' <"$work/midnight/com2.txt" | sed -n '/^ticks-after/{n;p;}')
[ -n "$after" ] && [ "$after" -lt 1000 ] || fail midnight "the tick count after the run is \"$after\": midnight did not fall in it"
if [ ! -s "$work/midnight/MID.REC" ]; then
    fail midnight "no recording MID.REC"
elif ! awk '$1 ~ /^[0-9]+$/ { if ($1 < last || $1 > 10000000) bad = 1; last = $1 } END { exit bad || last < 1000000 }' \
    "$work/midnight/MID.REC"; then
    fail midnight "MID.REC's times do not rise from 0 by the run's few seconds: $(awk '$1 ~ /^[0-9]+$/ {print $1}' "$work/midnight/MID.REC" | sort -un | tr '\n' ' ' | cut -c1-200)"
fi

for c in "${cases[@]}"; do
    IFS='|' read -r name arguments key code devices early number <<<"$c"
    expect_line "$name" "qzinfo-exit $code"
    rows_fit "$name"
done
identified primary-master PM "PRIMARY MASTER"
taken primary-master "PRIMARY MASTER" PM
no_answer primary-master "SECONDARY MASTER"
identified two-cdroms SS "SECONDARY SLAVE"
identified two-cdroms PM "PRIMARY MASTER"
taken two-cdroms "SECONDARY SLAVE" SS
expect_line no-device "QZLOAD finds no drive: it stops with Error1"
identified enter SM "SECONDARY MASTER"
expect_line enter "Enter flashes SECONDARY MASTER \"$(model_for SM)\" (revision \"$revision\"). Esc stops."
identified esc PS "PRIMARY SLAVE"
expect_line esc "Stopped, nothing flashed."
two_cdroms_asked number
expect_line number "$number_question 2"
two_cdroms_asked enter-alone
expect_line enter-alone "$number_question"
expect_line enter-alone "Not 2 and Enter: stopped, nothing flashed."

for c in "${cases[@]}"; do
    name=${c%%|*}
    echo "== $name"
    sed 's/^/   | /' "$work/$name/report.txt"
done
if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL %s\n' "${failures[@]}"
    exit 1
fi
echo "QZINFO.COM on FreeDOS: $((${#cases[@]} + 1)) machines as expected (one across midnight)"
