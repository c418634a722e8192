#!/usr/bin/env bash
# QZSIM.COM inside DOSBox against the host's qzsim: for each scenario the
# same exit code, and the same 4,000 bytes of screen cells (--video), byte
# for byte. The DOS run draws into real video memory through the BIOS
# cursor, pauses on the timer (--speed), reads the BIOS keyboard and DOS
# files; the host run draws into memory. A scenario that differs shows
# the cells that differ.
#
# A DOS command tail holds at most 127 characters: keep the scenarios short.
#
# Usage: qzsim_video_test.sh <directory of the .COM programs> <work directory> <host qzsim>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
qzsim=$(realpath "$3")
source "$(dirname "$0")/dos_session.sh"

# name | expected exit code | host arguments | DOS arguments ("=" for the same)
names=() codes=() host_args=() dos_args=()
add() { names+=("$1"); codes+=("$2"); host_args+=("$3"); dos_args+=("$4"); }
add USER    0 'fw'                                   '='
add BOOT    0 '--boot-loader fw'                     '='
add SLAVE   0 '--drive secondary-slave --device primary-master:disk fw' '='
# Another packet device answers the probe first and is taken for the drive.
add OTHER   8 '--device secondary-master:cdrom fw'   '='
add NODRIVE 1 '--no-drive fw'                        '='
add IDENT   1 '--fault identify fw'                  '='
add CHKSUM  8 '--fault chksum fw'                    '='
add TIMEOUT 8 '--fault timeout fw'                   '='
add VERIFY  6 '--fault verify-identify fw'           '='
add ESC     8 '--esc-at 3000 fw'                     '='
add REDIR   8 '--redirect REDIR.TXT --fault writing fw' '='
# The command-line checks write on the console as it stands: at the
# cursor, keeping the cells' colours, scrolling at the bottom.
add NOARG   2 ''                                     '='
add TOOMANY 1 'a b'                                  '='
add MISSING 4 'nofile'                               '='
# The drive on an IDE card in native PCI mode, found after the legacy
# positions, and a failure there.
add NATIVE  0 '--pci-ide 00:05.0,secondary-slave=qz fw' '='
add NATIVEF 8 '--pci-ide 03:00.1,bar0=c001,primary-slave=qz --fault start1 fw' '='
# Real time on DOS: the timer pauses pace the virtual clock.
add PACED   0 '--flash-seconds 1 fw'                 '--speed 20 --flash-seconds 1 fw'
# A key typed before the run waits in the BIOS buffer: the first look at
# the keyboard finds it, as the host's finds a key scripted for 0 ms.
add TYPED   8 '--esc-at 0 fw'                        'TYPED'

dos_session_begin "$work/c"
dos_time_limit 20  # its session takes about 5 s
host=$work/host
rm -rf "$host"
mkdir -p "$host"
cp "$programs/QZSIM.COM" "$programs/PUSHKEY.COM" "$work/c/"
(cd "$host" && "$qzsim" --make-image fw)
cp "$host/FW.QZF" "$work/c/"

# Each run starts from a cleared screen in light grey on black, as the
# host's does: the program takes its start-up colours from the cell under
# the cursor, which the run before would have left in its message box.
for i in "${!names[@]}"; do
    name=${names[$i]}
    args=${dos_args[$i]}
    dos_line cls
    [ "$args" = "=" ] && args=${host_args[$i]}
    if [ "$args" = TYPED ]; then
        dos_line 'PUSHKEY 011b'
        dos_run_console "$name" "QZSIM --instant --video $name.BIN fw"
    else
        instant=--instant
        [[ "$args" == *--speed* ]] && instant=
        dos_run_console "$name" "QZSIM $instant --headless --video $name.BIN $args"
    fi
done
# DOS only: what QZSIM.COM refuses before anything runs, with qzsim's
# usage exit code. The host's files of glyphs, traces and terminal figures
# have no place on DOS, nor have its recordings.
refused=('--trace T.TXT fw' '--stats S.TXT fw' '--screen S.TXT fw' '--attributes A.TXT fw'
         '--start-attribute 1f fw' '--info fw' '--bogus fw' '--info --confirm fw'
         '--record R.REC fw' '--replay R.REC')
