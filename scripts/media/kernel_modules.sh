# shellcheck shell=bash
# The kernel modules of the flashing medium: what a USB keyboard needs, and
# nothing that drives storage. Sourced by make-boot-image.
#
# The PS/2 keyboard drivers are built into the kernel; the USB host
# controllers and the HID drivers are modules. No storage module (IDE,
# SATA, SCSI, USB storage) is ever put on the medium, and the medium has no
# module loader: no kernel driver can take the IDE channels.

keyboard_modules=(xhci-pci ehci-pci ohci-pci uhci-hcd usbhid hid-generic)

# A module's dependencies, from its own .modinfo section (the unpacked
# kernel package has no modules.dep).
module_depends() {  # FILE
    objcopy -O binary -j .modinfo "$1" /dev/stdout 2>/dev/null | tr '\0' '\n' |
        sed -n 's/^depends=//p' | tr ',' ' '
}

module_file() {  # MODULES_DIR NAME
    local name="$2"
    find "$1/kernel" \( -name "$name.ko" -o -name "${name//-/_}.ko" -o -name "${name//_/-}.ko" \) | head -n 1
}

# Prints the module files to load, each after the modules it needs.
modules_in_load_order() {  # MODULES_DIR NAME...
    local dir="$1"
    shift
    local -A placed=()
    place() {
        local name="$1" file dependency
        [ -z "${placed[$name]:-}" ] || return 0
        placed[$name]=1
        file="$(module_file "$dir" "$name")"
        if [ -z "$file" ]; then
            grep -q -E "/${name//[-_]/[-_]}\.ko$" "$dir/modules.builtin" 2>/dev/null && return 0
            echo "no module $name in $dir, and it is not built in" >&2
            return 1
        fi
        for dependency in $(module_depends "$file"); do place "$dependency" || return 1; done
        echo "$file"
    }
    local name
    for name in "$@"; do place "$name" || return 1; done
}

# Storage drivers must never reach the medium: a last look at the list.
is_storage_module() {  # FILE
    case "$1" in
        */drivers/ata/* | */drivers/scsi/* | */drivers/usb/storage/* | */drivers/block/* | */drivers/ide/* | */drivers/nvme/*) return 0 ;;
    esac
    return 1
}
