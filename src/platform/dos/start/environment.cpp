#include "platform/dos/start/environment.h"

#include <cstdint>

#include "platform/dos/start/real_mode.h"

// Placed by the linker on the program segment prefix.
extern "C" const std::uint16_t psp_environment_segment;

namespace qz::dos {

namespace {

// DOS keeps an environment below 32 KiB; a block without its end is not
// read past that.
constexpr std::uint16_t largestBlock = 0x8000;

}  // namespace

bool environmentValue(const char* name, char* value, std::size_t room) {
    const std::uint16_t segment = psp_environment_segment;
    if (segment == 0) return false;
    std::uint16_t at = 0;
    while (at < largestBlock && farRead8(segment, at) != 0) {
        std::uint16_t i = 0;
        while (name[i] != '\0' && farRead8(segment, at + i) == static_cast<std::uint8_t>(name[i])) ++i;
        const bool named = name[i] == '\0' && farRead8(segment, at + i) == '=';
        at += i;
        if (named) {
            ++at;
            std::size_t n = 0;
            for (char c; (c = static_cast<char>(farRead8(segment, at))) != '\0' && at < largestBlock; ++at) {
                if (n + 1 >= room) {
                    value[0] = '\0';
                    return true;
                }
                value[n++] = c;
            }
            value[n] = '\0';
            return true;
        }
        while (at < largestBlock && farRead8(segment, at) != 0) ++at;
        ++at;
    }
    return false;
}

}  // namespace qz::dos
