#!/usr/bin/env bash
# Benchmark, not a test: boots the emulator test guest with pause_bench and
# prints how long qzload's 1, 10 and 100 ms pauses and its 1 ms polls last
# under software emulation.
#
#   tests/qemu/bench_pause.sh [--work DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$root/build/qemu"
[ "${1:-}" = --work ] && work="$2"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

build_static() {  # TARGET
    cmake -S "$root" -B "$work/static" -DCMAKE_BUILD_TYPE=Release -DQZ_STATIC=ON -DQZ_TESTS=OFF \
        >"$work/static.log" 2>&1 &&
        cmake --build "$work/static" --target "$1" -j8 >>"$work/static.log" 2>&1 ||
        { cat "$work/static.log" >&2; exit 1; }
}
build_static qzplatform_linux
g++ -std=c++20 -O2 -static -I"$root/src" "$here/pause_bench.cpp" \
    "$work/static/src/platform/linux/libqzplatform_linux.a" "$work/static/src/libqzcore.a" \
    -o "$work/pause_bench"

kernel="$("$here/fetch_kernel.sh" "$work/kernel")"
"$here/build_initramfs.sh" "$work/bench-initrd.gz" "$(ls -d "$kernel"/lib/modules/* | head -n 1)" \
    "$work/pause_bench"
rm -f "$work/bench.out"
qemu-system-x86_64 -machine pc -accel tcg -m 256 -nodefaults -no-user-config -display none \
    -monitor none -kernel "$(ls "$kernel"/boot/vmlinuz-* | head -n 1)" -initrd "$work/bench-initrd.gz" \
    -append "console=ttyS0 quiet loglevel=0 qz_run=pause_bench qz_args=" \
    -serial "file:$work/bench.out" -serial null -device ide-cd,bus=ide.0,unit=0 </dev/null
tr -d '\r' <"$work/bench.out"
