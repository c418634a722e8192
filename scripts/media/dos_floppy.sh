# shellcheck shell=bash
# The DOS floppy of make-dos-floppy: the checks of the floppy the operator
# supplies, and the boot files written onto it. Sourced after common.sh;
# uses image_name, image_code and image_sha256 from check_image.

# mtools on the image itself, with its messages kept for a refusal.
on_floppy() {  # COMMAND IMG ARGUMENT...
    local command="$1" img="$2"
    shift 2
    "$command" -i "$img" "$@"
}

# Every name in the root folder, hidden and system files too, upper case.
root_names() {  # IMG
    on_floppy mdir "$1" -b -a ::/ 2>/dev/null | sed 's|^::/||' | tr 'a-z' 'A-Z'
}

has_file() {  # IMG NAME
    root_names "$1" | grep -qx "$2"
}

free_bytes() {  # IMG
    on_floppy mdir "$1" -a ::/ 2>/dev/null | grep 'bytes free' | tr -cd '0-9'
}

cluster_bytes() {  # IMG
    local info sector cluster
    info="$(on_floppy minfo "$1" :: 2>/dev/null)"
    sector="$(sed -n 's/^sector size: \([0-9]*\) bytes.*/\1/p' <<<"$info" | head -n 1)"
    cluster="$(sed -n 's/^cluster size: \([0-9]*\) sectors.*/\1/p' <<<"$info" | head -n 1)"
    echo $((${sector:-512} * ${cluster:-1}))
}

# The kernel files of the DOS families a floppy may carry.
dos_kernels=(KERNEL.SYS IO.SYS IBMBIO.COM)

# A floppy that boots: the boot sector's jump and signature, a FAT file
# system, a DOS kernel and the command shell our AUTOEXEC.BAT needs.
check_bootable() {  # IMG SHOWN_NAME
    local img="$1" shown="$2" kernel found=""
    [ "$(stat -c %s "$img")" -ge 512 ] || refuse "$shown is too short to be a floppy image"
    [ "$(od -An -tx1 -j510 -N2 "$img" | tr -d ' \n')" = 55aa ] ||
        refuse "$shown does not look bootable: no boot sector signature 55 AA at byte 510"
    case "$(od -An -tx1 -N1 "$img" | tr -d ' \n')" in
        eb | e9) ;;
        *) refuse "$shown does not look bootable: its boot sector does not start with a jump" ;;
    esac
    on_floppy minfo "$img" :: >/dev/null 2>&1 || refuse "$shown holds no FAT file system that mtools can read"
    for kernel in "${dos_kernels[@]}"; do has_file "$img" "$kernel" && found="$kernel"; done
    [ -n "$found" ] || refuse "$shown does not look bootable: no DOS kernel (${dos_kernels[*]}) in its root folder"
    has_file "$img" COMMAND.COM || refuse "$shown has no COMMAND.COM in its root folder to run AUTOEXEC.BAT"
    has_file "$img" CONFIG.ORG && refuse "$shown already holds CONFIG.ORG: start from the original boot floppy, not one this script made"
    has_file "$img" AUTOEXEC.ORG && refuse "$shown already holds AUTOEXEC.ORG: start from the original boot floppy, not one this script made"
    say "boot floppy: $found and COMMAND.COM, $(free_bytes "$img") bytes free"
}

rounded_to_clusters() {  # BYTES CLUSTER
    echo $((($1 + $2 - 1) / $2 * $2))
}

# The files to add, each in whole clusters, against the free space plus
# what the files they replace hold now.
check_room() {  # IMG SHOWN_NAME FILE...
    local img="$1" shown="$2" cluster needed=0 reusable=0 file name size
    shift 2
    cluster="$(cluster_bytes "$img")"
    for file in "$@"; do
        size="$(stat -c %s "$file")"
        needed=$((needed + $(rounded_to_clusters "$size" "$cluster")))
    done
    for name in QZLOAD.COM QZINFO.COM QZWAIT.COM "$image_name.QZF"; do
        if has_file "$img" "$name"; then
            size="$(on_floppy mcopy "$img" "::/$name" - | wc -c)"
            reusable=$((reusable + $(rounded_to_clusters "$size" "$cluster")))
        fi
    done
    local free
    free="$(free_bytes "$img")"
    [ $((free + reusable)) -ge $needed ] ||
        refuse "$shown has no room: the flasher's files need $needed bytes, $free are free"
}

keep_original() {  # IMG NAME KEPT_NAME
    has_file "$1" "$2" || return 0
    local message
    message="$(on_floppy mren "$1" "::/$2" "::/$3" 2>&1)" || refuse "could not rename $2 to $3 on the floppy: $message"
    say "the floppy's $2 is kept as $3"
}

add_file() {  # IMG FILE NAME
    local message
    message="$(on_floppy mcopy "$1" -o "$2" "::/$3" 2>&1)" || refuse "could not write $3 onto the floppy: $message"
}

crlf() { sed 's/$/\r/'; }

