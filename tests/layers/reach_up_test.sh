#!/usr/bin/env bash
# The layering check fails on an include that reaches up: a copy of the
# tree gets one such include per row below, and the check must fail and
# name every one of them, file and line; the copy without them passes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd); root=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$root/src" "$root/sim" "$root/tools" "$work/"
bash "$here/check.sh" "$work" >/dev/null || { echo "the check fails on the tree as it is"; exit 1; }

# Each row: the file that gets the include, and the header it names.
cases=(
  "src/run/qzload.cpp                          platform/linux/terminal/terminal.h"
  "src/run/flash/update_sequence.cpp           run/report/qzinfo_position.h"
  "src/run/text/plain_text.cpp                 run/qzload.h"
  "src/platform/linux/terminal/terminal.h      platform/linux/ports/linux_ports.h"
  "src/platform/linux/files/host_files.cpp     platform/linux/host_drive_file.h"
  "src/platform/linux/words/name_hints.cpp     platform/linux/process/signals.h"
  "src/platform/dos/start/start.cpp            platform/dos/dos_recorder.h"
  "src/platform/dos/screen/video_screen.cpp    platform/dos/machine/pit_clock.h"
  "sim/clock/trace.h                           sim/machine.h"
  "sim/bus/bus.cpp                             sim/drives/qz_drive.h"
  "sim/drives/qz_drive.cpp                     sim/console/memory_screen.h"
  "tools/qzsim/dos/qzsim_main.cpp              tools/qzsim/host/host_run.h"
)
for row in "${cases[@]}"; do
  read -r file header <<<"$row"
  # Spaces inside the directive, as the preprocessor allows them.
  printf ' #  include "%s"\n' "$header" >>"$work/$file"
done
if report=$(bash "$here/check.sh" "$work" 2>&1); then
  echo "the check passes a tree whose includes reach up:"; echo "$report"; exit 1
fi
failed=0
for row in "${cases[@]}"; do
  read -r file header <<<"$row"
  line=$(wc -l <"$work/$file")
  if ! grep -qF "$file:$line: #  include \"$header\"" <<<"$report"; then
    echo "the check does not name $file:$line, which includes $header"; failed=1
  fi
done
[ "$failed" = 0 ] && echo "layers: all ${#cases[@]} includes that reach up are caught"
exit "$failed"
