#pragma once

#include <cstdint>

namespace qz {

// The message for an error code the drive reports after a failed update.
const char* driveErrorMessage(std::uint8_t code);

}  // namespace qz
