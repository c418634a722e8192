// When no drive answers at the legacy IDE ports (0x1F0 and 0x170), the PCI
// configuration often shows why: the SATA controller runs in AHCI (or RAID)
// mode, or the IDE controller runs a channel in native PCI mode, where its
// ports lie elsewhere. These read that from a sysfs tree of PCI devices and
// turn it into lines for the operator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/ports/sysfs_pci.h"

namespace qz::linux_host {

// One PCI function: its address ("0000:00:1f.2"), its 24-bit class code
// (base class, subclass, programming interface) and the name of the
// kernel driver bound to it, empty when none is.
struct PciFunction {
    std::string address;
    std::uint32_t classCode;
    std::string driver = {};
};

// Every function under devicesDir (as /sys/bus/pci/devices) whose class
// file reads as a class code, in the order of their addresses. A tree that
// cannot be read gives none.
std::vector<PciFunction> readPciFunctions(const std::string& devicesDir);

// The lines (each ending in a line feed, each starting "program: ") that
// say which controllers keep the drive from the legacy ports and what to
// do about it; empty when the configuration shows no such reason. A
// native channel that was probed (in `probed`) is named as probed, with
// no advice to change its mode; nor is a controller that a kernel driver
// holds given that advice (an add-in card has no other mode): the driver
// is named, to be unbound or blacklisted.
std::string legacyPortHint(const std::vector<PciFunction>& functions, const std::string& program,
                           const std::vector<GrantedChannel>& probed = {});

// The same, read from the running system and written on standard error
// in rows that fit the console.
void tellLegacyPortHint(const std::string& program, const std::vector<GrantedChannel>& probed = {});

}  // namespace qz::linux_host
