#include "platform/dos/machine/pci_bios.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint32_t installationCheck = 0xB101;
constexpr std::uint32_t readDword = 0xB10A;
constexpr std::uint32_t signature = 0x20494350;  // "PCI " in EDX
constexpr std::uint32_t nothing = 0xFFFFFFFFu;

}  // namespace

// Asked once, the first time the program wants PCI at all.
void PciBios::ask() {
    if (asked_) return;
    asked_ = true;
    Registers r;
    r.ax = installationCheck;
    // EDI comes back as the protected-mode entry point; the call clobbers it.
    interrupt<0x1A>(r);
    present_ = !r.carry && high8(r.ax) == 0 && r.dx == signature;
    lastBus_ = present_ ? low8(r.cx) : 0;
}

bool PciBios::present() {
    ask();
    return present_;
}

std::uint8_t PciBios::lastBus() {
    ask();
    return lastBus_;
}

std::uint32_t PciBios::read32(PciAddress at, std::uint8_t offset) {
    if (!present()) return nothing;
    std::uint32_t ax = readDword;
    std::uint32_t bx = std::uint32_t{at.bus} << 8 | std::uint32_t(at.device & 0x1F) << 3 | (at.function & 7u);
    std::uint32_t value = 0;
    std::uint32_t di = offset & 0xFCu;
    bool carry = false;
    asm volatile("pushl %%ebp\n\tint $0x1a\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "=c"(value), "+D"(di), "=@ccc"(carry)
                 :
                 : "edx", "esi", "memory", "cc");
    // A failed read is as if no function answered.
    return carry || high8(ax) != 0 ? nothing : value;
}

}  // namespace qz::dos
