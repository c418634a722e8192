#pragma once

#include <cstdint>

#include "drive/drive_state.h"
#include "drive/task_file.h"
#include "platform/platform.h"
#include "screen/console.h"

namespace qz {

// probeDrive's results: where the drive answered, or that nothing did.
namespace probeResult {
constexpr int none = 1;
constexpr int primaryMaster = 2;
constexpr int primarySlave = 3;
constexpr int secondaryMaster = 4;
constexpr int secondarySlave = 5;
}  // namespace probeResult

// One of the four positions, on its fixed ports.
struct ProbePosition {
    std::uint16_t base;
    std::uint8_t driveSelect;
    int result;
    const char* label;
};

// The search runs secondary channel first; the result numbers count the
// primary channel first.
inline constexpr ProbePosition probeOrder[] = {
    {channel::secondary, select::master, probeResult::secondaryMaster, "SECONDARY MASTER"},
    {channel::secondary, select::slave, probeResult::secondarySlave, "SECONDARY SLAVE"},
    {channel::primary, select::master, probeResult::primaryMaster, "PRIMARY MASTER"},
    {channel::primary, select::slave, probeResult::primarySlave, "PRIMARY SLAVE"},
};

// Selects the secondary slave and reads its byte count once, with no
// command, no status read and no pause. Sets basePort to the secondary
// channel.
std::uint16_t readBootLoaderByteCount(DriveState& drive, Ports& ports);

// Looks once at the secondary slave for a drive that already waits for a
// download (byte count 0xD000), shows what it read at (44,6). Sets
// basePort to the secondary channel whatever it finds. Returns 1 or 0.
int checkBootLoader(DriveState& drive, Ports& ports, Console& console);

// Select and DEVICE RESET at one position, then up to 100 reads of byte
// count high, 10 ms apart, for the packet signature. True when it showed.
bool answersReset(const ProbePosition& position, Ports& ports, Clock& clock);

// The drive state that talks to a position that answered.
void takePosition(DriveState& drive, const ProbePosition& position);

// Resets each of the four positions in turn and takes the first whose byte
// count high shows the packet signature. Returns a probeResult.
int probeDrive(DriveState& drive, Ports& ports, Clock& clock);

// The label of a position found by probeDrive, or nullptr.
const char* positionLabel(int result);

}  // namespace qz
