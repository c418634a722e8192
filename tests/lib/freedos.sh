# shellcheck shell=bash
# FreeDOS in QEMU's PC, headless: the helpers a test sources to boot a DOS
# program against the emulated IDE devices and read back what a person at
# that PC would see. Built on emulators.sh beside it, which it sources.
#
#   fd_require                  skip (exit 77) or, in CI, fail when QEMU,
#                               mtools or the floppy is missing
#   fd_program_test PROGRAM WORK
#                               the arguments of a test of one program:
#                               sets com and work to their full paths,
#                               then fd_require
#   fd_missing                  what of those is missing ("" when none)
#   fd_floppy IMG FILE...       a fresh copy of the boot floppy at IMG, with
#                               the files added to its root
#   fd_autoexec IMG LINE...     AUTOEXEC.BAT of those lines (CR LF) on IMG
#   fd_exit_lines LABEL CODE... batch lines that send "LABEL N" to COM2, N
#                               the last program's exit code (one of CODEs)
#   fd_boot DIR IMG DEVICE...   boots IMG in the background; DEVICE are
#                               further emulator options (-device ...);
#                               DIR holds the run's files
#   fd_boot_cd DIR IMG EMULATOR DEVICE...
#                               the same from a CD that carries IMG, on the
#                               q35 PC of EMULATOR (needs xorriso)
#   fd_start DIR EMULATOR OPTION...
#                               any emulator on QEMU's PC (FD_MACHINE, else
#                               pc) with the monitor on pipes in DIR (what
#                               fd_boot builds on)
#   fd_wait_line DIR REGEX SECONDS [STEP]
#                               waits for a line on COM2 (DIR/com2.txt;
#                               DIR/com2.stamped has the host's time too);
#                               in vain, says what it waited for (STEP)
#                               and the last line that came
#   fd_line_time DIR REGEX      the host's time (s) when that line came
#   fd_text_time DIR TEXT [end] the host's time when TEXT's first (last)
#                               byte came (DIR/com2.bytes: every byte)
#   fd_tick_edges DIR COUNT     the host's times of COUNT BIOS timer ticks
#   fd_monitor DIR COMMAND      one monitor command, answered before it returns
#   fd_type DIR TEXT            types TEXT on the keyboard ("\n" is Enter)
#   fd_save_screen DIR          stops the machine, saves DIR/video.bin (the
#                               4,000 bytes of the cells) and DIR/cursor.bin
#                               (BIOS cursor position and shape)
#   fd_cursor DIR               prints "COLUMN ROW VISIBLE" (from 1; 1 or 0)
#   fd_decode VIDEO TEXT ATTRS  25 lines of 80 UTF-8 characters, and 25
#                               lines of 160 hex digits, as qzsim's --screen
#                               and --attributes write them
#   fd_stop DIR                 ends the emulator; the floppy may be read
#   fd_stop_all ROOT            ends every emulator of the run folders
#                               under ROOT (for an exit trap)
#
# The emulator runs on software emulation (the same on every machine),
# with the monitor on a pair of pipes, so that nothing but bash and
# coreutils talks to it.

fd_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../lib/emulators.sh
source "$fd_here/emulators.sh"
fd_floppy_gz=${QZ_FREEDOS_FLOPPY:-$fd_here/../data/freedos/freedos-floppy.img.gz}
declare -gA fd_monitors  # run folder: the file descriptor of its monitor's input

# What FreeDOS in QEMU lacks here, "" when nothing.
fd_missing() {
    local missing=""
    command -v qemu-system-i386 >/dev/null || missing="qemu-system-i386 (Debian package qemu-system-x86)"
    command -v mcopy >/dev/null || missing="${missing:+$missing, }mcopy (Debian package mtools)"
    [ -r "$fd_floppy_gz" ] || missing="${missing:+$missing, }the FreeDOS boot floppy $fd_floppy_gz (set QZ_FREEDOS_FLOPPY)"
    echo "$missing"
}

fd_require() {
    local missing
    missing=$(fd_missing)
    [ -z "$missing" ] || emu_missing "FreeDOS test" "$missing"
}

fd_program_test() {  # PROGRAM WORK
    com=$(realpath "$1")
    work=$(realpath -m "$2")
    fd_require
}

