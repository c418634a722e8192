# The Linux guest's qzload against the QZ drive inside QEMU's own IDE
# emulation (ide-cd with qz=on, on the emulator build_qemu.sh builds), for
# tests/qemu/run_tests.sh --topologies: the same cases as FreeDOS's
# (qz_freedos.sh), each recorded in the guest and replayed on the host to
# the guest's screen by run_tests.sh itself. The successful runs are timed
# from QEMU's IDE log as on FreeDOS.
#
# The guest's image (build_initramfs.sh) carries "r te" where the drive
# finds the revision: the update's new revision.
# shellcheck source=../qemu/topologies.sh
source "$(dirname "${BASH_SOURCE[0]}")/../qemu/topologies.sh"
# shellcheck source=qz_drive.sh
source "$(dirname "${BASH_SOURCE[0]}")/qz_drive.sh"

# The successes are timed from the drive's log: run_tests.sh of this folder
# runs them one at a time, the others side by side.
qz_timed_topologies=(qz-primary-master qz-primary-slave qz-secondary-master qz-secondary-slave
    qz-boot-loader qz-native)
qz_untimed_topologies=(qz-error-11 qz-error-22 qz-error-33 qz-error-44 qz-error-66 qz-error-55
    qz-esc qz-timeout)
all_topologies=("${qz_timed_topologies[@]}" "${qz_untimed_topologies[@]}")

guest_revision="r te"

qz_drive() {  # DIR BUS UNIT TAG PROPERTIES
    devices+=(-L /usr/share/seabios -L /usr/share/qemu
        -device "ide-cd,bus=$2,unit=$3,model=$(model_for "$4"),ver=$revision,qz=on,$5"
        "${qz_ide_log[@]}" -D "$1/ide.log")
}

# A success programs for 2 s; the failures at once (see qz_freedos.sh).
topology_qz-primary-master() { qz_drive "$1" ide.0 0 PM qz-flash-ms=2000; }
topology_qz-primary-slave() { qz_drive "$1" ide.0 1 PS qz-flash-ms=2000; }
topology_qz-secondary-master() { qz_drive "$1" ide.1 0 SM qz-flash-ms=2000; }
topology_qz-secondary-slave() { qz_drive "$1" ide.1 1 SS qz-flash-ms=2000; }
topology_qz-boot-loader() { qz_drive "$1" ide.1 1 SS qz-flash-ms=2000,qz-boot-loader=on; }
# The card's primary master, its channels moved by the kernel to 0x1000
# and up (topologies.sh of this folder).
topology_qz-native() {
    devices+=(-device cmd646-ide,id=nide,secondary=1)
    qz_drive "$1" nide.0 0 NP qz-flash-ms=2000
}
qz_error() { qz_drive "$1" ide.0 0 PM "qz-flash-ms=0,qz-error=0x$2"; }
topology_qz-error-11() { qz_error "$1" 11; }
topology_qz-error-22() { qz_error "$1" 22; }
topology_qz-error-33() { qz_error "$1" 33; }
topology_qz-error-44() { qz_error "$1" 44; }
topology_qz-error-66() { qz_error "$1" 66; }
topology_qz-error-55() { qz_error "$1" 55; }
# Esc once the drive programs for good; the time-out after its 1,250
# polls of 100 ms.
topology_qz-esc() { qz_drive "$1" ide.0 0 PM qz-flash-ms=0,qz-endless=on; }
during_qz-esc() {  # DIR SESSION
    qz_wait_log "$1/ide.log" 'never ends its programming' 60 2>>"$1/waited" &&
        tmuxq send-keys -t "$2" Escape
}
topology_qz-timeout() {
    qz_drive "$1" ide.0 0 PM qz-flash-ms=0,qz-endless=on
    time_limit=300
}

# ---- checks -------------------------------------------------------------

# The update screen of a run that reached the completion wait, at the
# drive's position: the message box on its row whatever came below it.
expect_qz_screen() {  # LABEL TAG
    local model
    model="$(model_for "$2")"
    find_scroll
    expect_at 56 10 "$1"
    expect_at 56 12 "${model:0:18}"
    expect_at 43 15 "${revision:0:4}"
    expect_at 23 17 "bytecount = d000"
    expect_at 23 18 "The FirmWare CheckSum Code :"
}

expect_qz_updated() {  # LABEL TAG
    expect_exit 0
    expect_qz_screen "$1" "$2"
    expect_at 61 15 "$guest_revision"
    expect_at 43 17 "bytecount = eb14"
    expect_at 16 19 "...QZF CD-ROM Drive Flash Update Successful..."
    expect_at 10 7 "   ████     ██    ██"
    expect_cursor_below_box
}

expect_qz_timed() {
    qz_expect_timing "$dir/ide.log" >"$dir/timing" 2>>"$dir/failures" || true
}

check_qz-primary-master() { local dir="$1"; expect_qz_updated "PRIMARY MASTER" PM; expect_qz_timed; }
check_qz-primary-slave() { local dir="$1"; expect_qz_updated "PRIMARY SLAVE" PS; expect_qz_timed; }
check_qz-secondary-master() { local dir="$1"; expect_qz_updated "SECONDARY MASTER" SM; expect_qz_timed; }
check_qz-secondary-slave() { local dir="$1"; expect_qz_updated "SECONDARY SLAVE" SS; expect_qz_timed; }
check_qz-boot-loader() {
    local dir="$1"
    expect_exit 0
    find_scroll
    expect_at 44 5 "boot mode download"
    expect_at 44 6 "bytecount = d000"
    expect_at 61 15 "$guest_revision"
    expect_at 43 17 "bytecount = eb14"
    expect_at 16 19 "...QZF CD-ROM Drive Flash Update Successful..."
    expect_qz_timed
}
check_qz-native() { local dir="$1"; expect_qz_updated "00:02.0 PRI MASTER" NP; expect_qz_timed; }

# Error3 from the drive's code: the byte count line and the code's words
# on row 20, the image sent.
expect_qz_error() {  # CODE WORDS
    expect_exit 8
    expect_qz_screen "PRIMARY MASTER" PM
    expect_at 23 20 "bytecount = 88$1:   $2"
    expect_at 7 22 "No Update QZ CD-ROM Drive -- Error3"
}
check_qz-error-11() { local dir="$1"; expect_qz_error 11 "chksum  error"; }
check_qz-error-22() { local dir="$1"; expect_qz_error 22 "erasing  error"; }
check_qz-error-33() { local dir="$1"; expect_qz_error 33 "writing  error"; }
check_qz-error-44() { local dir="$1"; expect_qz_error 44 "verify  error"; }
check_qz-error-66() { local dir="$1"; expect_qz_error 66 "system   error"; }
check_qz-error-55() { local dir="$1"; expect_qz_error 55 "something is wrong"; }
check_qz-esc() {
    local dir="$1"
    expect_exit 8
    expect_qz_screen "PRIMARY MASTER" PM
    expect_at 43 17 "bytecount =  363"
    expect_at 23 20 "             "
    expect_at 7 22 "No Update QZ CD-ROM Drive -- Error3"
}
check_qz-timeout() {
    local dir="$1"
    expect_exit 8
    expect_qz_screen "PRIMARY MASTER" PM
    expect_at 43 17 "bytecount =  363"
    expect_at 23 20 "timeout error"
}
