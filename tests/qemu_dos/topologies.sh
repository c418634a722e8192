# The machines the FreeDOS test boots, and what each must show. Sourced by
# run_tests.sh. A topology_NAME function, given its run folder, fills
# devices (emulator options), adds files for the floppy to files, and
# adds the batch lines with dos_command; sim_expect runs the host's qzsim
# on the same situation for the screen and the files to expect.
# check_NAME adds a line to DIR/failures for every difference.
#
# The emulated CD-ROM answers DEVICE RESET with the packet signature and
# IDENTIFY PACKET DEVICE with the model and revision set here (padded with
# blanks to 40 and 8 characters), and aborts the download command 0x35.

all_topologies=(primary-master primary-slave secondary-master secondary-slave
    disk-then-cdrom two-cdroms no-device redirected command-line)

revision="E7.2-QZ"
model_for() { echo "QZ EMU CD-ROM $1 LONG MODEL NAME"; }

# qzsim's options for a drive that shows what QEMU's CD-ROM shows, in the
# array sim_cdrom.
sim_qemu_cdrom() {  # TAG
    sim_cdrom=(--model "$(model_for "$1")" --old-revision "$revision" --fault start2)
}

cdrom() {  # BUS UNIT TAG
    devices+=(-device "ide-cd,bus=ide.$1,unit=$2,model=$(model_for "$3"),ver=$revision")
}

# A disk whose every byte is checked after the run.
disk() {  # DIR BUS UNIT
    { yes 'QZ emulator test disk sector' || true; } | head -c $((4 * 1024 * 1024)) >"$1/disk.img"
    sha256sum <"$1/disk.img" >"$1/disk.sha256"
    devices+=(-drive "if=none,id=disk,format=raw,file=$1/disk.img"
        -device "ide-hd,drive=disk,bus=ide.$2,unit=$3,model=QZ EMU HARD DISK")
}

# One program run in the batch file: COMMAND, then its exit code on COM2
# as "LABEL N". Every code up to 15 is looked for; QZLOAD.COM uses 0 to 8.
dos_command() {  # LABEL COMMAND
    local lines
    commands+=("$2")
    mapfile -t lines < <(fd_exit_lines "$1" $(seq 0 15))
    commands+=("${lines[@]}")
}

# The host's qzsim on the same situation, in DIR/host, instantly: its exit
# code in LABEL.rc, its screen in LABEL.bin (and as text in LABEL.screen
# and LABEL.attributes), with ARGS as the program's own arguments and
# qzsim's options.
sim_expect() {  # DIR LABEL ARGS...
    local dir=$1 label=$2 code=0
    shift 2
    cp -n "$image_dir/FW.QZF" "$dir/host/"
    (cd "$dir/host" && "$qzsim" --instant --headless --video "$label.bin" --screen "$label.screen" \
        --attributes "$label.attributes" "$@") >/dev/null 2>&1 || code=$?
    echo "$code" >"$dir/host/$label.rc"
}

# One CD-ROM at a position, found by the probe, flashed until QEMU aborts;
# OTHER are qzsim's options for the other devices.
cdrom_at() {  # DIR BUS UNIT TAG POSITION OTHER...
    local dir=$1 bus=$2 unit=$3 tag=$4 position=$5
    shift 5
    cdrom "$bus" "$unit" "$tag"
    dos_command RUN 'QZLOAD FW'
    sim_qemu_cdrom "$tag"
    sim_expect "$dir" RUN --drive "$position" "$@" "${sim_cdrom[@]}" fw
}

topology_primary-master() { cdrom_at "$1" 0 0 PM primary-master; }
topology_primary-slave() { cdrom_at "$1" 0 1 PS primary-slave; }
topology_secondary-master() { cdrom_at "$1" 1 0 SM secondary-master; }
topology_secondary-slave() { cdrom_at "$1" 1 1 SS secondary-slave; }

