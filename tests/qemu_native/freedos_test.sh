#!/usr/bin/env bash
# QZINFO.COM and QZLOAD.COM on FreeDOS against PCI IDE controllers:
#
#   legacy-pc   stock QEMU's PC (-M pc) and no drive: QZINFO.COM lists the
#               PCI IDE controller it saw, the PIIX, in legacy mode;
#   native-q35  the emulator built by build_qemu.sh, its q35 PC with the
#               cmd646 controller and the QZ CD-ROM on its secondary
#               channel, booted from a CD carrying the floppy (the PC's
#               floppy cannot be reached beside that controller). MOVEBARS
#               first places the controller's channels at ports of their
#               own, as a PC's BIOS places an add-in card's (this emulator's
#               BIOS leaves them on the legacy ports). QZLOAD.COM finds the
#               drive there and stops with Error3 as on the legacy channels;
#               its screen is every cell of qzsim's on the same bus.
#               QZINFO.COM then reports the drive on that channel, as
#               qzsim does, and with /C asks about it: Enter answers.
#   native-q35-qz
#               the same card with the QZ drive of our patch (ide-cd,
#               qz=on) at that position: QZLOAD.COM flashes it to the OK
#               picture, every cell as qzsim's, the completion polls 100 ms
#               apart in QEMU's IDE log (qz_drive.sh).
#
#   tests/qemu_native/freedos_test.sh EMULATOR BUILD WORK
#
# BUILD holds QZLOAD.COM, QZINFO.COM, MOVEBARS.COM and qzsim. Needs
# qemu-system-x86, mtools, xorriso and the FreeDOS floppy.
set -euo pipefail
export LC_ALL=C.UTF-8
emulator=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
fd_require
# The FreeDOS test's helpers: the CD-ROM's identity, sim_expect, the checks.
# shellcheck source=../qemu_dos/topologies.sh
source "$here/../qemu_dos/topologies.sh"
# shellcheck source=qz_drive.sh
source "$here/qz_drive.sh"

dos="$build/src/platform/dos"
qzsim="$build/tools/qzsim/qzsim"
for file in "$dos/QZLOAD.COM" "$dos/QZINFO.COM" "$dos/MOVEBARS.COM" "$qzsim"; do
    [ -e "$file" ] || { echo "freedos_test: no $file (build the project first)" >&2; exit 1; }
done
mkdir -p "$work"
image_dir="$work/image"
rm -rf "$image_dir" && mkdir -p "$image_dir"
(cd "$image_dir" && "$qzsim" --make-image fw >/dev/null)

# Each step's limit: the longest, QZLOAD.COM's run to Error3, takes some
# 17 s here (the boot some 5 s, QZINFO.COM 8 s); the limits leave room for
# a slower machine running other work.
boot_seconds=60
program_seconds=60

# Where MOVEBARS puts the channels: task files at 0xD000 and 0xD008,
# control blocks at 0xD010 and 0xD014, apart from every legacy port.
moved_bars="D000 D010 D008 D014"

run_legacy_pc() {
    local dir="$work/legacy-pc" exits
    rm -rf "$dir" && mkdir -p "$dir/host"
    fd_floppy "$dir/floppy.img" "$dos/QZINFO.COM"
    mapfile -t exits < <(fd_exit_lines qzinfo-exit 0 1 2 10 11)
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'ECHO qz-start> COM2' 'QZINFO > COM2' "${exits[@]}" \
        'ECHO qz-all done> COM2' ':hang' 'GOTO hang'
    : >"$dir/failures"
    fd_boot "$dir" "$dir/floppy.img"
    fd_wait_line "$dir" '^qz-start' "$boot_seconds" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^qz-all done' "$program_seconds" 2>>"$dir/failures" || true
    fd_stop "$dir"
    tr -d '\r' <"$dir/com2.txt" >"$dir/report.txt"
}

# A machine's end: its screen saved first when asked (the steps before it
# came through), then the emulator stopped, COM2 and the screen as text.
end_machine() {  # DIR [screen]
    local dir=$1
    if [ "${2:-}" = screen ]; then
        fd_save_screen "$dir" 2>>"$dir/failures" || echo "the screen could not be saved" >>"$dir/failures"
    fi
    fd_stop "$dir"
    tr -d '\r' <"$dir/com2.txt" >"$dir/report.txt"
    [ ! -f "$dir/video.bin" ] || fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
}

