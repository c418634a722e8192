/*
 * Writes a 16-bit value as four hexadecimal columns and splices it into a format string, passing
 * literal runs and numbers to the sink in order, so no buffer for the whole text is needed.
 */
#include "screen/format.h"

namespace qz {

namespace {

constexpr char digits[] = "0123456789abcdef";

bool isHex4At(const char* text) {
    // The tests stop at the first mismatch, so a '%' or "%4" at the very end never leads to a read
    // past the zero byte.
    return text[0] == '%' && text[1] == '4' && text[2] == 'x';
}

}  // namespace

Hex4 hex4(std::uint16_t value) {
    Hex4 out{{' ', ' ', ' ', ' ', '\0'}};
    int column = 3;
    // The body runs before the test so that 0 still gives "   0"; 0x1a fills columns 3 and 2 and
    // leaves two spaces.
    do {
        out.text[column--] = digits[value & 0xF];
        value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0 && column >= 0);
    return out;
}

void formatText(const char* format, std::uint16_t value, FormatSink sink, void* context) {
    if (format == nullptr) return;
    const char* literal = format;
    const char* p = format;
    while (*p != '\0') {
        if (!isHex4At(p)) {
            ++p;
            continue;
        }
        if (p > literal) sink(context, literal, static_cast<std::size_t>(p - literal));
        Hex4 number = hex4(value);
        sink(context, number.text, 4);
        p += 3;
        literal = p;
    }
    if (p > literal) sink(context, literal, static_cast<std::size_t>(p - literal));
}

}  // namespace qz
