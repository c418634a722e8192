#!/usr/bin/env bash
# QZLOAD.COM on FreeDOS against the QZ drive inside QEMU's own IDE
# emulation (ide-cd with qz=on, the emulator build_qemu.sh builds): the
# whole download through QEMU's status, data-request logic and data port.
# Each case boots a copy of the FreeDOS floppy with QZLOAD.COM and an image
# and wants the exit code, every screen cell and the cursor of the host's
# qzsim on the same machine (same position, model, revisions, fault):
#
#   primary-master ... secondary-slave   the update at each position, to
#                          the OK picture with the image's revision
#   boot-loader            the drive waiting in its boot loader at the
#                          secondary slave: no probe, no command
#   error-11 ... error-55  each error code (0x55: one outside the table)
#   no-drq                 the command taken, no data request: start2
#   esc                    Esc in the completion wait, sent once the drive
#                          programs for good
#   timeout                the drive never ends: the 1,250 polls run out
#
# The successful runs are timed as the drive sees them, in QEMU's IDE log:
# the completion polls 100 ms apart, none shorter (qz_drive.sh says how
# closely), the block's 26,624 data writes with no read of the drive's
# ports between them.
#
#   tests/qemu_native/qz_freedos.sh EMULATOR BUILD WORK [CASE...]
#
# BUILD holds QZLOAD.COM and qzsim; QZ_QEMU_JOBS (default 4) sets how
# many untimed runs go side by side. Needs mtools and the FreeDOS floppy.
set -euo pipefail
export LC_ALL=C.UTF-8
emulator=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
fd_require
# The FreeDOS test's helpers: the drive's identity, sim_expect, the checks.
# shellcheck source=../qemu_dos/topologies.sh
source "$here/../qemu_dos/topologies.sh"
# shellcheck source=qz_drive.sh
source "$here/qz_drive.sh"

qzload_com="$build/src/platform/dos/QZLOAD.COM"
qzsim="$build/tools/qzsim/qzsim"
for file in "$qzload_com" "$qzsim"; do
    [ -e "$file" ] || { echo "qz_freedos: no $file (build the project first)" >&2; exit 1; }
done
mkdir -p "$work"
image_dir="$work/image"
rm -rf "$image_dir" && mkdir -p "$image_dir"
(cd "$image_dir" && "$qzsim" --make-image fw --revision "$qz_new_revision" >/dev/null)

