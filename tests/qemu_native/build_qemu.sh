#!/usr/bin/env bash
# Builds, once per machine, an x86 emulator that has a PCI IDE controller
# able to run its channels in native mode (the cmd646-ide device), from the
# distribution's own source package of the emulator this machine runs:
# the same version as the installed qemu-system-x86, with that device added
# to the PC's default devices, and with our patches (patches/*.patch: the
# QZ drive's firmware download in ide-cd, switched on by qz=on) applied to
# its IDE emulation. Prints the path of the emulator binary; a build
# already in the cache is reused.
#
#   build_qemu.sh [--cache DIR] [--jobs N]
#
# The cache (default QZ_QEMU_NATIVE_CACHE, else /var/cache/qz-qemu-native
# as root, else ~/.cache/qz-qemu-native) holds one folder per source
# version and build recipe, with the binary and build-info.txt (version,
# build steps, seconds, cores). The source comes through a private apt
# configuration made from this machine's own archive entries: the
# machine's apt setup is not changed. Run the binary with
# -L /usr/share/seabios -L /usr/share/qemu: the distribution's firmware.
#
# Needs apt, dpkg-dev, meson, ninja-build, flex, bison, pkg-config,
# libglib2.0-dev, libpixman-1-dev, zlib1g-dev, libfdt-dev and
# qemu-system-x86 (whose version is the one fetched).
set -euo pipefail
export LC_ALL=C.UTF-8

if [ -n "${QZ_QEMU_NATIVE_CACHE:-}" ]; then
    cache=$QZ_QEMU_NATIVE_CACHE
elif [ "$(id -u)" = 0 ]; then
    cache=/var/cache/qz-qemu-native
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qz-qemu-native
fi
jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --cache) cache="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        -h | --help) sed -n '2,23p' "$0"; exit 0 ;;
        *) echo "build_qemu: unknown argument $1" >&2; exit 2 ;;
    esac
done

say() { echo "build_qemu: $*" >&2; }
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { say "--jobs wants a number of jobs, not \"$jobs\""; exit 2; }

# The recipe: what is added to the PC's device list, our patches to the
# source, and the configure options. Everything not needed to boot the test machines is left out:
# no user-mode targets, tools, docs, user interfaces, network back ends or
# optional libraries, and only the devices the PC and q35 machines select
# themselves, plus the standard VGA the FreeDOS tests show their screen on
# and the virtio disk the Linux medium boots from (tests/boot_media).
devices_added=(CONFIG_IDE_CMD646=y CONFIG_VGA_PCI=y CONFIG_VIRTIO_PCI=y CONFIG_VIRTIO_BLK=y)
configure_options=(--target-list=x86_64-softmmu --without-default-features --without-default-devices
    --enable-tcg --disable-kvm --disable-xen --disable-docs --disable-tools --disable-guest-agent
    --disable-user --disable-linux-user --disable-bsd-user --disable-install-blobs --disable-werror
    --enable-fdt=system --disable-plugins --disable-debug-info --enable-trace-backends=log)

patches=("$(dirname "$0")"/patches/*.patch)
version=$(dpkg-query -W -f='${source:Version}' qemu-system-x86 2>/dev/null || true)
if [ -z "$version" ]; then
    say "qemu-system-x86 is not installed: its version names the source to build"
    exit 1
fi
recipe=$({ printf '%s\n' "${devices_added[@]}" "${configure_options[@]}"; cat "${patches[@]}"; } |
    sha256sum | cut -c1-12)
key="${version//[^A-Za-z0-9.+-]/_}-$recipe"
target="$cache/$key"
binary="$target/qemu-system-x86_64"

usable() {
    [ -x "$binary" ] && "$binary" -device help 2>/dev/null | grep -q '"cmd646-ide"' &&
        "$binary" -device ide-cd,help 2>/dev/null | grep -q '^ *qz='
}

mkdir -p "$cache"
# One build at a time per cache: a second run waits for the first's binary.
exec {lock}>"$cache/.lock"
flock "$lock"
if usable; then
    echo "$binary"
    exit 0
fi

work="$cache/$key.build"
rm -rf "$work" "$target"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/source"
trap 'rm -rf "$work"' EXIT

# The source type added to every archive entry this machine uses, in both
# of apt's formats; the entries themselves, their suites and keys, unchanged.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$list" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list"
done >"$work/apt/parts/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -r "$sources" ] || continue
    # A stanza whose types include deb becomes one of type deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         { n = split($0, line, "\n"); keep = 0; out = ""
           for (i = 1; i <= n; i++) {
               if (line[i] ~ /^#/) continue
               if (line[i] ~ /^Types:/) { keep = line[i] ~ /[[:space:]]deb([[:space:]]|$)/; line[i] = "Types: deb-src" }
               out = out line[i] "\n"
           }
           if (keep) print out }' "$sources"
done >"$work/apt/parts/sources.sources"
apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
    -o Dir::Etc::Preferences=/dev/null -o "Dir::Etc::PreferencesParts=$work/apt/parts")
quiet_apt() { grep -v -e 'unsandboxed' -e '^dpkg-source: info: applying' >&2 || true; }

started=$SECONDS
say "fetching the source of qemu $version"
apt-get "${apt_private[@]}" -qq update 2>&1 | quiet_apt
(cd "$work/source" && apt-get "${apt_private[@]}" -qq source "qemu=$version" 2>&1) | quiet_apt
tree=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qemu-*' | head -n 1)
if [ -z "$tree" ] || [ ! -f "$tree/configs/devices/i386-softmmu/default.mak" ]; then
    say "apt-get source qemu=$version gave no source tree (is the version still in the archive?)"
    exit 1
fi
fetched=$((SECONDS - started))

printf '%s\n' "" "# Added for the tests: a native-mode PCI IDE card, VGA, the virtio disk." "${devices_added[@]}" \
    >>"$tree/configs/devices/i386-softmmu/default.mak"
for patch in "${patches[@]}"; do
    say "applying $(basename "$patch")"
    if ! patch -d "$tree" -p1 --forward --quiet <"$patch" >"$work/patch.log" 2>&1; then
        cat "$work/patch.log" >&2
        say "$(basename "$patch") does not apply to qemu $version"
        exit 1
    fi
done
say "configuring and building with $jobs jobs (log: $work/build.log, kept on failure)"
started=$SECONDS
if ! (cd "$tree" && mkdir -p build && cd build &&
    ../configure "${configure_options[@]}" && ninja -j "$jobs" qemu-system-x86_64) >"$work/build.log" 2>&1; then
    cp "$work/build.log" "$cache/$key.failed.log"
    tail -n 30 "$work/build.log" >&2
    say "the build failed: $cache/$key.failed.log"
    exit 1
fi
built=$((SECONDS - started))
steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/build.log" | tail -n 1 | sed 's/.*\///; s/\]//')

mkdir -p "$target.part"
install -m 755 "$tree/build/qemu-system-x86_64" "$target.part/"
{
    echo "source: qemu $version"
    echo "devices added: ${devices_added[*]}"
    echo "patches: $(for patch in "${patches[@]}"; do basename "$patch"; done | paste -sd ' ')"
    echo "configure: ${configure_options[*]}"
    echo "fetched in: $fetched s"
    echo "built in: $built s, $steps build steps, $jobs jobs, $(nproc) cores"
} >"$target.part/build-info.txt"
mv "$target.part" "$target"
say "built in $built s ($steps build steps, $jobs jobs); source fetched in $fetched s"
usable || { say "the binary built has no cmd646-ide device or no qz property of ide-cd"; exit 1; }
echo "$binary"
