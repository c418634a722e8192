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

// The hold a program's command line asks for: none given, the full limit;
// "/TEST:n" (either case, n from 1 to the full limit in seconds), n
// seconds, for the tests of a medium. Anything else is not understood
// and holds the full limit: a bad argument never shortens the hold.
struct KeyHoldRequest {
    std::uint32_t milliseconds = keyHoldMilliseconds;
    bool understood = true;
};
KeyHoldRequest keyHoldFromArguments(int argc, const char* const* argv);

// Holds for `milliseconds` on the cursor's row, overwriting only that row,
// and leaves it blank with the cursor at its start: the words that follow
// take its place and the screen never scrolls.
KeyHoldResult holdKeys(Clock& clock, Keyboard& keyboard, TextScreen& screen, std::uint32_t milliseconds);

}  // namespace qz