fd_floppy() {  # IMG FILE...
    local img=$1
    shift
    gunzip -c "$fd_floppy_gz" >"$img"
    [ $# -eq 0 ] || mcopy -o -i "$img" "$@" ::/
}

fd_autoexec() {  # IMG LINE...
    local img=$1 file
    shift
    file=$(mktemp)
    printf '%s\r\n' "$@" >"$file"
    mcopy -o -i "$img" "$file" ::/AUTOEXEC.BAT
    rm -f "$file"
}

# IF ERRORLEVEL n is true for n and above: the codes are tried highest
# first, and an exit code outside them is sent as "other".
fd_exit_lines() {  # LABEL CODE...
    local label=$1 code n=0
    shift
    local codes
    codes=$(printf '%s\n' "$@" | sort -rn -u)
    for code in $codes; do
        n=$((n + 1))
        printf 'IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %s %d> COM2\n' "$code" $((code + 1)) "$label" "$code"
    done
    printf 'ECHO %s done> COM2\n' "$label"
}

fd_boot() {  # DIR IMG DEVICE...
    local dir=$1 img=$2
    shift 2
    fd_boot_with "$dir" qemu-system-i386 -drive "file=$img,if=floppy,format=raw" -boot a "$@"
}

# The floppy inside a CD (El Torito floppy emulation) on the SATA
# controller of QEMU's newer PC, q35, run by EMULATOR: for a machine whose
# floppy controller cannot be reached. The BIOS serves drive A: from the
# CD, so nothing the programs write there comes back.
fd_boot_cd() {  # DIR IMG EMULATOR DEVICE...
    local dir=$1 img=$2 emulator=$3 stage
    shift 3
    mkdir -p "$dir"
    stage=$(mktemp -d)
    cp "$img" "$stage/floppy.img"
    xorriso -as mkisofs -quiet -V QZFLOPPY -o "$dir/cd.iso" -b floppy.img -c boot.cat "$stage" \
        2>"$dir/xorriso.log" || {
        rm -rf "$stage"
        echo "fd_boot_cd: xorriso could not make the CD: $(tail -n 3 "$dir/xorriso.log")" >&2
        return 1
    }
    rm -rf "$stage"
    FD_MACHINE=q35 fd_boot_with "$dir" "$emulator" \
        -drive "file=$dir/cd.iso,if=none,id=fdcd,format=raw,media=cdrom,readonly=on" \
        -device ide-cd,drive=fdcd,bus=ide.0 -boot d "$@"
}

# What fd_boot and fd_boot_cd share: the emulator with COM2 on pipes.
fd_boot_with() {  # DIR EMULATOR OPTION...
    local dir=$1 emulator=$2
    shift 2
    mkdir -p "$dir"
    rm -f "$dir"/com2.* "$dir"/monitor.*
    mkfifo "$dir/com2.in" "$dir/com2.out"
    : >"$dir/com2.txt"
    : >"$dir/com2.stamped"
    : >"$dir/com2.bytes"
    fd_start "$dir" "$emulator" -m 16 \
        -chardev "pipe,id=com2,path=$dir/com2" -serial null -serial chardev:com2 "$@"
    # Each COM2 line as it arrives, also with the host's time in seconds:
    # a program's time is the difference between two lines.
    fd_com2_reader "$dir" &
    echo $! >"$dir/com2.pid"
}

# Starts EMULATOR on QEMU's PC in the background, headless, with OPTION...
# and its monitor on a pair of pipes in DIR for fd_monitor.
fd_start() {  # DIR EMULATOR OPTION...
    local dir=$1 emulator=$2
    shift 2
    rm -f "$dir/monitor.in" "$dir/monitor.out"
    mkfifo "$dir/monitor.in" "$dir/monitor.out"
    # However a test ends, no emulator runs longer than this: a little over
    # the longest run of the tests that boot through here (the flashing
    # media's, 35 s on 15 cores and 77 s with all of them on 2). One
    # stopped so says it on its standard error (DIR/qemu.err), which the
    # step waiting for it shows. FD_QEMU_SECONDS sets another limit.
    timeout --verbose "${FD_QEMU_SECONDS:-180}" "$emulator" -M "${FD_MACHINE:-pc}" -accel tcg -nodefaults -no-user-config -vga std -display none \
        -chardev "pipe,id=monitor,path=$dir/monitor" -mon chardev=monitor,mode=readline \
        "$@" </dev/null >"$dir/qemu.out" 2>"$dir/qemu.err" &
    echo $! >"$dir/qemu.pid"
    # Keeps the monitor's answers; holding the pipe open also keeps the
    # emulator from blocking on a full pipe.
    cat "$dir/monitor.out" >"$dir/monitor.log" &
    echo $! >"$dir/monitor.pid"
    local fd
    exec {fd}>"$dir/monitor.in"
    fd_monitors[$dir]=$fd
}

# Byte by byte, so that output without line ends is seen and timed too:
# DIR/com2.txt gets every byte as it comes (a prompt without a line end
# included), DIR/com2.bytes each byte with the host's time (seconds, hex),
# DIR/com2.stamped each line, without its CR, after the time its line end
# came.
# The files stay open: the less the reader does a byte, the closer its
# time is to the byte's.
fd_com2_reader() {  # DIR
    local c line="" now bytes stamped text
    exec {bytes}>>"$1/com2.bytes" {stamped}>>"$1/com2.stamped" {text}>>"$1/com2.txt"
    while IFS= read -r -N 1 c; do
        now=$EPOCHREALTIME
        printf '%s' "$c" >&$text
        printf '%s %02x\n' "$now" "'$c" >&$bytes
        if [ "$c" = $'\n' ]; then
            printf '%s %s\n' "$now" "${line%$'\r'}" >&$stamped
            line=""
        else
            line+=$c
        fi
    done <"$1/com2.out"
}

# The host's time when the first COM2 line matching REGEX arrived.
fd_line_time() {  # DIR REGEX
    awk -v re="$2" '{ line = $0; sub(/^[^ ]* /, "", line) } line ~ re { print $1; exit }' "$1/com2.stamped"
}

# The host's time when the first byte of the first TEXT on COM2 arrived
# (or its last byte, with "end"): for text a program writes itself.
fd_text_time() {  # DIR TEXT [end]
    LC_ALL=C awk -v text="$2" -v end="${3:-}" '
        BEGIN { for (i = 0; i < 256; i++) hex[sprintf("%02x", i)] = sprintf("%c", i) }
        { seen = seen hex[$2]; at[length(seen)] = $1 }
        { i = index(seen, text); if (i > 0 && length(seen) >= i + length(text) - 1) {
              print at[end == "end" ? i + length(text) - 1 : i]; exit } }' "$1/com2.bytes"
}

# Ends the emulators of every run folder under ROOT still running: for an
# exit trap, when a test is interrupted.
fd_stop_all() {  # ROOT
    local pid
    for pid in "$1"/*/qemu.pid "$1"/*/*/qemu.pid; do
        [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
    done
}

fd_alive() { kill -0 "$(cat "$1/qemu.pid")" 2>/dev/null; }

# The last line with anything on it that came on COM2, or a word for none.
fd_last_line() {  # DIR
    local line
    line=$(tr -d '\r' <"$1/com2.txt" | grep -v '^ *$' | tail -n 1 | cut -c 1-50)
    if [ -n "$line" ]; then echo "\"$line\""; else echo "none"; fi
}

fd_wait_line() {  # DIR REGEX SECONDS [STEP]
    local dir=$1 tenths=$(($3 * 10)) step=${4:-/$2/ on COM2}
    while [ $tenths -gt 0 ]; do
        tr -d '\r' <"$dir/com2.txt" | grep -q -E "$2" && return 0
        if ! fd_alive "$dir"; then
            echo "the emulator ended, waiting for $step" >&2
            head -c 300 "$dir/qemu.err" | sed 's/^/  /' >&2
            echo "  the last line on COM2: $(fd_last_line "$dir")" >&2
            return 1
        fi
        sleep 0.1
        tenths=$((tenths - 1))
    done
    echo "stopped at the time limit of $3 s, waiting for $step" >&2
    echo "  the last line on COM2: $(fd_last_line "$dir")" >&2
    return 1
}

# The monitor echoes each command; a command is done once the info line
# after it has been answered.
fd_monitor() {  # DIR COMMAND
    local dir=$1 fd=${fd_monitors[$1]} marks tenths=100
    marks=$(grep -c 'VM status' "$dir/monitor.log" || true)
    # An emulator that has died leaves no reader: the write fails rather
    # than ending the calling shell with SIGPIPE.
    (trap '' PIPE; printf '%s\ninfo status\n' "$2" >&"$fd") 2>/dev/null ||
        { echo "the emulator is gone: \"$2\" not sent" >&2; return 1; }
    while [ "$(grep -c 'VM status' "$dir/monitor.log" || true)" -le "$marks" ]; do
        [ $tenths -gt 0 ] || { echo "the monitor did not answer \"$2\"" >&2; return 1; }
        sleep 0.1
        tenths=$((tenths - 1))
    done
}

# Keys as the keyboard sends them: the monitor's key names for the
# characters a DOS command line needs; a line feed is Enter.
fd_key_name() {  # CHARACTER
    case "$1" in
        [a-z0-9]) echo "$1" ;;
        [A-Z]) echo "shift-${1,}" ;;
        ' ') echo spc ;;
        $'\n') echo ret ;;
        .) echo dot ;;
        ,) echo comma ;;
        -) echo minus ;;
        /) echo slash ;;
        \\) echo backslash ;;
        :) echo shift-semicolon ;;
        '>') echo shift-dot ;;
        '<') echo shift-comma ;;
        '|') echo shift-backslash ;;
        _) echo shift-minus ;;
        *) echo "fd_type: no key for '$1'" >&2; return 1 ;;
    esac
}

