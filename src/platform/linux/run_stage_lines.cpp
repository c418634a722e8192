#include "platform/linux/run_stage_lines.h"

namespace qz::linux_host {

namespace {

constexpr const char* unchanged = "qzload: stopped before the download command: the drive's firmware is unchanged.\n";

constexpr const char* awaitingBlock =
    "qzload: stopped before the firmware block: the drive's firmware is unchanged,\n"
    "but the drive may wait for the data until it is reset or switched off.\n";

// The completion wait allows the drive about two minutes for its flash.
constexpr const char* programming =
    "qzload: stopped after the firmware block: the drive may still be programming its flash.\n"
    "Leave the power on for at least two minutes, then check its revision with qzinfo.\n";

constexpr const char* driveEnded =
    "qzload: stopped after the drive had ended its update: check its revision with qzinfo.\n";

}  // namespace

const char* whereTheRunStood(RunStage stage) {
    switch (stage) {
    case RunStage::beforeCommand:
    case RunStage::noDriveAnswered: return unchanged;
    case RunStage::awaitingBlock: return awaitingBlock;
    case RunStage::blockSent:
    case RunStage::stoppedWaiting: return programming;
    case RunStage::driveEnded: return driveEnded;
    }
    return programming;  // the careful answer when the stage is not known
}

}  // namespace qz::linux_host
