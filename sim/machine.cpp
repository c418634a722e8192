/*
 * Describes a simulated PC and builds it. The setup functions fill a MachineSetup, check() tells
 * whether a real machine could be like that, and the Machine constructor configures the chosen
 * devices and attaches them to the bus. The constructor does not call check(): it silently drops a
 * misplaced boot-loader request or surplus PCI devices, so a caller who wants the reason must ask
 * check() first. The devices live in the Machine's own slots, and the bus is handed pointers to
 * them.
 */
#include "sim/machine.h"

#include "run/text/plain_text.h"

namespace qz::sim {

namespace {

// Indexed by Position and, below, by DeviceKind, so both tables must keep the order of their
// enums.
const char* const positionNames[positionCount] = {
    "primary-master", "primary-slave", "secondary-master", "secondary-slave"};
const char* const kindNames[] = {"none", "qz", "cdrom", "disk"};
constexpr std::uint8_t kindCount = sizeof(kindNames) / sizeof(kindNames[0]);

}  // namespace

const char* positionName(Position position) {
    return positionNames[static_cast<std::uint8_t>(position) & 3];
}

const char* kindName(DeviceKind kind) {
    const auto index = static_cast<std::uint8_t>(kind);
    return index < kindCount ? kindNames[index] : "?";
}

bool parsePosition(const char* name, Position& position) {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        if (sameText(positionNames[i], name)) {
            position = static_cast<Position>(i);
            return true;
        }
    }
    return false;
}

bool parseKind(const char* name, DeviceKind& kind) {
    for (std::uint8_t i = 0; i < kindCount; ++i) {
        if (sameText(kindNames[i], name)) {
            kind = static_cast<DeviceKind>(i);
            return true;
        }
    }
    return false;
}

MachineSetup MachineSetup::qzAt(Position position, const QzDriveSetup& drive) {
    MachineSetup setup;
    setup.at(position).kind = DeviceKind::qz;
    setup.at(position).qz = drive;
    return setup;
}

MachineSetup MachineSetup::bootLoader(const QzDriveSetup& drive) {
    MachineSetup setup = qzAt(Position::secondarySlave, drive);
    setup.at(Position::secondarySlave).qz.bootLoader = true;
    return setup;
}

// Base address registers 0 and 2 hold the task file ports of the two channels. Bit 0 marks an I/O
// address, and the low two bits are not part of the address: 0xC001 gives 0xC000. Above 0xFFF8 the
// eight ports would run past 16 bits.
std::uint16_t PciControllerSetup::channelBase(std::uint8_t channel) const {
    const std::uint32_t bar = function.bars[(channel & 1) * 2];
    const std::uint32_t base = bar & ~std::uint32_t{3};
    if ((bar & 1) == 0 || base == 0 || base > 0xFFF8) return 0;
    return static_cast<std::uint16_t>(base);
}

// The pointer leads into this setup's own array: changes made through it do not reach a copy of
// the setup, and it is valid only while this setup exists.
PciControllerSetup* MachineSetup::addController(const PciFunctionSetup& function) {
    if (controllerCount == maxPciControllers) return nullptr;
    PciControllerSetup& controller = controllers[controllerCount++];
    controller = PciControllerSetup{};
    controller.function = function;
    return &controller;
}

namespace {

constexpr std::uint16_t legacyBases[] = {Bus::primaryBase, Bus::secondaryBase};

// Two ranges of eight ports overlap when each starts before the other ends: a base 4 above a
// legacy base does, one 8 above does not. Base 0 means no ports.
bool overlapsLegacy(std::uint16_t base) {
    for (const std::uint16_t legacy : legacyBases)
        if (base != 0 && base < legacy + 8 && legacy < base + 8) return true;
    return false;
}

bool holdsDevices(const PciControllerSetup& controller, std::uint8_t channel) {
    return controller.positions[channel * 2].kind != DeviceKind::none ||
           controller.positions[channel * 2 + 1].kind != DeviceKind::none;
}

}  // namespace

bool MachineSetup::check(const char*& why) const {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        const PositionSetup& p = positions[i];
        if (p.kind == DeviceKind::qz && p.qz.bootLoader &&
            static_cast<Position>(i) != Position::secondarySlave) {
            why = "the boot-loader mode exists only at the secondary slave";
            return false;
        }
    }
    std::uint8_t devices = 0;
    for (std::uint8_t c = 0; c < controllerCount; ++c) {
        if (const char* problem = controllers[c].problem()) {
            why = problem;
            return false;
        }
        for (const PositionSetup& p : controllers[c].positions)
            if (p.kind != DeviceKind::none) ++devices;
    }
    if (devices > maxPciDevices) {
        // The text spells out the number, so it must change with maxPciDevices.
        why = "more than 4 devices on PCI channels";
        return false;
    }
    // `why` is set on success too, so the caller can print it either way.
    why = "";
    return true;
}

