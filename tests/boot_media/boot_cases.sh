# shellcheck shell=bash
# The boots of the flashing media under QEMU, and what the operator must
# see in each. Sourced by run_tests.sh after tests/lib/freedos.sh,
# whose monitor, screen and stop helpers serve both media.
#
# Each boot has the QZ-named CD-ROM at one IDE position and a hard disk at
# another; keys go in through the monitor's sendkey, the screen comes out
# of VGA text memory, and QEMU's trace of the IDE commands says what the
# drive was sent. QEMU's CD-ROM aborts the download command, so a run that
# flashes ends in Error3 with "start2 error".

all_cases=(linux-enter linux-esc linux-no-drive linux-ahci linux-two-drives linux-ctrl-c linux-hold
    linux-unrecorded linux-ctrl-z linux-other-drive)
[ -z "$ovmf_code" ] || all_cases+=(uefi-enter)
# The DOS floppy's, which need the FreeDOS test floppy (dos_media=1).
dos_cases=(dos-enter dos-esc dos-no-qzinfo dos-two-drives dos-other-drive)
[ "$dos_media" = 0 ] || all_cases+=("${dos_cases[@]}")

model="QZ EMU CD-ROM"
revision="E7.2-QZ"
download_command=0x35

cdrom() {  # BUS UNIT
    devices+=(-device "ide-cd,bus=ide.$1,unit=$2,model=$model,ver=$revision")
}

# The DVD-ROM drive of QEMU's own PC, at the position probed first.
pc_dvd_rom() {
    devices+=(-device "ide-cd,bus=ide.1,unit=0")
}

# A disk the programs must leave alone, checked byte for byte at the end.
hard_disk() {  # DIR BUS UNIT
    { yes 'QZ boot media test disk sector' 2>/dev/null || true; } | head -c $((4 * 1024 * 1024)) >"$1/disk.img"
    sha256sum <"$1/disk.img" >"$1/disk.sha256"
    devices+=(-drive "if=none,id=disk,format=raw,file=$1/disk.img"
        -device "ide-hd,drive=disk,bus=ide.$2,unit=$3")
}

# fd_start with the IDE commands traced into DIR/trace.log. A reset ends
# the emulator instead of booting again, so that no case can miss one. A
# case may set media_emulator to boot the media on another emulator
# (qz_cases.sh).
media_boot() {  # DIR EMULATOR OPTION...
    local dir="$1" emulator="$2"
    shift 2
    fd_start "$dir" "$emulator" -no-reboot -trace ide_exec_cmd -D "$dir/trace.log" "$@"
    started=$(date +%s%N)
}

# The serial port is kept in DIR/serial.log: the medium's lines go there too.
boot_linux() {  # DIR [OPTION...]
    local dir="$1"
    shift
    media_boot "$dir" "${media_emulator:-qemu-system-x86_64}" -m 256 -serial "file:$dir/serial.log" \
        -drive "if=none,id=boot,format=raw,file=$boot_image,snapshot=on" \
        -device virtio-blk-pci,drive=boot,bootindex=0 "${devices[@]}" "$@"
}

# The medium's kernel and initramfs without its boot loader, the initramfs
# followed by the test's own files (which replace the medium's), and the
# test-only hold of a few seconds: never the medium as booted from itself.
boot_linux_direct() {  # DIR INITRD
    media_boot "$1" qemu-system-x86_64 -m 256 -serial "file:$1/serial.log" \
        -kernel "$work/medium/vmlinuz" -initrd "$2" \
        -append "console=ttyS0,115200n8 console=tty0 no-scroll quiet loglevel=1 consoleblank=0 qz_test_hold=$test_hold" \
        "${devices[@]}"
}

boot_dos() {  # DIR
    if [ ! -e "$1/floppy.img" ]; then
        # The test-only hold of a few seconds, on this copy alone.
        cp "$dos_floppy" "$1/floppy.img"
        mtype -i "$1/floppy.img" ::/AUTOEXEC.BAT | sed "s|^QZWAIT\r\$|QZWAIT /TEST:$test_hold\r|" >"$1/AUTOEXEC.BAT"
        mcopy -o -i "$1/floppy.img" "$1/AUTOEXEC.BAT" ::/AUTOEXEC.BAT
    fi
    media_boot "$1" "${media_emulator:-qemu-system-i386}" -m 16 -drive "file=$1/floppy.img,if=floppy,format=raw" -boot a \
        "${devices[@]}"
}

