#!/usr/bin/env bash
# The drive on a PCI IDE controller in native mode, in an emulated PC: the
# Linux guest's qzload and qzinfo (tests/qemu/run_tests.sh with the
# machines of topologies.sh here) and FreeDOS's QZLOAD.COM and QZINFO.COM
# (freedos_test.sh), on an emulator that has such a controller, built
# once per machine by build_qemu.sh into its cache; and on the same
# emulator the whole update against the QZ drive of our patch to its IDE
# emulation (ide-cd, qz=on): FreeDOS's QZLOAD.COM (qz_freedos.sh) and the
# Linux guest's qzload (qz_topologies.sh), side by side.
#
#   tests/qemu_native/run_tests.sh [--build DIR] [--work DIR] [--jobs N]
#
# The build folder (default build/) must hold the DOS programs and qzsim.
# QZ_QEMU_NATIVE names an emulator binary to use instead of building one.
# Without the packages it needs, or when the emulator cannot be built, the
# test is skipped (exit code 77) with a message naming them, an error when
# CI=true or QZ_REQUIRE_QEMU=1.
set -euo pipefail
export LC_ALL=C.UTF-8

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/emulators.sh
source "$here/../lib/emulators.sh"
build="$emu_root/build" work="" jobs=8
emu_options run_tests 2,17 --build build --work work --jobs jobs -- "$@"
emu_no_arguments run_tests
work=$(emu_work "${work:-$build/qemu_native}")

# Each tool with the package that brings it; the libraries the emulator's
# build links are looked for as their pkg-config files.
missing=()
for tool in qemu-system-x86_64:qemu-system-x86 tmux:tmux busybox:busybox-static mcopy:mtools \
            xorriso:xorriso patch:patch dpkg-source:dpkg-dev meson:meson ninja:ninja-build flex:flex bison:bison \
            pkg-config:pkg-config apt-get:apt flock:util-linux; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:} (for ${tool%%:*})")
done
for library in glib-2.0:libglib2.0-dev pixman-1:libpixman-1-dev zlib:zlib1g-dev; do
    pkg-config --exists "${library%%:*}" 2>/dev/null || missing+=("${library#*:} (for ${library%%:*})")
done
# The files without a pkg-config name: a header, the firmware.
for file in /usr/include/libfdt.h:libfdt-dev /usr/share/seabios/bios-256k.bin:seabios \
            /usr/share/qemu/kvmvapic.bin:qemu-system-data; do
    [ -e "${file%%:*}" ] || missing+=("${file#*:} (for ${file%%:*})")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "run_tests: missing ${missing[*]}" >&2
    emu_skip run_tests
fi

echo "== the emulator with a native-mode PCI IDE controller"
start=$SECONDS
if [ -n "${QZ_QEMU_NATIVE:-}" ]; then
    emulator=$QZ_QEMU_NATIVE
elif ! emulator=$("$here/build_qemu.sh" --jobs "$jobs"); then
    echo "run_tests: the emulator with the cmd646-ide controller could not be built (see above)" >&2
    emu_skip run_tests
fi
if ! "$emulator" -device help 2>/dev/null | grep -q '"cmd646-ide"'; then
    echo "run_tests: $emulator has no cmd646-ide device" >&2
    exit 1
fi
emulator_seconds=$((SECONDS - start))
echo "   $emulator ($emulator_seconds s)"
[ ! -f "$(dirname "$emulator")/build-info.txt" ] || sed 's/^/   /' "$(dirname "$emulator")/build-info.txt"

# The Linux guest's harness limits each boot (180 s); this limit is for
# the whole of it, the static build of the programs included: some 30 s
# here, a few minutes on two cores.
linux_seconds_limit=900
failed_halves=() skipped_halves=()
# A half that cannot run says so (exit 77) and is skipped, not failed.
half_ended() {  # NAME CODE
    case "$2" in
        0) ;;
        77) skipped_halves+=("$1") ;;
        *) failed_halves+=("$1") ;;
    esac
}
start=$SECONDS
code=0
timeout "$linux_seconds_limit" "$emu_root/tests/qemu/run_tests.sh" --qemu "$emulator" --topologies "$here/topologies.sh" \
    --work "$work/linux" --jobs "$jobs" || code=$?
if [ "$code" = 124 ]; then
    echo "run_tests: the Linux guest's machines did not all end within $linux_seconds_limit s" \
        "(the runs so far: $work/linux/runs)" >&2
fi
half_ended "the Linux guest" "$code"
linux_seconds=$((SECONDS - start))

start=$SECONDS
code=0
"$here/freedos_test.sh" "$emulator" "$build" "$work/freedos" || code=$?
half_ended FreeDOS "$code"
freedos_seconds=$((SECONDS - start))

# The QZ drive: FreeDOS, then the Linux guest, each within its limit
# (some 150 s each here, the time-out cases' 1,250 polls of 100 ms the
# longest runs; a few minutes each on two cores). The successful runs are
# timed from the drive's log, so they run one at a time, apart from the
# others, and the two stages do not overlap.
qz_seconds_limit=900
start=$SECONDS
code=0
QZ_QEMU_JOBS=$jobs timeout "$qz_seconds_limit" "$here/qz_freedos.sh" "$emulator" "$build" "$work/qz-freedos" || code=$?
[ "$code" != 124 ] || echo "run_tests: the QZ drive on FreeDOS did not end within $qz_seconds_limit s" >&2
half_ended "the QZ drive on FreeDOS" "$code"
static="$work/linux/static"
qz_linux() {  # JOBS TOPOLOGY...
    local jobs_at_once=$1
    shift
    timeout "$qz_seconds_limit" "$emu_root/tests/qemu/run_tests.sh" --qemu "$emulator" \
        --topologies "$here/qz_topologies.sh" --qzload "$static/src/platform/linux/qzload" \
        --qzinfo "$static/src/platform/linux/qzinfo" --qzsim "$static/tools/qzsim/qzsim" \
        --work "$work/qz-linux" --jobs "$jobs_at_once" "$@"
}
topologies_of() {  # ARRAY: its names in qz_topologies.sh
    # shellcheck source=qz_topologies.sh
    (source "$here/qz_topologies.sh" && declare -n names=$1 && printf '%s\n' "${names[@]}")
}
mapfile -t timed < <(topologies_of qz_timed_topologies)
mapfile -t untimed < <(topologies_of qz_untimed_topologies)
code=0
qz_linux 1 "${timed[@]}" || code=$?
half_ended "the QZ drive's timed runs in the Linux guest" "$code"
code=0
qz_linux "$jobs" "${untimed[@]}" || code=$?
half_ended "the QZ drive in the Linux guest" "$code"
for timing in "$work"/qz-linux/runs/*/timing; do
    [ ! -s "$timing" ] || echo "Linux guest $(basename "$(dirname "$timing")"): $(cat "$timing")"
done
qz_seconds=$((SECONDS - start))

echo
echo "native PCI: emulator ready in $emulator_seconds s, Linux guest $linux_seconds s, FreeDOS $freedos_seconds s," \
    "the QZ drive on both $qz_seconds s"
if [ ${#failed_halves[@]} -gt 0 ]; then
    echo "run_tests: failed: ${failed_halves[*]}" >&2
    exit 1
fi
if [ ${#skipped_halves[@]} -gt 0 ]; then
    echo "run_tests: skipped (see the reason above): ${skipped_halves[*]}" >&2
    exit 77
fi
