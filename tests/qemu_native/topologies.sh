# The Linux guest's machines with a PCI IDE controller in native mode, for
# tests/qemu/run_tests.sh --topologies: the emulator built by
# build_qemu.sh, whose cmd646-ide controller reports class 0x01018f (both
# channels native, both switchable). Its BIOS puts every IDE controller's
# channels on the legacy ports. On the PC (-M pc) that collides with the
# PIIX's own legacy channels, and the kernel moves the controller's base
# address registers to ports of its own (0x1000 and up); there the QZ
# CD-ROM is found only on the native channel, the PIIX's channels being
# empty. On q35 nothing collides: the native channels stay at the legacy
# ports, where the legacy probe finds the drive.
#
# The checks of the ordinary machines (screen cells, exit code, qzinfo's
# lines) are the same helpers.
# shellcheck source=../qemu/topologies.sh
source "$(dirname "${BASH_SOURCE[0]}")/../qemu/topologies.sh"

all_topologies=(native-master native-secondary-slave native-no-drive q35-legacy-ports
    native-driver-bound native-driver-unbound
    info-native-master info-native-no-drive info-q35-legacy-ports)

# The controller: 00:02.0 on the PC, after the host bridge, the PIIX and its
# functions; the secondary channel is switched on, as an option ROM would.
native_controller="0000:00:02.0"
native_controller_q35="0000:00:01.0"

native_machine() {  # DIR
    devices+=(-L /usr/share/seabios -L /usr/share/qemu -device cmd646-ide,id=nide,secondary=1
        -trace ide_exec_cmd -trace ide_ctrl_write -trace bmdma_read_cmd646 -D "$1/trace.log")
    kernel_args="qz_mark=$native_controller $kernel_args"
}

native_cdrom() {  # CHANNEL UNIT TAG: on the native controller (0 primary)
    devices+=(-device "ide-cd,bus=nide.$1,unit=$2,model=$(model_for "$3"),ver=$revision")
}

topology_native-master() { native_machine "$1"; native_cdrom 0 0 NP; }
topology_native-secondary-slave() { native_machine "$1"; native_cdrom 1 1 NS; }
topology_native-no-drive() { native_machine "$1"; }
topology_q35-legacy-ports() {
    machine=q35
    native_controller=$native_controller_q35
    native_machine "$1"
    native_cdrom 0 0 NP
}
# The kernel's driver for the controller bound to it: its channels are
# the driver's. Then unbound, as the manual page tells the operator.
topology_native-driver-bound() {
    topology_native-master "$1"
    kernel_args="$kernel_args qz_modules=scsi_common,scsi_mod,libata,pata_cmd64x"
}
topology_native-driver-unbound() {
    topology_native-driver-bound "$1"
    kernel_args="$kernel_args qz_unbind=pata_cmd64x"
}
topology_info-native-master() { topology_native-master "$1"; info; }
topology_info-native-no-drive() { topology_native-no-drive "$1"; info; }
topology_info-q35-legacy-ports() { topology_q35-legacy-ports "$1"; info; }

# ---- checks -------------------------------------------------------------

# The name the flasher and qzinfo give a position on the native controller:
# its PCI address, the channel, master or slave.
native_name() {  # CHANNEL(0 primary) MASTER|SLAVE
    echo "${native_controller#0000:} $([ "$1" = 0 ] && echo PRI || echo SEC) $2"
}

# qzinfo's line for a native position (no number: the flasher's question
# numbers the legacy positions only).
native_identified() {  # NAME TAG
    grep -qE "^$1: packet device \"$(model_for "$2")\" revision \"$revision\" serial \"[^\"]+\"\$" \
        <(report_lines) || fail "no line for $1 with model \"$(model_for "$2")\" and revision \"$revision\""
}
native_no_answer() { local p; for p in "$@"; do expect_report_line "$p: no packet device"; done; }

# No advice to switch a controller to legacy mode, which an add-in card
# cannot do.
expect_no_legacy_advice() {
    ! grep -q 'legacy mode in the firmware' <(report_lines) ||
        fail "the hint asks for legacy mode although the native channels were looked at"
}

