// PUSHKEY.COM: puts keys into the BIOS keyboard buffer, as if typed, for
// the program that runs next. Each argument is a key as the BIOS reads it,
// in hexadecimal: scan code, then character (011b is Esc). Exit code 0, or
// 1 for an argument that is no key or a full buffer.
#include <cstdint>

#include "platform/dos/start/real_mode.h"
#include "platform/dos/start/start.h"

namespace qz::dos {

namespace {

bool parseKey(const char* text, std::uint16_t& key) {
    key = 0;
    int digits = 0;
    for (; *text != '\0'; ++text, ++digits) {
        const char c = *text;
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (value < 0 || digits == 4) return false;
        key = static_cast<std::uint16_t>(key << 4 | value);
    }
    return digits > 0;
}

// INT 16h AH=05h; AL comes back 1 when the buffer is full.
bool pushKey(std::uint16_t key) {
    Registers r;
    r.ax = 0x0500;
    r.cx = key;
    interrupt<0x16>(r);
    return low8(r.ax) == 0;
}

}  // namespace

const char programName[] = "PUSHKEY";

int programMain(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::uint16_t key = 0;
        if (!parseKey(argv[i], key) || !pushKey(key)) return 1;
    }
    return 0;
}

}  // namespace qz::dos