# A disk on the drive's own channel, reset first: it must not answer as a
# packet device, and must not lose a byte.
topology_disk-then-cdrom() {
    disk "$1" 0 0
    cdrom_at "$1" 0 1 PS primary-slave --device primary-master:disk
}

# Two CD-ROMs: the probe takes the first it resets, the secondary master.
topology_two-cdroms() {
    cdrom 0 0 PM
    cdrom_at "$1" 1 0 SM secondary-master --device primary-master:cdrom
}

topology_no-device() {
    dos_command RUN 'QZLOAD FW'
    sim_expect "$1" RUN --no-drive fw
}

# Standard output into a file on the floppy; the screen is drawn all the same.
topology_redirected() {
    cdrom 0 0 PM
    dos_command RUN 'QZLOAD FW > OUT.TXT'
    sim_qemu_cdrom PM
    sim_expect "$1" RUN --redirect OUT.TXT "${sim_cdrom[@]}" fw
}

# The command-line and file checks, typed at FreeCOM's prompt one after
# the other, each with its output in a file; CODE.BAT then sends the exit
# code. They come before any port is touched, so no device is attached.
command_line_cases=(
    "NOARG|"
    "TOOMANY|a b"
    "TOOLONG|abcdefghi"
    "MISSING|nofile"
    "EIGHT|abcdefgh"
    "SHORT|short"
)
topology_command-line() {
    local dir=$1 case label words
    head -c 100 "$image_dir/FW.QZF" >"$dir/SHORT.QZF"
    cp "$dir/SHORT.QZF" "$dir/host/"
    { echo '@ECHO OFF'; fd_exit_lines %1 $(seq 0 15); } | sed 's/$/\r/' >"$dir/CODE.BAT"
    files+=("$dir/SHORT.QZF" "$dir/CODE.BAT")
    commands+=('ECHO qz-prompt> COM2')
    for case in "${command_line_cases[@]}"; do
        label=${case%%|*} words=${case#*|}
        # shellcheck disable=SC2086
        sim_expect "$dir" "$label" --no-drive --redirect "$label.TXT" $words
    done
}
during_command-line() {
    local dir=$1 case label words
    fd_wait_line "$dir" '^qz-prompt$' 30 "the DOS prompt" || return 1
    for case in "${command_line_cases[@]}" "qz-all|"; do
        label=${case%%|*} words=${case#*|}
        if [ "$label" != qz-all ]; then
            fd_type "$dir" "qzload${words:+ $words} > ${label,,}.txt"$'\n' || return 1
        fi
        fd_type "$dir" "code $label"$'\n' || return 1
        fd_wait_line "$dir" "^$label done\$" 30 "the typed command $label to end" || return 1
    done
}

# ---- checks -------------------------------------------------------------

fail() { echo "$*" >>"$dir/failures"; }

reported_exit() {  # LABEL
    tr -d '\r' <"$dir/com2.txt" | sed -n "s/^$1 \\([0-9]*\\)\$/\\1/p" | head -n 1
}

# The exit code on DOS, the host's, and the one the table expects agree.
expect_exit() {  # LABEL CODE
    local seen host
    seen=$(reported_exit "$1")
    host=$(cat "$dir/host/$1.rc")
    [ "$seen" = "$2" ] && [ "$host" = "$2" ] ||
        fail "$1: exit code on DOS \"$seen\", qzsim's $host, expected $2"
}

# Every cell, character and attribute. The cells that differ, by row and
# column from 1, with both cells in hex.
expect_screen() {  # EXPECTED-VIDEO
    cmp -s "$1" "$dir/video.bin" && return 0
    fail "the screen differs from $1 (row column: expected, seen):"
    { cmp -l "$1" "$dir/video.bin" || true; } | head -20 | while read -r offset a b; do
        cell=$(((offset - 1) / 2))
        part=$([ $(((offset - 1) % 2)) = 0 ] && echo character || echo attribute)
        fail "  $((cell / 80 + 1)) $((cell % 80 + 1)) $part: $(printf '%02x %02x' "0$a" "0$b")"
    done
}

expect_cursor() {
    local seen
    seen=$(fd_cursor "$dir")
    [ "$seen" = "1 23 1" ] || fail "cursor at column, row, visible: $seen, expected 1 23 1"
}

# The file the program wrote on the floppy, byte for byte as qzsim's.
expect_file() {  # NAME
    if ! mcopy -n -i "$dir/floppy.img" "::/$1" "$dir/$1" 2>/dev/null; then
        fail "$1 is not on the floppy"
    elif ! cmp -s "$(expected_file "$1")" "$dir/$1"; then
        fail "$1 differs from qzsim's: $(od -An -c "$dir/$1" | head -c 300)"
    fi
}

# The first thing the program shows is the secondary slave's byte count
# (row 6, "bytecount = ", then 4 hex digits), read before any reset. What
# the emulated PC leaves there is not the simulated bus's: a position with
# no device reads 0 (the simulated bus floats high: ffff), and a CD-ROM
# there holds 0x0012 from the BIOS's last packet command (the 18 bytes of
# sense data; the simulated drive shows its reset signature, eb14). So the
# expected screen and files carry QEMU's value in that one place.
qemu_bytecount="   0"
bytecount_cell=$(((5 * 80 + 55) * 2))  # row 6, column 56

expected_video() {  # LABEL
    local video="$dir/host/$1.bin" adjusted="$dir/host/$1.qemu.bin" label i
    cp "$video" "$adjusted"
    # The decoder reads qzsim's cells as qzsim itself writes them out.
    fd_decode "$video" "$dir/host/$1.txt" "$dir/host/$1.hex"
    cmp -s "$dir/host/$1.txt" "$dir/host/$1.screen" && cmp -s "$dir/host/$1.hex" "$dir/host/$1.attributes" ||
        fail "fd_decode disagrees with qzsim's --screen or --attributes on $video"
    label=$(sed -n 6p "$dir/host/$1.txt")
    if [ "${label:43:12}" = "bytecount = " ]; then
        for i in 0 1 2 3; do
            printf '%s' "${qemu_bytecount:$i:1}" |
                dd of="$adjusted" bs=1 seek=$((bytecount_cell + 2 * i)) conv=notrunc status=none
        done
    fi
    echo "$adjusted"
}

expected_file() {  # NAME
    sed "0,/bytecount = [ 0-9a-f]\{4\}/s//bytecount = $qemu_bytecount/" "$dir/host/$1" >"$dir/host/$1.qemu"
    echo "$dir/host/$1.qemu"
}

expect_run() {  # DIR CODE
    dir=$1
    expect_exit RUN "$2"
    expect_screen "$(expected_video RUN)"
    expect_cursor
}

check_primary-master() { expect_run "$1" 8; }
check_primary-slave() { expect_run "$1" 8; }
check_secondary-master() { expect_run "$1" 8; }
check_secondary-slave() { qemu_bytecount="  12"; expect_run "$1" 8; }
check_two-cdroms() { expect_run "$1" 8; }
check_no-device() { expect_run "$1" 1; }

check_disk-then-cdrom() {
    expect_run "$1" 8
    sha256sum --quiet -c <(sed "s|-\$|$dir/disk.img|" "$dir/disk.sha256") >/dev/null 2>&1 ||
        fail "the disk on the same channel changed"
}

check_redirected() {
    expect_run "$1" 8
    expect_file OUT.TXT
}

check_command-line() {
    dir=$1
    local case label expected
    for case in NOARG:2 TOOMANY:1 TOOLONG:3 MISSING:4 EIGHT:4 SHORT:1; do
        label=${case%%:*} expected=${case#*:}
        expect_exit "$label" "$expected"
        expect_file "$label.TXT"
    done
}
