# The machines the emulator test boots, and what the operator must see on
# each. Sourced by run_tests.sh. A topology_NAME function fills devices
# (emulator options), kernel_args (read by the guest's /init) and may keep
# files in the run folder it is given; check_NAME adds a line to
# DIR/failures for every difference from what is expected.
#
# The emulated CD-ROM answers DEVICE RESET with the packet signature and
# IDENTIFY PACKET DEVICE with the model and revision set here (padded with
# blanks to 40 and 8 characters), and aborts the download command. So a
# run that finds it ends in the data-request wait of the download: Error3.

all_topologies=(primary-master primary-slave secondary-master secondary-slave
    disk-then-cdrom no-device interrupted driver-loaded driver-unbound not-root
    carriage-adding-console q35-no-ide info-q35-no-ide locale-present locale-absent
    info-primary-master info-primary-slave info-secondary-master info-secondary-slave
    info-disk-then-cdrom info-two-cdroms info-no-device info-enter info-esc info-number info-enter-alone
    info-driver-loaded info-not-root)

# The whole 40 characters of the model and 8 of the revision: qzinfo shows
# them all, the flasher's screen the first 18 and 4.
revision="E7.2-QZ8"
model_for() { echo "QZ EMU CD-ROM $1 LONG MODEL NAME 40CHARS"; }

cdrom() {  # BUS UNIT TAG
    devices+=(-device "ide-cd,bus=ide.$1,unit=$2,model=$(model_for "$3"),ver=$revision")
}

topology_primary-master() { cdrom 0 0 PM; }
topology_primary-slave() { cdrom 0 1 PS; }
topology_secondary-master() { cdrom 1 0 SM; }
topology_secondary-slave() { cdrom 1 1 SS; }
topology_no-device() { :; }
# The live screen under a UTF-8 locale the guest holds, and under one it
# does not: the static program draws under both.
topology_locale-present() { cdrom 0 0 PM; kernel_args="qz_lang=C.UTF-8"; }
topology_locale-absent() { cdrom 1 1 SS; kernel_args="qz_lang=en_US.UTF-8"; }

# Ctrl-C typed on the serial console while the download waits for the
# data request: outside the data block it ends the run at once.
topology_interrupted() { cdrom 0 0 PM; }
during_interrupted() {  # DIR SESSION
    local waited=0
    until tmuxq capture-pane -p -t "$2" | grep -q 'Flash Memory Writing Progress'; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt 300 ] || { echo "the download's screen did not come within 60 s: no Ctrl-C sent" >>"$1/waited"; return 0; }
    done
    sleep 2
    tmuxq send-keys -t "$2" C-c
}

# A disk on the drive's own channel, where it is the first device reset:
# it must not answer as a packet device, and must not lose a byte.
topology_disk-then-cdrom() {
    local dir="$1"
    { yes 'QZ emulator test disk sector' || true; } | head -c $((8 * 1024 * 1024)) >"$dir/disk.img"
    sha256sum <"$dir/disk.img" >"$dir/disk.sha256"
    devices+=(-drive "if=none,id=disk,format=raw,file=$dir/disk.img"
        -device "ide-hd,drive=disk,bus=ide.0,unit=0,model=QZ EMU HARD DISK")
    cdrom 0 1 PS
}

# The kernel's own IDE driver owns both channels: no port may be touched.
topology_driver-loaded() {
    cdrom 0 0 PM
    kernel_args="qz_modules=scsi_common,scsi_mod,libata,ata_piix"
}

# The same driver, unbound from the controller as the manual page says.
topology_driver-unbound() {
    cdrom 0 0 PM
    kernel_args="qz_modules=scsi_common,scsi_mod,libata,ata_piix qz_unbind=ata_piix"
}

topology_not-root() {
    cdrom 0 0 PM
    kernel_args="qz_uid=1000"
}

# The console turns each line feed into CR LF on its way to the operator.
topology_carriage-adding-console() {
    cdrom 0 0 PM
    carriage_adding_console=1
}

# The newer emulated PC: a SATA controller in AHCI mode, no IDE controller,
# nothing at the legacy ports.
topology_q35-no-ide() { machine=q35; }

