#!/usr/bin/env bash
# Takes the screenshots of docs/ with DOSBox's own capture (Ctrl-F5), in
# DOSBox under a virtual X display: QZSIM.COM on the simulated drive, one
# PNG per state of the screen. Needs Xvfb and xdotool besides DOSBox.
#
#   docs/dos-logo.png  the logo at start, while the probe looks for the drive
#   docs/dos-wait.png  WAIT, while the drive writes its flash memory
#   docs/dos-ok.png    the end of a successful update
#   docs/dos-ng.png    the end of a failed one (the drive's verify error)
#
# Usage: screenshots.sh <directory of the .COM programs> <work directory> <host qzsim> [<docs directory>]
set -euo pipefail
programs=$(realpath "$1")
work=$(realpath -m "$2")
qzsim=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
docs=$(realpath -m "${4:-$here/../../docs}")
for tool in dosbox Xvfb xdotool; do
    command -v "$tool" > /dev/null || { echo "screenshots need $tool" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/c" "$work/capture" "$docs"
cp "$programs/QZSIM.COM" "$work/c/"
(cd "$work/c" && "$qzsim" --make-image fw)
# The probe looks at the secondary channel for 2 s before it finds the
# drive at the primary master: time to see the logo.
printf '@echo off\r\ncls\r\nQZSIM --headless --flash-seconds 6 fw\r\npause > nul\r\ncls\r\nQZSIM --instant --headless --fault verify fw\r\npause > nul\r\n' > "$work/c/SHOTS.BAT"
cp "$here/dosbox.conf" "$work/dosbox.conf"
printf '\n[dosbox]\ncaptures=%s\n' "$work/capture" >> "$work/dosbox.conf"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
dosbox_pid=
trap 'kill $dosbox_pid $xvfb 2> /dev/null || true' EXIT
export DISPLAY=$display
sleep 1
SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -c "mount c \"$work/c\"" -c "c:" -c "call SHOTS.BAT" -c "exit" \
    > "$work/dosbox.log" 2>&1 &
dosbox_pid=$!

window=
for _ in $(seq 50); do
    window=$(xdotool search --pid "$dosbox_pid" 2> /dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no DOSBox window" >&2; exit 1; }
xdotool windowfocus --sync "$window" 2> /dev/null || true

# Captures until one shows the wanted picture; it becomes docs/dos-NAME.png.
shots=0
take() {
    local wanted=$1 tries=$2
    for _ in $(seq "$tries"); do
        local before
        before=$(ls "$work/capture" | wc -l)
        xdotool key --window "$window" ctrl+F5
        for _ in $(seq 20); do
            [ "$(ls "$work/capture" | wc -l)" -gt "$before" ] && break
            sleep 0.05
        done
        local latest
        latest=$(ls -t "$work/capture"/*.png 2> /dev/null | head -1 || true)
        if [ -n "$latest" ] && [ "$("$here/png_picture.py" "$latest")" = "$wanted" ]; then
            cp "$latest" "$docs/dos-$wanted.png"
            echo "docs/dos-$wanted.png"
            shots=$((shots + 1))
            return 0
        fi
        sleep 0.15
    done
    echo "no capture showed $wanted" >&2
    return 1
}

take logo 40
take wait 200
take ok 200
xdotool key --window "$window" space
take ng 100
# DOSBox may already be gone.
xdotool key --window "$window" space 2> /dev/null || true
wait "$dosbox_pid" || true
[ "$shots" = 4 ]