# The cases: NAME | position | the drive's qz properties | qzsim's options
# | the exit code. A success programs for 2 s (some 20 completion polls);
# the failures take no time, so that the first poll already sees the end
# and no progress value depends on when the polls fell.
cases=(
    "primary-master|0 0 primary-master|qz-flash-ms=2000|--flash-seconds 2|0"
    "primary-slave|0 1 primary-slave|qz-flash-ms=2000|--flash-seconds 2|0"
    "secondary-master|1 0 secondary-master|qz-flash-ms=2000|--flash-seconds 2|0"
    "secondary-slave|1 1 secondary-slave|qz-flash-ms=2000|--flash-seconds 2|0"
    "boot-loader|1 1 boot-loader|qz-flash-ms=2000,qz-boot-loader=on|--flash-seconds 2|0"
    "error-11|0 0 primary-master|qz-flash-ms=0,qz-error=0x11|--flash-seconds 0 --fault chksum|8"
    "error-22|0 0 primary-master|qz-flash-ms=0,qz-error=0x22|--flash-seconds 0 --fault erasing|8"
    "error-33|0 0 primary-master|qz-flash-ms=0,qz-error=0x33|--flash-seconds 0 --fault writing|8"
    "error-44|0 0 primary-master|qz-flash-ms=0,qz-error=0x44|--flash-seconds 0 --fault verify|8"
    "error-66|0 0 primary-master|qz-flash-ms=0,qz-error=0x66|--flash-seconds 0 --fault system|8"
    "error-55|0 0 primary-master|qz-flash-ms=0,qz-error=0x55|--flash-seconds 0 --fault unknown-code|8"
    "no-drq|0 0 primary-master|qz-no-drq=on|--fault start2|8"
    "esc|0 0 primary-master|qz-flash-ms=0,qz-endless=on|--flash-seconds 0 --fault timeout --esc-at 60000|8"
    "timeout|0 0 primary-master|qz-flash-ms=0,qz-endless=on|--flash-seconds 0 --fault timeout|8"
)
if [ $# -eq 0 ]; then
    mapfile -t names < <(printf '%s\n' "${cases[@]}" | cut -d'|' -f1)
    set -- "${names[@]}"
fi

case_field() {  # NAME INDEX
    local entry
    for entry in "${cases[@]}"; do
        [ "${entry%%|*}" = "$1" ] && { cut -d'|' -f"$(($2 + 1))" <<<"$entry"; return; }
    done
    echo "qz_freedos: no case $1" >&2
    return 1
}
for name in "$@"; do case_field "$name" 0 >/dev/null || exit 2; done

# Each run's limits: the boot some 5 s, a success some 15 s, the time-out
# 125 s of polls; room for a slower machine running other work.
boot_seconds=60
program_seconds=90
timeout_seconds=240

run_case() {  # NAME
    local name=$1 dir="$work/runs/$1" bus unit position props options limit=$program_seconds
    rm -rf "$dir" && mkdir -p "$dir/host"
    read -r bus unit position <<<"$(case_field "$name" 1)"
    props=$(case_field "$name" 2)
    options=$(case_field "$name" 3)
    [ "$name" != timeout ] || limit=$timeout_seconds
    commands=()
    dos_command RUN 'QZLOAD FW'
    fd_floppy "$dir/floppy.img" "$qzload_com" "$image_dir/FW.QZF"
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'ECHO qz-start> COM2' "${commands[@]}" \
        'ECHO qz-all done> COM2' ':hang' 'GOTO hang'
    local where=(--drive "$position")
    [ "$position" != boot-loader ] || where=(--boot-loader)
    # shellcheck disable=SC2086
    sim_expect "$dir" RUN "${where[@]}" --model "$(model_for QZ)" --old-revision "$revision" $options fw
    : >"$dir/failures"
    FD_QEMU_SECONDS=$((boot_seconds + limit + 30)) fd_boot_with "$dir" "$emulator" \
        -L /usr/share/seabios -L /usr/share/qemu -drive "file=$dir/floppy.img,if=floppy,format=raw" -boot a \
        -device "ide-cd,bus=ide.$bus,unit=$unit,model=$(model_for QZ),ver=$revision,qz=on,$props" \
        "${qz_ide_log[@]}" -D "$dir/ide.log"
    local start=$SECONDS
    if fd_wait_line "$dir" '^qz-start' "$boot_seconds" "DOS to start" 2>>"$dir/failures"; then
        if [ "$name" = esc ]; then
            qz_wait_log "$dir/ide.log" 'never ends its programming' "$limit" 2>>"$dir/failures" &&
                fd_monitor "$dir" "sendkey esc" 2>>"$dir/failures"
        fi
        fd_wait_line "$dir" '^qz-all done' "$limit" "QZLOAD.COM to end" 2>>"$dir/failures" &&
            { fd_save_screen "$dir" 2>>"$dir/failures" || echo "the screen could not be saved" >>"$dir/failures"; }
    fi
    fd_stop "$dir"
    echo $((SECONDS - start)) >"$dir/seconds"
}

check_case() {  # NAME
    local name=$1
    dir="$work/runs/$1"
    [ -s "$dir/failures" ] && return
    fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    # What the BIOS leaves at the secondary slave (see topologies.sh): the
    # drive's own 0xD000 in the boot loader.
    case "$name" in
        boot-loader) qemu_bytecount="d000" ;;
        secondary-slave) qemu_bytecount="  12" ;;
        *) qemu_bytecount="   0" ;;
    esac
    expect_run "$dir" "$(case_field "$name" 4)"
    if [ "$(case_field "$name" 4)" = 0 ]; then
        qz_expect_timing "$dir/ide.log" >"$dir/timing" 2>>"$dir/failures" || true
    fi
}

trap 'fd_stop_all "$work/runs"' EXIT
echo "== FreeDOS against the QZ drive in QEMU: $*"
started=$SECONDS
# The timed runs (the successes) first, one at a time, so that none of
# our other emulators, each busy in DOS's polling pauses, takes a core
# from them; then the others side by side.
jobs=${QZ_QEMU_JOBS:-4}
for name in "$@"; do
    [ "$(case_field "$name" 4)" != 0 ] || run_case "$name"
done
running=0
for name in "$@"; do
    [ "$(case_field "$name" 4)" != 0 ] || continue
    if [ $running -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    run_case "$name" &
    running=$((running + 1))
done
wait

status=0
for name in "$@"; do
    check_case "$name"
    dir="$work/runs/$name"
    if [ -s "$dir/failures" ]; then
        printf '%-18s FAIL %4s s\n' "$name" "$(cat "$dir/seconds" 2>/dev/null || echo '?')"
        sed 's/^/    /' "$dir/failures"
        [ ! -f "$dir/screen.txt" ] || sed 's/^/    | /' "$dir/screen.txt"
        status=1
    else
        printf '%-18s ok   %4s s  %s\n' "$name" "$(cat "$dir/seconds")" "$(cat "$dir/timing" 2>/dev/null || true)"
    fi
done
echo "FreeDOS QZ drive: $([ $status = 0 ] && echo "every case as qzsim" || echo FAILED) in $((SECONDS - started)) s"
exit $status
