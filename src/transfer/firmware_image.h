#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz {

namespace image {
constexpr std::uint32_t fileLength = 61440;    // 0xF000, no header
constexpr std::uint16_t payloadWords = 26623;  // then the sum word: 0xD000 bytes in all
}  // namespace image

// The open image file and the checksum code shown after the data phase.
struct FirmwareImage {
    Files& file;
    std::uint16_t checksumCode = 0;
};

// The image as the data phase reads it: strictly in order, one byte at a
// time, from the copy the target took once the length was checked, or from
// the file itself where the target has no room for one (Files::readWhole).
// Keeps the sum word beside the checksum code.
struct ImageStream {
    FirmwareImage& image;
    std::uint16_t sumWord = 0;
    bool readFailed = false;
};

// Starts the data phase: both sums at zero.
ImageStream beginImageStream(FirmwareImage& image);

// The next payload word: the even-offset byte is the low half. Both bytes
// go into the sum word and the checksum code.
std::uint16_t nextPayloadWord(ImageStream& stream);

// The word that closes the block. Once any read of the image has failed,
// the bytes sent are not the image's, so the word sent is one the drive
// can never match: it rejects the block instead of flashing it.
std::uint16_t closingSumWord(const ImageStream& stream);

// Reads the two bytes the sum word stands in for (they count in the
// checksum code only) and closes the file.
void finishImageStream(ImageStream& stream);

}  // namespace qz