# What QZLOAD's exit code means, and what to do next in the prompt that
# follows: the flasher leaves the cursor on its box's last row, and the
# two rows below take one line and the prompt, so that the screen does not
# scroll. ERRORLEVEL 8 cannot say whether the block was sent: QZWAIT holds
# the keys on the prompt's row first, as after an unexpected level.
# CODE | the line | the prompt's words | hold
dos_meanings=(
    "8|ERRORLEVEL 8 (Error3). start1, start2 or communication error: nothing written.|The drive has had its time: switch off and on, then try again.|hold"
    "6|ERRORLEVEL 6: the image was sent; the drive did not answer after it (Error4).|Switch off and on; if the drive is not found, boot this floppy again.|"
    "11|ERRORLEVEL 11: not the drive QZINFO confirmed (named above): nothing written.|Nothing was written. Type AUTOEXEC to start again.|"
    "4|ERRORLEVEL 4: the flasher could not open its image on the floppy: not written.|Nothing was written. Make the floppy again.|"
    "1|ERRORLEVEL 1: no drive was found, or it gave no identification: not written.|Check the drive's cable, power and jumpers.|"
    "0|ERRORLEVEL 0: the update was written and the drive identified itself again.|Switch the PC off and on, so that the drive starts the new firmware.|"
    "ODD|QZLOAD ended with an unexpected ERRORLEVEL: the drive may be writing its flash.|The drive has had its time: switch the PC off and on.|hold"
)

# IF ERRORLEVEL n holds for n and above: the codes are tried highest first,
# each one not in the table sent to the line for an unexpected code.
errorlevel_chain() {
    local n entry known
    for n in 12 11 10 9 8 7 6 5 4 3 2 1; do
        known=ODD
        for entry in "${dos_meanings[@]}"; do [ "${entry%%|*}" = "$n" ] && known="CODE$n"; done
        echo "IF ERRORLEVEL $n GOTO $known"
    done
    echo "GOTO CODE0"
}

errorlevel_meanings() {
    local entry code line words hold label
    for entry in "${dos_meanings[@]}"; do
        IFS='|' read -r code line words hold <<<"$entry"
        label="CODE$code"
        [ "$code" != ODD ] || label=ODD
        # The empty line takes the cursor off the box's last row. The
        # confirmed drive is not kept for a QZLOAD typed afterwards.
        printf ':%s\nSET QZDRIVE=\nECHO.\nECHO %s\n' "$label" "$line"
        [ -z "$hold" ] || echo "QZWAIT"
        printf 'PROMPT %s $P$G\nGOTO END\n' "$words"
    done
}

# After the report the screen is the report's: it may scroll.
again='Type AUTOEXEC to start again, or switch the PC off.$_$P$G'

write_boot_files() {  # FOLDER
    crlf >"$1/CONFIG.SYS" <<EOF
REM Written by make-dos-floppy: no driver at all, so that nothing but the
REM flasher talks to the drive. The floppy's own file is CONFIG.ORG.
FILES=20
EOF
    {
        cat <<EOF
@ECHO OFF
REM Written by make-dos-floppy for $image_name.QZF. The floppy's own file is
REM AUTOEXEC.ORG. QZINFO /C asks before QZLOAD may write anything.
PROMPT \$P\$G
ECHO QZ CD-ROM drive firmware update: $image_name.QZF
ECHO   checksum code $image_code (the flasher shows it after sending the image)
ECHO   SHA-256 $image_sha256
ECHO.
REM A program that is not there leaves ERRORLEVEL as it was: 0.
IF NOT EXIST QZINFO.COM GOTO MISSING
IF NOT EXIST QZLOAD.COM GOTO MISSING
IF NOT EXIST QZWAIT.COM GOTO MISSING
REM QZINFO writes the drive confirmed into QZDRIVE.BAT as SET QZDRIVE=...;
REM QZLOAD then flashes that drive and no other.
SET QZDRIVE=
IF EXIST QZDRIVE.BAT DEL QZDRIVE.BAT
QZINFO /C /D QZDRIVE.BAT
IF ERRORLEVEL 13 GOTO INFOODD
IF ERRORLEVEL 12 GOTO NOFILE
IF ERRORLEVEL 11 GOTO NOTNAMED
IF ERRORLEVEL 10 GOTO STOPPED
IF ERRORLEVEL 2 GOTO INFOODD
IF ERRORLEVEL 1 GOTO NODRIVE
CALL QZDRIVE.BAT
IF "%QZDRIVE%"=="" GOTO NOFILE
QZLOAD $image_name
EOF
        errorlevel_chain
        errorlevel_meanings
        cat <<EOF
:STOPPED
ECHO Stopped: nothing was written to the drive.
GOTO AGAIN
:NOTNAMED
ECHO Not confirmed: nothing was written to the drive.
GOTO AGAIN
:NOFILE
SET QZDRIVE=
ECHO The confirmed drive could not be handed to QZLOAD: nothing was written.
ECHO It goes by QZDRIVE.BAT and the environment: the floppy must not be read-only.
GOTO AGAIN
:NODRIVE
ECHO No drive answers on the IDE ports: nothing was written.
ECHO Check the drive's cable, power and jumpers.
GOTO AGAIN
:INFOODD
ECHO QZINFO ended with an unexpected ERRORLEVEL: nothing was written.
GOTO AGAIN
:MISSING
ECHO QZINFO.COM, QZLOAD.COM or QZWAIT.COM is missing: nothing was written.
ECHO Make the floppy again.
:AGAIN
PROMPT $again
:END
EOF
    } | crlf >"$1/AUTOEXEC.BAT"
}
