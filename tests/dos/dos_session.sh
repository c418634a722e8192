# A session of DOS commands run inside DOSBox, headless. Sourced by the
# test scripts:
#
#   dos_session_begin DIR       DIR (emptied) becomes drive C: and the
#                               current directory
#   dos_run NAME COMMAND...     runs COMMAND with its standard output in
#                               NAME.OUT and its exit code in NAME.RC
#   dos_run_console NAME COMMAND...
#                               the same with standard output left on the
#                               console
#   dos_line TEXT               one more line of the batch file, as it is
#   dos_time_limit SECONDS      how long DOSBox may take over the session
#                               (default 60): a little above its longest
#                               run on a slow machine
#   dos_session_end             runs DOSBox; fails unless the batch ran to
#                               its end, naming the step it stopped at
#   dos_exit_code NAME          the exit code recorded for NAME
#
# DOS_SESSION_TIMEOUT, when set, overrides every session's time limit.
#
# NAME is a DOS base name (up to 8 characters). DOSBox's batch language has
# no %ERRORLEVEL%: the exit code is found with a descending chain of
# "if errorlevel N" in CODE.BAT. The batch file is called with "call", or
# DOSBox does not come back from it to the -c command that exits.

dos_session_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Exit code of a test that cannot run here, as CTest expects it.
dos_skip=77

# A program that waits for a key that never comes would otherwise hold the
# session until the test runner gives up, which says nothing of where.
dos_default_limit=60

dos_find_dosbox() {
    DOSBOX=${DOSBOX:-$(command -v dosbox || true)}
    if [ -z "$DOSBOX" ] && [ "${QZ_REQUIRE_DOS:-}" = 1 ]; then
        echo "dosbox is not installed, and QZ_REQUIRE_DOS asks for the DOS tests" >&2
        exit 1
    fi
    if [ -z "$DOSBOX" ]; then
        echo "dosbox is not installed: the DOS tests are skipped" >&2
        exit "$dos_skip"
    fi
}

dos_session_begin() {
    dos_find_dosbox
    dos_dir=$1
    rm -rf "$dos_dir"
    mkdir -p "$dos_dir"
    dos_batch=()
    dos_steps=()
    dos_limit=$dos_default_limit
    dos_write_code_bat
}

dos_time_limit() { dos_limit=$1; }

dos_write_code_bat() {
    {
        printf '@echo off\r\n'
        for ((n = 255; n >= 1; n--)); do printf 'if errorlevel %d goto e%d\r\n' "$n" "$n"; done
        printf 'echo 0>%%1\r\ngoto end\r\n'
        for ((n = 255; n >= 1; n--)); do printf ':e%d\r\necho %d>%%1\r\ngoto end\r\n' "$n" "$n"; done
        printf ':end\r\n'
    } > "$dos_dir/CODE.BAT"
}

dos_line() { dos_batch+=("$1"); }

dos_run() {
    local name=$1
    shift
    dos_line "$* > $name.OUT"
    dos_line "call CODE.BAT $name.RC"
    dos_steps+=("$name|$*")
}

dos_run_console() {
    local name=$1
    shift
    dos_line "$*"
    dos_line "call CODE.BAT $name.RC"
    dos_steps+=("$name|$*")
}

# The first step whose exit code was never recorded: where the batch file
# stood when DOSBox was stopped.
dos_step_reached() {
    local step
    for step in "${dos_steps[@]}"; do
        [ -f "$dos_dir/${step%%|*}.RC" ] || { printf 'step %s (%s)' "${step%%|*}" "${step#*|}"; return; }
    done
    printf 'the end of the batch file, after its last step'
}

dos_session_end() {
    local extra_mounts=("$@")
    {
        printf '@echo off\r\n'
        local line
        for line in "${dos_batch[@]}"; do printf '%s\r\n' "$line"; done
        printf 'echo done>DONE.TXT\r\n'
    } > "$dos_dir/RUN.BAT"
    local commands=(-c "mount c \"$dos_dir\"")
    local mount
    for mount in "${extra_mounts[@]}"; do commands+=(-c "$mount"); done
    commands+=(-c "c:" -c "call RUN.BAT" -c "exit")
    local limit=${DOS_SESSION_TIMEOUT:-$dos_limit} code=0
    SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=dummy \
        timeout "$limit" "$DOSBOX" -conf "$dos_session_here/dosbox.conf" \
        "${commands[@]}" > "$dos_dir/dosbox.log" 2>&1 || code=$?
    if [ "$code" = 124 ]; then
        echo "DOSBox was stopped at the session's time limit of $limit s, waiting for $(dos_step_reached)" >&2
        return 1
    fi
    if [ ! -f "$dos_dir/DONE.TXT" ]; then
        echo "DOSBox ended (exit code $code) before the batch file did, at $(dos_step_reached); its log:" >&2
        cat "$dos_dir/dosbox.log" >&2
        return 1
    fi
}

dos_exit_code() {
    if [ ! -f "$dos_dir/$1.RC" ]; then
        echo "none"
        return
    fi
    tr -d '\r\n ' < "$dos_dir/$1.RC"
}

# The probe's four seconds with nothing on the bus, measured on the BIOS
# tick between two runs of TICKS.COM (NAME0.OUT and NAME1.OUT): prints the
# figure, and fails unless it is at least 72 ticks (4000 ms is 72.8; the
# count may lag by one) and less than 146 (8 s).
dos_expect_probe_ticks() {  # WHAT NAME0 NAME1
    local t0 t1 ticks
    t0=$(tr -d '\r\n' < "$dos_dir/$2.OUT")
    t1=$(tr -d '\r\n' < "$dos_dir/$3.OUT")
    ticks=$((t1 - t0))
    echo "$1 after $ticks ticks (about $((ticks * 549254 / 10000)) ms) of probing"
    if [ "$ticks" -lt 72 ] || [ "$ticks" -ge 146 ]; then
        echo "the probe took $ticks ticks: expected at least 72 (4 s) and less than 146 (8 s)"
        return 1
    fi
}
