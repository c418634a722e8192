# shellcheck shell=bash
# What the scripts that run the programs in an emulator share. Sourced;
# sourcing it again changes nothing.
#
#   emu_root                    the checkout's top folder
#   emu_options WHO HELP OPTION VARIABLE... -- ARGUMENT...
#                               reads a script's options from a table: an
#                               OPTION followed by VARIABLE takes a value
#                               into it, one followed by VARIABLE=VALUE is a
#                               flag (the script sets the defaults); -h or
#                               --help prints the script's comment lines
#                               HELP (sed's "2,17"). The first word that is
#                               no option ends them: it and the rest are
#                               left in emu_arguments
#   emu_no_arguments WHO        stops (exit 2) when emu_arguments has any
#   emu_work DIR                makes DIR and prints its full path
#   emu_required                true when a missing tool must fail the test
#                               (CI=true or QZ_REQUIRE_QEMU=1)
#   emu_skip WHO                after the reason was said: fails (exit 1)
#                               when emu_required, else skips (exit 77)
#   emu_missing WHO WHAT        the same, saying what is missing
#   emu_build_static WORK TARGET...
#                               builds the targets statically linked in
#                               WORK/static (log: WORK/static.log)
#   emu_guest_kernel CACHE      the Linux guest's kernel, fetched once into
#                               CACHE: sets vmlinuz and modules
#   emu_ide_log                 the emulator options of QEMU's log of the
#                               IDE register accesses, each line with the
#                               host's time; add -D FILE
#   emu_joined_rows             the programs' lines from their rows on
#                               standard input: a row indented by two
#                               blanks goes on with the line above
#   emu_position_number LABEL   the number qzinfo's report gives a position
#   emu_in_parallel JOBS FUNCTION NAME...
#                               FUNCTION NAME for each NAME, JOBS at a time
#   emu_summary TITLE FORMAT COLUMNS HEADING... -- NAME...
#                               the table of the runs in $work/runs/NAME
#                               under the HEADINGs, with the failures and
#                               the screen of each that failed, then
#                               "TITLE: N passed, N failed"; COLUMNS DIR
#                               prints a row's values after the name and
#                               the result, one a line, and FORMAT is
#                               printf's for a whole row. Returns 1 when
#                               any failed.

[ -z "${emu_root:-}" ] || return 0
emu_arguments=()
emu_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

emu_options() {  # WHO HELP OPTION VARIABLE... -- ARGUMENT...
    local who=$1 help=$2
    shift 2
    local -A takes=()
    while [ "$1" != -- ]; do takes[$1]=$2; shift 2; done
    shift
    emu_arguments=()
    while [ $# -gt 0 ]; do
        case "$1" in
            -h | --help) sed -n "${help}p" "$0"; exit 0 ;;
        esac
        if [ -z "$1" ] || [ -z "${takes[$1]:-}" ]; then
            case "$1" in
                --*) echo "$who: unknown option $1" >&2; exit 2 ;;
                *) emu_arguments=("$@"); return 0 ;;
            esac
        fi
        local variable=${takes[$1]}
        if [[ "$variable" = *=* ]]; then
            printf -v "${variable%%=*}" '%s' "${variable#*=}"
            shift
        else
            printf -v "$variable" '%s' "$2"
            shift 2
        fi
    done
}

emu_no_arguments() {  # WHO
    [ ${#emu_arguments[@]} -eq 0 ] || { echo "$1: unknown argument ${emu_arguments[0]}" >&2; exit 2; }
}

emu_work() {  # DIR
    mkdir -p "$1" && (cd "$1" && pwd)
}

emu_required() { [ "${CI:-}" = true ] || [ "${QZ_REQUIRE_QEMU:-}" = 1 ]; }

emu_skip() {  # WHO
    emu_required && exit 1
    echo "$1: skipped" >&2
    exit 77
}

emu_missing() {  # WHO WHAT
    if emu_required; then
        echo "$1: missing $2" >&2
        exit 1
    fi
    echo "$1 skipped: missing $2" >&2
    exit 77
}

emu_build_static() {  # WORK TARGET...
    local work=$1
    shift
    cmake -S "$emu_root" -B "$work/static" -DCMAKE_BUILD_TYPE=Release -DQZ_STATIC=ON -DQZ_TESTS=OFF \
        >"$work/static.log" 2>&1 &&
        cmake --build "$work/static" --target "$@" -j8 >>"$work/static.log" 2>&1 ||
        { cat "$work/static.log" >&2; exit 1; }
}

# shellcheck disable=SC2034  # for the caller
emu_guest_kernel() {  # CACHE
    local kernel
    kernel=$("$emu_root/tests/qemu/fetch_kernel.sh" "$1")
    vmlinuz=$(ls "$kernel"/boot/vmlinuz-* | head -n 1)
    modules=$(ls -d "$kernel"/lib/modules/* | head -n 1)
}

# shellcheck disable=SC2034  # for the scripts that source this
emu_ide_log=(-msg timestamp=on -trace ide_ioport_read -trace ide_ioport_write)

emu_joined_rows() {
    awk 'NR > 1 && /^  [^ ]/ { line = line " " substr($0, 3); next } NR > 1 { print line } { line = $0 } END { print line }'
}

emu_position_number() {  # LABEL
    case "$1" in
        "SECONDARY MASTER") echo 1 ;;
        "SECONDARY SLAVE") echo 2 ;;
        "PRIMARY MASTER") echo 3 ;;
        "PRIMARY SLAVE") echo 4 ;;
    esac
}

emu_in_parallel() {  # JOBS FUNCTION NAME...
    local jobs=$1 function=$2 running=0 name
    shift 2
    for name in "$@"; do
        if [ $running -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        "$function" "$name" &
        running=$((running + 1))
    done
    wait
}

# A run that left no failures file did not get as far as its checks.
emu_summary() {  # TITLE FORMAT COLUMNS HEADING... -- NAME...
    local title=$1 format=$2 columns=$3 headings=() values name dir result passed=0 failed=0
    shift 3
    while [ "$1" != -- ]; do headings+=("$1"); shift; done
    shift
    echo
    # shellcheck disable=SC2059  # the format is the caller's
    printf "$format" "${headings[@]}"
    for name in "$@"; do
        dir="$work/runs/$name"
        values=$("$columns" "$dir")
        mapfile -t values <<<"$values"
        if [ -s "$dir/failures" ] || [ ! -e "$dir/failures" ]; then
            failed=$((failed + 1)) result=FAIL
        else
            passed=$((passed + 1)) result=ok
        fi
        # shellcheck disable=SC2059  # the format is the caller's
        printf "$format" "$name" "$result" "${values[@]}"
        [ "$result" = FAIL ] || continue
        sed 's/^/    /' "$dir/failures" 2>/dev/null || echo "    the run left no record"
        if [ -s "$dir/screen.txt" ]; then
            echo "    screen ($dir/screen.txt):"
            sed 's/^/    | /' "$dir/screen.txt"
        fi
    done
    echo
    echo "$title: $passed passed, $failed failed"
    [ $failed -eq 0 ]
}
