# shellcheck shell=bash
# Both media against the QZ drive of our patch to QEMU's IDE emulation
# (ide-cd with qz=on, on the emulator tests/qemu_native/build_qemu.sh
# builds and caches): Enter at the question flashes the drive to the OK
# picture, and the medium's words say the drive is updated. Sourced by
# run_tests.sh after boot_cases.sh, whose helpers these cases use; they
# join all_cases when the emulator is there (QZ_QEMU_NATIVE names one;
# QZ_QEMU_BUILD_JOBS sets the jobs of its build, default all cores),
# and are skipped with the reason otherwise, an error when CI=true or
# QZ_REQUIRE_QEMU=1.
#
# The drive programs for 12 s, time enough to press the reset keys inside
# it. The medium's image (run_tests.sh: "QZ boot media test image" lines)
# carries " med" where the drive finds the revision, which it reports
# after the update.

qz_new_revision=" med"

qz_find_emulator() {
    if [ -n "${QZ_QEMU_NATIVE:-}" ]; then
        echo "$QZ_QEMU_NATIVE"
    else
        "$root/tests/qemu_native/build_qemu.sh" --jobs "${QZ_QEMU_BUILD_JOBS:-$(nproc)}" 2>"$work/build_qemu.log"
    fi
}

if qz_emulator=$(qz_find_emulator) && "$qz_emulator" -device ide-cd,help 2>/dev/null | grep -q '^ *qz='; then
    all_cases+=(linux-qz-enter dos-qz-enter)
elif [ "${CI:-}" = true ] || [ "${QZ_REQUIRE_QEMU:-}" = 1 ]; then
    echo "boot media test: no emulator with the QZ drive: $(tail -n 3 "$work/build_qemu.log" 2>/dev/null)" >&2
    exit 1
else
    echo "boot media test: the QZ drive cases are skipped: the emulator with it could not be built" \
        "(tests/qemu_native/build_qemu.sh, see $work/build_qemu.log)" >&2
    skipped_cases="${skipped_cases:+$skipped_cases and }the QZ drive's cases"
fi

# The drive's own steps go into the IDE log too (ide_qz): when it starts
# programming its flash, and when it has updated.
qz_drive() {  # BUS UNIT
    devices+=(-L /usr/share/seabios -L /usr/share/qemu -trace ide_qz
        -device "ide-cd,bus=ide.$1,unit=$2,model=$model,ver=$revision,qz=on,qz-flash-ms=12000")
}

qz_programming="programs its flash for ms"
qz_updated="updated, byte count"

# The final wait, the drive programming its flash: the reset keys go in
# once the IDE log shows it started, and the log shows it had not ended
# when they were all in, nor has the screen the flasher's verdict.
reset_keys_while_programming() {
    wait_for_log "$qz_programming" "the drive's programming" programming || return 1
    press_reset_keys "while the drive programmed its flash" || return 1
    look "$dir"
    ! grep -q -F "$qz_updated" "$dir/trace.log" ||
        { fail "the drive had updated before the reset keys were all in, proving nothing"; return 1; }
    refuse_text "Update Successful"
}

# The flasher's last screen: the OK picture and the revisions before and
# after, wherever the medium's lines below it have moved it.
expect_flasher_updated() {  # LABEL
    expect_text "user mode download"
    expect_text "│ Drive on Port   │ $1"
    expect_text "│ Before Firmware │ After Firmware    │"
    expect_text "│      ${revision:0:4}       │      $qz_new_revision         │"
    expect_text "bytecount = eb14"
    expect_text "...QZF CD-ROM Drive Flash Update Successful..."
    expect_text "   ████     ██    ██      ╒"
    expect_downloads 1
}

# The hard disk at the primary master, the medium booted on the emulator
# with the QZ drive, Enter at the question, the reset keys while the drive
# programs: the flasher's end, and the words after it, ROW24 in the row
# below the box and ROW25, the last row, under it, the screen whole.
qz_flash() {  # BOOT LABEL ROW24 ROW25
    local media_emulator=$qz_emulator
    hard_disk "$dir" 0 0
    "$1" "$dir"
    answer_prompt ret || return 1
    expect_report "$2"
    reset_keys_while_programming || return 1
    wait_for_text "$dir" "$4" 120 flashed || return 1
    refresh
    expect_flasher_updated "$2"
    expect_flasher_screen_kept "$3" "$(printf '%s' "$4" | sed 's/[][\\.*^$()+?{}|]/\\&/g') *\$"
    expect_no_hold
    expect_whole_words
    expect_disk_unchanged
}

# After the verdict Ctrl-Alt-Del still does nothing, and the words stay.
# Alt-SysRq-B is a key like any other there: the medium's own power-off,
# which QEMU's log shows as the guest's shutdown request (reason 6); a
# reset, which -no-reboot turns into the end of QEMU, writes no such line.
case_linux-qz-enter() {
    qz_drive 1 0
    devices+=(-trace qemu_system_shutdown_request)
    qz_flash boot_linux "SECONDARY MASTER" \
        "Exit code 0: the update was written and the drive identified itself again." \
        "Any key switches the PC off; switch it on again to start the new firmware." || return
    local reset_keys=(ctrl-alt-delete)
    press_reset_keys "after the drive's verdict" || return
    refresh
    expect_flasher_updated "SECONDARY MASTER"
    expect_text "Any key switches the PC off; switch it on again to start the new firmware."
    expect_serial "Exit code 0: the update was written and the drive identified itself again."
    expect_recording qzload serial
    expect_power_off_at_key alt-sysrq-b
    grep -q "qemu_system_shutdown_request reason=6" "$dir/trace.log" ||
        fail "the machine did not go off by the guest's shutdown after Alt-SysRq-B"
}

# The floppy's run ends at the prompt, where Ctrl-Alt-Del is the PC's again.
case_dos-qz-enter() {
    qz_drive 0 1
    qz_flash boot_dos "PRIMARY SLAVE" \
        "ERRORLEVEL 0: the update was written and the drive identified itself again." \
        "Switch the PC off and on, so that the drive starts the new firmware. A:\>" || return
    expect_reset_at_prompt
}
