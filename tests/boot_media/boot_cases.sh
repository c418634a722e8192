# shellcheck shell=bash
# The boots of the flashing media under QEMU, and what the operator must
# see in each. Sourced by run_tests.sh after tests/qemu_dos/freedos.sh,
# whose monitor, screen and stop helpers serve both media.
#
# Each boot has the QZ-named CD-ROM at one IDE position and a hard disk at
# another; keys go in through the monitor's sendkey, the screen comes out
# of VGA text memory, and QEMU's trace of the IDE commands says what the
# drive was sent. QEMU's CD-ROM aborts the download command, so a run that
# flashes ends in Error3 with "start2 error".

all_cases=(linux-enter linux-esc linux-no-drive dos-enter dos-esc dos-no-qzinfo)
[ -z "$ovmf_code" ] || all_cases+=(uefi-enter)

model="QZ EMU CD-ROM"
revision="E7.2-QZ"
download_command=0x35

cdrom() {  # BUS UNIT
    devices+=(-device "ide-cd,bus=ide.$1,unit=$2,model=$model,ver=$revision")
}

# A disk the programs must leave alone, checked byte for byte at the end.
hard_disk() {  # DIR BUS UNIT
    { yes 'QZ boot media test disk sector' 2>/dev/null || true; } | head -c $((4 * 1024 * 1024)) >"$1/disk.img"
    sha256sum <"$1/disk.img" >"$1/disk.sha256"
    devices+=(-drive "if=none,id=disk,format=raw,file=$1/disk.img"
        -device "ide-hd,drive=disk,bus=ide.$2,unit=$3")
}

# fd_start with the IDE commands traced into DIR/trace.log.
media_boot() {  # DIR EMULATOR OPTION...
    local dir="$1" emulator="$2"
    shift 2
    fd_start "$dir" "$emulator" -trace ide_exec_cmd -D "$dir/trace.log" "$@"
    started=$(date +%s%N)
}

boot_linux() {  # DIR
    media_boot "$1" qemu-system-x86_64 -m 256 \
        -drive "if=none,id=boot,format=raw,file=$boot_image,snapshot=on" \
        -device virtio-blk-pci,drive=boot,bootindex=0 "${devices[@]}"
}

boot_dos() {  # DIR
    [ -e "$1/floppy.img" ] || cp "$dos_floppy" "$1/floppy.img"
    media_boot "$1" qemu-system-i386 -m 16 -drive "file=$1/floppy.img,if=floppy,format=raw" -boot a \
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

# The report, the question; Esc or Enter is given only once it is asked.
answer_prompt() {  # KEY
    wait_for_text "$dir" "Press Enter to flash the drive, Esc to stop." 120 prompt || return 1
    fd_monitor "$dir" "sendkey $1"
}

# A key typed while the report is being made is not the answer.
early_enter() {
    wait_for_text "$dir" "QZ CD-ROM drive firmware update: FW.QZF" 120 banner &&
        fd_monitor "$dir" "sendkey ret"
}

expect_report() {  # LABEL
    expect_text "$1: packet device, model \"$model\" revision \"$revision\""
    expect_text "QZLOAD takes $1 and shows model \"$model\""
}

expect_flasher_error3() {  # LABEL
    expect_text "user mode download"
    expect_text "│ Drive on Port   │ $1"
    expect_text "start2 error"
    expect_text "No Update QZ CD-ROM Drive -- Error3"
    expect_downloads 1
}

# The Linux medium waits for a key, then switches the machine off.
expect_power_off_after_key() {
    sleep 1
    fd_alive "$dir" || { fail "the machine went off before a key was pressed"; return; }
    fd_monitor "$dir" "sendkey spc"
    local tenths=300
    while fd_alive "$dir" && [ $tenths -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
    fd_alive "$dir" && fail "the machine did not switch off within 30 s of the key"
    echo "off $(milliseconds)" >>"$dir/times"
}

# ---- the cases ------------------------------------------------------------

case_linux-enter() {
    hard_disk "$dir" 0 0
    cdrom 1 0
    boot_linux "$dir"
    answer_prompt ret || return
    expect_report "SECONDARY MASTER"
    wait_for_text "$dir" "Exit code 8" 120 flashed || return
    fd_save_screen "$dir" && fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    fd_monitor "$dir" cont
    expect_flasher_error3 "SECONDARY MASTER"
    expect_text "Exit code 8: the download failed (Error3); the line above the box says where."
    expect_text "Wait 2 minutes: the drive may still be writing its flash. Then any key: PC off."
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
    expect_power_off_after_key
    expect_downloads 0
    expect_disk_unchanged
}

# Nothing to flash: no question, and the flasher never starts.
case_linux-no-drive() {
    hard_disk "$dir" 1 1
    boot_linux "$dir"
    wait_for_text "$dir" "No drive answers on the IDE ports: nothing was written." 120 reported || return
    refuse_text "Press Enter to flash the drive"
    refuse_text "user mode download"
    expect_power_off_after_key
    expect_downloads 0
    expect_disk_unchanged
}

case_dos-enter() {
    hard_disk "$dir" 0 0
    cdrom 1 1
    boot_dos "$dir"
    answer_prompt ret || return
    expect_report "SECONDARY SLAVE"
    wait_for_text "$dir" "ERRORLEVEL 8" 120 flashed || return
    wait_for_text "$dir" 'A:\>' 30 prompt-again || return
    fd_save_screen "$dir" && fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    expect_flasher_error3 "SECONDARY SLAVE"
    expect_text "ERRORLEVEL 8: the download failed (Error3); the line above the box says where."
    expect_text "Wait 2 minutes: the drive may still be writing. Then switch off, on, try again."
    expect_disk_unchanged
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
    refuse_text "user mode download"
    expect_downloads 0
    expect_disk_unchanged
}

# A program that DOS cannot find leaves ERRORLEVEL at 0, as Enter would.
case_dos-no-qzinfo() {
    cdrom 0 0
    cp "$dos_floppy" "$dir/floppy.img"
    mdel -i "$dir/floppy.img" ::/QZINFO.COM
    boot_dos "$dir"
    wait_for_text "$dir" 'A:\>' 60 prompt-again || return
    fd_save_screen "$dir" && fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    expect_text "QZINFO.COM or QZLOAD.COM is missing: nothing was written."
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
