// The machine as a real-mode .COM program sees it: every segment register
// holds the program's own segment, so a pointer is an offset in it. What
// lies outside (the BIOS data area, video memory) is reached through FS,
// which the compiler never uses; the firmware is called by software
// interrupts.
#pragma once

#include <cstdint>

namespace qz::dos {

// The four general registers as a firmware call takes and leaves them,
// with the carry and zero flags it returns.
struct Registers {
    std::uint32_t ax = 0;
    std::uint32_t bx = 0;
    std::uint32_t cx = 0;
    std::uint32_t dx = 0;
    bool carry = false;
    bool zero = false;
};

inline std::uint16_t low16(std::uint32_t value) { return static_cast<std::uint16_t>(value); }
inline std::uint8_t low8(std::uint32_t value) { return static_cast<std::uint8_t>(value); }
inline std::uint8_t high8(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 8); }

// Some video BIOSes destroy BP, SI and DI; BP is saved by hand because the
// compiler may be using it.
template <std::uint8_t vector>
inline void interrupt(Registers& r) {
    asm volatile("pushl %%ebp\n\tint %[vector]\n\tpopl %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(r.carry), "=@ccz"(r.zero)
                 : [vector] "i"(vector)
                 : "esi", "edi", "memory", "cc");
}

// A pointer into the program's own segment, as DS:DX wants it.
inline std::uint32_t offsetOf(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)) & 0xFFFF;
}

inline std::uint8_t farRead8(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w[segment], %%fs\n\tmovb %%fs:(%[offset]), %[value]"
                 : [value] "=q"(value)
                 : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset})
                 : "memory");
    return value;
}

inline std::uint16_t farRead16(std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t value;
    asm volatile("movw %w[segment], %%fs\n\tmovw %%fs:(%[offset]), %[value]"
                 : [value] "=r"(value)
                 : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset})
                 : "memory");
    return value;
}

// One instruction, so that a timer interrupt cannot split the value.
inline std::uint32_t farRead32(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t value;
    asm volatile("movw %w[segment], %%fs\n\tmovl %%fs:(%[offset]), %[value]"
                 : [value] "=r"(value)
                 : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset})
                 : "memory");
    return value;
}

inline void farWrite16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    asm volatile("movw %w[segment], %%fs\n\tmovw %[value], %%fs:(%[offset])"
                 :
                 : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset}), [value] "r"(value)
                 : "memory");
}

inline std::uint8_t portIn8(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w[port], %[value]" : [value] "=a"(value) : [port] "Nd"(port));
    return value;
}

inline std::uint16_t portIn16(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %w[port], %[value]" : [value] "=a"(value) : [port] "Nd"(port));
    return value;
}

inline void portOut8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %[value], %w[port]" : : [value] "a"(value), [port] "Nd"(port));
}

inline void portOut16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %[value], %w[port]" : : [value] "a"(value), [port] "Nd"(port));
}

// The BIOS data area.
namespace biosData {
constexpr std::uint16_t segment = 0x0040;
constexpr std::uint16_t videoMode = 0x49;     // byte
constexpr std::uint16_t columns = 0x4A;       // word
constexpr std::uint16_t pageStart = 0x4E;     // word: offset of the active page
constexpr std::uint16_t activePage = 0x62;    // byte
constexpr std::uint16_t timerTicks = 0x6C;    // dword: 65536 timer clocks each
constexpr std::uint16_t lastRow = 0x84;       // byte: rows - 1, 0 on the oldest adapters
}  // namespace biosData

}  // namespace qz::dos
