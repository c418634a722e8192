#!/usr/bin/env bash
# What make-boot-image and make-dos-floppy must refuse, with the reason,
# writing nothing: wrong firmware images, floppies that do not boot or have
# no room, an output that is an input. Also: the floppy's own CONFIG.SYS
# and AUTOEXEC.BAT survive under other names.
#
#   refusals.sh WORK DIR    (WORK holds FW.QZF; DIR is this run's folder)
# QZ_BOOT_MEDIA_DOS=0: make-dos-floppy's cases are left out (no FreeDOS
# floppy to make them of).
# Prints every difference from what is expected and exits 1 if there was any.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$1" dir="$2"
# shellcheck source=../lib/freedos.sh
source "$root/tests/lib/freedos.sh"
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

# ---- the files to refuse
images="$dir/images" floppies="$dir/floppies"
mkdir -p "$images" "$floppies"
for name in FW ABCDEFGH ABCDEFGHI; do cp "$work/FW.QZF" "$images/$name.QZF"; done
cp "$work/FW.QZF" "$images/FW.BIN"
cp "$work/FW.QZF" "$images/F W.QZF"
head -c 61439 "$work/FW.QZF" >"$images/SHORT.QZF"
cat "$work/FW.QZF" <(printf x) >"$images/LONG.QZF"

mkdir -p "$images/FOLDER.QZF"
dos_media="${QZ_BOOT_MEDIA_DOS:-1}"
[ "$dos_media" = 0 ] || {
gunzip -c "$fd_floppy_gz" >"$floppies/good.img"
cp "$floppies/good.img" "$floppies/unsigned.img"
printf '\0\0' | dd of="$floppies/unsigned.img" bs=1 seek=510 conv=notrunc status=none
cp "$floppies/good.img" "$floppies/nokernel.img"
mdel -i "$floppies/nokernel.img" ::/KERNEL.SYS
cp "$floppies/good.img" "$floppies/noshell.img"
mdel -i "$floppies/noshell.img" ::/COMMAND.COM
{ printf '\xeb\x3c\x90'; head -c 507 /dev/zero; printf '\x55\xaa'; head -c $((1474560 - 512)) /dev/zero; } >"$floppies/nofat.img"
cp "$floppies/good.img" "$floppies/full.img"
# Leaves less room than the two programs and the image take.
head -c $(($(mdir -i "$floppies/full.img" -a ::/ | grep 'bytes free' | tr -cd 0-9) - 40960)) /dev/zero >"$dir/filler.bin"
mcopy -i "$floppies/full.img" "$dir/filler.bin" ::/FILLER.BIN
# The floppy's own boot files, which must survive under other names.
cp "$floppies/good.img" "$floppies/own.img"
printf 'DEVICE=A:\\CDROM.SYS /D:CD001\r\n' >"$dir/CONFIG.SYS"
printf '@ECHO OFF\r\nMSCDEX /D:CD001\r\n' >"$dir/AUTOEXEC.BAT"
mcopy -i "$floppies/own.img" "$dir/CONFIG.SYS" "$dir/AUTOEXEC.BAT" ::/
}

# ---- the refusals: SCRIPT | the reason, as printed | arguments
boot="$root/scripts/make-boot-image" dos="$root/scripts/make-dos-floppy"
out="$dir/out.img"
mkdir -p "$dir/a-folder.img"
refusals=(
    "$boot|has more than 8 characters|$images/ABCDEFGHI.QZF|$out"
    "$boot|must end in .QZF|$images/FW.BIN|$out"
    "$boot|only letters, digits, _ and -|$images/F W.QZF|$out"
    "$boot|not exactly 61440 bytes long: it has 61439 bytes|$images/SHORT.QZF|$out"
    "$boot|not exactly 61440 bytes long: it has 61441 bytes|$images/LONG.QZF|$out"
    "$boot|no such file|$images/GONE.QZF|$out"
    "$boot|FOLDER.QZF is a folder, not a file|$images/FOLDER.QZF|$out"
    "$boot|/dev/zero is not a plain file|/dev/zero|$out"
    "$boot|is not a plain file|$images/FW.QZF|/dev/null"
    "$boot|is also an input file|$images/FW.QZF|$images/FW.QZF"
    "$boot|there is no folder|$images/FW.QZF|$dir/no-folder/out.img"
    "$boot|is a folder|$images/FW.QZF|$dir/a-folder.img"
)
[ "$dos_media" = 0 ] || refusals+=(
    "$dos|is not a plain file|$floppies/good.img|$images/FW.QZF|/dev/null"
    "$dos|not exactly 61440 bytes long: it has 61439 bytes|$floppies/good.img|$images/SHORT.QZF|$out"
    "$dos|FOLDER.QZF is a folder, not a file|$floppies/good.img|$images/FOLDER.QZF|$out"
    "$dos|floppies is a folder, not a file|$floppies|$images/FW.QZF|$out"
    "$dos|has more than 8 characters|$floppies/good.img|$images/ABCDEFGHI.QZF|$out"
    "$dos|no boot sector signature 55 AA|$floppies/unsigned.img|$images/FW.QZF|$out"
    "$dos|no DOS kernel|$floppies/nokernel.img|$images/FW.QZF|$out"
    "$dos|no COMMAND.COM|$floppies/noshell.img|$images/FW.QZF|$out"
    "$dos|no FAT file system|$floppies/nofat.img|$images/FW.QZF|$out"
    "$dos|has no room|$floppies/full.img|$images/FW.QZF|$out"
    "$dos|is also an input file|$floppies/good.img|$images/FW.QZF|$floppies/good.img"
    "$dos|no such file|$floppies/gone.img|$images/FW.QZF|$out"
    "$dos|there is no folder|$floppies/good.img|$images/FW.QZF|$dir/no-folder/out.img"
    "$dos|is a folder|$floppies/good.img|$images/FW.QZF|$dir/a-folder.img"
)
find "$floppies" "$images" -type f -exec sha256sum {} + >"$dir/inputs.sha256"
for entry in "${refusals[@]}"; do
    IFS='|' read -r -a fields <<<"$entry"
    script="${fields[0]}" reason="${fields[1]}" arguments=("${fields[@]:2}")
    shown="$(basename "$script") ${arguments[*]#"$dir/"}"
    rm -f "$out"
    code=0
    "$script" "${arguments[@]}" >"$dir/stdout" 2>"$dir/stderr" || code=$?
    [ $code = 1 ] || fail "$shown: exit code $code, not 1"
    grep -q -F "$reason" "$dir/stderr" || fail "$shown: no \"$reason\" on standard error: $(cat "$dir/stderr")"
    [ ! -e "$out" ] || fail "$shown: wrote $out all the same"
