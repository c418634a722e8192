#!/usr/bin/env bash
# One version everywhere: the project's (CMake's project() VERSION) is the
# one that every manual page's footer and each program's --version say.
# Usage: version_test.sh SOURCE_DIR VERSION PROGRAM...
set -uo pipefail
source=$1
version=$2
shift 2
failed=0
pages=0
for page in "$source"/docs/*.[1-9]; do
    [ -e "$page" ] || continue
    pages=$((pages + 1))
    title=$(grep -m 1 '^\.TH ' "$page")
    # .TH NAME SECTION DATE "qzload VERSION" MANUAL
    if ! grep -q -F "\"qzload $version\"" <<<"$title"; then
        echo "docs/$(basename "$page"): its footer does not say \"qzload $version\": $title"
        failed=1
    fi
done
[ "$pages" -gt 0 ] || { echo "no manual page in $source/docs"; failed=1; }
for program in "$@"; do
    said=$("$program" --version </dev/null 2>&1)
    if [ "$said" != "$(basename "$program") $version" ]; then
        echo "$(basename "$program") --version says \"$said\", not \"$(basename "$program") $version\""
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "version $version in $pages manual pages and $# programs"
exit "$failed"
