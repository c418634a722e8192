#!/usr/bin/env bash
# Runs one fuzz target for a given time: first every kept regression input
# once, then libFuzzer from the seed corpus. New inputs go to a working
# corpus under build-fuzz/, inputs that fail to build-fuzz/artifacts/; a
# failing input worth keeping is copied by hand into fuzz/regressions/.
# Usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
shift 2
"$root/fuzz/build.sh" "$target"
binary=$root/build-fuzz/$target
work=$root/build-fuzz/corpus/$target
artifacts=$root/build-fuzz/artifacts/$target/
mkdir -p "$work" "$artifacts"

regressions=("$root"/fuzz/regressions/"$target"/*)
if [ -e "${regressions[0]}" ]; then
  echo "fuzz $target: replaying ${#regressions[@]} regression inputs"
  "$binary" -runs=1 "${regressions[@]}" 2>&1 | tail -n 2
fi

# Case sizes: the whole run reads its registers from the input, so it may
# be long; a run may take a while under the sanitizers.
max_len=4096
[ "$target" = whole_run ] && max_len=16384
[ "$target" = recording ] && max_len=32768
exec "$binary" -max_total_time="$seconds" -print_final_stats=1 -max_len="$max_len" -timeout=25 \
  -artifact_prefix="$artifacts" "$@" "$work" "$root/fuzz/corpus/$target"
