/*
 * Feeds the image file to the data phase word by word while keeping two 16-bit sums that wrap on
 * overflow. The calls must run in file order: begin, the payload words, the closing word, then
 * finish, which reads two more bytes and closes the file. The stream refers to the image, which
 * must outlive it.
 */
#include "transfer/firmware_image.h"

namespace qz {

namespace {

// A byte that cannot be read is sent as 0 and marks the stream failed.
std::uint8_t nextByte(ImageStream& stream) {
    std::uint8_t byte = 0;
    if (!stream.image.file.readByte(byte)) {
        stream.readFailed = true;
        byte = 0;
    }
    return byte;
}

void addToChecksumCode(ImageStream& stream, std::uint8_t byte) {
    stream.image.checksumCode = static_cast<std::uint16_t>(stream.image.checksumCode + byte);
}

}  // namespace

ImageStream beginImageStream(FirmwareImage& image) {
    image.checksumCode = 0;
    return ImageStream{image};
}

std::uint16_t nextPayloadWord(ImageStream& stream) {
    // Two separate statements fix the reading order: bytes 0x34 then 0x12 give the word 0x1234 and
    // add 0x46 to both sums.
    const std::uint8_t low = nextByte(stream);
    const std::uint8_t high = nextByte(stream);
    stream.sumWord = static_cast<std::uint16_t>(stream.sumWord + low + high);
    addToChecksumCode(stream, low);
    addToChecksumCode(stream, high);
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t closingSumWord(const ImageStream& stream) {
    // One more than the sum differs from it even when 0xFFFF wraps to 0.
    if (stream.readFailed) return static_cast<std::uint16_t>(stream.sumWord + 1);
    return stream.sumWord;
}

void finishImageStream(ImageStream& stream) {
    addToChecksumCode(stream, nextByte(stream));
    addToChecksumCode(stream, nextByte(stream));
    stream.image.file.close();
}

}  // namespace qz
