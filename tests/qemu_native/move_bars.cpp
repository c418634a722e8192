// MOVEBARS.COM: places a PCI IDE controller's channels where a PC's BIOS
// would have placed an add-in card's, before the program under test runs.
// The emulated PC's BIOS puts every IDE controller's channels on the
// legacy ports; a card in a real PC gets ports of its own.
//
//   MOVEBARS VENDOR DEVICE BAR0 BAR1 BAR2 BAR3     (all in hexadecimal)
//
// Finds the first function with that vendor and device ID through the PCI
// BIOS, turns its I/O decoding off, writes the four base address registers
// (I/O BARs: bit 0 set), turns the decoding back on as it was and reads
// everything back. Prints one line per register, "BARn old -> new", on
// standard output. Exit code 0; 1 for bad arguments, 2 with no PCI BIOS,
// 3 when no such function is found, 4 when a BIOS call fails or a register
// reads back otherwise than written.
#include <cstdint>

#include "platform/dos/start/start.h"
#include "tests/dos/probes/probe_output.h"

namespace qz::dos {

namespace {

using probe::print;
using probe::printLine;

struct PciCall {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
    std::uint32_t esi = 0;
    std::uint32_t edi = 0;
    bool carry = false;
};

// INT 1Ah, the PCI BIOS functions (AH = B1h). BP is kept by hand: the
// compiler may be using it.
void pciBios(PciCall& c) {
    asm volatile("pushl %%ebp\n\tint $0x1a\n\tpopl %%ebp"
                 : "+a"(c.eax), "+b"(c.ebx), "+c"(c.ecx), "+d"(c.edx), "+S"(c.esi), "+D"(c.edi),
                   "=@ccc"(c.carry)
                 :
                 : "memory", "cc");
}

// A call succeeded when the carry is clear and AH is 0.
bool succeeded(const PciCall& c) { return !c.carry && ((c.eax >> 8) & 0xFF) == 0; }

bool parseHex(const char* text, std::uint32_t limit, std::uint32_t& value) {
    value = 0;
    int digits = 0;
    for (; *text != '\0'; ++text, ++digits) {
        const char ch = *text;
        int digit = -1;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        if (digit < 0 || digits == 8) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return digits > 0 && value <= limit;
}

void printHex(std::uint32_t value, int digits) {
    char text[9];
    for (int i = 0; i < digits; ++i) text[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    text[digits] = '\0';
    print(text);
}

bool readDword(std::uint16_t address, std::uint8_t offset, std::uint32_t& value) {
    PciCall c;
    c.eax = 0xB10A;
    c.ebx = address;
    c.edi = offset;
    pciBios(c);
    value = c.ecx;
    return succeeded(c);
}

bool writeDword(std::uint16_t address, std::uint8_t offset, std::uint32_t value) {
    PciCall c;
    c.eax = 0xB10D;
    c.ebx = address;
    c.ecx = value;
    c.edi = offset;
    pciBios(c);
    return succeeded(c);
}

constexpr std::uint8_t commandRegister = 0x04;
constexpr std::uint8_t firstBar = 0x10;
constexpr std::uint32_t ioDecoding = 0x0001;

}  // namespace

const char programName[] = "MOVEBARS";

int programMain(int argc, const char* const* argv) {
    std::uint32_t vendor = 0, device = 0, bars[4] = {};
    bool good = argc == 7 && parseHex(argv[1], 0xFFFF, vendor) && parseHex(argv[2], 0xFFFF, device);
    for (int i = 0; good && i < 4; ++i) good = parseHex(argv[3 + i], 0xFFFC, bars[i]) && (bars[i] & 3) == 0;
    if (!good) {
        printLine("usage: MOVEBARS VENDOR DEVICE BAR0 BAR1 BAR2 BAR3 (hex, I/O ports, 4-aligned)");
        return 1;
    }

    PciCall present;
    present.eax = 0xB101;
    pciBios(present);
    if (!succeeded(present) || present.edx != 0x20494350) {  // "PCI "
        printLine("no PCI BIOS");
        return 2;
    }

    PciCall find;
    find.eax = 0xB102;
    find.ecx = device;
    find.edx = vendor;
    find.esi = 0;
    pciBios(find);
    if (!succeeded(find)) {
        print("no PCI function ");
        printHex(vendor, 4);
        print(":");
        printHex(device, 4);
        printLine("");
        return 3;
    }
    const auto address = static_cast<std::uint16_t>(find.ebx);
    print("function ");
    printHex(address >> 8, 2);
    print(":");
    printHex((address >> 3) & 0x1F, 2);
    print(".");
    printHex(address & 7, 1);
    printLine("");

    // The decoding is off while the registers change, so that no port
    // range is decoded half moved.
    std::uint32_t command = 0, old[4] = {}, now[4] = {};
    bool ok = readDword(address, commandRegister, command);
    for (int i = 0; ok && i < 4; ++i) ok = readDword(address, firstBar + 4 * i, old[i]);
    ok = ok && writeDword(address, commandRegister, command & ~ioDecoding & 0xFFFF);
    for (int i = 0; ok && i < 4; ++i) ok = writeDword(address, firstBar + 4 * i, bars[i] | 1);
    ok = ok && writeDword(address, commandRegister, command & 0xFFFF);
    for (int i = 0; ok && i < 4; ++i) ok = readDword(address, firstBar + 4 * i, now[i]);
    std::uint32_t after = 0;
    ok = ok && readDword(address, commandRegister, after);
    if (!ok) {
        printLine("a PCI BIOS call failed");
        return 4;
    }
    for (int i = 0; i < 4; ++i) {
        print("BAR");
        print(static_cast<std::uint32_t>(i));
        print(" ");
        printHex(old[i], 8);
        print(" -> ");
        printHex(now[i], 8);
        printLine("");
        if (now[i] != (bars[i] | 1)) ok = false;
    }
    if ((after & 0xFFFF) != (command & 0xFFFF)) ok = false;
    if (!ok) {
        printLine("a register reads back otherwise than written");
        return 4;
    }
    return 0;
}

}  // namespace qz::dos
