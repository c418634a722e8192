#include "sim/machine.h"

namespace qz::sim {

namespace {

const char* const positionNames[positionCount] = {
    "primary-master", "primary-slave", "secondary-master", "secondary-slave"};
const char* const kindNames[] = {"none", "qz", "cdrom", "disk"};
constexpr std::uint8_t kindCount = sizeof(kindNames) / sizeof(kindNames[0]);

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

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

bool MachineSetup::check(const char*& why) const {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        const PositionSetup& p = positions[i];
        if (p.kind == DeviceKind::qz && p.qz.bootLoader &&
            static_cast<Position>(i) != Position::secondarySlave) {
            why = "the boot-loader mode exists only at the secondary slave";
            return false;
        }
    }
    why = "";
    return true;
}

Machine::Machine(const MachineSetup& setup) {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        const auto position = static_cast<Position>(i);
        kinds_[i] = setup.positions[i].kind;
        bus_.attach(channelOf(position), slotOf(position), build(position, setup.positions[i]));
    }
}

Device* Machine::build(Position position, const PositionSetup& setup) {
    Slot& slot = slots_[static_cast<std::uint8_t>(position)];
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
    return nullptr;
}

void Machine::setTrace(TraceSink* trace) {
    clock_.setTrace(trace);
    bus_.setTrace(trace);
    keyboard_.setTrace(trace);
}

}  // namespace qz::sim
