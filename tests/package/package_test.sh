#!/usr/bin/env bash
# The Debian package as cpack builds it: the programs stripped, the manual
# pages compressed, the licence in the copyright file, and nothing written
# outside the build folder (it goes to BUILD_DIR/packages); every member
# dated SOURCE_DATE_EPOCH (else the last commit's time), and a second
# package, made with another umask and time zone, the same bytes. Skipped (77) without dpkg-deb.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing (install dpkg): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# From a folder of its own, to see that cpack leaves it alone.
mkdir "$work/start"
rm -rf "$build/packages"
(cd "$work/start" && cpack --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
if [ -n "$(ls -A "$work/start")" ]; then
  echo "cpack wrote into the folder it was started from:"; ls -A "$work/start"; exit 1
fi
deb=$(find "$build/packages" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "no package in $build/packages"; cat "$work/cpack.log"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
failed=0
for file in usr/bin/qzload usr/bin/qzinfo usr/bin/qzsim usr/share/man/man1/qzload.1.gz \
            usr/share/man/man1/qzinfo.1.gz usr/share/man/man1/qzsim.1.gz usr/share/man/man5/qzrecord.5.gz \
            usr/share/doc/qzload/copyright usr/share/doc/qzload/changelog.Debian.gz; do
  [ -f "$work/root/$file" ] || { echo "missing from the package: $file"; failed=1; }
done
for program in qzload qzinfo qzsim; do
  if readelf -S "$work/root/usr/bin/$program" 2>/dev/null | grep -q -E '\.symtab|\.debug_'; then
    echo "$program is not stripped"; failed=1
  fi
done
for page in qzload qzinfo qzsim; do
  if ! gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source/docs/$page.1"; then
    echo "$page.1.gz is not the manual page compressed"; failed=1
  fi
done
if ! grep -q 'Copyright (c) 2026 The qzload developers' "$work/root/usr/share/doc/qzload/copyright" ||
   ! grep -q 'MIT' "$work/root/usr/share/doc/qzload/copyright"; then
  echo "the copyright file does not carry the licence"; failed=1
fi
# ---- reproducible: one time for every member, and the same bytes again
date=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 946684800)}
# The ar members' times (seconds, from byte 16 of each 60-byte header),
# then the two tar archives' (as dates to the second).
ar_times() {  # DEB
  local offset=8 size header
  size=$(stat -c %s "$1")
  while [ "$offset" -lt "$size" ]; do
    header=$(tail -c +$((offset + 1)) "$1" | head -c 60)
    echo "$(TZ=UTC date -d "@${header:16:12}" '+%Y-%m-%d %H:%M:%S') (${header:0:16})"
    offset=$((offset + 60 + ${header:48:10} + ${header:48:10} % 2))
  done
}
expected=$(TZ=UTC date -d "@$date" '+%Y-%m-%d %H:%M:%S')
others=$(
  { ar_times "$deb"
    for part in --fsys-tarfile --ctrl-tarfile; do
      dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5, "(" $6 ")" }'
    done
  } | grep -v "^$expected " || true)
[ -z "$others" ] || { echo "members of the package not dated $date ($expected):"; echo "$others"; failed=1; }
(cd "$work/start" && umask 077 && TZ=Asia/Tokyo SOURCE_DATE_EPOCH=$date \
   cpack --config "$build/CPackConfig.cmake" -B "$work/again" >"$work/cpack-again.log" 2>&1) ||
  { cat "$work/cpack-again.log"; exit 1; }
again=$(find "$work/again" -maxdepth 1 -name '*.deb' | head -n 1)
cmp -s "$deb" "$again" || { echo "a second package differs: $(cmp "$deb" "$again")"; failed=1; }

[ "$failed" = 0 ] && echo "package: stripped programs, compressed manual pages, copyright file, reproducible"
exit "$failed"
