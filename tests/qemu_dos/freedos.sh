# FreeDOS in QEMU's PC, headless: the helpers a test sources to boot a DOS
# program against the emulated IDE devices and read back what a person at
# that PC would see.
#
#   fd_require                  skip (exit 77) or, in CI, fail when QEMU,
#                               mtools or the floppy is missing
#   fd_floppy IMG FILE...       a fresh copy of the boot floppy at IMG, with
#                               the files added to its root
#   fd_autoexec IMG LINE...     AUTOEXEC.BAT of those lines (CR LF) on IMG
#   fd_exit_lines LABEL CODE... batch lines that send "LABEL N" to COM2, N
#                               the last program's exit code (one of CODEs)
#   fd_boot DIR IMG DEVICE...   boots IMG in the background; DEVICE are
#                               further emulator options (-device ...);
#                               DIR holds the run's files
#   fd_wait_line DIR REGEX SECONDS
#                               waits for a line on COM2 (DIR/com2.txt)
#   fd_monitor DIR COMMAND      one monitor command, answered before it returns
#   fd_save_screen DIR          stops the machine, saves DIR/video.bin (the
#                               4,000 bytes of the cells) and DIR/cursor.bin
#                               (BIOS cursor position and shape)
#   fd_cursor DIR               prints "COLUMN ROW VISIBLE" (from 1; 1 or 0)
#   fd_decode VIDEO TEXT ATTRS  25 lines of 80 UTF-8 characters, and 25
#                               lines of 160 hex digits, as qzsim's --screen
#                               and --attributes write them
#   fd_stop DIR                 ends the emulator; the floppy may be read
#
# The emulator runs on software emulation (the same on every machine),
# with the monitor on a pair of pipes, so that nothing but bash and
# coreutils talks to it.

fd_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fd_floppy_gz=${QZ_FREEDOS_FLOPPY:-$fd_here/../../../shared/freedos/freedos-floppy.img.gz}
fd_skip=77
declare -gA fd_monitors  # run folder: the file descriptor of its monitor's input

fd_require() {
    local missing=""
    command -v qemu-system-i386 >/dev/null || missing="qemu-system-i386 (Debian package qemu-system-x86)"
    command -v mcopy >/dev/null || missing="${missing:+$missing, }mcopy (Debian package mtools)"
    [ -r "$fd_floppy_gz" ] || missing="${missing:+$missing, }the FreeDOS boot floppy $fd_floppy_gz (set QZ_FREEDOS_FLOPPY)"
    [ -z "$missing" ] && return 0
    if [ "${CI:-}" = true ] || [ "${QZ_REQUIRE_QEMU:-}" = 1 ]; then
        echo "FreeDOS test: missing $missing" >&2
        exit 1
    fi
    echo "FreeDOS test skipped: missing $missing" >&2
    exit "$fd_skip"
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
    mkdir -p "$dir"
    rm -f "$dir/com2.txt" "$dir/monitor.log" "$dir/monitor.in" "$dir/monitor.out"
    mkfifo "$dir/monitor.in" "$dir/monitor.out"
    : >"$dir/com2.txt"
    qemu-system-i386 -M pc -accel tcg -m 16 -nodefaults -no-user-config -vga std -display none \
        -drive "file=$img,if=floppy,format=raw" -boot a \
        -serial null -serial "file:$dir/com2.txt" \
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

fd_alive() { kill -0 "$(cat "$1/qemu.pid")" 2>/dev/null; }

fd_wait_line() {  # DIR REGEX SECONDS
    local dir=$1 tenths=$(($3 * 10))
    while [ $tenths -gt 0 ]; do
        tr -d '\r' <"$dir/com2.txt" | grep -q -E "$2" && return 0
        fd_alive "$dir" || { echo "the emulator ended: $(head -c 300 "$dir/qemu.err")" >&2; return 1; }
        sleep 0.1
        tenths=$((tenths - 1))
    done
    echo "no line /$2/ on COM2 within $3 s" >&2
    return 1
}

# The monitor echoes each command; a command is done once the info line
# after it has been answered.
fd_monitor() {  # DIR COMMAND
    local dir=$1 fd=${fd_monitors[$1]} marks tenths=100
    marks=$(grep -c 'VM status' "$dir/monitor.log" || true)
    printf '%s\ninfo status\n' "$2" >&"$fd"
    while [ "$(grep -c 'VM status' "$dir/monitor.log" || true)" -le "$marks" ]; do
        [ $tenths -gt 0 ] || { echo "the monitor did not answer \"$2\"" >&2; return 1; }
        sleep 0.1
        tenths=$((tenths - 1))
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
        printf 'quit\n' >&"$fd" 2>/dev/null || true
        exec {fd}>&-
        unset "fd_monitors[$dir]"
    fi
    pid=$(cat "$dir/qemu.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=$(cat "$dir/monitor.pid" 2>/dev/null || true)
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    rm -f "$dir/monitor.in" "$dir/monitor.out" "$dir/qemu.pid" "$dir/monitor.pid"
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
