// A whole simulated PC as the program meets it: the IDE bus with its
// devices, the virtual clock and a scripted keyboard.
//
// Building a scenario:
//
//     sim::MachineSetup setup = sim::MachineSetup::qzAt(sim::Position::primaryMaster);
//     setup.at(sim::Position::secondaryMaster).kind = sim::DeviceKind::cdrom;
//     setup.at(sim::Position::primaryMaster).qz.fault = sim::Fault::verify;
//     sim::Machine machine(setup);
//     machine.keyboard().add(4000, 27);   // Esc at 4 s of virtual time
//     machine.setTrace(&log);             // a sim::TraceLog (host_trace.h)
//     // hand machine.bus(), machine.clock(), machine.keyboard() to the run
//
// MachineSetup::bootLoader() puts a QZ drive in boot-loader mode at the
// secondary slave, the only position where that mode exists; a boot-loader
// request at any other position is refused by check() and ignored by the
// machine. PCI IDE controllers are added to the setup with their devices
// (addController); their channels decode at the ports of their base
// address registers. Every position holds at most one device of the kinds below; the
// devices power on when the machine is built.
#pragma once

#include <cstdint>

#include "sim/drives/ata_disk.h"
#include "sim/bus/bus.h"
#include "sim/drives/other_cdrom.h"
#include "sim/bus/pci_bus.h"
#include "sim/drives/qz_drive.h"
#include "sim/console/scripted_keyboard.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

enum class Position : std::uint8_t { primaryMaster, primarySlave, secondaryMaster, secondarySlave };
enum class DeviceKind : std::uint8_t { none, qz, cdrom, disk };

constexpr std::uint8_t positionCount = 4;
constexpr std::uint8_t channelOf(Position p) { return static_cast<std::uint8_t>(p) >> 1; }  // 0 primary
constexpr std::uint8_t slotOf(Position p) { return static_cast<std::uint8_t>(p) & 1; }      // 0 master

// Names as the simulator's command line spells them.
const char* positionName(Position position);  // "primary-master" ...
const char* kindName(DeviceKind kind);        // "none", "qz", "cdrom", "disk"
bool parsePosition(const char* name, Position& position);
bool parseKind(const char* name, DeviceKind& kind);

struct PositionSetup {
    DeviceKind kind = DeviceKind::none;
    QzDriveSetup qz;                    // when kind is qz
    const char* cdromModel = nullptr;   // when kind is cdrom; null: its own
};

// A PCI IDE controller: its configuration, and the devices on its two
// channels (the positions named as on the legacy channels).
struct PciControllerSetup {
    PciFunctionSetup function;
    PositionSetup positions[positionCount];

    PositionSetup& at(Position p) { return positions[static_cast<std::uint8_t>(p)]; }
    const PositionSetup& at(Position p) const { return positions[static_cast<std::uint8_t>(p)]; }
    // The task file's first port of a channel (0 primary), when its base
    // address register is an I/O BAR with an address; 0 otherwise.
    std::uint16_t channelBase(std::uint8_t channel) const;
    // Why no real machine holds this controller so, or nullptr.
    const char* problem() const;
};

constexpr std::uint8_t maxPciControllers = 4;
// Devices on all the controllers' channels together.
constexpr std::uint8_t maxPciDevices = 4;

struct MachineSetup {
    PositionSetup positions[positionCount];
    // A PCI configuration mechanism (a PCI BIOS, a kernel's view of it).
    bool pciPresent = true;
    PciControllerSetup controllers[maxPciControllers];
    std::uint8_t controllerCount = 0;

    PositionSetup& at(Position p) { return positions[static_cast<std::uint8_t>(p)]; }
    const PositionSetup& at(Position p) const { return positions[static_cast<std::uint8_t>(p)]; }

    // Adds a controller and returns it; null when there is no room.
    PciControllerSetup* addController(const PciFunctionSetup& function);

    // A QZ drive in user mode at one position, nothing elsewhere.
    static MachineSetup qzAt(Position position, const QzDriveSetup& drive = {});
    // A QZ drive in boot-loader mode at the secondary slave.
    static MachineSetup bootLoader(const QzDriveSetup& drive = {});

    // False, with a reason, for a setup that no real machine can be in.
    bool check(const char*& why) const;
};

class Machine {
public:
    explicit Machine(const MachineSetup& setup);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Bus& bus() { return bus_; }
    PciBus& pci() { return pci_; }
    VirtualClock& clock() { return clock_; }
    ScriptedKeyboard& keyboard() { return keyboard_; }

    DeviceKind kind(Position p) const { return kinds_[static_cast<std::uint8_t>(p)]; }
    QzDrive& qz(Position p) { return slots_[static_cast<std::uint8_t>(p)].qz; }
    OtherCdrom& cdrom(Position p) { return slots_[static_cast<std::uint8_t>(p)].cdrom; }
    AtaDisk& disk(Position p) { return slots_[static_cast<std::uint8_t>(p)].disk; }
    // A position on a PCI controller, counted in setup order. qz() only
    // where kind() says qz.
    DeviceKind kind(std::uint8_t controller, Position p) const;
    QzDrive& qz(std::uint8_t controller, Position p) { return pciSlots_[pciSlotOf_[pciIndex(controller, p)]].qz; }
    // The bus channel of a controller's channel (0 primary), or
    // Bus::noChannel when it has no ports on the bus.
    std::uint8_t busChannel(std::uint8_t controller, std::uint8_t channel) const {
        return pciChannels_[(controller % maxPciControllers) * 2 + (channel & 1)];
    }
    // The first QZ drive, counting primary master first and the legacy
    // channels before the controllers; null when none.
    QzDrive* qzDrive();

    // One sink for the bus, the clock and the keyboard.
    void setTrace(TraceSink* trace);

private:
    struct Slot {
        Slot(const VirtualClock& clock) : qz(clock), cdrom(clock), disk(clock) {}
        QzDrive qz;
        OtherCdrom cdrom;
        AtaDisk disk;
    };

    static Device* build(Slot& slot, Position position, const PositionSetup& setup);
    void buildController(std::uint8_t index, const PciControllerSetup& setup);
    static std::uint8_t pciIndex(std::uint8_t controller, Position p) {
        return static_cast<std::uint8_t>((controller % maxPciControllers) * positionCount + static_cast<std::uint8_t>(p));
    }

    VirtualClock clock_;
    Bus bus_{clock_};
    PciBus pci_;
    ScriptedKeyboard keyboard_{clock_};
    Slot slots_[positionCount] = {clock_, clock_, clock_, clock_};
    DeviceKind kinds_[positionCount] = {};
    // The devices on PCI channels, in the order they were built; each
    // position's slot in pciSlotOf_ (noSlot where none sits).
    static constexpr std::uint8_t noSlot = 0xFF;
    Slot pciSlots_[maxPciDevices] = {clock_, clock_, clock_, clock_};
    std::uint8_t pciSlotCount_ = 0;
    std::uint8_t pciSlotOf_[maxPciControllers * positionCount] = {noSlot, noSlot, noSlot, noSlot, noSlot, noSlot,
                                                                  noSlot, noSlot, noSlot, noSlot, noSlot, noSlot,
                                                                  noSlot, noSlot, noSlot, noSlot};
    DeviceKind pciKinds_[maxPciControllers * positionCount] = {};
    std::uint8_t pciChannels_[maxPciControllers * 2] = {Bus::noChannel, Bus::noChannel, Bus::noChannel,
                                                        Bus::noChannel, Bus::noChannel, Bus::noChannel,
                                                        Bus::noChannel, Bus::noChannel};
};

}  // namespace qz::sim