done
sha256sum --quiet -c "$dir/inputs.sha256" || fail "an input file changed"

# ---- an option neither script has: refused as one, with the usage
scripts=("$boot")
[ "$dos_media" = 0 ] || scripts+=("$dos")
for script in "${scripts[@]}"; do
    for arguments in "--bogus $images/FW.QZF" "$images/FW.QZF -x"; do
        code=0
        # shellcheck disable=SC2086
        (cd "$dir" && "$script" $arguments) >"$dir/stdout" 2>"$dir/stderr" || code=$?
        option="$(grep -o -- ' -[-a-z]*' <<<" $arguments" | tr -d ' ')"
        [ $code = 2 ] && grep -q -F -- "unknown option $option" "$dir/stderr" &&
            grep -q -F "$(basename "$script") " "$dir/stderr" ||
            fail "$(basename "$script") $arguments: exit code $code, $(head -n 2 "$dir/stderr")"
        grep -q 'no such file' "$dir/stderr" && fail "$(basename "$script") looks for the option $option as a file"
    done
done
[ -z "$(find "$dir" -maxdepth 1 -type f -name '*.img')" ] || fail "a refused option left a medium in $dir"

# ---- a build folder that cannot be made, and arguments in the wrong
# order: said at once, before any build
for script in "${scripts[@]}"; do
    arguments=("$images/FW.QZF" "$out")
    [ "$script" = "$boot" ] || arguments=("$floppies/good.img" "${arguments[@]}")
    code=0
    QZ_MEDIA_BUILD=/proc/no-build "$script" "${arguments[@]}" >"$dir/stdout" 2>"$dir/stderr" || code=$?
    [ $code = 1 ] && grep -q 'cannot make the build folder /proc/no-build' "$dir/stderr" ||
        fail "$(basename "$script") with a build folder it cannot make: exit code $code, $(cat "$dir/stderr")"
    grep -q 'build.*failed' "$dir/stderr" &&
        fail "$(basename "$script") blames a build that did not run: $(cat "$dir/stderr")"
done

[ "$dos_media" = 1 ] || exit $((failures > 0))
code=0
"$dos" "$images/FW.QZF" "$floppies/good.img" "$out" >"$dir/stdout" 2>"$dir/stderr" || code=$?
[ $code = 2 ] && grep -q 'the floppy comes first, then the firmware image' "$dir/stderr" && [ ! -e "$out" ] ||
    fail "arguments in the wrong order: exit code $code, $(cat "$dir/stderr")"
grep -q -i 'stick' "$dir/stderr" && fail "make-dos-floppy speaks of a stick: $(cat "$dir/stderr")"

# ---- a floppy with its own boot files: kept, and a second run refused
"$dos" "$floppies/own.img" "$images/ABCDEFGH.QZF" "$dir/own-flash.img" >"$dir/own.log" 2>&1 ||
    fail "make-dos-floppy refused a floppy with its own boot files: $(cat "$dir/own.log")"
for pair in CONFIG.SYS:CONFIG.ORG AUTOEXEC.BAT:AUTOEXEC.ORG; do
    cmp -s "$dir/${pair%%:*}" <(mtype -i "$dir/own-flash.img" "::/${pair#*:}" 2>/dev/null) ||
        fail "the floppy's own ${pair%%:*} is not kept as ${pair#*:}"
done
mtype -i "$dir/own-flash.img" ::/CONFIG.SYS | grep -q -i -E '^ *(DEVICE|INSTALL)' &&
    fail "the new CONFIG.SYS loads a driver"
mtype -i "$dir/own-flash.img" ::/AUTOEXEC.BAT | grep -q -i 'MSCDEX' && fail "the new AUTOEXEC.BAT runs the old one's driver"
mtype -i "$dir/own-flash.img" ::/AUTOEXEC.BAT | grep -q '^QZLOAD ABCDEFGH' || fail "the new AUTOEXEC.BAT does not run QZLOAD ABCDEFGH"
code=0
"$dos" "$dir/own-flash.img" "$images/FW.QZF" "$out" >/dev/null 2>"$dir/stderr" || code=$?
[ $code = 1 ] && grep -q 'already holds CONFIG.ORG' "$dir/stderr" ||
    fail "a floppy this script made is not refused: exit code $code, $(cat "$dir/stderr")"

[ $failures = 0 ]
