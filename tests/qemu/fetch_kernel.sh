#!/usr/bin/env bash
# Fetches the distribution's current kernel package (the versioned package
# behind linux-image-amd64) into CACHE and unpacks it there, without
# installing it on this machine. Prints the folder it unpacked to, which
# holds boot/vmlinuz-* and lib/modules/*.
#
#   fetch_kernel.sh CACHE
set -euo pipefail
cache="$1"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"

package="$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1)"
if [ -z "$package" ]; then
    echo "fetch_kernel: apt-cache names no kernel behind linux-image-amd64 (run apt-get update)" >&2
    exit 1
fi

tree="$cache/$package"
if [ ! -d "$tree/boot" ]; then
    rm -rf "$tree.part"
    mkdir -p "$tree.part"
    (cd "$cache" && apt-get download -qq "$package" 2>&1 | grep -v 'unsandboxed' >&2 || true)
    dpkg-deb -x "$cache/${package}"_*.deb "$tree.part"
    rm -f "$cache/${package}"_*.deb
    mv "$tree.part" "$tree"
fi
echo "$tree"
