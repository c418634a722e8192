/*
 * Generates sample images byte by byte, saves them to a file, and turns an image into the word
 * sequence of a transfer.
 */
#include "sim/host/host_image.h"

#include <cstdio>

#include "sim/drives/firmware_block.h"

namespace qz::sim {

std::vector<std::uint8_t> sampleImage(const char* revision, std::uint32_t seed) {
    std::vector<std::uint8_t> image(block::imageBytes);
    for (std::uint32_t i = 0; i < block::imageBytes; ++i) image[i] = block::sampleImageByte(i, revision, seed);
    return image;
}

bool writeSampleImage(const std::string& path, const char* revision, std::uint32_t seed) {
    const std::vector<std::uint8_t> image = sampleImage(revision, seed);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // fclose() stands first so that the file is closed after a short write too; buffered data can
    // still fail to be written here.
    return std::fclose(file) == 0 && written;
}

std::vector<std::uint16_t> transferWords(const std::vector<std::uint8_t>& image) {
    std::vector<std::uint16_t> words;
    std::uint32_t sum = 0;
    // A short image ends the words early, and an odd last byte is left out. Bytes 0x12, 0x34 give
    // the word 0x3412 and add 0x46 to the sum.
    for (std::size_t i = 0; i < block::payloadBytes && i + 1 < image.size(); i += 2) {
        words.push_back(static_cast<std::uint16_t>(image[i] | image[i + 1] << 8));
        sum += image[i] + image[i + 1];
    }
    words.push_back(static_cast<std::uint16_t>(sum & 0xFFFF));
    return words;
}

}  // namespace qz::sim
