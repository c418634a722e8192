#!/usr/bin/env bash
# Runs the Linux qzload and qzinfo against the IDE devices of an emulated PC, whose
# CD-ROM model was written by no one here: a statically linked qzload in a
# small initramfs, the guest's serial console as the operator's terminal
# (80x25 in a detached terminal multiplexer, as a person would see it), the
# exit code reported on a second serial port.
#
#   tests/qemu/run_tests.sh [--qzload PATH] [--qzinfo PATH] [--qzsim PATH] [--work DIR] [--jobs N]
#                           [--qemu EMULATOR] [--topologies FILE] [--no-record] [TOPOLOGY...]
#
# Without --qzload, --qzinfo or --qzsim a static one is built in WORK/static
# (QZ_STATIC). Every run is recorded in the guest and replayed on the host
# with qzsim: the replay must end as the guest's run did, on its screen;
# --no-record runs the programs without recording (to time them so).
# --qemu runs another x86 emulator binary than qemu-system-x86_64 (one
# built with more devices); --topologies reads the machines from FILE
# instead of topologies.sh beside this script. With no TOPOLOGY all of
# them run. Needs qemu-system-x86, busybox-static, tmux, and apt access to
# the kernel package (see fetch_kernel.sh). Each run has its own time
# limit; QZ_QEMU_TIME_LIMIT (seconds) overrides them.
set -euo pipefail
export LC_ALL=C.UTF-8

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/emulators.sh
source "$here/../lib/emulators.sh"
qzload="" qzinfo="" qzsim="" work="$emu_root/build/qemu" jobs=8 record=1
emulator=qemu-system-x86_64 topologies="$here/topologies.sh"
emu_options run_tests 2,20 --qzload qzload --qzinfo qzinfo --qzsim qzsim --work work --jobs jobs \
    --no-record record=0 --qemu emulator --topologies topologies -- "$@"
set -- "${emu_arguments[@]}"
work=$(emu_work "$work")

# shellcheck source=topologies.sh
source "$topologies"
if [ $# -eq 0 ]; then set -- "${all_topologies[@]}"; fi
for name in "$@"; do
    if ! declare -F "topology_$name" >/dev/null; then
        echo "run_tests: no topology $name (known: ${all_topologies[*]})" >&2
        exit 2
    fi
done

# Without its tools the test is skipped (exit code 77), unless CI=true or
# QZ_REQUIRE_QEMU=1 asks for it.
for tool in qemu-system-x86_64:qemu-system-x86 tmux:tmux busybox:busybox-static apt-get:apt \
            dpkg-deb:dpkg readelf:binutils; do
    command -v "${tool%%:*}" >/dev/null && continue
    echo "run_tests: ${tool%%:*} is missing (install ${tool#*:})" >&2
    emu_skip run_tests
done

targets=()
[ -n "$qzload" ] || targets+=(qzload)
[ -n "$qzinfo" ] || targets+=(qzinfo)
[ -n "$qzsim" ] || targets+=(qzsim)
if [ ${#targets[@]} -gt 0 ]; then
    echo "== building a static ${targets[*]} in $work/static"
    emu_build_static "$work" "${targets[@]}"
fi
qzload="${qzload:-$work/static/src/platform/linux/qzload}"
qzinfo="${qzinfo:-$work/static/src/platform/linux/qzinfo}"
qzsim="${qzsim:-$work/static/tools/qzsim/qzsim}"

# The static build must judge the locale as the dynamic one does (the
# suite runs the same check on that one); the guest then tries two.
echo "== the live screen of $qzsim under each locale"
charset_skipped=0
code=0
"$emu_root/tests/locale/charset_test.sh" "$qzsim" "$work/charset" | sed 's/^/   /' || code=$?
case "$code" in
    0) ;;
    77) charset_skipped=1 ;;
    *) echo "run_tests: $qzsim judges the locales otherwise than it must" >&2; exit 1 ;;
esac

echo "== kernel"
emu_guest_kernel "$work/kernel"
echo "   $vmlinuz"

echo "== initramfs"
"$here/build_initramfs.sh" "$work/initrd.gz" "$modules" "qzload=$qzload" "qzinfo=$qzinfo"

# A socket path must stay short (108 bytes), wherever the work folder is.
socket="$(mktemp -u /tmp/qzqemu.XXXXXX)"
printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"
tmuxq() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
    tmuxq kill-server 2>/dev/null || true
    rm -f "$socket"
}
trap cleanup EXIT

# The time a run may take, from the emulator's start to its end: about
# four times the longest run seen on a 15-core machine, for a slower one
# running several at once (a flasher run there: 21 s; on 2 cores: 43 s).
flasher_time_limit=90

# The screen's last line with words on it, without the frames around them.
last_words() {  # SCREEN
    grep '[[:alnum:]]' "$1" | tail -n 1 | grep -o "[[:alnum:]][[:alnum:] ,.!?:;'()/=-]*" |
        sed 's/ *$//' | paste -sd ' ' | cut -c 1-50
}

