#include "run/text/plain_text.h"

#include "screen/screen_text.h"

namespace qz {

namespace {

constexpr char digits[] = "0123456789abcdef";

bool isPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

void putByte(StandardOutput& out, unsigned char byte) {
    if (byte == '"' || byte == '\\') {
        const char escaped[2] = {'\\', static_cast<char>(byte)};
        out.write(escaped, 2);
        return;
    }
    if (isPrintable(byte)) {
        const char c = static_cast<char>(byte);
        out.write(&c, 1);
        return;
    }
    const char escaped[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
    out.write(escaped, 4);
}

}  // namespace

void putText(StandardOutput& out, const char* text) {
    out.write(text, static_cast<std::size_t>(textWidth(text)));
}

void putField(StandardOutput& out, const char* bytes, std::size_t length) {
    out.write("\"", 1);
    for (std::size_t i = 0; i < length; ++i) putByte(out, static_cast<unsigned char>(bytes[i]));
    out.write("\"", 1);
}

std::size_t trimBlanks(const char* bytes, std::size_t length) {
    while (length > 0 && bytes[length - 1] == ' ') --length;
    return length;
}

std::size_t textLength(const char* bytes, std::size_t length) {
    std::size_t n = 0;
    while (n < length && bytes[n] != '\0') ++n;
    return n;
}

}  // namespace qz
