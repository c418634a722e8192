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
// machine. Every position holds at most one device of the kinds below; the
// devices power on when the machine is built.
#pragma once

#include <cstdint>

#include "sim/ata_disk.h"
#include "sim/bus.h"
#include "sim/other_cdrom.h"
#include "sim/qz_drive.h"
#include "sim/scripted_keyboard.h"
#include "sim/virtual_clock.h"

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

struct MachineSetup {
    PositionSetup positions[positionCount];

    PositionSetup& at(Position p) { return positions[static_cast<std::uint8_t>(p)]; }
    const PositionSetup& at(Position p) const { return positions[static_cast<std::uint8_t>(p)]; }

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
    VirtualClock& clock() { return clock_; }
    ScriptedKeyboard& keyboard() { return keyboard_; }

    DeviceKind kind(Position p) const { return kinds_[static_cast<std::uint8_t>(p)]; }
    QzDrive& qz(Position p) { return slots_[static_cast<std::uint8_t>(p)].qz; }
    OtherCdrom& cdrom(Position p) { return slots_[static_cast<std::uint8_t>(p)].cdrom; }
    AtaDisk& disk(Position p) { return slots_[static_cast<std::uint8_t>(p)].disk; }
    // The first QZ drive, counting primary master first; null when none.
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

    Device* build(Position position, const PositionSetup& setup);

    VirtualClock clock_;
    Bus bus_{clock_};
    ScriptedKeyboard keyboard_{clock_};
    Slot slots_[positionCount] = {clock_, clock_, clock_, clock_};
    DeviceKind kinds_[positionCount] = {};
};

}  // namespace qz::sim