# qzinfo on the same machines: the report on the serial console. Its runs
# are shorter (10 s on 15 cores, 26 s on 2).
info() {
    kernel_args="qz_run=qzinfo qz_args=${1:-} $kernel_args"
    time_limit=60
}
topology_info-primary-master() { topology_primary-master; info; }
topology_info-primary-slave() { topology_primary-slave; info; }
topology_info-secondary-master() { topology_secondary-master; info; }
topology_info-secondary-slave() { topology_secondary-slave; info; }
topology_info-disk-then-cdrom() { topology_disk-then-cdrom "$1"; info; }
topology_info-two-cdroms() { cdrom 1 1 SS; cdrom 0 0 PM; info; }
topology_info-no-device() { info; }
topology_info-driver-loaded() { topology_driver-loaded; info; }
topology_info-not-root() { topology_not-root; info; }
topology_info-q35-no-ide() { topology_q35-no-ide; info; }
# The question, answered on the serial console once it is asked; a key
# other than Enter and Esc is passed over.
topology_info-enter() { cdrom 0 0 PM; info --confirm; }
topology_info-esc() { cdrom 0 0 PM; info --confirm; }
answer_when() {  # SESSION TEXT KEY...: the keys once TEXT shows
    local session="$1" text="$2" waited=0
    shift 2
    until tmuxq capture-pane -p -t "$session" | grep -qF -- "$text"; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt 300 ] || { echo "the question did not come within 60 s: no key sent" >>"$dir/waited"; return 0; }
    done
    tmuxq send-keys -t "$session" "$@"
}
answer_question() { answer_when "$1" "Esc stops." "${@:2}"; }
during_info-enter() { answer_question "$2" x Enter; }
during_info-esc() { answer_question "$2" x Escape; }
# Two CD-ROMs: after Enter the number of the position the flasher takes,
# 2 (SECONDARY SLAVE, probed before PRIMARY MASTER), and Enter; or Enter
# alone, which stops.
topology_info-number() { cdrom 1 1 SS; cdrom 0 0 PM; info --confirm; }
topology_info-enter-alone() { cdrom 1 1 SS; cdrom 0 0 PM; info --confirm; }
number_question="To flash SECONDARY SLAVE, type its number in the report, then Enter:"
during_info-number() { answer_question "$2" Enter && answer_when "$2" "$number_question" 2 Enter; }
during_info-enter-alone() { answer_question "$2" Enter && answer_when "$2" "$number_question" Enter; }

# ---- checks -------------------------------------------------------------

fail() { echo "$*" >>"$dir/failures"; }

reported_exit() {
    sed -n 's/^qz-exit \([0-9]*\).*/\1/p' "$1/report.txt" 2>/dev/null | head -n 1
}

# Rows the screen has moved up since the program ended: lines written
# below the box after the terminal was handed back scroll it. The checks
# name rows as the program drew them.
scrolled=0

# Finds how far: the message box's top row belongs on row 21.
find_scroll() {
    local row
    row="$(grep -n '═ Message ═' "$dir/screen.txt" | head -n 1 | cut -d: -f1)"
    scrolled=$((21 - ${row:-21}))
    [ -n "$row" ] || fail "no message box on the screen"
}

# The text of row Y from column X (both from 1), LENGTH characters long.
screen_text() {  # X Y LENGTH
    local line
    line="$(sed -n "$(($2 - scrolled))p" "$dir/screen.txt")"
    line="$line$(printf '%80s' '')"
    printf '%s' "${line:$(($1 - 1)):$3}"
}