run_native_q35() {
    local dir="$work/native-q35"
    rm -rf "$dir" && mkdir -p "$dir/host"
    fd_floppy "$dir/floppy.img" "$dos/QZLOAD.COM" "$dos/QZINFO.COM" "$dos/MOVEBARS.COM" "$image_dir/FW.QZF"
    commands=()
    dos_command MOVE "MOVEBARS 1095 0646 $moved_bars > COM2"
    dos_command RUN 'QZLOAD FW'
    dos_command INFO 'QZINFO > COM2'
    dos_command ASK 'QZINFO /C > COM2'
    # The batch waits for a key once DOS is up, while the test turns on
    # the trace of the IDE commands and control-block writes: the BIOS's
    # own accesses stay out of it.
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'ECHO qz-start> COM2' 'PAUSE > NUL' "${commands[@]}" \
        'ECHO qz-all done> COM2' ':hang' 'GOTO hang'
    sim_qemu_cdrom NS
    sim_expect "$dir" RUN "${native_q35_sim[@]}" "${sim_cdrom[@]}" fw
    : >"$dir/failures"
    fd_boot_cd "$dir" "$dir/floppy.img" "$emulator" -L /usr/share/seabios -L /usr/share/qemu \
        -device cmd646-ide,id=nide,secondary=1 \
        -device "ide-cd,bus=nide.1,unit=1,model=$(model_for NS),ver=$revision" \
        -trace bmdma_write_cmd646 -D "$dir/trace.log" 2>>"$dir/failures" || return 0
    # (That event, of bus-master transfers no one starts here, opens the
    # trace log; the events looked at are turned on from the monitor.)
    if fd_wait_line "$dir" '^qz-start' "$boot_seconds" 2>>"$dir/failures" &&
        fd_monitor "$dir" "trace-event ide_exec_cmd on" 2>>"$dir/failures" &&
        fd_monitor "$dir" "trace-event ide_ctrl_write on" 2>>"$dir/failures" &&
        fd_monitor "$dir" "sendkey ret" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^MOVE done' "$program_seconds" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^RUN done' "$program_seconds" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^INFO done' "$program_seconds" 2>>"$dir/failures" &&
        fd_wait_line "$dir" 'Esc stops\.' "$program_seconds" 2>>"$dir/failures" &&
        fd_monitor "$dir" "sendkey ret" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^qz-all done' "$program_seconds" 2>>"$dir/failures"; then
        end_machine "$dir" screen
    else
        end_machine "$dir"
    fi
}

run_native_q35_qz() {
    local dir="$work/native-q35-qz"
    rm -rf "$dir" && mkdir -p "$dir/host"
    fd_floppy "$dir/floppy.img" "$dos/QZLOAD.COM" "$dos/MOVEBARS.COM" "$image_dir/FW.QZF"
    commands=()
    dos_command MOVE "MOVEBARS 1095 0646 $moved_bars > COM2"
    dos_command RUN 'QZLOAD FW'
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'ECHO qz-start> COM2' "${commands[@]}" \
        'ECHO qz-all done> COM2' ':hang' 'GOTO hang'
    sim_expect "$dir" RUN "${native_q35_sim[@]}" --model "$(model_for NS)" --old-revision "$revision" \
        --flash-seconds 2 fw
    : >"$dir/failures"
    fd_boot_cd "$dir" "$dir/floppy.img" "$emulator" -L /usr/share/seabios -L /usr/share/qemu \
        -device cmd646-ide,id=nide,secondary=1 \
        -device "ide-cd,bus=nide.1,unit=1,model=$(model_for NS),ver=$revision,qz=on,qz-flash-ms=2000" \
        "${qz_ide_log[@]}" -D "$dir/ide.log" 2>>"$dir/failures" || return 0
    if fd_wait_line "$dir" '^qz-start' "$boot_seconds" 2>>"$dir/failures" &&
        fd_wait_line "$dir" '^qz-all done' "$program_seconds" 2>>"$dir/failures"; then
        end_machine "$dir" screen
    else
        end_machine "$dir"
    fi
}

fail() { echo "$*" >>"$dir/failures"; }

# The PCI IDE functions of each emulated PC as qzsim's options: what
# QZINFO.COM and QZLOAD.COM see there. On the PC the PIIX, in legacy mode;
# on q35 the cmd646 (the SATA controller is no IDE controller), its
# channels where MOVEBARS put them, the QZ CD-ROM on the secondary slave.
# The command register is as the emulator's BIOS leaves it: I/O and memory
# decoding and SERR on.
legacy_pc_sim=(--no-drive --pci-ide 00:01.1,progif=80,command=0103)
native_q35_sim=(--pci-ide "00:02.0,progif=8f,command=0103,bar0=d001,bar1=d011,bar2=d009,bar3=d015,secondary-slave=qz")

# QZINFO.COM's report, the lines from after the line matching FROM to
# before the one matching TO, is qzsim's on the same bus in every line but
# the serial number (QEMU's CD-ROM has its own) and the boot-loader check's
# byte count (what QEMU's PC leaves at the secondary slave: see
# tests/qemu_dos/topologies.sh).
expect_report_as_sim() {  # FROM TO SIM-OPTION...
    local from=$1 to=$2 code=0
    shift 2
    "$qzsim" --instant --headless --info "$@" >"$dir/host/INFO.expected" 2>/dev/null || code=$?
    normalise() { sed -e 's/ serial "[^"]*"$/ serial "..."/' -e 's/bytecount = [ 0-9a-f]\{4\}/bytecount = ..../'; }
    normalise <"$dir/host/INFO.expected" >"$dir/host/INFO.expected.normal"
    awk -v from="$from" -v to="$to" '$0 ~ to { exit } on { print } $0 ~ from { on = 1 }' "$dir/report.txt" |
        normalise >"$dir/INFO.seen"
    if ! diff -u "$dir/host/INFO.expected.normal" "$dir/INFO.seen" >"$dir/INFO.diff"; then
        fail "QZINFO.COM's report differs from qzsim's (expected -, seen +):"
        sed 's/^/  /' "$dir/INFO.diff" >>"$dir/failures"
    fi
    echo "$code" >"$dir/host/INFO.rc"
}

