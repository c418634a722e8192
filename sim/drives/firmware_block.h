// The firmware block as the QZ drive receives it, and where the drive
// finds the revision of the firmware it is given.
//
// The block is 26,624 words: 26,623 words of image (file bytes 0-53,245,
// the even byte in bits 7..0) and a sum word, the byte sum of those 53,246
// bytes. The firmware carries its own revision as 4 ASCII bytes at payload
// offset 0xCFF0; after a successful update the drive reports them as the
// first 4 characters of its 8-character revision, the other 4 blank.
#pragma once

#include <cstdint>

namespace qz::sim::block {

constexpr std::uint16_t words = 26624;
constexpr std::uint16_t payloadWords = 26623;
constexpr std::uint16_t payloadBytes = 53246;
constexpr std::uint16_t byteCount = 0xD000;  // what the drive asks for
constexpr std::uint32_t imageBytes = 61440;  // the whole file
constexpr std::uint16_t revisionOffset = 0xCFF0;
constexpr std::uint16_t revisionChars = 4;

// Byte `offset` (0-61,439) of a sample image that carries `revision`
// (4 characters) at revisionOffset and a pattern that depends on `seed`
// elsewhere. Computed byte by byte so that no buffer is needed.
std::uint8_t sampleImageByte(std::uint32_t offset, const char* revision, std::uint32_t seed = 1);

}  // namespace qz::sim::block
