/*
 * Computes identification words on demand from a handful of fields. identifyWord passes an
 * ordinary index to plainWord, which picks a field or returns 0; for the integrity word it sums
 * all the words before it. fillField prepares the fixed-width text.
 */
#include "sim/drives/identify_words.h"

namespace qz::sim {

namespace {

std::uint16_t textWord(const char* field, std::uint16_t k) {
    const auto first = static_cast<std::uint8_t>(field[2 * k]);
    const auto second = static_cast<std::uint8_t>(field[2 * k + 1]);
    return static_cast<std::uint16_t>(first << 8 | second);
}

bool inField(std::uint16_t index, std::uint16_t firstWord, std::uint16_t chars) {
    // Two characters a word: 8 revision characters from word 23 cover words 23 to 26.
    return index >= firstWord && index < firstWord + chars / 2;
}

std::uint16_t plainWord(const IdentifyFields& fields, std::uint16_t index) {
    if (index == 0) return fields.configuration;
    if (inField(index, serialWord, serialChars)) return textWord(fields.serial, index - serialWord);
    if (inField(index, revisionWord, revisionChars)) return textWord(fields.revision, index - revisionWord);
    if (inField(index, modelWord, modelChars)) return textWord(fields.model, index - modelWord);
    if (index == capabilitiesWord) return fields.capabilities;
    return 0;
}

}  // namespace

void fillField(char* field, std::uint16_t size, const char* text) {
    std::uint16_t i = 0;
    for (; i < size && text != nullptr && text[i] != '\0'; ++i) field[i] = text[i];
    for (; i < size; ++i) field[i] = ' ';
}

std::uint16_t identifyWord(const IdentifyFields& fields, std::uint16_t index) {
    if (index != integrityWord) return plainWord(fields, index);
    // Starts at 0xA5 because that is the low byte of word 255. If the sum ends at 0x30, the high
    // byte becomes 0xD0 and the total wraps to 0.
    std::uint8_t sum = 0xA5;
    for (std::uint16_t i = 0; i < integrityWord; ++i) {
        const std::uint16_t word = plainWord(fields, i);
        sum = static_cast<std::uint8_t>(sum + (word >> 8) + (word & 0xFF));
    }
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(-sum) << 8 | 0xA5);
}

}  // namespace qz::sim
