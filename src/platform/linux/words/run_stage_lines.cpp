#include "platform/linux/words/run_stage_lines.h"

#include <unistd.h>

#include "platform/linux/terminal/descriptor_write.h"

namespace qz::linux_host {

namespace {

// One or two lines, each within 79 columns after the longest program's
// name and ": " (8 columns): a line the console wraps would break a word,
// and after the flasher's screen each line scrolls it a row.

constexpr const char* unchanged = "stopped before the download command: the drive's firmware is unchanged.\n";

constexpr const char* awaitingBlock =
    "stopped before the firmware block: the drive's firmware is unchanged,\n"
    "but the drive may wait for the data until it is reset or switched off.\n";

// The completion wait allows the drive about two minutes for its flash.
constexpr const char* programming =
    "stopped after the firmware block: the drive may still be programming\n"
    "its flash: leave the power on for at least two minutes, then check with qzinfo.\n";

constexpr const char* driveEnded =
    "stopped after the drive had ended its update: check it with qzinfo.\n";

// The same stages when the download failed by itself (Error3).
constexpr const char* failedUnchanged =
    "the download failed before the download command: the drive's firmware\n"
    "is unchanged.\n";

constexpr const char* failedAwaitingBlock =
    "the download failed before the firmware block: the drive's firmware is\n"
    "unchanged; the drive may wait for the data until it is reset or switched off.\n";

// Reached only when the drive gave no verdict within the whole completion
// limit: it may be programming still, or hung.
constexpr const char* failedProgramming =
    "the download failed after the firmware block: the drive may still be\n"
    "programming its flash: leave the power on two minutes, then check with qzinfo.\n";

constexpr const char* failedDriveEnded =
    "the drive ended its update with an error: check it with qzinfo.\n";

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

const char* whereTheFailedDownloadStood(RunStage stage) {
    switch (stage) {
    case RunStage::beforeCommand:
    case RunStage::noDriveAnswered: return failedUnchanged;
    case RunStage::awaitingBlock: return failedAwaitingBlock;
    case RunStage::blockSent: return failedProgramming;
    case RunStage::stoppedWaiting: return programming;  // Esc stopped it: the words of a stop
    case RunStage::driveEnded: return failedDriveEnded;
    }
    return failedProgramming;
}

void tellSigned(const char* program, const char* lines) {
    writeAllTo(STDERR_FILENO, program);
    writeAllTo(STDERR_FILENO, ": ");
    writeAllTo(STDERR_FILENO, lines);
}

}  // namespace qz::linux_host
