// What the operator is told after a run was ended from outside (a signal),
// by Esc, or by a failed download: where the run stood, and so what state
// the drive is in.
#pragma once

#include "platform/platform.h"

namespace qz::linux_host {

// One or two lines, each ending in a line feed, for standard error after
// the program's name and ": " (see tellSigned).
const char* whereTheRunStood(RunStage stage);

// The same after a download that failed by itself (exit code 8): before
// the command, the firmware is unchanged; after the block, the drive may
// still be programming; Esc in the final wait keeps the words of a stop.
const char* whereTheFailedDownloadStood(RunStage stage);

// Writes "program: " and the lines on standard error, with write() alone:
// a signal's handler uses it too.
void tellSigned(const char* program, const char* lines);

}  // namespace qz::linux_host