# The report's lines, each with the rows that go on with it joined to it.
report_lines() { emu_joined_rows <"$dir/report.txt"; }

expect_report_line() {  # TEXT: a whole line of the report on COM2
    grep -qxF -- "$1" <(report_lines) || fail "no line \"$1\" on COM2"
}

check_legacy_pc() {
    dir="$work/legacy-pc"
    expect_report_line "qzinfo-exit 1"
    expect_report_line "PCI IDE controller 00:01.1: programming interface 80, command register 0103"
    expect_report_as_sim '^qz-start$' '^qzinfo-exit ' "${legacy_pc_sim[@]}"
}

check_native_q35() {
    dir="$work/native-q35"
    [ -s "$dir/failures" ] && return
    expect_report_line "MOVE 0"
    local bar
    for bar in 0 1 2 3; do
        grep -qE "^BAR$bar [0-9A-F]{8} -> 0000$(echo "$moved_bars" | cut -d' ' -f$((bar + 1)) | cut -c1-3)[0-9A-F]\$" \
            "$dir/report.txt" || fail "MOVEBARS did not place BAR$bar"
    done
    expect_exit RUN 8
    # Nothing answers at the legacy ports of q35: the byte count reads as
    # the simulated bus's does.
    qemu_bytecount="ffff"
    expect_screen "$(expected_video RUN)"
    expect_cursor
    expect_report_line "INFO 0"
    sim_qemu_cdrom NS
    expect_report_line "QZLOAD takes 00:02.0 SEC SLAVE and shows model \"$(model_for NS | cut -c1-18)\" revision \"${revision:0:4}\""
    expect_report_as_sim '^RUN done$' '^INFO ' "${native_q35_sim[@]}" "${sim_cdrom[@]:0:4}"
    # The question names the native position; Enter answers it.
    expect_report_line "Enter flashes 00:02.0 SEC SLAVE \"$(model_for NS)\" (revision \"$revision\"). Esc stops."
    expect_report_line "ASK 0"
    # From DOS on: no control block written, and the drive the download
    # command 0x35 went to saw DEVICE RESET and IDENTIFY PACKET DEVICE
    # before it (QZLOAD.COM), then both again for each QZINFO.COM.
    ! grep -q 'Device Control' "$dir/trace.log" || fail "a control block was written after DOS started"
    local drive commands
    drive=$(sed -n 's/.*state \(0x[0-9a-f]*\); cmd 0x35$/\1/p' "$dir/trace.log" | head -n 1)
    commands=$(sed -n "s/.*state ${drive:-none}; cmd 0x\([0-9a-f]*\)\$/\1/p" "$dir/trace.log" | tr '\n' ' ')
    [ "$commands" = "08 a1 35 08 a1 08 a1 " ] ||
        fail "the drive saw the commands \"$commands\", not 08 a1 35 (QZLOAD.COM) 08 a1 08 a1 (QZINFO.COM twice)"
}

check_native_q35_qz() {
    dir="$work/native-q35-qz"
    [ -s "$dir/failures" ] && return
    expect_report_line "MOVE 0"
    expect_exit RUN 0
    qemu_bytecount="ffff"
    expect_screen "$(expected_video RUN)"
    expect_cursor
    if qz_expect_timing "$dir/ide.log" >"$dir/timing" 2>>"$dir/failures"; then
        sed 's/^/timing: /' "$dir/timing" >>"$dir/report.txt"
    fi
}

echo "== FreeDOS: legacy-pc native-q35 native-q35-qz"
start=$SECONDS
run_legacy_pc &
run_native_q35 &
wait
# Timed from the drive's log: alone, as in qz_freedos.sh.
run_native_q35_qz
seconds=$((SECONDS - start))

status=0
for name in legacy-pc native-q35 native-q35-qz; do
    dir="$work/$name"
    "check_${name//-/_}"
    echo "== $name"
    sed 's/^/   | /' "$dir/report.txt" 2>/dev/null || true
    if [ -f "$dir/screen.txt" ]; then
        echo "   screen:"
        sed 's/^/   # /' "$dir/screen.txt"
    fi
    if [ -s "$dir/failures" ]; then
        sed 's/^/FAIL /' "$dir/failures"
        status=1
    fi
done
echo "FreeDOS native PCI: $([ $status = 0 ] && echo "the three machines as expected" || echo "FAILED") in $seconds s"
exit $status
