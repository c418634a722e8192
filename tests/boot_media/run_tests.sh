#!/usr/bin/env bash
# Makes both flashing media from this checkout and boots them under QEMU:
# the Linux image from a virtio disk (BIOS, and UEFI where Debian's ovmf is
# installed), the DOS floppy made from the FreeDOS test floppy; and checks
# that both scripts refuse what they must.
#
#   tests/boot_media/run_tests.sh [--work DIR] [CASE...]
#
# Needs qemu-system-x86, mtools, grub-pc-bin, grub-efi-amd64-bin, xorriso,
# busybox-static, g++-multilib and apt access to the kernel package; a
# missing one skips the test (exit 77), and fails it when CI=true or
# QZ_REQUIRE_QEMU=1. Without the FreeDOS test floppy the Linux medium's
# cases still run and the DOS floppy's are skipped (exit 77 when the rest
# passed), again an error when CI=true or QZ_REQUIRE_QEMU=1.
set -euo pipefail
export LC_ALL=C.UTF-8

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../lib/freedos.sh
source "$here/../lib/freedos.sh"
root=$emu_root
work="$root/build/boot_media"
emu_options "boot media test" 2,14 --work work -- "$@"
set -- "${emu_arguments[@]}"
work=$(emu_work "$work")

missing=""
need() {  # TEST PACKAGE
    eval "$1" 2>/dev/null || missing="${missing:+$missing, }$2"
}
need 'command -v qemu-system-x86_64 >/dev/null' qemu-system-x86
need 'command -v grub-mkrescue >/dev/null && [ -d /usr/lib/grub/i386-pc ]' grub-pc-bin
need '[ -d /usr/lib/grub/x86_64-efi ]' grub-efi-amd64-bin
need 'command -v xorriso >/dev/null' xorriso
need 'command -v mcopy >/dev/null' mtools
need '[ -x /bin/busybox ]' busybox-static
need 'dpkg-query -W -f="\${Status}" g++-multilib | grep -q "ok installed"' g++-multilib
[ -z "$missing" ] || emu_missing "boot media test" "Debian packages: $missing"

ovmf_code="" ovmf_vars="" skipped_cases=""
if [ -r /usr/share/OVMF/OVMF_CODE.fd ] && [ -r /usr/share/OVMF/OVMF_VARS.fd ]; then
    ovmf_code=/usr/share/OVMF/OVMF_CODE.fd ovmf_vars=/usr/share/OVMF/OVMF_VARS.fd
elif emu_required; then
    echo "boot media test: missing Debian package ovmf (for the UEFI boot)" >&2
    exit 1
else
    echo "boot media test: the UEFI boot is skipped: missing Debian package ovmf" >&2
    skipped_cases="the UEFI boot"
fi

# The DOS floppy is made from the FreeDOS test floppy; without it only its
# cases are left out.
dos_media=1
if [ ! -r "$fd_floppy_gz" ]; then
    dos_media=0
    missing="the FreeDOS boot floppy $fd_floppy_gz (set QZ_FREEDOS_FLOPPY)"
    if emu_required; then
        echo "boot media test: missing $missing" >&2
        exit 1
    fi
    echo "boot media test: the DOS floppy's cases are skipped: missing $missing" >&2
    skipped_cases="${skipped_cases:+$skipped_cases and }the DOS floppy's cases"
fi
export QZ_BOOT_MEDIA_DOS=$dos_media  # for the file checks