fd_type() {  # DIR TEXT
    local i key
    for ((i = 0; i < ${#2}; i++)); do
        key=$(fd_key_name "${2:$i:1}") || return 1
        fd_monitor "$1" "sendkey $key" || return 1
    done
}

# The BIOS tick count (0x46c) read through the monitor as fast as it
# answers: the host's time of each change, to within one round trip.
fd_tick_edges() {  # DIR COUNT
    local dir=$1 count=$2 fd=${fd_monitors[$1]} marks last="" value sent previous=""
    marks=$(grep -c '^0*46c:' <(tr -d '\r' <"$dir/monitor.log") || true)
    while [ "$count" -gt 0 ]; do
        sent=$EPOCHREALTIME
        printf 'xp /1wx 0x46c\n' >&"$fd"
        marks=$((marks + 1))
        until [ "$(tr -d '\r' <"$dir/monitor.log" | grep -c '^0*46c:')" -ge "$marks" ]; do sleep 0.0005; done
        value=$(tr -d '\r' <"$dir/monitor.log" | grep '^0*46c:' | tail -n 1 | awk '{ print $2 }')
        if [ -n "$last" ] && [ "$value" != "$last" ]; then
            # Between this read's request and the previous read's answer.
            echo "$previous $sent" | awk '{ printf "%.6f\n", ($1 + $2) / 2 }'
            count=$((count - 1))
        fi
        last=$value previous=$EPOCHREALTIME
    done
}

fd_save_screen() {  # DIR
    local dir=$1
    rm -f "$dir/video.bin" "$dir/cursor.bin"
    fd_monitor "$dir" stop &&
        fd_monitor "$dir" "pmemsave 0xb8000 4000 \"$dir/video.bin\"" &&
        fd_monitor "$dir" "pmemsave 0x450 18 \"$dir/cursor.bin\"" &&
        [ "$(stat -c %s "$dir/video.bin")" = 4000 ] && [ "$(stat -c %s "$dir/cursor.bin")" = 18 ]
}

# Page 0's cursor at 0x450 (column, row from 0); 0x461, the start line of
# the cursor's shape, has bit 5 set when the cursor is hidden.
fd_cursor() {  # DIR
    local bytes
    # shellcheck disable=SC2207
    bytes=($(od -An -v -tu1 "$1/cursor.bin"))
    printf '%d %d %d\n' $((bytes[0] + 1)) $((bytes[1] + 1)) $(((bytes[17] & 0x20) == 0))
}

fd_stop() {  # DIR
    local dir=$1 fd=${fd_monitors[$1]:-} pid
    if [ -n "$fd" ]; then
        (trap '' PIPE; printf 'quit\n' >&"$fd") 2>/dev/null || true
        exec {fd}>&-
        unset "fd_monitors[$dir]"
    fi
    pid=$(cat "$dir/qemu.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    for pid in "$dir/monitor.pid" "$dir/com2.pid"; do
        pid=$(cat "$pid" 2>/dev/null || true)
        [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    done
    rm -f "$dir"/monitor.in "$dir"/monitor.out "$dir"/com2.in "$dir"/com2.out "$dir"/*.pid
}

# Code page 437 as the screen shows it, with the glyphs of the control
# codes; "SP" stands for the blank, and 0xff is the no-break space.
fd_cp437="␀ ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
SP ! \" # \$ % & ' ( ) * + , - . / 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
@ A B C D E F G H I J K L M N O P Q R S T U V W X Y Z [ \\ ] ^ _
\` a b c d e f g h i j k l m n o p q r s t u v w x y z { | } ~ ⌂
Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « » ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
└ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩ ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■"

fd_decode() {  # VIDEO TEXT ATTRS
    od -An -v -tu1 -w160 "$1" | LC_ALL=C awk -v glyphs="$fd_cp437" -v text="$2" -v attrs="$3" '
        BEGIN {
            n = split(glyphs, g, /[ \n]/)
            for (i = 1; i <= n; i++) glyph[i - 1] = g[i] == "SP" ? " " : g[i]
            glyph[255] = "\302\240"
        }
        {
            line = ""; hex = ""
            for (i = 1; i <= NF; i += 2) {
                line = line glyph[$i]
                hex = hex sprintf("%02x", $(i + 1))
            }
            print line > text
            print hex > attrs
        }'
}
