#!/usr/bin/env bash
# Layers only reach down: fails, naming file and line, when a source file
# includes a header from a layer above its own. Each row: a folder (or a
# file) and the include prefixes that files in it must not use.
set -euo pipefail
root=$1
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
[ "$failed" = 0 ] && echo "layers: src/ and sim/ include nothing from above them"
exit "$failed"