for i in "${!refused[@]}"; do dos_run "REFUSED$i" "QZSIM --instant --headless ${refused[$i]}"; done
# Its help lists only what it takes.
dos_run HELP "QZSIM --help"
# An image already there is left alone unless --force says otherwise.
dos_run MAKEKEPT "QZSIM --make-image fw"
dos_run MAKEOVER "QZSIM --make-image fw --force"

start=$(date +%s%N)
dos_session_end
dos_ms=$(( ($(date +%s%N) - start) / 1000000 ))
dos_seconds=$((dos_ms / 1000)).$(( dos_ms % 1000 / 100 ))

# Shows the differing cells of two dumps: row, column, both cells in hex.
show_difference() {
    { cmp -l "$1" "$2" || true; } | head -40 | while read -r offset a b; do
        cell=$(( (offset - 1) / 2 ))
        part=$([ $(( (offset - 1) % 2 )) = 0 ] && echo character || echo attribute)
        printf '  row %d column %d %s: host %03o, DOS %03o\n' $((cell / 80 + 1)) $((cell % 80 + 1)) "$part" "0$a" "0$b"
    done
}

failed=0
for i in "${!names[@]}"; do
    name=${names[$i]}
    # shellcheck disable=SC2086
    host_code=0
    (cd "$host" && "$qzsim" --instant --headless --video "$name.bin" ${host_args[$i]}) || host_code=$?
    dos_code=$(dos_exit_code "$name")
    if [ "$dos_code" != "${codes[$i]}" ] || [ "$host_code" != "${codes[$i]}" ]; then
        echo "$name: exit code on DOS $dos_code, on the host $host_code, expected ${codes[$i]}"
        failed=1
    fi
    if [ ! -f "$work/c/$name.BIN" ]; then
        echo "$name: QZSIM.COM wrote no video dump"
        failed=1
    elif ! cmp -s "$host/$name.bin" "$work/c/$name.BIN"; then
        echo "$name: the screens differ:"
        show_difference "$host/$name.bin" "$work/c/$name.BIN"
        failed=1
    fi
done
for i in "${!refused[@]}"; do
    code=$(dos_exit_code "REFUSED$i")
    if [ "$code" != 64 ]; then
        echo "QZSIM ${refused[$i]}: exit code $code, expected 64 (refused)"
        failed=1
    fi
done
if [ -e "$work/c/R.REC" ]; then
    echo "QZSIM --record made R.REC, though QZSIM.COM refuses it"
    failed=1
fi
for option in "${refused[@]}"; do
    option=${option%% *}
    [ "$option" = --bogus ] && continue
    if grep -q -e "^  $option " "$work/c/HELP.OUT"; then
        echo "QZSIM --help lists $option, which QZSIM.COM refuses"
        failed=1
    fi
done
for case in MAKEKEPT:73 MAKEOVER:0; do
    code=$(dos_exit_code "${case%%:*}")
    if [ "$code" != "${case#*:}" ]; then
        echo "${case%%:*}: QZSIM --make-image over FW.QZF ended with $code, expected ${case#*:}"
        failed=1
    fi
done
if ! cmp -s "$host/FW.QZF" "$work/c/FW.QZF"; then
    echo "QZSIM --make-image fw --force did not write the same sample image as qzsim"
    failed=1
fi
if ! grep -q -e '^  --video FILE' "$work/c/HELP.OUT" || [ "$(dos_exit_code HELP)" != 0 ]; then
    echo "QZSIM --help: no --video, or exit code $(dos_exit_code HELP):"
    cat "$work/c/HELP.OUT"
    failed=1
fi
if ! cmp -s "$host/REDIR.TXT" "$work/c/REDIR.TXT"; then
    echo "REDIR: redirected output differs (host, then DOS):"
    od -c "$host/REDIR.TXT"
    od -c "$work/c/REDIR.TXT"
    failed=1
fi
echo "${#names[@]} scenarios in DOSBox in ${dos_seconds} s"
[ "$failed" = 0 ] && echo "QZSIM.COM and qzsim: the same exit codes and the same screens, byte for byte"
exit "$failed"
