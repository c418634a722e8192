// qzsim's PCI IDE controllers on the command line:
//
//     --pci-ide BUS:DEV.FN[,KEY=VALUE]...
//
// with the keys
//
//     class=HHHH        class and subclass (default 0101, IDE)
//     progif=HH         programming interface (default 8f: both channels native)
//     command=HHHH      command register (default 0005: I/O space on)
//     bar0=HHHHHHHH ... bar5=...  a base address register as it reads, bit 0
//                       set for an I/O BAR (default: the primary task file
//                       at 1000 + 40 x n, its control block 10 above, the
//                       secondary 20 above, its control block 30 above, for
//                       the n-th controller counted from 0)
//     primary-master=KIND, primary-slave=, secondary-master=, secondary-slave=
//                       a device on the controller's channel: qz (the QZ
//                       drive, which then sits nowhere else), cdrom or disk
//
// Without --pci-ide the machine has no PCI configuration mechanism at all.
// Freestanding, like the rest of the options.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/machine.h"

namespace qz::qzsim {

struct PciIdeOption {
    sim::PciFunctionSetup function;
    sim::DeviceKind kinds[sim::positionCount] = {};
};

// Parses one --pci-ide value into `option`, for the controller counted
// `index` from 0. On a bad value returns false with `why` naming what is
// wrong (a text without the option's name).
bool parsePciIde(const char* text, std::uint8_t index, PciIdeOption& option, const char*& why);

// The position of the QZ drive on a controller: true with the controller
// and the position when one option places it there.
bool pciQzPlace(const PciIdeOption* options, std::uint8_t count, std::uint8_t& controller,
                sim::Position& position);

// False with `why` when the controllers cannot stand together: two at one
// address, the QZ drive placed twice.
bool checkPciIde(const PciIdeOption* options, std::uint8_t count, const char*& why);

}  // namespace qz::qzsim
