#!/usr/bin/env bash
# What the two media hold: the image as given, the programs as built, the
# boot files the scripts wrote, and nothing that could drive storage.
#
#   contents.sh WORK DIR    (WORK holds FW.QZF, fw-boot.img, fw-dos.img)
# Prints every difference from what is expected and exits 1 if there was any.
# QZ_BOOT_MEDIA_DOS=0: no DOS floppy was made (no FreeDOS floppy to make it of).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$1" dir="$2"
build="${QZ_MEDIA_BUILD:-$root/build/media}"
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

# ---- the Linux medium: its initramfs, unpacked
xorriso -osirrox on -indev "$work/fw-boot.img" -extract /boot/initrd.gz "$dir/initrd.gz" \
    -extract /boot/grub/grub.cfg "$dir/grub.cfg" >"$dir/xorriso.log" 2>&1 ||
    { cat "$dir/xorriso.log"; exit 1; }
mkdir -p "$dir/initramfs"
(cd "$dir/initramfs" && zcat "$dir/initrd.gz" | busybox cpio -i -d 2>/dev/null)
tree="$dir/initramfs"

cmp -s "$tree/image/FW.QZF" "$work/FW.QZF" || fail "the boot image's FW.QZF is not the image given"
cmp -s "$tree/init" "$root/scripts/media/boot_init" || fail "the boot image's /init is not scripts/media/boot_init"
for program in qzload qzinfo; do
    cmp -s "$tree/bin/$program" "$build/src/platform/linux/$program" || fail "the boot image's $program is not the one built"
done
for loader in modprobe depmod udevd mdev; do
    [ ! -e "$tree/bin/$loader" ] || fail "the boot image carries $loader, which could load a storage driver"
done
# The keyboard's modules, each listed in the load order, and no other.
modules="$(cd "$tree/lib/qz" && ls ./*.ko | sed 's|^\./||' | sort)"
[ "$modules" = "$(sort "$tree/lib/qz/order")" ] || fail "the modules on the boot image are not the ones it loads"
for needed in usbhid.ko hid-generic.ko xhci-pci.ko ehci-pci.ko; do
    grep -qx "$needed" <<<"$modules" || fail "the boot image lacks $needed for USB keyboards"
done
storage="$(grep -E -i 'ata|ahci|scsi|sd_mod|sr_mod|cdrom|storage|uas|virtio|nvme|ide|mmc|blk' <<<"$modules" || true)"
[ -z "$storage" ] || fail "the boot image carries storage modules: $storage"
grep -q 'linux /boot/vmlinuz' "$dir/grub.cfg" || fail "grub.cfg boots no kernel"
grep -q 'linux /boot/vmlinuz.* console=ttyS0,115200n8 console=tty0 no-scroll ' "$dir/grub.cfg" ||
    fail "grub.cfg does not give the kernel's console to the serial port and the screen"
! grep -q 'qz_test_hold' "$dir/grub.cfg" || fail "grub.cfg shortens the hold"

# ---- the DOS floppy
[ "${QZ_BOOT_MEDIA_DOS:-1}" = 1 ] || exit $((failures > 0))
floppy="$work/fw-dos.img"
for pair in "FW.QZF:$work/FW.QZF" "QZLOAD.COM:$build/src/platform/dos/QZLOAD.COM" \
    "QZINFO.COM:$build/src/platform/dos/QZINFO.COM" "QZWAIT.COM:$build/src/platform/dos/QZWAIT.COM"; do
    cmp -s <(mtype -i "$floppy" "::/${pair%%:*}") "${pair#*:}" || fail "the floppy's ${pair%%:*} is not ${pair#*:}"
done
mtype -i "$floppy" ::/CONFIG.SYS >"$dir/CONFIG.SYS"
mtype -i "$floppy" ::/AUTOEXEC.BAT >"$dir/AUTOEXEC.BAT"
for file in CONFIG.SYS AUTOEXEC.BAT; do
    [ "$(grep -c $'\r$' "$dir/$file")" = "$(wc -l <"$dir/$file")" ] || fail "$file has lines that do not end in CR LF"
done
grep -i -E '^ *(DEVICE|DEVICEHIGH|INSTALL|SHELL)' "$dir/CONFIG.SYS" && fail "CONFIG.SYS loads something"
# Every command of AUTOEXEC.BAT is one of these: nothing loads a driver.
others="$(tr -d '\r' <"$dir/AUTOEXEC.BAT" | awk '{ print toupper($1) }' |
    grep -v -x -E '@ECHO|ECHO|ECHO\.|REM|IF|GOTO|PROMPT|SET|DEL|CALL|QZINFO|QZLOAD|QZWAIT|:[A-Z0-9]+' || true)"
[ -z "$others" ] || fail "AUTOEXEC.BAT runs more than the two programs: $others"
# The drive confirmed goes from QZINFO to QZLOAD through QZDRIVE.BAT, which
# is made afresh each time and called only between the two.
info_line="$(grep -n -x $'QZINFO /C /D QZDRIVE.BAT\r' "$dir/AUTOEXEC.BAT" | cut -d: -f1)"
call_line="$(grep -n -x $'CALL QZDRIVE.BAT\r' "$dir/AUTOEXEC.BAT" | cut -d: -f1)"
load_line="$(grep -n -x $'QZLOAD FW\r' "$dir/AUTOEXEC.BAT" | cut -d: -f1)"
delete_line="$(grep -n -x $'IF EXIST QZDRIVE.BAT DEL QZDRIVE.BAT\r' "$dir/AUTOEXEC.BAT" | cut -d: -f1)"
[ -n "$delete_line" ] && [ -n "$info_line" ] && [ -n "$call_line" ] && [ -n "$load_line" ] &&
    [ "$delete_line" -lt "$info_line" ] && [ "$info_line" -lt "$call_line" ] && [ "$call_line" -lt "$load_line" ] ||
    fail "AUTOEXEC.BAT does not run QZINFO /C /D QZDRIVE.BAT, then CALL QZDRIVE.BAT, before QZLOAD FW"

# The hold after ERRORLEVEL 8 is the whole limit: QZWAIT without argument.
[ "$(grep -c -i '^QZWAIT' "$dir/AUTOEXEC.BAT")" -ge 1 ] || fail "AUTOEXEC.BAT never holds the keys"
! grep -i '^QZWAIT' "$dir/AUTOEXEC.BAT" | grep -q -v -x $'QZWAIT\r' || fail "AUTOEXEC.BAT shortens the hold"
# Every line ECHO shows fits a row without the cursor wrapping.
long="$(tr -d '\r' <"$dir/AUTOEXEC.BAT" | sed -n 's/^ECHO //p' | awk 'length($0) > 79' || true)"
[ -z "$long" ] || fail "AUTOEXEC.BAT echoes lines wider than 79 columns: $long"

[ $failures = 0 ]
