// PCI configuration space through the PCI BIOS, in real mode: INT 1Ah
// function B101h says whether it is there (EDX "PCI ", carry clear, AH 0)
// and which bus is the last; B10Ah reads a dword. The dword read is used
// for every register, since the BIOS's search by class code matches the
// programming interface exactly and would miss a controller whose channels
// run in another mode. A PC without a PCI BIOS has no native channels.
#pragma once

#include "platform/platform.h"

namespace qz::dos {

class PciBios final : public PciConfiguration {
public:
    bool present() override;
    std::uint8_t lastBus() override;
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;

private:
    void ask();

    bool asked_ = false;
    bool present_ = false;
    std::uint8_t lastBus_ = 0;
};

}  // namespace qz::dos
