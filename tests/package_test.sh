#!/usr/bin/env bash
# The Debian package as cpack builds it: the programs stripped, the manual
# pages compressed, the licence in the copyright file, and nothing written
# outside the build folder (it goes to BUILD_DIR/packages). Skipped (77) without dpkg-deb.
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
[ "$failed" = 0 ] && echo "package: stripped programs, compressed manual pages, copyright file"
exit "$failed"
