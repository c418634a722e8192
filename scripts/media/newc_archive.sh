# shellcheck shell=bash
# The initramfs of make-boot-image as a cpio archive in the kernel's "newc"
# form, written so that the same tree always gives the same bytes: entries
# in byte order of their names, numbered from 1, owned by root, all dated
# the medium's one date. (A general archiver records the build machine's
# inode numbers and owners.) Sourced by make-boot-image.

newc_header() {  # INODE MODE NLINK DATE SIZE NAME
    # magic, inode, mode, uid, gid, nlink, mtime, size, dev major and
    # minor, rdev major and minor, name size with its NUL, checksum
    printf '070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X' \
        "$1" "$2" 0 0 "$3" "$4" "$5" 0 0 0 0 $((${#6} + 1)) 0
    printf '%s\0' "$6"
    newc_pad $((110 + ${#6} + 1))
}

newc_pad() {  # LENGTH: up to the next multiple of four
    head -c $(((4 - $1 % 4) % 4)) /dev/zero
}

# Writes the archive of the tree in FOLDER on standard output.
write_newc() {  # FOLDER DATE
    local folder="$1" date="$2" inode=0 name path mode size target
    while IFS= read -r -d '' name; do
        inode=$((inode + 1))
        path="$folder/$name"
        mode=$((8#$(stat -c %a "$path")))
        if [ -L "$path" ]; then
            target="$(readlink "$path")"
            newc_header $inode $((8#120000 | 8#777)) 1 "$date" ${#target} "$name"
            printf '%s' "$target"
            newc_pad ${#target}
        elif [ -d "$path" ]; then
            newc_header $inode $((8#040000 | mode)) 2 "$date" 0 "$name"
        elif [ -f "$path" ]; then
            size="$(stat -c %s "$path")"
            newc_header $inode $((8#100000 | mode)) 1 "$date" "$size" "$name"
            cat "$path"
            newc_pad "$size"
        else
            refuse "the initramfs holds $name, which is neither a file, a folder nor a link"
        fi
    done < <(cd "$folder" && find . -mindepth 1 -printf '%P\0' | LC_ALL=C sort -z)
    newc_header 0 0 1 0 0 "TRAILER!!!"
}
