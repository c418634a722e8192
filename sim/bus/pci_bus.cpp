/*
 * Answers configuration reads from a table of functions. The setup calls add for each function and
 * then completeSlots, before the first read, because find relies on the multiFunction flags set
 * there. A read passes from read32 to find, which picks the entry, and on to registerOf, which
 * composes the 32-bit value.
 */
#include "sim/bus/pci_bus.h"

namespace qz::sim {

namespace {

constexpr std::uint32_t nothing = 0xFFFFFFFFu;
constexpr std::uint32_t revision = 0x07;
constexpr std::uint32_t multiFunctionHeader = 0x80;
constexpr std::uint32_t isaBridge = 0x060100;

bool sameSlot(const PciAddress& a, const PciAddress& b) { return a.bus == b.bus && a.device == b.device; }

}  // namespace

bool PciBus::add(const PciFunctionSetup& function) {
    if (count_ == maxFunctions) return false;
    functions_[count_++] = function;
    return true;
}

void PciBus::completeSlots() {
    // The bound is taken before bridges are appended; those are function 0 and need no visit.
    const std::uint8_t given = count_;
    for (std::uint8_t i = 0; i < given; ++i) {
        const PciAddress at = functions_[i].address;
        if (at.function == 0) continue;
        PciFunctionSetup* first = nullptr;
        // Searching up to the current count finds a bridge added for an earlier function of the
        // same slot, so no slot gets two.
        for (std::uint8_t j = 0; j < count_; ++j)
            if (sameSlot(functions_[j].address, at) && functions_[j].address.function == 0) first = &functions_[j];
        if (first == nullptr && count_ < maxFunctions) {
            first = &functions_[count_++];
            *first = PciFunctionSetup{};
            first->address = {at.bus, at.device, 0};
            first->classCode = isaBridge;
        }
        if (first != nullptr) first->multiFunction = true;
    }
}

const PciFunctionSetup* PciBus::find(PciAddress at) {
    for (std::uint8_t i = 0; i < count_; ++i) {
        const PciFunctionSetup& f = functions_[i];
        if (sameSlot(f.address, at) && f.address.function == at.function) return &f;
    }
    // Reached only for a function number above 0, since function 0 would have matched above.
    // Reading function 3 of a single-function slot is counted here, then answered or not as the
    // setup chose.
    for (std::uint8_t i = 0; i < count_; ++i) {
        const PciFunctionSetup& f = functions_[i];
        if (sameSlot(f.address, at) && f.address.function == 0 && !f.multiFunction) {
            ++beyondSingle_;
            return f.answersEveryFunction ? &f : nullptr;
        }
    }
    return nullptr;
}

std::uint32_t PciBus::registerOf(const PciFunctionSetup& f, std::uint8_t offset) {
    switch (offset & 0xFC) {
    case 0x00: return std::uint32_t{f.deviceId} << 16 | f.vendor;
    case 0x04: return f.command;
    // Class 0x01018F with revision 0x07 reads as 0x01018F07.
    case 0x08: return (f.classCode & 0xFFFFFF) << 8 | revision;
    case 0x0C: return (f.multiFunction ? multiFunctionHeader : 0) << 16;
    default: break;
    }
    // Offset 0x18 gives BAR 2; 0x28 gives 6, past the last BAR, and reads 0.
    const unsigned bar = ((offset & 0xFC) - 0x10u) / 4;
    return offset >= 0x10 && bar < 6 ? f.bars[bar] : 0;
}

std::uint32_t PciBus::read32(PciAddress at, std::uint8_t offset) {
    ++reads_;
    if (!present_ || at.bus > lastBus_) return nothing;
    const PciFunctionSetup* function = find(at);
    return function != nullptr ? registerOf(*function, offset) : nothing;
}

bool PciBus::mayUse(const NativeChannel& channel) {
    ++asks_;
    return refused_ == 0 || channel.base != refused_;
}

}  // namespace qz::sim