boot_uefi() {  # DIR
    cp "$ovmf_vars" "$1/vars.fd"
    # GRUB's UEFI build runs out of memory loading the kernel in 256 MiB.
    media_boot "$1" qemu-system-x86_64 -m 1024 \
        -drive "if=pflash,format=raw,readonly=on,file=$ovmf_code" \
        -drive "if=pflash,format=raw,file=$1/vars.fd" \
        -drive "if=none,id=boot,format=raw,file=$boot_image,snapshot=on" \
        -device virtio-blk-pci,drive=boot,bootindex=0 "${devices[@]}"
}

milliseconds() { echo $((($(date +%s%N) - started) / 1000000)); }

# The screen as it is now, without stopping the machine.
look() {  # DIR
    fd_monitor "$1" "pmemsave 0xb8000 4000 \"$1/video.bin\"" &&
        fd_decode "$1/video.bin" "$1/screen.txt" "$1/attributes.txt"
}

# Waits for TEXT on the screen; notes how long it took under NAME.
wait_for_text() {  # DIR TEXT SECONDS NAME
    local tenths=$(($3 * 5))
    while [ $tenths -gt 0 ]; do
        fd_alive "$1" || { fail "the emulator ended before \"$2\" appeared"; return 1; }
        look "$1" && grep -q -F "$2" "$1/screen.txt" && { echo "$4 $(milliseconds)" >>"$1/times"; return 0; }
        sleep 0.2
        tenths=$((tenths - 1))
    done
    fail "\"$2\" did not appear within $3 s"
    return 1
}

fail() { echo "$*" >>"$dir/failures"; }

expect_text() {  # TEXT
    grep -q -F "$1" "$dir/screen.txt" || fail "the screen does not show \"$1\""
}

# TEXT as a row of its own: from the first column, nothing after it.
expect_row() {  # TEXT
    grep -q -x -F "$(printf '%-80s' "$1")" "$dir/screen.txt" || fail "no row of the screen is \"$1\""
}

# No word runs over the right edge of the console into the next row; the
# rows of the flasher's box end in its frame.
expect_whole_words() {
    local broken
    broken="$(awk '{ row[NR] = $0 } END {
        for (i = 1; i < NR; i++)
            if (substr(row[i], 80, 1) ~ /[[:alnum:]]/ && substr(row[i + 1], 1, 1) ~ /[[:alnum:]]/)
                print i ": " row[i] " / " row[i + 1] }' "$dir/screen.txt")"
    [ -z "$broken" ] || fail "a word is broken at the right edge: $broken"
}

# The medium's lines are on the serial port as well.
expect_serial() {  # TEXT
    grep -q -F "$1" "$dir/serial.log" 2>/dev/null || fail "the serial port does not show \"$1\""
}

# The medium's row that says where PROGRAM's run is recorded in memory,
# with a size above 0, on the screen and the serial port; with "serial",
# on the serial port alone (below the flasher's box it has no room).
expect_recording() {  # PROGRAM [serial]
    local row="Recorded in /run/qz/$1\.rec \([1-9][0-9]* KB, in memory only: lost at PC off\)\."
    if [ "${2:-}" = serial ]; then
        ! grep -q -E "$row" "$dir/screen.txt" || fail "the screen says where the $1 run is recorded, below the box"
    else
        grep -q -x -E "$row *" "$dir/screen.txt" || fail "no row of the screen says where the $1 run is recorded"
    fi
    grep -q -E "$row" "$dir/serial.log" 2>/dev/null || fail "the serial port does not say where the $1 run is recorded"
}

refresh() {
    fd_save_screen "$dir" && fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    fd_monitor "$dir" cont
}

refuse_text() {  # TEXT
    ! grep -q -F "$1" "$dir/screen.txt" || fail "the screen shows \"$1\""
}

