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

# The build folder must be ours to write: a log that cannot be written
# would leave an older build's log to be shown as this build's.
check_build_folder() {
    local owner
    mkdir -p "$media_build" 2>/dev/null ||
        refuse "cannot make the build folder $media_build (QZ_MEDIA_BUILD names another)"
    owner="$(stat -c %U "$media_build")"
    [ -w "$media_build" ] && [ -x "$media_build" ] ||
        refuse "cannot write in the build folder $media_build (owned by $owner; QZ_MEDIA_BUILD names another)"
}

# Builds the given targets of this checkout, statically linked, in the
# media build folder.
build_programs() {  # TARGET...
    need_packages "building the programs" cmake make g++
    check_build_folder
    local log="$media_build/build.log"
    { rm -f "$log" && : >"$log"; } 2>/dev/null || refuse "cannot write the build log $log"
    say "building $* in $media_build"
    { cmake -S "$media_root" -B "$media_build" -DCMAKE_BUILD_TYPE=Release -DQZ_STATIC=ON -DQZ_TESTS=OFF &&
        cmake --build "$media_build" -j8 --target "$@"; } >"$log" 2>&1 ||
        { tail -n 30 "$log" >&2; refuse "the build of $* failed: the lines above are the end of its log $log"; }
}

# The scripts take no option but --help: any other argument that begins
# with "-" is refused as an option, with the usage (exit 2), not looked
# for as a file. A file whose name begins so is given as ./NAME.
refuse_unknown_options() {  # ARGUMENT...
    local argument
    for argument in "$@"; do
        case "$argument" in
            -?*)
                echo "$tool: unknown option $argument (a file named so: ./$argument)" >&2
                usage >&2
                exit 2 ;;
        esac
    done
}

# An input is a plain file; a folder or a device is named for what it is.
check_input_file() {  # FILE
    [ ! -d "$1" ] || refuse "$1 is a folder, not a file"
    [ -e "$1" ] || refuse "$1: no such file"
    [ -f "$1" ] || refuse "$1 is not a plain file"
}

# Checks the image as the flasher would and says what the operator can
# compare with the maker's figures. Sets image_name (the flasher's
# argument), image_code and image_sha256.
check_image() {  # IMAGE
    local image="$1" line size
    check_input_file "$image"
    build_programs qzimage
    if ! line="$("$media_build/tools/qzimage/qzimage" "$image" 2>&1)"; then
        size="$(stat -L -c %s -- "$image")"
        [ "$size" = 61440 ] || line="$line: it has $size bytes"
        refuse "refused ${line#qzimage: }"
    fi
    read -r image_name image_code _ <<<"$line"
    image_sha256="$(sha256sum <"$image" | cut -d' ' -f1)"
    say "image $image_name.QZF, 61440 bytes"
    say "  checksum code $image_code (the flasher's screen shows it after sending the image)"
    say "  SHA-256 $image_sha256"
    say "  compare both with the figures the drive's maker published before you flash"
}

# The date of every file on the medium, so that the same inputs give the
# same bytes: SOURCE_DATE_EPOCH where it is set, else the time of this
# checkout's last commit, else the first day of 2000.
media_date() {
    local date="${SOURCE_DATE_EPOCH:-}"
    if [ -z "$date" ]; then
        date="$(git -C "$media_root" log -1 --format=%ct 2>/dev/null || true)"
    fi
    case "$date" in
        '' ) date=946684800 ;;
        *[!0-9]*) refuse "SOURCE_DATE_EPOCH is \"$date\", not a number of seconds" ;;
    esac
    # FAT file systems begin in 1980.
    [ "$date" -ge 315532800 ] || date=315532800
    echo "$date"
}

# Where the medium goes must be writable before the long work begins: its
# folder exists and takes files, and the name is no folder or device.
# MEDIUM says where the file is written afterwards ("a USB stick").
check_output_place() {  # OUTPUT MEDIUM
    local output="$1" folder
    [ -n "$output" ] || refuse "no output file given"
    folder="$(dirname -- "$output")"
    [ ! -d "$output" ] || refuse "$output is a folder; name the file to write in it"
    [ ! -e "$output" ] || [ -f "$output" ] ||
        refuse "$output exists and is not a plain file; write the image to a file, then to $2"
    [ -d "$folder" ] || refuse "cannot write $output: there is no folder $folder"
    [ -w "$folder" ] && [ -x "$folder" ] || refuse "cannot write $output: the folder $folder is not writable"
    [ ! -e "$output" ] || [ -w "$output" ] || refuse "cannot write $output: the file is not writable"
}

# The output may not be an input either.
check_output() {  # OUTPUT MEDIUM INPUT...
    local output="$1" medium="$2" input
    shift 2
    check_output_place "$output" "$medium"
    for input in "$@"; do
        [ ! "$output" -ef "$input" ] || refuse "$output is also an input file"
    done
}

# Before the long work: the output named, or the current folder where the
# default name goes.
check_output_early() {  # OUTPUT_OR_EMPTY MEDIUM
    if [ -n "$1" ]; then
        check_output_place "$1" "$2"
    else
        [ -w . ] && [ -x . ] || refuse "cannot write the medium in the current folder $(pwd)"
    fi
}