# Where a run stopped at its limit stood, from what the guest reported.
step_reached() {  # DIR
    local report
    report="$(tr -d '\r' <"$1/report.txt" 2>/dev/null || true)"
    if ! grep -q '^qz-started ' <<<"$report"; then
        echo "waiting for the guest to boot and start the program"
    elif ! grep -q '^qz-exit ' <<<"$report"; then
        echo "waiting for $(sed -n 's/^qz-started //p' <<<"$report" | head -n 1) to end"
        echo "on its screen last: \"$(last_words "$1/screen.txt")\""
    else
        echo "waiting for the guest to power off after the program ended"
    fi
}

# One boot: the guest on the serial line inside an 80x25 pane; waits for
# the emulator to end, then takes the pane's text as the operator sees it.
run_topology() {
    local name="$1" dir="$work/runs/$1"
    rm -rf "$dir" && mkdir -p "$dir"
    devices=() kernel_args="" expect_exit="" disk="" machine=pc carriage_adding_console=""
    time_limit=$flasher_time_limit
    "topology_$name" "$dir"
    time_limit=${QZ_QEMU_TIME_LIMIT:-$time_limit}

    local command=("$emulator" -machine "$machine" -accel tcg -m 256 -nodefaults -no-user-config
        -display none -monitor none -kernel "$vmlinuz" -initrd "$work/initrd.gz"
        -append "console=ttyS0 quiet loglevel=0 qz_record=$record $kernel_args"
        -chardev stdio,id=console,signal=off -serial chardev:console
        -serial "file:$dir/report.txt" -serial "file:$dir/recording.rec" "${devices[@]}")
    # The emulator's stdio keeps the host terminal's output processing on,
    # which turns each line feed of the guest into CR LF, as many consoles
    # do; a serial terminal at the far end of a line does no such thing.
    # The topologies that set carriage_adding_console keep it on.
    {
        [ -n "$carriage_adding_console" ] || echo 'stty -onlcr'
        printf '%q ' "${command[@]}"
        printf '2>%q; echo $? >%q.part && mv %q.part %q; exec sleep 3600\n' \
            "$dir/qemu.err" "$dir/qemu.rc" "$dir/qemu.rc" "$dir/qemu.rc"
    } >"$dir/qemu.sh"

    local start end deadline
    start=$(date +%s%N)
    deadline=$((start / 1000 + time_limit * 1000000))
    tmuxq new-session -d -s "$name" -x 80 -y 25 "sh $dir/qemu.sh"
    if declare -F "during_$name" >/dev/null; then "during_$name" "$dir" "$name"; fi
    while [ ! -e "$dir/qemu.rc" ] && [ "${EPOCHREALTIME/./}" -lt $deadline ]; do sleep 0.1; done
    end=$(date +%s%N)
    tmuxq capture-pane -p -t "$name" >"$dir/screen.txt"
    tmuxq capture-pane -p -e -t "$name" >"$dir/screen.ansi"
    tmuxq capture-pane -p -J -t "$name" >"$dir/screen.joined"
    tmuxq display-message -p -t "$name" '#{cursor_flag} #{cursor_x} #{cursor_y}' >"$dir/cursor"
    tmuxq kill-session -t "$name"
    echo $(((end - start) / 1000000)) >"$dir/milliseconds"

    : >"$dir/failures"
    # What a step during the run waited for in vain.
    [ ! -s "$dir/waited" ] || cat "$dir/waited" >>"$dir/failures"
    if [ ! -e "$dir/qemu.rc" ]; then
        { printf 'stopped at the time limit of %s s, ' "$time_limit"; step_reached "$dir"; } >>"$dir/failures"
        return
    fi
    check_common "$dir"
    "check_$name" "$dir"
    [ "$record" = 0 ] || check_replay "$dir"
}

echo "== running: $*"
emu_in_parallel "$jobs" run_topology "$@"

# The run's seconds, then the guest's uptime when the program started and
# how long it ran, then the exit code it reported.
topology_columns() {  # DIR
    local booting running
    read -r booting running < <(tr -d '\r' <"$1/report.txt" |
        awk '$1 == "qz-uptime" { printf "%.1f %.1f\n", $2, $3 - $2 }' | grep . || echo "? ?")
    awk '{ printf "%.1f\n", $1 / 1000 }' "$1/milliseconds"
    printf '%s\n' "$booting" "$running" "$(reported_exit "$1")"
}
emu_summary qemu '%-22s %-6s %8s %8s %8s  %s\n' topology_columns topology result seconds booting running "exit code" \
    -- "$@" || exit 1
if [ "$charset_skipped" = 1 ]; then
    echo "run_tests: skipped in part: some locales were not tried (see above)" >&2
    exit 77
fi
