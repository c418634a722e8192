/*
 * Computes sample image bytes on demand: revision text inside its window, elsewhere a repeatable
 * hash of offset and seed.
 */
#include "sim/drives/firmware_block.h"

namespace qz::sim::block {

std::uint8_t sampleImageByte(std::uint32_t offset, const char* revision, std::uint32_t seed) {
    if (offset >= revisionOffset && offset < revisionOffset + revisionChars) {
        // A shorter text is padded with blanks.
        const std::uint32_t at = offset - revisionOffset;
        // Look for the end first: revision[at] may lie beyond the terminator of a short text.
        for (std::uint32_t i = 0; i < at; ++i) {
            if (revision[i] == '\0') return ' ';
        }
        return revision[at] == '\0' ? ' ' : static_cast<std::uint8_t>(revision[at]);
    }
    std::uint32_t x = offset * 2654435761u + seed * 40503u + 0x9E37u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<std::uint8_t>(x >> 8);
}

}  // namespace qz::sim::block
