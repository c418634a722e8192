// The wait of a flashing medium after a download that may have left the
// drive programming its flash: for the flasher's whole completion limit
// every key is read and thrown away, so that no reflex key reaches a
// prompt that switches off, and one row shows why and the time left.
#pragma once

#include <cstdint>

#include "drive/drive_state.h"
#include "drive/wait_limits.h"
#include "platform/platform.h"

namespace qz {

// As long as the flasher itself gives the drive to end its update.
constexpr std::uint32_t keyHoldMilliseconds = waitLimit::completion(DriveState{}) * pauseMs::completion;

struct KeyHoldResult {
    std::uint32_t keysDropped = 0;
    std::uint32_t pausedMilliseconds = 0;
};

// Holds for `milliseconds` on the cursor's row, overwriting only that row,
// and leaves it blank with the cursor at its start: the words that follow
// take its place and the screen never scrolls.
KeyHoldResult holdKeys(Clock& clock, Keyboard& keyboard, TextScreen& screen, std::uint32_t milliseconds);

}  // namespace qz
