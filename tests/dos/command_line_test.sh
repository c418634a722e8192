#!/usr/bin/env bash
# QZLOAD.COM's command-line and file checks inside DOSBox: for each command
# line, the exact bytes of the redirected standard output and the exit
# code. The same cases as the host's, with what DOS makes of them: a name
# with two dots or a blank cannot be a DOS file, so those fail to open.
#
# Usage: command_line_test.sh <directory of the .COM programs> <work directory>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/dos_session.sh"

usage=$'USAGE : QZLOAD [QZF file name with no extension]\r\n\r'
too_many=$'\r\nERROR : too many parameters\r\n\r'$usage
none=$'\r\nERROR : QZF file not specified\r\n\r'$usage
too_long=$'\r\nERROR : too long file name specified\r\n\r'$usage
bad_size=$'\r\n Error, File Size should be 61440 byte.\r\n\r'
open_error() { printf '\r\n%s File Open Error !\r\n\r' "$1"; }

# name | command line | expected output | exit code
names=() lines=() outputs=() codes=()
add() { names+=("$1"); lines+=("$2"); outputs+=("$3"); codes+=("$4"); }
add NONE    'QZLOAD'                  "$none"                       2
add TWO     'QZLOAD a b'              "$too_many"                   1
add COUNT   'QZLOAD toolongname b'    "$too_many"                   1
add NINE    'QZLOAD abcdefghi'        "$too_long"                   3
add EXT9    'QZLOAD short.qzf'        "$too_long"                   3
add EIGHT   'QZLOAD abcdefgh'         "$bad_size"                   1
add MISSING 'QZLOAD fw'               "$(open_error FW.QZF)"        4
add TWODOTS 'QZLOAD fw.qzf'           "$(open_error FW.QZF.QZF)"    4
add DRIVE   'QZLOAD a:\fw'            "$bad_size"                   1
add QUOTED  'QZLOAD "my fw"'          "$(open_error 'MY FW.QZF')"   4
add HIGH    $'QZLOAD \x82t'           "$(open_error $'\x82T.QZF')"  4
add SHORT   'QZLOAD short'            "$bad_size"                   1
add LONG    'QZLOAD long'             "$bad_size"                   1
add WRAPS   'QZLOAD wraps'            "$bad_size"                   1
add SIGNS   'QZLOAD Z9_-'             "$(open_error Z9_-.QZF)"      4
add BLANKS  'QZLOAD    short   '      "$bad_size"                   1
add EMPTYQ  'QZLOAD "" short'         "$bad_size"                   1
add QTWO    'QZLOAD "a b" c'          "$too_many"                   1
add QJOIN   'QZLOAD sh"or"t'          "$bad_size"                   1

dos_session_begin "$work/c"
dos_time_limit 10  # its session takes about 1 s
mkdir -p "$work/a"
rm -f "$work/a/"*
cp "$programs/QZLOAD.COM" "$work/c/"
make_file() { head -c "$2" /dev/zero > "$1"; }
make_file "$work/c/SHORT.QZF" 61439
make_file "$work/c/LONG.QZF" 61441
make_file "$work/c/WRAPS.QZF" $((61440 + 65536))
make_file "$work/c/ABCDEFGH.QZF" 61439
make_file "$work/a/FW.QZF" 2

for i in "${!names[@]}"; do dos_run "${names[$i]}" "${lines[$i]}"; done
dos_session_end "mount a \"$work/a\""

failed=0
for i in "${!names[@]}"; do
    name=${names[$i]}
    code=$(dos_exit_code "$name")
    printf '%s' "${outputs[$i]}" > "$work/$name.expected"
    if [ "$code" != "${codes[$i]}" ]; then
        echo "$name (${lines[$i]}): exit code $code, expected ${codes[$i]}"
        failed=1
    fi
    if ! cmp -s "$work/$name.expected" "$work/c/$name.OUT"; then
        echo "$name (${lines[$i]}): output differs; expected, then written:"
        od -c "$work/$name.expected"
        od -c "$work/c/$name.OUT" 2>/dev/null || echo "(no output file)"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "${#names[@]} command lines: outputs and exit codes as expected"
exit "$failed"
