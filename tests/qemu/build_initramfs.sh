#!/usr/bin/env bash
# Builds the emulator test guest's initramfs: busybox, the /init beside
# this script, the programs given, a 61,440-byte image as /image/FW.QZF,
# the host's locale C.utf8 (where a static program looks for it),
# and the IDE driver modules with their chain (for the refusal cases).
#
#   build_initramfs.sh OUTPUT MODULES_DIR [NAME=]PROGRAM...
# MODULES_DIR is the kernel's lib/modules/VERSION folder. Each PROGRAM is
# installed as /bin/NAME (its own name without NAME=) and must be
# statically linked.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output="$1" modules="$2"
shift 2

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
chmod 755 "$stage"
mkdir -p "$stage"/{bin,dev,proc,sys,etc,image,lib/qz}

cp /bin/busybox "$stage/bin/busybox"
for applet in sh mount cat tr stty insmod setsid start-stop-daemon poweroff dd; do
    ln -s busybox "$stage/bin/$applet"
done
install -m 755 "$here/init" "$stage/init"
mkdir -p "$stage/usr/lib/locale"
cp -r /usr/lib/locale/C.utf8 "$stage/usr/lib/locale/"
# An ordinary user, for the run that is not root.
echo 'root:x:0:0:root:/:/bin/sh' >"$stage/etc/passwd"
echo 'operator:x:1000:1000:operator:/image:/bin/sh' >>"$stage/etc/passwd"
printf 'root:x:0:\noperator:x:1000:\n' >"$stage/etc/group"

for argument in "$@"; do
    program="${argument#*=}" name="$(basename "$program")"
    [ "$argument" = "$program" ] || name="${argument%%=*}"
    if readelf -l "$program" | grep -q 'program interpreter'; then
        echo "build_initramfs: $program is not statically linked" >&2
        exit 1
    fi
    install -m 755 "$program" "$stage/bin/$name"
done

# Any content will do: the emulated drive refuses the download command.
{ yes 'QZ emulator test image' || true; } | head -c 61440 >"$stage/image/FW.QZF"

for module in scsi_common scsi_mod libata ata_piix pata_cmd64x; do
    found="$(find "$modules/kernel" -name "$module.ko" | head -n 1)"
    if [ -z "$found" ]; then
        echo "build_initramfs: no $module.ko under $modules" >&2
        exit 1
    fi
    cp "$found" "$stage/lib/qz/"
done

(cd "$stage" && find . | LC_ALL=C sort | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$output"