expect_at() {  # X Y TEXT
    local seen
    seen="$(screen_text "$1" "$2" "${#3}")"
    [ "$seen" = "$3" ] || fail "at ($1,$2) expected \"$3\", the screen shows \"$seen\""
}

expect_exit() {
    local seen
    seen="$(reported_exit "$dir")"
    [ "$seen" = "$1" ] || fail "exit code expected $1, reported \"$seen\""
}

check_common() {
    local dir="$1"
    [ "$(cat "$dir/qemu.rc")" = 0 ] || fail "the emulator ended with $(cat "$dir/qemu.rc"): $(head -c 300 "$dir/qemu.err")"
    grep -q '^qz-exit ' "$dir/report.txt" || fail "the guest reported no exit code"
    ! grep -q '^qz-insmod-failed' "$dir/report.txt" || fail "$(grep '^qz-insmod-failed' "$dir/report.txt")"
}

# The terminal handed back: cursor visible, on the row below the box.
expect_cursor_below_box() {
    local flag x y
    read -r flag x y <"$dir/cursor"
    [ "$flag" = 1 ] || fail "the cursor is left hidden"
    [ "$y" = 23 ] && [ "$x" = 0 ] || fail "the cursor is left at ($((x + 1)),$((y + 1))), not at (1,24)"
}

# The whole update screen up to the failed download command, and below it
# qzload's two lines on where the run stood: they have scrolled it a row.
expect_error3_run() {  # LABEL TAG
    local model
    model="$(model_for "$2")"
    expect_exit 8
    find_scroll
    [ "$scrolled" = 1 ] || fail "the screen moved $scrolled rows, not the one of qzload's two lines"
    expect_line "qzload: the download failed before the firmware block: the drive's firmware is"
    expect_line "unchanged; the drive may wait for the data until it is reset or switched off."
    expect_at 38 8 "F/W Filename"
    expect_at 56 8 "FW.QZF"
    expect_at 44 5 "user mode download"
    expect_at 56 10 "$1"
    expect_at 56 12 "${model:0:18}"
    expect_at 43 15 "${revision:0:4}"
    expect_at 20 19 "   ...Flash Memory Writing Progress...   "
    expect_at 23 18 "start2 error"
    expect_at 7 22 "No Update QZ CD-ROM Drive -- Error3"
    expect_at 10 7 "███    ██    ███████"
    expect_cursor_on_last_row
}

expect_cursor_on_last_row() {
    local flag x y
    read -r flag x y <"$dir/cursor"
    [ "$flag" = 1 ] || fail "the cursor is left hidden"
    [ "$y" = 24 ] && [ "$x" = 0 ] || fail "the cursor is left at ($((x + 1)),$((y + 1))), not at (1,25)"
}

check_primary-master() { local dir="$1"; expect_error3_run "PRIMARY MASTER" PM; }
check_locale-present() { local dir="$1"; expect_error3_run "PRIMARY MASTER" PM; }
check_locale-absent() { local dir="$1"; expect_error3_run "SECONDARY SLAVE" SS; }
check_primary-slave() { local dir="$1"; expect_error3_run "PRIMARY SLAVE" PS; }
check_secondary-master() { local dir="$1"; expect_error3_run "SECONDARY MASTER" SM; }
check_secondary-slave() { local dir="$1"; expect_error3_run "SECONDARY SLAVE" SS; }

check_disk-then-cdrom() {
    local dir="$1"
    expect_error3_run "PRIMARY SLAVE" PS
    sha256sum --quiet -c <(sed "s|-\$|$dir/disk.img|" "$dir/disk.sha256") >/dev/null 2>&1 ||
        fail "the disk on the same channel changed"
}

# The Error1 screen; the caller has set scrolled.
expect_error1_screen() {
    expect_exit 1
    expect_at 44 5 "user mode download"
    expect_at 23 19 "...Checking CD-ROM Drive on Port..."
    expect_at 56 10 "                  "
    expect_at 7 22 "Not Found CD-ROM Drive -- Error1"
    expect_at 10 7 " ███████   ████████"
}

# The older PC's IDE controller is in compatibility mode: Error1 and no hint.
check_no-device() {
    local dir="$1"
    expect_error1_screen
    expect_cursor_below_box
    ! grep -q 'legacy IDE ports' "$dir/screen.joined" || fail "a PCI hint on a machine with legacy IDE"
}

# The hint on standard error, below the box, names the AHCI controller at
# 00:1f.2 (the newer machine's own).
# Its first line fits a row of its own (the boot medium looks for it); the
# others go on in indented rows.
expect_ahci_hint() {  # PROGRAM
    expect_line "$1: the drive may not be at the legacy IDE ports (0x1F0, 0x170):"
    expect_report_line "$1: the SATA controller 0000:00:1f.2 runs in AHCI mode, and no IDE controller is in compatibility mode."
    expect_report_line "$1: set the controller to its IDE, compatible or legacy mode in the firmware setup."
}

check_q35-no-ide() {
    local dir="$1"
    find_scroll
    expect_error1_screen
    expect_ahci_hint qzload
}

check_info-q35-no-ide() {
    local dir="$1"
    expect_exit 1; user_mode
    no_answer "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY MASTER" "PRIMARY SLAVE"
    expect_report_line "QZLOAD finds no drive: it stops with Error1"
    expect_ahci_hint qzinfo
}

# The rows that do not depend on the device, whole: torn rows or text at
# the wrong column would show here first.
check_carriage-adding-console() {
    local dir="$1" y seen
    expect_error3_run "PRIMARY MASTER" PM
    local rows=(
        3 " ──────────────────────────────────────────────────────────────────────────────"
        7 "         ███    ██    ███████      ╒═════════════════╤═══════════════════╕"
        9 "         ██  █  ██   ██ █████      ├─────────────────┼───────────────────┤"
        11 "         ██    ███     ███ ██      ├─────────────────┼───────────────────┤"
        14 "                                   │ Before Firmware │ After Firmware    │"
        16 "           Since 1998              ╘═════════════════╧═══════════════════╛"
        21 "╔═══════════════════════════════════ Message ══════════════════════════════════╗"
        23 "╚══════════════════════════════════════════════════════════════════════════════╝"
    )
    for ((i = 0; i < ${#rows[@]}; i += 2)); do
        y="${rows[i]}"
        seen="$(sed -n "$((y - scrolled))p" "$dir/screen.txt" | sed 's/ *$//')"
        [ "$seen" = "${rows[i + 1]}" ] || fail "row $y expected \"${rows[i + 1]}\", the screen shows \"$seen\""
    done
}

# The screen as the signal found it, the terminal handed back all the same,
# and below it where the run stood: the two lines have scrolled it a row.
check_interrupted() {
    local dir="$1" model
    model="$(model_for PM)"
    find_scroll
    [ "$scrolled" = 1 ] || fail "the screen moved $scrolled rows, not the one of the two lines"
    expect_exit 130
    expect_line "qzload: stopped before the firmware block: the drive's firmware is unchanged,"
    expect_line "but the drive may wait for the data until it is reset or switched off."
    expect_at 56 10 "PRIMARY MASTER"
    expect_at 56 12 "${model:0:18}"
    expect_at 20 19 "   ...Flash Memory Writing Progress...   "
    expect_at 23 18 "            "
    expect_at 7 22 "Please, Do Not Turn Off The Power"
    local flag x y
    read -r flag x y <"$dir/cursor"
    [ "$flag" = 1 ] || fail "the cursor is left hidden"
    [ "$y" -ge 23 ] || fail "the cursor is left on row $((y + 1)), inside the screen"
}

# A refusal is one line on the terminal as the operator left it, in rows
# that fit the console: the screen is never drawn.
expect_refusal() {  # TEXT
    expect_exit 5; expect_rows_fit
    local first rest
    first="$(report_lines | head -n 1)"
    [ "$first" = "$1" ] || fail "first line expected \"$1\", the terminal shows \"$first\""
    rest="$(report_lines | tail -n +2 | tr -d ' \n')"
    [ -z "$rest" ] || fail "the terminal shows more than the refusal: \"${rest:0:120}\""
}

check_driver-loaded() {
    local dir="$1"
    grep -q ' : ata_piix' "$dir/report.txt" || fail "ata_piix holds no ports in the guest's /proc/ioports"
    expect_refusal "qzload: kernel driver ata_piix holds IDE ports 0170-0177 and 01f0-01f7: release the channel first (unbind the driver from the controller, or boot without it), see qzload(1)"
}

check_driver-unbound() {
    local dir="$1"
    ! grep -q ' : ata_piix' "$dir/report.txt" || fail "ata_piix still holds ports after the unbind"
    ! grep -q '^qz-unbind-failed' "$dir/report.txt" || fail "$(grep '^qz-unbind-failed' "$dir/report.txt")"
    expect_error3_run "PRIMARY MASTER" PM
}

check_not-root() {
    local dir="$1"
    expect_refusal "qzload: the IDE ports can only be reached by root: run it as root"
}

# ---- qzinfo's checks ------------------------------------------------------

expect_line() {  # TEXT: a whole line of the console
    grep -qxF -- "$1" <(sed 's/ *$//' "$dir/screen.joined") ||
        fail "no line \"$1\" on the console"
}

# The programs' lines: a row indented by two blanks goes on with the line
# above.
report_lines() {
    sed 's/ *$//' "$dir/screen.joined" | emu_joined_rows
}

expect_report_line() {  # TEXT: a whole line of qzinfo's
    grep -qxF -- "$1" <(report_lines) || fail "no line \"$1\" in the report"
}

# Every row the program writes fits the console's 80 columns with the cursor
# still on it, whatever the terminal does with a full row.
expect_rows_fit() {
    local row
    while IFS= read -r row; do
        [ ${#row} -lt 80 ] || fail "a row of ${#row} columns: \"$row\""
    done < <(sed 's/ *$//' "$dir/screen.joined")
}

identified() {  # LABEL TAG: the position's line, the whole model and revision
    grep -qE "^$(emu_position_number "$1") $1: packet device \"$(model_for "$2")\" revision \"$revision\" serial \"[^\"]+\"\$" \
        <(report_lines) ||
        fail "no line for $1 with model \"$(model_for "$2")\" and revision \"$revision\""
}

taken() {  # LABEL TAG: the drive the flasher takes, as its screen shows it
    local model
    model="$(model_for "$2")"
    expect_report_line "QZLOAD takes $1 and shows model \"${model:0:18}\" revision \"${revision:0:4}\""
}

no_answer() { local p; for p in "$@"; do expect_report_line "$(emu_position_number "$p") $p: no packet device"; done; }

# The boot-loader line of a user-mode machine, whatever the slave shows.
user_mode() {
    grep -qE '^Boot loader check, SECONDARY SLAVE: bytecount = .{4}, no drive waits in its boot loader$' \
        <(report_lines) || fail "no boot-loader line for a machine in user mode"
    expect_rows_fit
}

# The one CD-ROM at LABEL, every other position silent.
expect_info_alone() {  # LABEL TAG
    local position
    expect_exit 0; user_mode
    for position in "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY MASTER" "PRIMARY SLAVE"; do
        [ "$position" = "$1" ] || no_answer "$position"
    done
    identified "$1" "$2"; taken "$1" "$2"
}

check_info-primary-master() { local dir="$1"; expect_info_alone "PRIMARY MASTER" PM; }
check_info-primary-slave() { local dir="$1"; expect_info_alone "PRIMARY SLAVE" PS; }
check_info-secondary-master() { local dir="$1"; expect_info_alone "SECONDARY MASTER" SM; }
check_info-secondary-slave() { local dir="$1"; expect_info_alone "SECONDARY SLAVE" SS; }
check_info-disk-then-cdrom() {
    local dir="$1"
    expect_info_alone "PRIMARY SLAVE" PS
    sha256sum --quiet -c <(sed "s|-\$|$dir/disk.img|" "$dir/disk.sha256") >/dev/null 2>&1 ||
        fail "the disk on the same channel changed"
}
check_info-two-cdroms() {
    local dir="$1"
    expect_exit 0; user_mode
    no_answer "SECONDARY MASTER" "PRIMARY SLAVE"
    identified "SECONDARY SLAVE" SS; identified "PRIMARY MASTER" PM
    taken "SECONDARY SLAVE" SS
}
check_info-no-device() {
    local dir="$1"
    ! grep -q 'legacy IDE ports' "$dir/screen.joined" || fail "a PCI hint on a machine with legacy IDE"
    expect_exit 1; user_mode
    no_answer "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY MASTER" "PRIMARY SLAVE"
    expect_report_line "QZLOAD finds no drive: it stops with Error1"
}
pm_question="Enter flashes PRIMARY MASTER \"$(model_for PM)\" (revision \"$revision\"). Esc stops."
check_info-enter() {
    local dir="$1"
    expect_exit 0; expect_rows_fit
    identified "PRIMARY MASTER" PM
    expect_report_line "$pm_question"
}
check_info-esc() {
    local dir="$1"
    expect_exit 10; expect_rows_fit
    identified "PRIMARY MASTER" PM
    expect_report_line "$pm_question"
    expect_report_line "Stopped, nothing flashed."
}
# Enter alone is not enough with two packet devices; the number is.
expect_two_cdroms_asked() {  # EXIT CODE
    expect_exit "$1"; user_mode
    no_answer "SECONDARY MASTER" "PRIMARY SLAVE"
    identified "SECONDARY SLAVE" SS; identified "PRIMARY MASTER" PM
    taken "SECONDARY SLAVE" SS
    expect_report_line "More than one packet device answers. QZLOAD takes the one probed first, 2 SECONDARY SLAVE; also answering: 3 PRIMARY MASTER."
    expect_report_line "To be sure of the drive, disconnect the others, or move the QZ drive to SECONDARY MASTER, the position probed first."
    expect_report_line "Enter chooses SECONDARY SLAVE \"$(model_for SS)\" (revision \"$revision\"). Esc stops."
}
check_info-number() {
    local dir="$1"
    expect_two_cdroms_asked 0
    expect_report_line "$number_question 2"
}
check_info-enter-alone() {
    local dir="$1"
    expect_two_cdroms_asked 11
    expect_report_line "$number_question"
    expect_report_line "Not 2 and Enter: stopped, nothing flashed."
}
check_info-driver-loaded() {
    local dir="$1"
    expect_exit 5; expect_rows_fit
    expect_report_line "qzinfo: kernel driver ata_piix holds IDE ports 0170-0177 and 01f0-01f7: release the channel first (unbind the driver from the controller, or boot without it), see qzload(1)"
    ! grep -q 'Boot loader check' "$dir/screen.joined" || fail "a report after the refusal"
}
check_info-not-root() {
    local dir="$1"
    expect_exit 5; expect_rows_fit
    expect_report_line "qzinfo: the IDE ports can only be reached by root: run it as root"
    ! grep -q 'Boot loader check' "$dir/screen.joined" || fail "a report after the refusal"
}

# ---- the replay -----------------------------------------------------------

# The guest's image, as build_initramfs.sh makes it.
guest_image() { { yes 'QZ emulator test image' || true; } | head -c 61440; }

# The recording of the guest's run, replayed by qzsim on the host: the same
# exit code, no divergence, and the same screen (the flasher's rows above
# the lines written after it, or qzinfo's lines as the console shows them).
check_replay() {
    local dir="$1" code guest
    # A run refused the ports touched nothing and keeps no recording.
    if [ "$(reported_exit "$dir")" = 5 ]; then
        [ ! -s "$dir/recording.rec" ] || fail "a run refused the ports left a recording"
        return
    fi
    [ -s "$dir/recording.rec" ] || { fail "no recording came out of the guest"; return; }
    guest_image >"$dir/FW.QZF"
    code=0
    (cd "$dir" && "$qzsim" --headless --replay recording.rec --screen replay.screen \
        >replay.out 2>replay.err) || code=$?
    guest="$(reported_exit "$dir")"
    [ "$code" = "$guest" ] || fail "the replay ended with $code, the guest's run with $guest: $(head -c 1500 "$dir/replay.err")"
    if grep -q '^qzsim: the replay ' "$dir/replay.err"; then
        fail "the replay parted from the recording: $(head -c 1500 "$dir/replay.err")"
    fi
    if grep -q '^program qzinfo ' "$dir/recording.rec"; then
        local lines
        lines=$(wc -l <"$dir/replay.out")
        diff <(sed 's/ *$//' "$dir/replay.out") <(tr -d '\r' <"$dir/screen.joined" | head -n "$lines" | sed 's/ *$//') \
            >"$dir/replay.diff" || fail "the replayed report differs from the guest's: $(head -c 1500 "$dir/replay.diff")"
        return
    fi
    local box s
    box="$(grep -n '═ Message ═' "$dir/replay.screen" | head -n 1 | cut -d: -f1)"
    if [ -z "$box" ]; then
        [ -z "$(tr -d ' \n' <"$dir/replay.screen")" ] || fail "the replay drew a screen without its message box"
        return
    fi
    s="$(grep -n '═ Message ═' "$dir/screen.txt" | head -n 1 | cut -d: -f1)"
    s=$((box - ${s:-$box}))
    diff <(sed -n "$((1 + s)),23p" "$dir/replay.screen" | sed 's/ *$//') \
        <(sed -n "1,$((23 - s))p" "$dir/screen.txt" | sed 's/ *$//') >"$dir/replay.diff" ||
        fail "the replayed screen differs from the guest's: $(head -c 1500 "$dir/replay.diff")"
}
