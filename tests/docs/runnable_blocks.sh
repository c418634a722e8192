#!/usr/bin/env bash
# Runs the shell blocks of README.md and docs/*.md whose fence reads
# "```sh runnable", so that every command the guides mark as runnable works
# as written. Each file's blocks run in order, with bash -e and standard
# input from /dev/null, in a scratch folder of that file, with the built
# programs first on PATH. Prints each failing block with where it starts
# and what it printed.
# Usage: runnable_blocks.sh SOURCE_DIR PROGRAM_DIR...
set -uo pipefail
source=$(cd "$1" && pwd)
shift
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done
export PATH LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marked blocks of FILE, each as "@@ LINE" and then its lines, with the
# fence's indentation taken off.
blocks_of() {  # FILE
    awk '
        !inside && /^[ \t]*```sh runnable[ \t]*$/ {
            inside = 1; indent = index($0, "`") - 1; print "@@ " NR; next
        }
        inside && /^[ \t]*```[ \t]*$/ { inside = 0; next }
        inside { print substr($0, indent + 1) }
        END { if (inside) print "@@ unclosed" }
    ' "$1"
}

failed=0
ran=0
run_block() {  # FILE LINE FOLDER
    local file=$1 line=$2 folder=$3 code=0
    ran=$((ran + 1))
    (cd "$folder" && HOME="$folder" timeout 30 bash -e "$work/block.sh" </dev/null >"$work/out" 2>&1) || code=$?
    if [ "$code" != 0 ]; then
        echo "FAILED with exit code $code: the block at $file:$line"
        sed 's/^/    /' "$work/block.sh"
        echo "  printed:"
        sed 's/^/    /' "$work/out"
        failed=1
    fi
}

for path in "$source/README.md" "$source"/docs/*.md; do
    file=${path#"$source/"}
    folder="$work/run/${file//\//_}"
    mkdir -p "$folder"
    line=
    while IFS= read -r text; do
        if [[ $text == "@@ "* ]]; then
            [ -z "$line" ] || run_block "$file" "$line" "$folder"
            line=${text#@@ }
            if [ "$line" = unclosed ]; then
                echo "$file: a runnable block is never closed"; failed=1; line=
            fi
            : >"$work/block.sh"
        else
            printf '%s\n' "$text" >>"$work/block.sh"
        fi
    done < <(blocks_of "$path")
    [ -z "$line" ] || run_block "$file" "$line" "$folder"
done

if [ "$ran" = 0 ]; then
    echo "no shell block in README.md or docs/*.md is marked runnable"
    exit 1
fi
[ "$failed" = 0 ] && echo "$ran runnable blocks ran"
exit "$failed"