# The controller's five I/O base address registers (the two channels'
# task files and control blocks, the bus master's) as the guest's kernel
# left them, four hex digits each, in bars.
read_bars() {
    local line start
    bars=()
    line=$(tr -d '\r' <"$dir/report.txt" | grep "^qz-pci $native_controller 0x1095 0x0646 " | head -n 1)
    for start in $(echo "$line" | cut -d' ' -f6-10); do bars+=("$(printf '%04x' $((start)))"); done
    [ ${#bars[@]} = 5 ] || { fail "the guest lists no cmd646 at $native_controller with its registers"; bars=(- - - - -); }
}

# The task file's port range of a channel, as the programs name it.
task_ports() {  # CHANNEL(0 primary)
    local base=${bars[$((2 * $1))]}
    printf '%s-%04x' "$base" $((0x$base + 7))
}

# The Error1 hint: both native channels named as probed.
expect_native_probed_hint() {  # PROGRAM
    read_bars
    expect_line "$1: no drive on native channel $native_controller primary (ports $(task_ports 0))."
    expect_line "$1: no drive on native channel $native_controller secondary (ports $(task_ports 1))."
    expect_no_legacy_advice
}

# qzinfo's list of the PC's two IDE controllers: the PIIX in legacy mode,
# the native one at the ports the kernel gave it, its channels VERDICT.
expect_native_listing() {  # VERDICT
    read_bars
    expect_report_line "PCI IDE controller 00:01.1: programming interface 80, command register 0103"
    expect_report_line "00:01.1 PRI channel: legacy mode: its drives are the PRIMARY positions above"
    expect_report_line "00:01.1 SEC channel: legacy mode: its drives are the SECONDARY positions above"
    expect_report_line "PCI IDE controller 00:02.0: programming interface 8F, command register 0103"
    expect_report_line "00:02.0 PRI channel at ${bars[0]^^}: $1"
    expect_report_line "00:02.0 SEC channel at ${bars[2]^^}: $1"
}

# The controller as the guest's kernel left it: native mode on both
# channels, its four channel ranges moved off the legacy ports (0x1F0,
# 0x3F4, 0x170, 0x374) to ports of its own, all its ranges held by DRIVER
# if given.
expect_moved_controller() {  # [DRIVER]
    grep -q "^qz-pci $native_controller 0x1095 0x0646 0x01018f " <(tr -d '\r' <"$dir/report.txt") ||
        fail "no native-mode controller 0x01018f at $native_controller in the guest"
    read_bars
    local bar legacy=(01f0 03f4 0170 0374) ranges expected
    for bar in 0 1 2 3; do
        [ "${bars[bar]}" != "${legacy[bar]}" ] || fail "BAR$bar of the controller stayed at the legacy port ${legacy[bar]}"
    done
    ranges=$(tr -d '\r' <"$dir/report.txt" |
        sed -n "s/^ *\([0-9a-f]\{4\}\)-[0-9a-f]\{4\} : ${1:-$native_controller}\$/\1/p" | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "${bars[@]}" | sort | tr '\n' ' ')
    [ "$ranges" = "$expected" ] ||
        fail "the ports held by ${1:-the controller} are \"$ranges\", not its registers' \"$expected\""
}

# The IDE trace from the guest's mark on: what the program itself did. The
# firmware's accesses come before it; the kernel without the controller's
# driver makes none, and the driver, once bound, is idle.
program_trace() {
    awk '/bmdma: readb/ { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }' "$dir/trace.log"
}

expect_mark() {
    grep -q 'bmdma: readb' "$dir/trace.log" || fail "the guest's mark is not in the trace"
}

# The control block is never written, and the drive the download command
# 0x35 went to saw DEVICE RESET, then IDENTIFY PACKET DEVICE, then that
# command and nothing else: found, identified and flashed on one channel.
expect_trace_of_found_drive() {
    expect_mark
    local trace drive commands
    trace=$(program_trace)
    ! grep -q 'Device Control' <<<"$trace" || fail "the program wrote a control block: $(grep -m1 'Device Control' <<<"$trace")"
    drive=$(sed -n 's/.*state \(0x[0-9a-f]*\); cmd 0x35$/\1/p' <<<"$trace" | head -n 1)
    [ -n "$drive" ] || { fail "no download command in the trace"; return; }
    commands=$(sed -n "s/.*state $drive; cmd 0x\([0-9a-f]*\)\$/\1/p" <<<"$trace" | tr '\n' ' ')
    [ "$commands" = "08 a1 35 " ] ||
        fail "the drive saw the commands \"$commands\", not 08 (DEVICE RESET) a1 (IDENTIFY PACKET DEVICE) 35 (download)"
}

# The program's commands, all of them: COUNT resets (one per position
# probed) and nothing else, no control block written.
expect_resets_only() {  # COUNT
    expect_mark
    local trace commands
    trace=$(program_trace)
    ! grep -q 'Device Control' <<<"$trace" || fail "the program wrote a control block"
    commands=$(sed -n 's/.*cmd 0x\([0-9a-f]*\)$/\1/p' <<<"$trace" | sort | uniq -c | awk '{ printf "%s x%s ", $2, $1 }')
    [ "$commands" = "08 x$1 " ] || fail "the program's commands are \"$commands\", not $1 DEVICE RESETs (08)"
}

check_native-master() {
    local dir="$1"
    expect_moved_controller
    expect_error3_run "$(native_name 0 MASTER)" NP
    expect_trace_of_found_drive
}
check_native-secondary-slave() {
    local dir="$1"
    expect_moved_controller
    expect_error3_run "$(native_name 1 SLAVE)" NS
    expect_trace_of_found_drive
}
# Four legacy and four native positions probed, each with one reset.
check_native-no-drive() {
    local dir="$1"
    expect_moved_controller
    find_scroll
    expect_error1_screen
    expect_native_probed_hint qzload
    expect_resets_only 8
}

# q35: the native channels sit at 0x1F0 and 0x170, where the legacy probe
# finds the drive; discovery goes no further.
check_q35-legacy-ports() {
    local dir="$1"
    grep -q "^qz-pci $native_controller 0x1095 0x0646 0x01018f" <(tr -d '\r' <"$dir/report.txt") ||
        fail "no native-mode controller 0x01018f at $native_controller in the guest"
    grep -q "^ *01f0-01f7 : $native_controller" <(tr -d '\r' <"$dir/report.txt") ||
        fail "the controller's primary channel is not at 0x1F0 on q35"
    expect_error3_run "PRIMARY MASTER" NP
    expect_trace_of_found_drive
}

# The driver holds the channels: the program says so once the terminal is
# handed back, leaves them alone (the four legacy positions are all it
# probes) and names the controller that keeps the drive away. Its lines
# scroll the screen's top rows away; the message box stays in sight.
check_native-driver-bound() {
    local dir="$1" channel ports
    expect_moved_controller pata_cmd64x
    expect_exit 1
    find_scroll
    expect_at 23 19 "...Checking CD-ROM Drive on Port..."
    expect_at 7 22 "Not Found CD-ROM Drive -- Error1"
    for channel in primary:0 secondary:1; do
        ports=$(task_ports "${channel#*:}") channel=${channel%%:*}
        expect_line "qzload: kernel driver pata_cmd64x is bound to $native_controller: the $channel channel of $native_controller (ports $ports) is left alone; unbind the driver to flash the drive there, see qzload(1)"
    done
    expect_line "qzload: the IDE controller $native_controller runs both its channels in native PCI mode."
    expect_resets_only 4
}
check_native-driver-unbound() {
    local dir="$1"
    ! grep -q ' : pata_cmd64x' "$dir/report.txt" || fail "pata_cmd64x still holds ports after the unbind"
    ! grep -q '^qz-unbind-failed' "$dir/report.txt" || fail "$(grep '^qz-unbind-failed' "$dir/report.txt")"
    expect_error3_run "$(native_name 0 MASTER)" NP
    expect_trace_of_found_drive
}

check_info-native-master() {
    local dir="$1"
    expect_moved_controller
    expect_exit 0; user_mode
    no_answer "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY MASTER" "PRIMARY SLAVE"
    expect_native_listing probed
    native_identified "$(native_name 0 MASTER)" NP
    native_no_answer "$(native_name 0 SLAVE)" "$(native_name 1 MASTER)" "$(native_name 1 SLAVE)"
    taken "$(native_name 0 MASTER)" NP
}
check_info-native-no-drive() {
    local dir="$1"
    expect_exit 1; user_mode
    no_answer "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY MASTER" "PRIMARY SLAVE"
    expect_native_listing probed
    native_no_answer "$(native_name 0 MASTER)" "$(native_name 0 SLAVE)" "$(native_name 1 MASTER)" "$(native_name 1 SLAVE)"
    expect_report_line "QZLOAD finds no drive: it stops with Error1"
    expect_native_probed_hint qzinfo
}
# The drive answers once, at the legacy position, and the native channels
# are named as the same ports.
check_info-q35-legacy-ports() {
    local dir="$1"
    expect_exit 0; user_mode
    no_answer "SECONDARY MASTER" "SECONDARY SLAVE" "PRIMARY SLAVE"
    identified "PRIMARY MASTER" NP
    taken "PRIMARY MASTER" NP
    local answers
    answers=$(grep -c ': packet device "' <(report_lines) || true)
    [ "$answers" = 1 ] || fail "the drive answered $answers times, not once"
    expect_report_line "PCI IDE controller 00:01.0: programming interface 8F, command register 0103"
    expect_report_line "00:01.0 PRI channel at 01F0: skipped: native mode at legacy ports, probed as those above"
    expect_report_line "00:01.0 SEC channel at 0170: skipped: native mode at legacy ports, probed as those above"
}