const char* PciControllerSetup::problem() const {
    for (const PositionSetup& p : positions) {
        if (p.kind == DeviceKind::qz && p.qz.bootLoader) return "the boot-loader mode exists only at the legacy secondary slave";
    }
    for (std::uint8_t channel = 0; channel < 2; ++channel) {
        // An empty channel may sit at legacy ports; only devices on it make this a problem.
        if (holdsDevices(*this, channel) && overlapsLegacy(channelBase(channel)))
            return "a PCI channel at a legacy channel's ports is that channel: put its devices there";
    }
    return nullptr;
}

Machine::Machine(const MachineSetup& setup) {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        const auto position = static_cast<Position>(i);
        kinds_[i] = setup.positions[i].kind;
        bus_.attach(channelOf(position), slotOf(position), build(slots_[i], position, setup.positions[i]));
    }
    pci_.setPresent(setup.pciPresent);
    // The second bound keeps the loop inside the array, since controllerCount is a public field
    // that can be set by hand.
    for (std::uint8_t c = 0; c < setup.controllerCount && c < maxPciControllers; ++c)
        buildController(c, setup.controllers[c]);
    pci_.completeSlots();
}

DeviceKind Machine::kind(std::uint8_t controller, Position p) const {
    return pciKinds_[pciIndex(controller, p)];
}

void Machine::buildController(std::uint8_t index, const PciControllerSetup& setup) {
    pci_.add(setup.function);
    for (std::uint8_t channel = 0; channel < 2; ++channel) {
        const std::uint16_t base = setup.channelBase(channel);
        // Without an I/O base the channel gets no ports: its devices are not built, kind() says
        // none and busChannel() gives Bus::noChannel.
        if (base == 0) continue;
        const std::uint8_t onBus = bus_.addChannel(base);
        pciChannels_[index * 2 + channel] = onBus;
        for (std::uint8_t slot = 0; slot < 2; ++slot) {
            const auto position = static_cast<Position>(channel * 2 + slot);
            const std::uint8_t i = pciIndex(index, position);
            // Slots go out in build order: with one device at controller 0's secondary master and
            // one at controller 1's primary master, indexes 2 and 4 get slots 0 and 1. Once the
            // slots are used up, further devices are left out and their kind stays none.
            if (setup.at(position).kind == DeviceKind::none || pciSlotCount_ == maxPciDevices) continue;
            pciKinds_[i] = setup.at(position).kind;
            pciSlotOf_[i] = pciSlotCount_++;
            // Never in boot-loader mode: that exists at the legacy secondary slave only.
            PositionSetup device = setup.at(position);
            device.qz.bootLoader = false;
            bus_.attach(onBus, slot, build(pciSlots_[pciSlotOf_[i]], Position::primaryMaster, device));
        }
    }
}

// A slot already contains one device of each kind; this configures the chosen one and returns a
// pointer into the slot. Nothing is allocated, and the pointer is valid only while the Machine
// exists.
Device* Machine::build(Slot& slot, Position position, const PositionSetup& setup) {
    switch (setup.kind) {
    case DeviceKind::qz: {
        QzDriveSetup drive = setup.qz;
        if (position != Position::secondarySlave) drive.bootLoader = false;
        slot.qz.configure(drive);
        return &slot.qz;
    }
    case DeviceKind::cdrom:
        slot.cdrom.configure(setup.cdromModel != nullptr ? setup.cdromModel : OtherCdrom::defaultModel);
        return &slot.cdrom;
    case DeviceKind::disk:
        slot.disk.configure();
        return &slot.disk;
    default:
        return nullptr;
    }
}

QzDrive* Machine::qzDrive() {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        if (kinds_[i] == DeviceKind::qz) return &slots_[i].qz;
    }
    // pciKinds_ and pciSlotOf_ are set together, so a position of kind qz has a real slot number
    // here, not noSlot.
    for (std::uint8_t i = 0; i < maxPciControllers * positionCount; ++i) {
        if (pciKinds_[i] == DeviceKind::qz) return &pciSlots_[pciSlotOf_[i]].qz;
    }
    return nullptr;
}

void Machine::setTrace(TraceSink* trace) {
    clock_.setTrace(trace);
    bus_.setTrace(trace);
    keyboard_.setTrace(trace);
}

}  // namespace qz::sim
