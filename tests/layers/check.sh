#!/usr/bin/env bash
# Layers only reach down: fails, naming file and line, when a source file
# includes a header from a layer above its own. Each row: a folder and the
# include prefixes that files in it must not use.
set -euo pipefail
root=$1
rules=(
  "src          sim/ tools/ tests/ fuzz/ platform/linux/ platform/dos/"
  "src/platform sim/ tools/ tests/ fuzz/"
  "sim          tools/ tests/ fuzz/"
)
failed=0
for rule in "${rules[@]}"; do
  read -r folder prefixes <<<"$rule"
  pattern=$(printf '%s|' $prefixes); pattern=${pattern%|}
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$root/$folder" \
         --include='*.h' --include='*.cpp' --include='*.S' || true)
  # The platform folders implement the platform services for the core:
  # they, and nothing else under src/, may include each other's headers.
  if [ "$folder" = src ]; then
    hits=$(grep -v -E "^$root/src/platform/" <<<"$hits" || true)
  fi
  if [ -n "$hits" ]; then
    echo "$folder/ reaches up to ${prefixes// /, }:" >&2
    echo "${hits//$root\//}" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "layers: src/ and sim/ include nothing from above them"
exit "$failed"
