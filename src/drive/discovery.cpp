/*
 * Finds a drive by resetting fixed positions in order and watching for its signature, then records
 * the position in DriveState for later commands. A separate check reads the byte count without a
 * reset, to notice a drive already waiting for a download.
 */
#include "drive/discovery.h"

#include "drive/task_file.h"
#include "drive/wait_limits.h"

namespace qz {

// This wait pauses before each read and judges the read itself, so a match
// on the last read counts; it is not the counted poll.
bool answersReset(const ProbePosition& position, Ports& ports, Clock& clock) {
    // Works from the position alone, so a failed probe leaves DriveState as it was.
    TaskFile taskFile{ports, position.base};
    taskFile.selectDrive(position.driveSelect);
    taskFile.writeCommand(command::deviceReset);
    for (std::uint32_t read = 0; read < waitLimit::probeReads; ++read) {
        clock.pause(pauseMs::probe);
        if (taskFile.readByteCountHigh() == byteCount::signatureHigh) return true;
    }
    return false;
}

void takePosition(DriveState& drive, const ProbePosition& position) {
    drive.driveSelect = position.driveSelect;
    drive.basePort = position.base;
}

std::uint16_t readBootLoaderByteCount(DriveState& drive, Ports& ports) {
    // Only the port is stored; driveSelect keeps its old value.
    drive.basePort = channel::secondary;
    TaskFile taskFile{ports, drive.basePort};
    taskFile.selectDrive(select::slave);
    return taskFile.readByteCount();
}

int checkBootLoader(DriveState& drive, Ports& ports, Console& console) {
    const std::uint16_t value = readBootLoaderByteCount(drive, ports);
    printAt(console, 44, 6, "bytecount = %4x", value);
    // Here 1 means found, whereas from probeDrive 1 is probeResult::none.
    return value == byteCount::transferBlock ? 1 : 0;
}

int probeDrive(DriveState& drive, Ports& ports, Clock& clock) {
    for (const ProbePosition& position : probeOrder) {
        // The first answer ends the search, so later positions are not reset.
        if (answersReset(position, ports, clock)) {
            takePosition(drive, position);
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