# shellcheck source=boot_cases.sh
source "$here/boot_cases.sh"
# shellcheck source=qz_cases.sh
source "$here/qz_cases.sh"
# Checks without an emulator, each a script of its own beside this one.
file_checks=(refusals contents reproducible)
if [ $# -eq 0 ]; then set -- "${all_cases[@]}" "${file_checks[@]}"; fi
for name in "$@"; do
    [ -x "$here/$name.sh" ] || declare -F "case_$name" >/dev/null ||
        { echo "boot media test: no case $name (known: ${all_cases[*]} ${file_checks[*]})" >&2; exit 2; }
done
if [ "$dos_media" = 0 ]; then
    named=("$@") left=()
    for name in "${named[@]}"; do [[ "$name" = dos-* ]] || left+=("$name"); done
    set -- "${left[@]}"
fi
[ $# -gt 0 ] || { echo "boot media test skipped: no case left to run" >&2; exit 77; }

# Any content will do: QEMU's CD-ROM refuses the download command.
{ yes 'QZ boot media test image' || true; } | head -c 61440 >"$work/FW.QZF"

timed() {  # LOG COMMAND...
    local log="$1" start
    shift
    start=$(date +%s%N)
    "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "boot media test: $* failed" >&2; exit 1; }
    echo "$(((($(date +%s%N) - start) / 100000000)))" | sed 's/.$/.&/; s/^\./0./'
}
boot_image="$work/fw-boot.img" dos_floppy="$work/fw-dos.img"
rm -f "$boot_image" "$dos_floppy" "$work"/fw-*-again.img
echo "== making the media (programs built in ${QZ_MEDIA_BUILD:-build/media})"
# Each twice: the second of each is compared with the first by the check
# "reproducible", and the first also puts the shared build in place. The
# two differ in what must not matter: the time (more than the two seconds
# of a FAT time stamp apart), the time zone and the umask.
elsewhere() { (umask 077 && TZ=Asia/Tokyo "$@"); }
timed "$work/make-boot-image-again.log" elsewhere "$root/scripts/make-boot-image" "$work/FW.QZF" "$work/fw-boot-again.img" >/dev/null
boot_seconds=$(timed "$work/make-boot-image.log" "$root/scripts/make-boot-image" "$work/FW.QZF" "$boot_image")
echo "   boot image  $(stat -c %s "$boot_image") bytes, made in $boot_seconds s (programs built)"
if [ "$dos_media" = 1 ]; then
    timed "$work/make-dos-floppy-again.log" elsewhere "$root/scripts/make-dos-floppy" "$fd_floppy_gz" "$work/FW.QZF" "$work/fw-dos-again.img" >/dev/null
    sleep 2
    floppy_seconds=$(timed "$work/make-dos-floppy.log" "$root/scripts/make-dos-floppy" "$fd_floppy_gz" "$work/FW.QZF" "$dos_floppy")
    echo "   DOS floppy  $(stat -c %s "$dos_floppy") bytes, made in $floppy_seconds s"
fi

# The Linux medium's kernel and initramfs, for the boots without its boot
# loader; and its initramfs with a stand-in for qzload that ends as qzload
# does after a download that failed with the block sent (QEMU's CD-ROM
# never takes the block).
test_hold=8
rm -rf "$work/medium" && mkdir -p "$work/medium/standin/bin"
xorriso -osirrox on -indev "$boot_image" -extract /boot/vmlinuz "$work/medium/vmlinuz" \
    -extract /boot/initrd.gz "$work/medium/initrd.gz" >"$work/medium/xorriso.log" 2>&1 ||
    { cat "$work/medium/xorriso.log" >&2; exit 1; }
cat >"$work/medium/standin/bin/qzload" <<'EOF'
#!/bin/sh
printf '%s\n' "qzload: the download failed after the firmware block: the drive may still be" \
    "programming its flash: leave the power on two minutes, then check with qzinfo." >&2
exit 8
EOF
chmod 755 "$work/medium/standin/bin/qzload"
(cd "$work/medium/standin" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -n) >"$work/medium/standin.gz"
cat "$work/medium/initrd.gz" "$work/medium/standin.gz" >"$work/medium/initrd-standin.gz"
# And one with a qzload that cannot create its recording (as when memory
# is full) and, run without one, fails before the download command.
mkdir -p "$work/medium/unrecorded/bin"
cat >"$work/medium/unrecorded/bin/qzload" <<'EOF'
#!/bin/sh
if [ "$1" = --record ]; then
    printf '%s\n' "qzload: cannot create $2: No space left on device" \
        "qzload: nothing was done: no port was touched" >&2
    exit 7
fi
printf '%s\n' "qzload: the download failed before the download command: the drive's firmware" \
    "is unchanged." >&2
exit 8
EOF
chmod 755 "$work/medium/unrecorded/bin/qzload"
(cd "$work/medium/unrecorded" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -n) >"$work/medium/unrecorded.gz"
cat "$work/medium/initrd.gz" "$work/medium/unrecorded.gz" >"$work/medium/initrd-unrecorded.gz"

# And one whose qzload is handed another serial than the one confirmed,
# as if the drive had been swapped between the report and the flash: the
# medium's own qzload, behind a wrapper that changes what it is given.
mkdir -p "$work/medium/other-drive/bin"
gzip -dc "$work/medium/initrd.gz" | (cd "$work/medium/other-drive" && busybox cpio -i -d bin/qzload 2>/dev/null)
[ -x "$work/medium/other-drive/bin/qzload" ] || { echo "boot media test: no bin/qzload in the initramfs" >&2; exit 1; }
mv "$work/medium/other-drive/bin/qzload" "$work/medium/other-drive/bin/qzload.medium"
cat >"$work/medium/other-drive/bin/qzload" <<'EOF'
#!/bin/sh
count=$# before=
for word in "$@"; do
    [ "$before" != --confirmed ] || word="${word%:*}:SWAPPED-DRIVE"
    set -- "$@" "$word"
    before=$word
done
shift "$count"
exec /bin/qzload.medium "$@"
EOF
chmod 755 "$work/medium/other-drive/bin/qzload"
(cd "$work/medium/other-drive" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -n) >"$work/medium/other-drive.gz"
cat "$work/medium/initrd.gz" "$work/medium/other-drive.gz" >"$work/medium/initrd-other-drive.gz"

trap '' PIPE  # a monitor whose emulator has gone answers with an error, not a signal
trap 'fd_stop_all "$work/runs"' EXIT
run_case() {  # NAME
    local name="$1"
    dir="$work/runs/$name"
    rm -rf "$dir" && mkdir -p "$dir"
    : >"$dir/failures" && : >"$dir/times"
    devices=()
    if ! declare -F "case_$name" >/dev/null; then
        "$here/$name.sh" "$work" "$dir" >"$dir/$name.log" 2>&1 || cat "$dir/$name.log" >>"$dir/failures"
        return
    fi
    "case_$name" || true  # what went wrong is in DIR/failures
    fd_stop "$dir"
}

# One case a core at most (QZ_BOOT_MEDIA_JOBS sets another number): on a
# small machine emulators side by side would each run too slowly for the
# cases' time limits.
jobs_at_once="${QZ_BOOT_MEDIA_JOBS:-$(nproc)}"
echo "== running, $jobs_at_once at a time: $*"
emu_in_parallel "$jobs_at_once" run_case "$@"

case_columns() { awk '{ printf "%s %.1f  ", $1, $2 / 1000 } END { print "" }' "$1/times"; }  # DIR
emu_summary "boot media" '%-16s %-6s  %s\n' case_columns case result "seconds from power-on" -- "$@" || exit 1
if [ -n "$skipped_cases" ]; then
    echo "boot media test: skipped in part: $skipped_cases (see above)" >&2
    exit 77
fi
