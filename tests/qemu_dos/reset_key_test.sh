#!/usr/bin/env bash
# QZLOAD.COM's hold of Ctrl-Alt-Del on FreeDOS in QEMU's PC, under its
# BIOS, stage by stage as a run reports them (RESETKEY.COM, a probe built
# on the flasher's own interruptions): from the stage in which the drive
# may take data, Ctrl-Alt-Del does nothing and every other key still comes
# through; once the drive has reported the end of its update, and once the
# program has ended after Esc, Ctrl-Alt-Del resets the PC again (QEMU,
# told not to boot again, ends). The flasher's own waits, the one after
# the download command and the hold, are pressed by the boot-media test.
#
#   tests/qemu_dos/reset_key_test.sh RESETKEY.COM WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
fd_program_test "$@"

failures=()
fail() { failures+=("$1: $2"); }

held() {  # NAME WHEN
    fd_monitor "$dir" "sendkey ctrl-alt-delete" || true
    sleep 1.5
    fd_alive "$dir" || { fail "$1" "Ctrl-Alt-Del $2 reset the PC"; return 1; }
}

resets() {  # NAME WHEN
    fd_monitor "$dir" "sendkey ctrl-alt-delete" || true
    local tenths=100
    while fd_alive "$dir" && [ $tenths -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
    ! fd_alive "$dir" || fail "$1" "Ctrl-Alt-Del $2 did not reset the PC"
}

# The space bar, through the intercept, reaches the probe: the probe has
# read COUNT keys, each of them the space bar.
passes_space() {  # NAME COUNT
    fd_monitor "$dir" "sendkey spc" || true
    local tenths=300
    while [ "$(grep -c '^key ' "$dir/com2.txt")" -lt "$2" ]; do
        [ $tenths -gt 0 ] && fd_alive "$dir" || { fail "$1" "the space bar did not come through"; return 1; }
        sleep 0.1
        tenths=$((tenths - 1))
    done
    [ "$(tr -d '\r' <"$dir/com2.txt" | grep -c '^key 32$')" = "$2" ] ||
        { fail "$1" "the probe read another key than the space bar"; return 1; }
}

start() {  # NAME STAGE...
    local name=$1
    shift
    dir="$work/$name"
    rm -rf "$dir" && mkdir -p "$dir"
    fd_floppy "$dir/floppy.img" "$com"
    fd_autoexec "$dir/floppy.img" "@ECHO OFF" "RESETKEY $* > COM2" "ECHO probe-ended> COM2" ":hang" "goto hang"
    fd_boot "$dir" "$dir/floppy.img" -no-reboot
    fd_wait_line "$dir" "^reached $1" 60 "the probe's first stage" >/dev/null ||
        { fail "$name" "the probe did not start"; return 1; }
}

# Held from the stage in which the drive may take data; the PC's again
# once the drive has given its verdict, while the program still runs.
case_verdict() {
    start verdict block ended || return
    held verdict "after the stage block" || return
    passes_space verdict 1 || return
    fd_wait_line "$dir" "^reached ended" 30 "the stage ended" >/dev/null || { fail verdict "no stage ended"; return; }
    resets verdict "after the drive's verdict"
}

# Esc ends the wait but not the drive's update: held to the program's end.
case_esc() {
    start esc block esc || return
    passes_space esc 1 || return
    fd_wait_line "$dir" "^reached esc" 30 "the stage esc" >/dev/null || { fail esc "no stage esc"; return; }
    held esc "after Esc" || return
    passes_space esc 2 || return
    fd_wait_line "$dir" "^probe-ended" 30 "the probe to end" >/dev/null || { fail esc "the probe did not end"; return; }
    resets esc "after the program ended"
}

trap 'fd_stop_all "$work"' EXIT
mkdir -p "$work"
rm -f "$work"/*.failures
for name in verdict esc; do
    (
        "case_$name" || true  # what went wrong is in failures
        printf '%s\n' "${failures[@]}" >"$work/$name.failures"
        fd_stop "$work/$name"
    ) &
done
wait
cat "$work"/*.failures | sed '/^$/d' >"$work/failures"
if [ -s "$work/failures" ]; then
    sed 's/^/FAIL /' "$work/failures"
    exit 1
fi
echo "Ctrl-Alt-Del on FreeDOS: held after the stage block and after Esc, the PC's again after the verdict and after the end"
