#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz {

namespace image {
constexpr std::uint32_t fileLength = 61440;    // 0xF000, no header
constexpr std::uint16_t payloadWords = 26623;  // sent as read, then the sum word
}  // namespace image

// The open image file and the checksum code shown after the data phase.
struct FirmwareImage {
    Files& file;
    std::uint16_t checksumCode = 0;
};

}  // namespace qz
