#!/usr/bin/env bash
# QZLOAD.COM on FreeDOS in QEMU's PC, against the emulator's own IDE
# devices: each topology boots a copy of the FreeDOS floppy that carries
# QZLOAD.COM, an image and an AUTOEXEC.BAT, and checks what a person at
# that PC would see: the exit code, every cell of the final screen
# (character and attribute) and the cursor, the files the program wrote,
# a disk's image afterwards.
#
#   tests/qemu_dos/run_tests.sh [--build DIR] [--work DIR] [--jobs N] [TOPOLOGY...]
#
# The expected screens and files come from the host's qzsim run with the
# same drive model, revision and fault: QEMU's CD-ROM aborts the download
# command, which the simulated drive's start2 fault matches on the screen
# (no data request: "start2 error", Error3). The build folder (default
# build/) must hold QZLOAD.COM and qzsim; they are built there if missing.
# Skipped when qemu-system-x86, mtools or the floppy is missing; an error
# then when CI=true or QZ_REQUIRE_QEMU=1.
set -euo pipefail
export LC_ALL=C.UTF-8

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
build="$emu_root/build" work="" jobs=8
emu_options run_tests 2,17 --build build --work work --jobs jobs -- "$@"
set -- "${emu_arguments[@]}"
fd_require
# shellcheck source=topologies.sh
source "$here/topologies.sh"
if [ $# -eq 0 ]; then set -- "${all_topologies[@]}"; fi
for name in "$@"; do
    declare -F "topology_$name" >/dev/null ||
        { echo "run_tests: no topology $name (known: ${all_topologies[*]})" >&2; exit 2; }
done

qzload_com="$build/src/platform/dos/QZLOAD.COM"
qzsim="$build/tools/qzsim/qzsim"
if [ ! -f "$qzload_com" ] || [ ! -x "$qzsim" ]; then
    echo "== building QZLOAD.COM and qzsim in $build"
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$emu_root" -B "$build" >/dev/null
    cmake --build "$build" --target qzload_com qzsim -j8 >/dev/null
fi
[ -f "$qzload_com" ] || { echo "run_tests: no $qzload_com (is g++-multilib installed?)" >&2; exit 1; }
work=$(emu_work "${work:-$build/qemu_dos}")
image_dir="$work/image"
rm -rf "$image_dir" && mkdir -p "$image_dir"
(cd "$image_dir" && "$qzsim" --make-image fw >/dev/null)

run_topology() {
    local name=$1 dir="$work/runs/$1"
    rm -rf "$dir" && mkdir -p "$dir/host"
    devices=() files=("$qzload_com" "$image_dir/FW.QZF") commands=() host_runs=()
    "topology_$name" "$dir"
    # A topology that types at the prompt leaves the batch file early and
    # sends qz-all itself; the others keep their last screen in a loop.
    declare -F "during_$name" >/dev/null || commands+=('ECHO qz-all done> COM2' ':hang' 'GOTO hang')
    fd_floppy "$dir/floppy.img" "${files[@]}"
    fd_autoexec "$dir/floppy.img" '@ECHO OFF' 'ECHO qz-start> COM2' "${commands[@]}"
    local start=$EPOCHREALTIME
    : >"$dir/failures"
    fd_boot "$dir" "$dir/floppy.img" "${devices[@]}"
    if declare -F "during_$name" >/dev/null; then "during_$name" "$dir" 2>>"$dir/failures" || true; fi
    # A run takes up to 18 s on 15 cores, 55 s with all of them on 2.
    if fd_wait_line "$dir" '^qz-all done' 90 "the batch file's last program to end" 2>>"$dir/failures"; then
        fd_save_screen "$dir" 2>>"$dir/failures" || echo "the screen could not be saved" >>"$dir/failures"
    fi
    fd_stop "$dir"
    echo "$start $EPOCHREALTIME" | awk '{ printf "%.1f\n", $2 - $1 }' >"$dir/seconds"
    [ -s "$dir/failures" ] && return 0
    fd_decode "$dir/video.bin" "$dir/screen.txt" "$dir/attributes.txt"
    "check_$name" "$dir"
}

trap 'fd_stop_all "$work/runs"' EXIT
echo "== running: $*"
emu_in_parallel "$jobs" run_topology "$@"

topology_columns() { cat "$1/seconds" 2>/dev/null || echo '?'; }  # DIR
emu_summary "qemu FreeDOS" '%-18s %-6s %8s\n' topology_columns topology result seconds -- "$@"
