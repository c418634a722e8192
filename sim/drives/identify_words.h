// The 256 words of an identification answer, built word by word from a few
// fields so that no device holds a 512-byte copy. Text fields go two
// characters a word with the first character in bits 15..8, as the ATA
// standard stores them.
#pragma once

#include <cstdint>

namespace qz::sim {

struct IdentifyFields {
    std::uint16_t configuration;  // word 0
    const char* serial;           // words 10-19, 20 characters
    const char* revision;         // words 23-26, 8 characters
    const char* model;            // words 27-46, 40 characters
    std::uint16_t capabilities;   // word 49
};

constexpr std::uint16_t serialWord = 10;
constexpr std::uint16_t serialChars = 20;
constexpr std::uint16_t revisionWord = 23;
constexpr std::uint16_t revisionChars = 8;
constexpr std::uint16_t modelWord = 27;
constexpr std::uint16_t modelChars = 40;
constexpr std::uint16_t capabilitiesWord = 49;
constexpr std::uint16_t integrityWord = 255;

// Copies text into a field of `size` characters, padding with blanks and
// cutting what does not fit. No terminator: the field is exactly `size`.
void fillField(char* field, std::uint16_t size, const char* text);

// Word `index` (0-255) of the answer. Word 255 carries the 0xA5 signature
// and the checksum byte that makes all 512 bytes sum to 0.
std::uint16_t identifyWord(const IdentifyFields& fields, std::uint16_t index);

}  // namespace qz::sim