download_commands() { grep -c "cmd $download_command" "$dir/trace.log" || true; }

expect_downloads() {  # COUNT
    local seen
    seen="$(download_commands)"
    [ "$seen" = "$1" ] || fail "the drive was sent the download command $seen times, not $1"
}

expect_disk_unchanged() {
    sha256sum --quiet -c <(sed "s|-\$|$dir/disk.img|" "$dir/disk.sha256") >/dev/null 2>&1 ||
        fail "the hard disk changed"
}

# The keys that reset, switch off or kill on a PC as it comes: Ctrl-Alt-Del,
# and Alt-SysRq with B (reboot), O (power off) and K (kill the console's
# programs). While the drive may be writing, none may do anything: the
# emulator still runs, and the wait or the hold goes on (the case checks
# how it ends).
reset_keys=(ctrl-alt-delete alt-sysrq-b alt-sysrq-o alt-sysrq-k)
press_reset_keys() {  # WHEN
    local key
    for key in "${reset_keys[@]}"; do
        fd_monitor "$dir" "sendkey $key"
        sleep 0.3
    done
    sleep 1
    fd_alive "$dir" || { fail "the reset keys $1 stopped the machine"; return 1; }
}

# Waits up to 120 s for the IDE log to show TEXT, which marks WHAT; notes
# when under NAME.
wait_for_log() {  # TEXT WHAT NAME
    local tenths=1200
    until grep -q -F "$1" "$dir/trace.log"; do
        fd_alive "$dir" || { fail "the emulator ended before $2"; return 1; }
        [ $tenths -gt 0 ] || { fail "$2 did not come within 120 s"; return 1; }
        sleep 0.1
        tenths=$((tenths - 1))
    done
    echo "$3 $(milliseconds)" >>"$dir/times"
}

wait_for_download_command() { wait_for_log "cmd $download_command" "the download command" command; }

# The wait after the download command: QEMU's CD-ROM aborts the command,
# and the flasher waits the data-request limit (10 s) for the data request
# before it shows start2 error. The keys go in early in that wait.
reset_keys_after_download_command() {
    wait_for_download_command || return 1
    press_reset_keys "in the wait after the download command" || return 1
    look "$dir"
    refuse_text "start2 error"  # else the keys came after the wait, proving nothing
}

# The report, the question; Esc or Enter is given only once it is asked.
answer_prompt() {  # KEY
    wait_for_text "$dir" "Esc stops." 120 prompt || return 1
    fd_monitor "$dir" "sendkey $1"
}

# A key typed while the report is being made is not the answer.
early_enter() {
    wait_for_text "$dir" "QZ CD-ROM drive firmware update: FW.QZF" 120 banner &&
        fd_monitor "$dir" "sendkey ret"
}

expect_report() {  # LABEL
    expect_text "$1: packet device \"$model\" revision \"$revision\""
    expect_text "QZLOAD takes $1 and shows model \"$model\""
    expect_text "Enter flashes $1 \"$model\" (revision \"$revision\")."
}

# The flasher's screen is whole after its end: the banner on the first row,
# the box's last row on row 23, and the medium's words in the two rows
# below it, ROW24 and then ROW25's beginning.
expect_flasher_screen_kept() {  # ROW24 ROW25
    sed -n 1p "$dir/screen.txt" | grep -q -- "-- VELMORANTE --" || fail "the banner has left the first row"
    sed -n 23p "$dir/screen.txt" | grep -q "^╚═*╝" || fail "the box's last row is not row 23"
    [ "$(sed -n 24p "$dir/screen.txt")" = "$(printf '%-80s' "$1")" ] ||
        fail "row 24 is not \"$1\": $(sed -n 24p "$dir/screen.txt")"
    sed -n 25p "$dir/screen.txt" | grep -q -E "^$2" || fail "row 25 does not begin \"$2\": $(sed -n 25p "$dir/screen.txt")"
}

expect_flasher_error3() {  # LABEL
    expect_text "user mode download"
    expect_text "│ Drive on Port   │ $1"
    expect_text "start2 error"
    expect_text "No Update QZ CD-ROM Drive -- Error3"
    expect_downloads 1
}

