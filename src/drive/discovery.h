#pragma once

#include "drive/drive_state.h"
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

// Looks once at the secondary slave for a drive that already waits for a
// download (byte count 0xD000), shows what it read at (44,6). Sets
// basePort to the secondary channel whatever it finds. Returns 1 or 0.
int checkBootLoader(DriveState& drive, Ports& ports, Console& console);

// Resets each of the four positions in turn and takes the first whose byte
// count high shows the packet signature. Returns a probeResult.
int probeDrive(DriveState& drive, Ports& ports, Clock& clock);

// The label of a position found by probeDrive, or nullptr.
const char* positionLabel(int result);

}  // namespace qz
