#!/usr/bin/env bash
# The Debian packages that docs/media.md says each flashing-media script
# installs are those its --help names, in the same order.
# Usage: media_packages.sh SOURCE_DIR
set -uo pipefail
source=$1
failed=0

# The packages of a --help text on standard input: the comma-separated
# names after "through sudo):", up to the one that ends with a full stop.
help_packages() {
    sed -n '/sudo):/,/\.\( \|$\)/p' | sed '1s/.*sudo)://; s/\..*//' | tr ',' '\n' | tr -d ' ' | grep -v '^$'
}

# The packages in the table row of SCRIPT in docs/media.md: its
# backquoted names, up to any remark in brackets.
# shellcheck disable=SC2016  # the backquotes are Markdown's, not the shell's
page_packages() {  # SCRIPT
    grep -E "^\| \`$1\` \|" "$source/docs/media.md" | cut -d '|' -f 3 | sed 's/(.*//' |
        grep -o -E '`[^`]+`' | tr -d '`'
}

for script in make-boot-image make-dos-floppy; do
    listed=$("$source/scripts/$script" --help </dev/null 2>&1 | help_packages | tr '\n' ' ')
    written=$(page_packages "$script" | tr '\n' ' ')
    if [ -z "$listed" ]; then
        echo "$script --help names no packages (after \"through sudo):\")"; failed=1
    elif [ -z "$written" ]; then
        echo "docs/media.md has no row for $script"; failed=1
    elif [ "$listed" != "$written" ]; then
        echo "$script: --help and docs/media.md name different packages:"
        echo "  --help:        $listed"
        echo "  docs/media.md: $written"
        failed=1
    else
        echo "$script: $listed"
    fi
done
exit "$failed"
