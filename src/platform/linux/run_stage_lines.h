// What the operator is told after a run was ended from outside (a signal)
// or by Esc: where the run stood, and so what state the drive is in.
#pragma once

#include "platform/platform.h"

namespace qz::linux_host {

// One or two lines, each ending in a line feed, for standard error.
const char* whereTheRunStood(RunStage stage);

}  // namespace qz::linux_host
