#!/usr/bin/env bash
# The options each program's --help lists are the options its manual page
# documents, no more and no fewer, whatever they are: qzload, qzinfo and
# qzsim on Linux, and QZINFO's DOS options as qzsim --info shows its help.
#
# Listed in a help text: an option that stands in a "Usage" line, or in a
# line that begins with options (indented by at most four blanks, so that
# a wrapped description that starts with one is not taken for it) before
# the description. Documented in a
# page: each option of the SYNOPSIS, and the options of the tag line of a
# .TP paragraph, which are spellings of one option ("/C or /CONFIRM"): the
# help must list one of them. The option that asks for the help need not
# be listed in it (DOS's /? is not).
#
# Each exit code of a page's EXIT STATUS, which lists them in numeric
# order, is also given in its help's paragraph "Exit codes:".
# Usage: help_matches_manual.sh SOURCE_DIR QZLOAD QZINFO QZSIM
set -uo pipefail
source=$1
qzload=$(realpath "$2")
qzinfo=$(realpath "$3")
qzsim=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

linux_option='--[a-z0-9][a-z0-9-]*'
dos_option='/[A-Za-z?]+'

# The options of a help text on standard input that match PATTERN: all
# those of a usage line, and of a line that begins with an option those
# before its description (which starts after two blanks).
help_options() {  # PATTERN
    awk '
        tolower($0) ~ /^ *usage/ { print; next }
        /^ ? ? ? ?[-\/]/ { sub(/^ +/, ""); sub(/  .*/, ""); print }
    ' | grep -o -E -- "(^|[ [|,])($1)" | grep -o -E -- "$1" | sort -u
}

# The options of manual page PAGE that match PATTERN, one entry a line:
# the spellings of one option, blank-separated.
page_entries() {  # PAGE PATTERN
    awk '
        /^\.SH/ { synopsis = ($0 ~ /SYNOPSIS/); next }
        synopsis { print "each " $0; next }
        tag { print "one " $0; tag = 0; next }
        /^\.TP/ { tag = 1 }
    ' "$1" | sed 's/\\-/-/g' | while read -r kind text; do
        options=$(grep -o -E -- "(^|[ \"(])($2)" <<<"$text" | grep -o -E -- "$2" | sort -u)
        [ -n "$options" ] || continue
        if [ "$kind" = each ]; then echo "$options"; else tr '\n' ' ' <<<"$options" | sed 's/ $/\n/'; fi
    done | sort -u
}

failed=0
compare() {  # WHAT HELP_FILE PAGE PATTERN HELP_OPTION
    local what=$1 help=$2 page=$3 pattern=$4 asked=$5
    help_options "$pattern" <"$help" >"$work/listed"
    page_entries "$source/docs/$page" "$pattern" >"$work/entries"
    if [ ! -s "$work/listed" ]; then
        echo "$what: no option found in its help"; failed=1; return
    fi
    local option entry spelling found only_help="" only_page=""
    while read -r option; do
        grep -q -x -F -e "$option" <(tr ' ' '\n' <"$work/entries") || only_help+="$option "
    done <"$work/listed"
    while read -r entry; do
        found=
        for spelling in $entry; do
            if [ "$spelling" = "$asked" ] || grep -q -x -F -e "$spelling" "$work/listed"; then found=1; fi
        done
        [ -n "$found" ] || only_page+="$entry; "
    done <"$work/entries"
    if [ -n "$only_help$only_page" ]; then
        echo "$what and docs/$page differ:"
        [ -z "$only_help" ] || echo "  in the help, not in the page: $only_help"
        [ -z "$only_page" ] || echo "  in the page, not in the help: ${only_page%; }"
        failed=1
    else
        echo "$what: $(tr '\n' ' ' <"$work/listed")"
    fi
}

help_of() {  # FILE COMMAND...
    local file=$1 code=0
    shift
    (cd "$work" && "$@" </dev/null >"$file" 2>&1) || code=$?
    if [ "$code" != 0 ]; then
        echo "$* exited with $code:"; cat "$file"; failed=1
    fi
}

help_of "$work/qzload.help" "$qzload" --help
help_of "$work/qzinfo.help" "$qzinfo" --help
help_of "$work/qzsim.help" "$qzsim" --help
help_of "$work/qzinfo-dos.help" "$qzsim" --info --instant '/?'

compare "qzload --help" "$work/qzload.help" qzload.1 "$linux_option" --help
compare "qzinfo --help" "$work/qzinfo.help" qzinfo.1 "$linux_option" --help
compare "QZINFO /? (qzsim --info)" "$work/qzinfo-dos.help" qzinfo.1 "$dos_option" '/?'
compare "qzsim --help" "$work/qzsim.help" qzsim.1 "$linux_option" --help

compare_exit_codes() {  # WHAT HELP_FILE PAGE
    local what=$1 help=$2 page=$3 codes listed code missing=""
    codes=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source/docs/$page" | sed -n 's/^\.B \([0-9][0-9+N]*\)$/\1/p')
    [ "$codes" = "$(sort -n -s <<<"$codes")" ] ||
        { echo "docs/$page: EXIT STATUS not in numeric order: $(tr '\n' ' ' <<<"$codes")"; failed=1; }
    # The help's paragraph, from "Exit codes:" to its blank line, as words.
    listed=$(awk '/^Exit codes:/ { on = 1 } on && /^$/ { exit } on' "$help" | tr -s ' ,;:()\n' '\n')
    for code in $codes; do
        grep -q -x -F -e "$code" <<<"$listed" || missing+="$code "
    done
    if [ -n "$missing" ]; then
        echo "$what: exit codes of docs/$page not in its help: $missing"; failed=1
    else
        echo "$what: exit codes $(tr '\n' ' ' <<<"$codes")"
    fi
}
compare_exit_codes "qzload --help" "$work/qzload.help" qzload.1
compare_exit_codes "qzinfo --help" "$work/qzinfo.help" qzinfo.1
compare_exit_codes "qzsim --help" "$work/qzsim.help" qzsim.1
exit "$failed"
