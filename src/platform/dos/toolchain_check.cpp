// Compiled at configure time: the freestanding headers the core uses must
// be there for 16-bit code.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

extern "C" std::uint32_t toolchainCheck(std::uint32_t value) {
    static_assert(sizeof(void*) == 4 && std::is_unsigned_v<std::size_t>);
    return value / 3 + std::numeric_limits<std::uint16_t>::max();
}
