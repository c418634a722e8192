#!/usr/bin/env bash
# The start-up code inside DOSBox: the command tail split into words, the
# uninitialised data cleared and ESP's upper half cleared even after a
# program that left garbage in both (STARTUP dirty), constructors run once,
# and the exit code handed to DOS.
#
# Usage: startup_test.sh <directory of the .COM programs> <work directory>
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
dos_time_limit 10  # its session takes about 0.8 s
cp "$programs/STARTUP.COM" "$work/c/"
dos_run DIRTY 'STARTUP dirty'
dos_run WORDS $'STARTUP  one  "two words"\tthree sh"or"t ""'
dos_run NONE 'STARTUP'
dos_session_end

state=$'list ends in null\r\nbss zero\r\nconstructed 1 order 1\r\nesp high 0\r\n'
declare -A expected_output expected_code
expected_output[DIRTY]=$'name STARTUP\r\nwords 1\r\n[dirty]\r\n'$state
expected_code[DIRTY]=1
expected_output[WORDS]=$'name STARTUP\r\nwords 4\r\n[one]\r\n[two words]\r\n[three]\r\n[short]\r\n'$state
expected_code[WORDS]=4
expected_output[NONE]=$'name STARTUP\r\nwords 0\r\n'$state
expected_code[NONE]=0

failed=0
for name in DIRTY WORDS NONE; do
    code=$(dos_exit_code "$name")
    if [ "$code" != "${expected_code[$name]}" ]; then
        echo "$name: exit code $code, expected ${expected_code[$name]}"
        failed=1
    fi
    printf '%s' "${expected_output[$name]}" > "$work/$name.expected"
    if ! cmp -s "$work/$name.expected" "$work/c/$name.OUT"; then
        echo "$name: output differs (expected, then written):"
        diff <(tr -d '\r' < "$work/$name.expected") <(tr -d '\r' < "$work/c/$name.OUT" 2>/dev/null) || true
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "start-up: words, cleared data after garbage, constructors and exit codes as expected"
exit "$failed"
