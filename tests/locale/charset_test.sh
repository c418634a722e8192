#!/usr/bin/env bash
# Whether qzsim's live screen is drawn or refused under each locale, run
# on a pseudo-terminal as an operator would start it: a locale that names
# UTF-8 draws, installed or not, and one whose character set cannot show
# the screen is refused with exit code 9, naming that set. Given the
# static build too, it must decide as the dynamic one does (a static
# program's C library reports some locales' character sets otherwise).
#
#   tests/locale/charset_test.sh QZSIM WORK
#
# Two locales are made with localedef into WORK, under names that carry no
# character set, so that only the installed definition can tell: they
# need Debian's package locales; without it those cases are skipped (exit
# 77 when all else passed), an error when CI=true.
set -uo pipefail
qzsim="$(realpath "$1")" work="$2"
mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

command -v script >/dev/null || { echo "charset test: script is missing (Debian package bsdutils)"; exit 1; }
[ -d /usr/lib/locale/C.utf8 ] || { echo "charset test: /usr/lib/locale/C.utf8 is missing (Debian package libc-bin)"; exit 1; }
rm -f FW.QZF && "$qzsim" --make-image fw >/dev/null || exit 1

# Defined here only: LOCPATH points the C library at them.
made_locales=1
rm -rf locales && mkdir -p locales
if ! localedef -i en_US -f UTF-8 locales/qz_UTF >localedef.log 2>&1 ||
   ! localedef -i ru_RU -f KOI8-R locales/qz_KOI >>localedef.log 2>&1; then
    made_locales=0
fi

# LOCALE VARIABLES | what comes of them: draws, or the set the refusal names
cases=(
    "LANG=C.UTF-8|draws"
    "LANG=C.utf8|draws"
    "LC_CTYPE=en_US.UTF-8|draws"
    "LANG=xx_YY.utf8@euro|draws"
    "LANG=C|draws"
    "LANG=de_DE.ISO-8859-1|ISO-8859-1"
    "LC_ALL=de_DE.ISO-8859-1 LANG=C.UTF-8|ISO-8859-1"
    "LC_ALL=C.UTF-8 LC_CTYPE=de_DE.ISO-8859-1|draws"
    "LANG=qz_UTF|draws|installed"
    "LANG=qz_KOI|KOI8-R|installed"
)
skipped=0
for entry in "${cases[@]}"; do
    IFS='|' read -r variables outcome needs <<<"$entry"
    if [ -n "$needs" ] && [ "$made_locales" = 0 ]; then skipped=$((skipped + 1)); continue; fi
    # shellcheck disable=SC2086
    env -i TERM=xterm LOCPATH="$work/locales" $variables \
        script -qec "$qzsim --instant fw" /dev/null </dev/null >screen.out 2>&1
    code=$?
    if [ "$outcome" = draws ]; then
        [ "$code" = 0 ] && grep -a -q '█' screen.out ||
            fail "$variables: not drawn (exit code $code): $(grep -a qzsim: screen.out | head -n 2)"
    else
        [ "$code" = 9 ] && grep -a -q -F "the locale's character set $outcome cannot show the screen" screen.out ||
            fail "$variables: not refused for $outcome (exit code $code): $(grep -a qzsim: screen.out | head -n 2)"
    fi
done

[ "$failures" = 0 ] || exit 1
if [ "$skipped" -gt 0 ]; then
    echo "charset test: $skipped installed-locale cases not run: localedef could not make them" \
        "(Debian package locales): $(tail -n 1 localedef.log)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
echo "charset test: ${#cases[@]} locales judged as expected by $qzsim"