# The Linux medium waits for a key, then switches the machine off.
expect_power_off_after_key() { expect_power_off_at_key spc; }

expect_power_off_at_key() {  # KEY
    sleep 1
    fd_alive "$dir" || { fail "the machine went off before a key was pressed"; return; }
    fd_monitor "$dir" "sendkey $1"
    local tenths=300
    while fd_alive "$dir" && [ $tenths -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
    fd_alive "$dir" && fail "the machine did not switch off within 30 s of the key"
    echo "off $(milliseconds)" >>"$dir/times"
}

# Where nothing was written there is no hold: the key is asked for at once.
expect_no_hold() {
    refuse_text "Keys wait"
    refuse_text "has had its time"
}

# A key pressed as soon as the hold shows, and more during it, are thrown
# away: the hold runs its whole time (the test's few seconds) all the same.
expect_hold_against_keys() {  # WHAT_COMES_AFTER
    wait_for_text "$dir" "Keys wait" 120 hold || return 1
    # The seconds the countdown showed when it was seen: at least that
    # many, less one, are still to come, however late the look was.
    local held=$(date +%s%N) left
    left="$(grep -o 'Keys wait *[0-9]* s' "$dir/screen.txt" | tr -cd '0-9')"
    fd_monitor "$dir" "sendkey spc"
    fd_monitor "$dir" "sendkey ret"
    sleep 1
    fd_alive "$dir" || { fail "a key in the hold switched the machine off"; return 1; }
    press_reset_keys "in the hold" || return 1
    look "$dir"
    expect_text "Leave the power on: the drive may still be writing its flash. Keys wait"
    refuse_text "$1"
    fd_monitor "$dir" "sendkey y"
    wait_for_text "$dir" "$1" $((test_hold + 30)) held || return 1
    local seconds=$((($(date +%s%N) - held) / 1000000000))
    [ $seconds -ge $((${left:-$test_hold} - 1)) ] ||
        fail "the hold ended $seconds s after it showed ${left:-?} s left"
    fd_alive "$dir" || fail "the machine switched itself off after the hold, without a key"
}

# ---- the cases ------------------------------------------------------------

# QEMU's CD-ROM aborts the download command: the drive never takes the
# block, qzload says so, and the medium asks for no wait.
case_linux-enter() {
    hard_disk "$dir" 0 0
    cdrom 1 0
    boot_linux "$dir"
    answer_prompt ret || return
    expect_report "SECONDARY MASTER"
    reset_keys_after_download_command || return
    wait_for_text "$dir" "Any key: PC off." 120 flashed || return
    refresh
    expect_flasher_error3 "SECONDARY MASTER"
    expect_flasher_screen_kept "Exit code 8: the download failed (Error3); the error above the box says where." \
        "Nothing was written to the flash; the PC off resets the drive\. Any key: PC off\."
    expect_no_hold
    expect_whole_words
    expect_serial "QZ CD-ROM drive firmware update: FW.QZF"
    expect_serial "qzload: the download failed before the firmware block: the drive's firmware is"
    expect_serial "Exit code 8: the download failed (Error3)"
    expect_recording qzload serial
    expect_power_off_after_key
    expect_disk_unchanged
}

case_linux-esc() {
    hard_disk "$dir" 0 0
    cdrom 0 1
    boot_linux "$dir"
    early_enter || return
    answer_prompt esc || return
    expect_report "PRIMARY SLAVE"
    wait_for_text "$dir" "Stopped: nothing was written to the drive." 60 stopped || return
    refuse_text "user mode download"
    wait_for_text "$dir" "Any key switches the PC off." 10 asked || return
    expect_recording qzinfo
    expect_no_hold
    expect_whole_words
    expect_power_off_after_key
    expect_downloads 0
    expect_disk_unchanged
}

# A newer PC: its SATA controller in AHCI mode and no IDE controller. The
# report's hint names the setting to change, and the medium's advice is
# the hint's, not the cable's.
case_linux-ahci() {
    boot_linux "$dir" -M q35
    wait_for_text "$dir" "No drive answers on the IDE ports: nothing was written." 120 reported || return
    refresh
    expect_text "qzinfo: the drive may not be at the legacy IDE ports (0x1F0, 0x170):"
    expect_row "Change the setting named above, then boot this again. Any key: PC off."
    refuse_text "cable"
    expect_whole_words
    expect_power_off_after_key
    expect_downloads 0
}

# QEMU's own DVD-ROM drive at the position probed first and the QZ drive
# after it, booted by BOOT (boot_linux or boot_dos): Enter alone at the
# first question brings the question for the position's number.
two_drives_asked_for_number() {  # BOOT
    pc_dvd_rom
    cdrom 0 0
    "$1" "$dir"
    answer_prompt ret || return
    wait_for_text "$dir" "type its number in the report, then Enter:" 30 second-question
}

# Two drives: Enter alone flashes nothing, and an answer that is not the
# number stops with nothing written.
case_linux-two-drives() {
    two_drives_asked_for_number boot_linux || return
    expect_text "1 SECONDARY MASTER: packet device \"QEMU DVD-ROM\""
    expect_text "3 PRIMARY MASTER: packet device \"$model\""
    expect_downloads 0
    fd_monitor "$dir" "sendkey 3"
    fd_monitor "$dir" "sendkey ret"
    wait_for_text "$dir" "Not confirmed: nothing was written to the drive." 30 stopped || return
    refresh
    expect_row "Not confirmed: nothing was written to the drive."
    expect_no_hold
    expect_whole_words
    refuse_text "user mode download"
    expect_power_off_after_key
    expect_downloads 0
}

# Ctrl-C at the question ends the report: the medium's words start a row
# of their own and ask for no wait.
case_linux-ctrl-c() {
    cdrom 1 1
    boot_linux "$dir"
    answer_prompt ctrl-c || return
    wait_for_text "$dir" "The drive report was interrupted (exit code 130): nothing was written." 30 stopped || return
    refresh
    expect_row "The drive report was interrupted (exit code 130): nothing was written."
    expect_no_hold
    expect_whole_words
    expect_power_off_after_key
    expect_downloads 0
}

# Ctrl-Z in the wait after the download command ends qzload (exit code
# 148), which has its own words; qzload's lines say nothing was written to
# the flash, so the medium asks for no wait.
case_linux-ctrl-z() {
    cdrom 1 0
    boot_linux "$dir"
    answer_prompt ret || return
    wait_for_download_command || return
    fd_monitor "$dir" "sendkey ctrl-z"
    wait_for_text "$dir" "Any key: PC off." 60 stopped || return
    refresh
    expect_serial "qzload: stopped before the firmware block: the drive's firmware is unchanged,"
    expect_flasher_screen_kept "Exit code 148: Ctrl-Z ended the flasher." \
        "Nothing was written to the flash; the PC off resets the drive\. Any key: PC off\."
    expect_text "Nothing was written to the flash; the PC off resets the drive. Any key: PC off."
    refuse_text "in a way it should not"
    expect_no_hold
    expect_whole_words
    expect_power_off_after_key
    expect_downloads 1
}

# After a download that failed with the block sent (qzload replaced by a
# stand-in that ends as qzload does then), a key pressed at once does not
# switch off: only the key after the hold does.
case_linux-hold() {
    cdrom 1 0
    boot_linux_direct "$dir" "$work/medium/initrd-standin.gz"
    answer_prompt ret || return
    expect_hold_against_keys "The drive has had the flasher's whole limit. Any key switches the PC off." || return
    refresh
    expect_row "Exit code 8: the download failed (Error3); the error above the box says where."
    expect_serial "qzload: the download failed after the firmware block: the drive may still be"
    # The stand-in writes no recording: the serial port says so.
    expect_serial "This run was not recorded: qzload left no /run/qz/qzload.rec."
    expect_whole_words
    expect_power_off_after_key
}

# A recording that cannot be created (qzload replaced by a stand-in that
# refuses its file as qzload does) does not stop the flash: the medium
# says so, runs the flasher without it, and its end says it was not made.
case_linux-unrecorded() {
    cdrom 1 0
    boot_linux_direct "$dir" "$work/medium/initrd-unrecorded.gz"
    answer_prompt ret || return
    wait_for_text "$dir" "Any key switches the PC off." 60 ended || return
    refresh
    expect_row "The run cannot be recorded in memory: qzload runs without a recording."
    expect_serial "qzload: the download failed before the download command: the drive's firmware"
    expect_row "Exit code 8: the download failed (Error3); the error above the box says where."
    expect_text "Nothing was written to the drive. Any key switches the PC off."
    expect_serial "This run was not recorded: qzload could not create /run/qz/qzload.rec."
    expect_no_hold
    expect_whole_words
    expect_power_off_after_key
}

# The drive the flasher finds is not the one confirmed (its qzload is
# handed another serial): nothing is sent, the flasher names the drive it
# found, and its whole screen stays with the medium's words below it.
case_linux-other-drive() {
    cdrom 1 0
    boot_linux_direct "$dir" "$work/medium/initrd-other-drive.gz"
    answer_prompt ret || return
    wait_for_text "$dir" "Any key switches the PC off." 60 ended || return
    refresh
    expect_text "Not Confirmed CD-ROM Drive -- Nothing Written"
    expect_text "not confirmed: found SECONDARY MASTER"
    expect_text "serial \""
    expect_flasher_screen_kept "Exit code 11: not the drive confirmed (named above the box): nothing written." \
        "Any key switches the PC off\."
    expect_recording qzload serial
    expect_no_hold
    expect_whole_words
    expect_downloads 0
    expect_power_off_after_key
}

# Nothing to flash: no question, and the flasher never starts.
case_linux-no-drive() {
    hard_disk "$dir" 1 1
    boot_linux "$dir"
    wait_for_text "$dir" "No drive answers on the IDE ports: nothing was written." 120 reported || return
    refuse_text "Esc stops."
    refuse_text "user mode download"
    expect_power_off_after_key
    expect_downloads 0
    expect_disk_unchanged
}

# ERRORLEVEL 8 may follow a sent block: the floppy holds the keys, and
# the words and the prompt stay below the box without scrolling.
case_dos-enter() {
    hard_disk "$dir" 0 0
    cdrom 1 1
    boot_dos "$dir"
    answer_prompt ret || return
    expect_report "SECONDARY SLAVE"
    reset_keys_after_download_command || return
    expect_hold_against_keys "The drive has had its time: switch off and on, then try again. A:\>" || return
    refresh
    expect_flasher_error3 "SECONDARY SLAVE"
    expect_row "ERRORLEVEL 8 (Error3). start1, start2 or communication error: nothing written."
    # The screen is whole: the banner on the first row, the prompt on the
    # last, and the keys of the hold not typed at it.
    sed -n 1p "$dir/screen.txt" | grep -q -- "-- VELMORANTE --" || fail "the banner has left the first row"
    [ "$(sed -n 25p "$dir/screen.txt")" = "$(printf '%-80s' "The drive has had its time: switch off and on, then try again. A:\>")" ] ||
        fail "the last row is not the prompt alone: $(sed -n 25p "$dir/screen.txt")"
    expect_whole_words
    expect_disk_unchanged
    expect_reset_at_prompt
}

# Once the programs have ended, Ctrl-Alt-Del is the PC's again: it resets,
# and the emulator, told not to boot again, ends.
expect_reset_at_prompt() {
    fd_monitor "$dir" "sendkey ctrl-alt-delete"
    local tenths=100
    while fd_alive "$dir" && [ $tenths -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
    fd_alive "$dir" && fail "Ctrl-Alt-Del at the prompt after the run did not reset the PC"
    echo "reset $(milliseconds)" >>"$dir/times"
}

case_dos-esc() {
    hard_disk "$dir" 0 1
    cdrom 1 0
    boot_dos "$dir"
    early_enter || return
    answer_prompt esc || return
    expect_report "SECONDARY MASTER"
    wait_for_text "$dir" "Stopped: nothing was written to the drive." 60 stopped || return
    wait_for_text "$dir" 'A:\>' 30 prompt-again || return
    expect_row "Type AUTOEXEC to start again, or switch the PC off."
    refuse_text "user mode download"
    expect_no_hold
    expect_downloads 0
    expect_disk_unchanged
}

# Two drives: Enter alone sends nothing; the number of the position the
# flasher takes, then Enter, does.
case_dos-two-drives() {
    two_drives_asked_for_number boot_dos || return
    expect_downloads 0
    fd_monitor "$dir" "sendkey 1"
    fd_monitor "$dir" "sendkey ret"
    wait_for_text "$dir" "Keys wait" 120 flashed || return
    expect_downloads 1
    look "$dir"
    expect_text "│ Drive on Port   │ SECONDARY MASTER"
}

# QZLOAD is handed another serial than the one QZINFO confirmed (a line
# added after AUTOEXEC.BAT calls QZDRIVE.BAT): it sends nothing, names the
# drive it found, and the words and the prompt stay below its box.
case_dos-other-drive() {
    cdrom 1 1
    cp "$dos_floppy" "$dir/floppy.img"
    mtype -i "$dir/floppy.img" ::/AUTOEXEC.BAT |
        sed "s|^CALL QZDRIVE.BAT\r\$|&\nSET QZDRIVE=0170S:QZ_EMU_CD-ROM:SWAPPED-DRIVE\r|" >"$dir/AUTOEXEC.BAT"
    grep -q "SWAPPED-DRIVE" "$dir/AUTOEXEC.BAT" || { fail "AUTOEXEC.BAT has no CALL QZDRIVE.BAT line to follow"; return; }
    mcopy -o -i "$dir/floppy.img" "$dir/AUTOEXEC.BAT" ::/AUTOEXEC.BAT
    boot_dos "$dir"
    answer_prompt ret || return
    wait_for_text "$dir" 'A:\>' 60 prompt-again || return
    refresh
    expect_text "Not Confirmed CD-ROM Drive -- Nothing Written"
    expect_text "not confirmed: found SECONDARY SLAVE"
    expect_flasher_screen_kept "ERRORLEVEL 11: not the drive QZINFO confirmed (named above): nothing written." \
        "Nothing was written\. Type AUTOEXEC to start again\. A:\\\\>"
    expect_no_hold
    expect_downloads 0
}

# A program that DOS cannot find leaves ERRORLEVEL at 0, as Enter would.
case_dos-no-qzinfo() {
    cdrom 0 0
    cp "$dos_floppy" "$dir/floppy.img"
    mdel -i "$dir/floppy.img" ::/QZINFO.COM
    boot_dos "$dir"
    wait_for_text "$dir" 'A:\>' 60 prompt-again || return
    fd_save_screen "$dir" && fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    expect_text "QZINFO.COM, QZLOAD.COM or QZWAIT.COM is missing: nothing was written."
    refuse_text "user mode download"
    expect_downloads 0
}

# The firmware's framebuffer holds no text to read: Enter is pressed until
# the drive is sent the download command, and the key after the flasher's
# end switches the machine off.
case_uefi-enter() {
    cdrom 0 0
    boot_uefi "$dir"
    local tries=90
    while [ "$(download_commands)" = 0 ] && [ $tries -gt 0 ] && fd_alive "$dir"; do
        fd_monitor "$dir" "sendkey ret"
        sleep 2
        tries=$((tries - 1))
    done
    expect_downloads 1
    echo "flashed $(milliseconds)" >>"$dir/times"
    # The flasher's end, in a picture for people to look at.
    sleep 8
    fd_monitor "$dir" "screendump \"$dir/screen.ppm\""
    # Keys typed while the flasher runs are dropped: one every few seconds
    # until the medium, asking for its key at last, switches off.
    tries=20
    while fd_alive "$dir" && [ $tries -gt 0 ]; do
        fd_monitor "$dir" "sendkey spc" 2>/dev/null || true
        sleep 3
        tries=$((tries - 1))
    done
    fd_alive "$dir" && fail "the machine did not switch off after the flasher ended"
    echo "off $(milliseconds)" >>"$dir/times"
}
