# shellcheck shell=bash
# What make-boot-image and make-dos-floppy share: the packages they need,
# the programs they build from this checkout, and the check of the firmware
# image. Sourced; the caller sets `tool` (its name, for messages).
#
# QZ_MEDIA_BUILD names the build folder of the programs (default
# build/media in the checkout); a build already there is brought up to date.

media_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
media_build="${QZ_MEDIA_BUILD:-$media_root/build/media}"

say() { echo "$tool: $*"; }
refuse() {
    echo "$tool: $*" >&2
    exit 1
}

# shellcheck source=../lib/packages.sh
source "$media_root/scripts/lib/packages.sh"

# Installs the Debian packages that are missing (as root, or through sudo),
# saying which and why; when that cannot be done, says the command instead.
need_packages() {  # PURPOSE PACKAGE...
    local purpose="$1" missing
    shift
    missing=$(missing_packages "$@" | tr '\n' ' ')
    missing=${missing% }
    [ -n "$missing" ] || return 0
    say "missing Debian packages for $purpose: $missing"
    install_packages "$@" || refuse "could not install $missing (as root: apt-get install $missing)"
}

# Builds the given targets of this checkout, statically linked, in the
# media build folder.
build_programs() {  # TARGET...
    need_packages "building the programs" cmake make g++
    local log="$media_build/build.log"
    mkdir -p "$media_build"
    say "building $* in $media_build"
    { cmake -S "$media_root" -B "$media_build" -DCMAKE_BUILD_TYPE=Release -DQZ_STATIC=ON -DQZ_TESTS=OFF &&
        cmake --build "$media_build" -j8 --target "$@"; } >"$log" 2>&1 ||
        { tail -n 30 "$log" >&2; refuse "the build failed (whole log: $log)"; }
}

# Checks the image as the flasher would and says what the operator can
# compare with the maker's figures. Sets image_name (the flasher's
# argument), image_code and image_sha256.
check_image() {  # IMAGE
    local image="$1" line
    [ -f "$image" ] || refuse "$image: no such file"
    build_programs qzimage
    line="$("$media_build/tools/qzimage/qzimage" "$image" 2>&1)" || refuse "refused ${line#qzimage: }"
    read -r image_name image_code _ <<<"$line"
    image_sha256="$(sha256sum <"$image" | cut -d' ' -f1)"
    say "image $image_name.QZF, 61440 bytes"
    say "  checksum code $image_code (the flasher's screen shows it after sending the image)"
    say "  SHA-256 $image_sha256"
    say "  compare both with the figures the drive's maker published before you flash"
}

# The output may not be the input, and must not be a device by accident.
check_output() {  # OUTPUT INPUT...
    local output="$1" input
    shift
    [ -n "$output" ] || refuse "no output file given"
    [ ! -e "$output" ] || [ -f "$output" ] || refuse "$output exists and is not a plain file; write the image to a file, then to the stick"
    for input in "$@"; do
        [ ! "$output" -ef "$input" ] || refuse "$output is also an input file"
    done
}
