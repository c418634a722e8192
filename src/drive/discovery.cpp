#include "drive/discovery.h"

#include "drive/task_file.h"
#include "drive/wait_limits.h"

namespace qz {

namespace {

struct ProbePosition {
    std::uint16_t base;
    std::uint8_t driveSelect;
    int result;
    const char* label;
};

// The search runs secondary channel first; the result numbers count the
// primary channel first.
constexpr ProbePosition probeOrder[] = {
    {channel::secondary, select::master, probeResult::secondaryMaster, "SECONDARY MASTER"},
    {channel::secondary, select::slave, probeResult::secondarySlave, "SECONDARY SLAVE"},
    {channel::primary, select::master, probeResult::primaryMaster, "PRIMARY MASTER"},
    {channel::primary, select::slave, probeResult::primarySlave, "PRIMARY SLAVE"},
};

// Select and reset straight after each other, then watch byte count high.
// This wait pauses before each read and judges the read itself, so a match
// on the last read counts; it is not the counted poll.
bool answersReset(const ProbePosition& position, Ports& ports, Clock& clock) {
    TaskFile taskFile{ports, position.base};
    taskFile.selectDrive(position.driveSelect);
    taskFile.writeCommand(command::deviceReset);
    for (std::uint32_t read = 0; read < waitLimit::probeReads; ++read) {
        clock.pause(pauseMs::probe);
        if (taskFile.readByteCountHigh() == byteCount::signatureHigh) return true;
    }
    return false;
}

}  // namespace

int checkBootLoader(DriveState& drive, Ports& ports, Console& console) {
    drive.basePort = channel::secondary;
    TaskFile taskFile{ports, drive.basePort};
    taskFile.selectDrive(select::slave);
    const std::uint16_t value = taskFile.readByteCount();
    printAt(console, 44, 6, "bytecount = %4x", value);
    return value == byteCount::transferBlock ? 1 : 0;
}

int probeDrive(DriveState& drive, Ports& ports, Clock& clock) {
    for (const ProbePosition& position : probeOrder) {
        if (answersReset(position, ports, clock)) {
            drive.driveSelect = position.driveSelect;
            drive.basePort = position.base;
            return position.result;
        }
    }
    return probeResult::none;
}

const char* positionLabel(int result) {
    for (const ProbePosition& position : probeOrder)
        if (position.result == result) return position.label;
    return nullptr;
}

}  // namespace qz
