#!/usr/bin/env bash
# The parts of the test command and the packages each installs, as the
# developer's guide lists them, are those of scripts/test.sh.
# Usage: test_parts.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "NAME: PACKAGE..." for each part, from the script's table of parts
# ("NAME|VARIABLE|PACKAGES|COMMAND" lines)...
sed -n '/^parts=(/,/^)/p' "$source/scripts/test.sh" | grep -E '^ *"' |
    sed -E 's/^ *"([^|]*)\|[^|]*\|([^|]*)\|.*/\1: \2/' >"$work/script"
# ...and from the table in the guide's section on the test command
# ("| `NAME` | WHAT | `PACKAGE`, ... |").
# shellcheck disable=SC2016  # the backquotes are Markdown's, not the shell's
sed -n '/^## The test command$/,/^## /p' "$source/docs/developer.md" |
    grep -E '^\| `[a-z0-9-]+` \| .* \| `' |
    awk -F ' [|] ' '{ name = $1; sub(/^[|] /, "", name); packages = $NF; sub(/ [|]$/, "", packages)
                       gsub(/`/, "", name); gsub(/`/, "", packages); gsub(/, /, " ", packages)
                       print name ": " packages }' >"$work/guide"
if [ ! -s "$work/script" ]; then
    echo "no parts found in scripts/test.sh"; exit 1
fi
if ! diff -u --label scripts/test.sh --label docs/developer.md "$work/script" "$work/guide"; then
    echo "the guide's table of the test command's parts differs from scripts/test.sh"
    exit 1
fi
echo "$(wc -l <"$work/script") parts, as scripts/test.sh has them"
