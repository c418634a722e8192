#!/usr/bin/env bash
# Layers only reach down: fails, naming file and line, when a source file
# includes a header from a layer above its own. Each row: a folder (or a
# file) and the include paths (extended regular expressions, matched from
# the start) that files in it must not use. A folder's rooms sit below
# the files at its top (the programs' mains and what joins the rooms
# together), so a room never includes a header from the top of its folder.
set -euo pipefail
set -f  # the patterns are not file names
root=$1
linux_top='platform/linux/[^/]+\.h'
dos_top='platform/dos/[^/]+\.h'
sim_top='sim/[^/]+\.h'
run_top='run/[^/]+\.h'
# The recording's entry, line and wrappers go into QZINFO.COM: like the
# core, they take nothing from a platform's own headers.
recording_freestanding="src/recording/entry.h src/recording/entry.cpp src/recording/wrappers.h
  src/recording/wrappers.cpp src/recording/shown_rows.h"
rules=(
  "src           sim/ tools/ tests/ fuzz/ platform/linux/ platform/dos/ recording/"
  "src/platform  sim/ tools/ tests/ fuzz/"
  "src/recording sim/ tools/ tests/ fuzz/ platform/dos/"
  "sim/replay.h  tools/ tests/ fuzz/ platform/linux/ platform/dos/"
  "sim/replay.cpp tools/ tests/ fuzz/ platform/linux/ platform/dos/"
  "sim           tools/ tests/ fuzz/"
  # The core's runs: the text at the bottom; the confirmed drive on it;
  # the flasher on both; qzinfo's report on the text; the two runs at the
  # top of run/ join them.
  "src/run/text     run/(confirm|flash|report)/ $run_top"
  "src/run/confirm  run/(flash|report)/ $run_top"
  "src/run/flash    run/report/ $run_top"
  "src/run/report   run/(confirm|flash)/ $run_top"
  # Linux: the terminal at the bottom; the ports, the options and the
  # words on it; the process on the words; the files on none of them.
  "src/platform/linux/terminal platform/linux/(ports|options|words|files|process)/ $linux_top"
  "src/platform/linux/ports    platform/linux/(options|words|files|process)/ $linux_top"
  "src/platform/linux/options  platform/linux/(ports|words|files|process)/ $linux_top"
  "src/platform/linux/words    platform/linux/(ports|options|files|process)/ $linux_top"
  "src/platform/linux/process  platform/linux/(ports|options|files)/ $linux_top"
  "src/platform/linux/files    platform/linux/(terminal|ports|options|words|process)/ $linux_top"
  # DOS: the start-up and the real mode at the bottom; the machine and the
  # files on them; the screen on the files.
  "src/platform/dos/start      platform/dos/(machine|files|screen)/ $dos_top"
  "src/platform/dos/machine    platform/dos/(files|screen)/ $dos_top"
  "src/platform/dos/files      platform/dos/(machine|screen)/ $dos_top"
  "src/platform/dos/screen     platform/dos/machine/ $dos_top"
  # The simulator: the clock at the bottom; the bus on it; the faults on
  # the bus; the drives on the faults; the screen and keyboard on the
  # clock; the host's helpers on the clock and the drives.
  "sim/clock    sim/(bus|drives|faults|console|host)/ $sim_top"
  "sim/bus      sim/(drives|faults|console|host)/ $sim_top"
  "sim/faults   sim/(drives|console|host)/ $sim_top"
  "sim/drives   sim/(console|host)/ $sim_top"
  "sim/console  sim/(bus|drives|faults|host)/ $sim_top"
  "sim/host     sim/(bus|faults|console)/ $sim_top"
  # qzsim: its DOS and its Linux halves know nothing of each other.
  "tools/qzsim/dos   tools/qzsim/host/ platform/linux/ tests/ fuzz/"
  "tools/qzsim/host  tools/qzsim/dos/ platform/dos/ tests/ fuzz/"
)
for file in $recording_freestanding; do
  rules+=("$file sim/ tools/ tests/ fuzz/ platform/linux/ platform/dos/ recording/reader.h recording/recorder.h recording/run_recording.h recording/record_header.h")
done
failed=0
for rule in "${rules[@]}"; do
  read -r place prefixes <<<"$rule"
  pattern=$(printf '%s|' $prefixes); pattern=${pattern%|}
  hits=$(grep -rnHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$root/$place" \
         --include='*.h' --include='*.cpp' --include='*.S' || true)
  # The platform folders implement the platform services for the core,
  # and the recording stands beside them: they, and nothing else under
  # src/, may include each other's headers.
  if [ "$place" = src ]; then
    hits=$(grep -v -E "^$root/src/(platform|recording)/" <<<"$hits" || true)
  fi
  if [ -n "$hits" ]; then
    echo "$place reaches up to ${prefixes// /, }:" >&2
    echo "${hits//$root\//}" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "layers: src/, sim/, tools/qzsim/ and their rooms include nothing from above them"
exit "$failed"
