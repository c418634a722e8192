#!/usr/bin/env bash
# The same inputs make the same media, byte for byte: each was made twice
# by run_tests.sh (WORK/fw-boot.img and fw-boot-again.img, fw-dos.img and
# fw-dos-again.img), some seconds apart. A difference is named by the
# first byte and, for the boot image, the ISO file that holds it.
#
#   reproducible.sh WORK DIR
# QZ_BOOT_MEDIA_DOS=0: no DOS floppy was made (no FreeDOS floppy to make it of).
set -euo pipefail
work="$1" dir="$2"
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

pairs=(fw-boot.img:fw-boot-again.img)
[ "${QZ_BOOT_MEDIA_DOS:-1}" = 0 ] || pairs+=(fw-dos.img:fw-dos-again.img)
for pair in "${pairs[@]}"; do
    first="$work/${pair%%:*}" second="$work/${pair#*:}"
    if ! cmp -s "$first" "$second"; then
        byte="$(cmp "$first" "$second" | awk '{ print $5 }' | tr -d ,)"
        fail "${pair%%:*} and ${pair#*:} differ from byte $byte on ($(cmp -l "$first" "$second" | wc -l) bytes)"
    fi
done
[ $failures = 0 ]
