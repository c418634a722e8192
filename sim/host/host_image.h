// Host only: sample firmware images for tests and qzsim, and an independent
// account of what a correct download hands to the drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::sim {

// 61,440 bytes carrying `revision` where the QZ drive reads it
// (firmware_block.h).
std::vector<std::uint8_t> sampleImage(const char* revision, std::uint32_t seed = 1);
// False when the file cannot be written.
bool writeSampleImage(const std::string& path, const char* revision, std::uint32_t seed = 1);

// The 26,624 words a correct transfer of `image` consists of: the payload
// words (even byte low) and the byte sum of the payload as the last word.
std::vector<std::uint16_t> transferWords(const std::vector<std::uint8_t>& image);

}  // namespace qz::sim
