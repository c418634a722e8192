// STARTUP.COM: shows what the start-up code handed over. It prints its
// argument list, whether its uninitialised data came up zero, whether the
// constructor of a namespace-scope object ran exactly once, and the upper
// half of ESP; it ends with the number of words as its exit code.
//
// Run with the single word "dirty" it leaves garbage behind for the next
// program loaded at the same place: its uninitialised data filled with
// 0xAA and the upper half of ESP set.
#include <cstdint>

#include "platform/dos/start/start.h"
#include "probe_output.h"

namespace {

using qz::dos::probe::print;
using qz::dos::probe::printLine;

std::uint8_t untouched[4096];

volatile int constructions = 0;

struct Constructed {
    int order;
    Constructed() : order(constructions + 1) { constructions = order; }
};

Constructed constructed;

bool allZero() {
    for (std::uint8_t byte : untouched)
        if (byte != 0) return false;
    return true;
}

std::uint32_t espHigh() {
    std::uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    return esp >> 16;
}

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

[[noreturn]] void leaveGarbage(int code) {
    for (std::uint8_t& byte : untouched) byte = 0xAA;
    asm volatile("orl $0xABCD0000, %%esp\n\tint $0x21" : : "a"(0x4C00 | code) : "memory");
    __builtin_unreachable();
}

}  // namespace

namespace qz::dos {

const char programName[] = "STARTUP";

int programMain(int argc, const char* const* argv) {
    print("name ");
    printLine(argv[0]);
    print("words ");
    print(static_cast<std::uint32_t>(argc - 1));
    printLine("");
    for (int i = 1; i < argc; ++i) {
        print("[");
        print(argv[i]);
        printLine("]");
    }
    printLine(argv[argc] == nullptr ? "list ends in null" : "list does not end in null");
    printLine(allZero() ? "bss zero" : "bss not zero");
    print("constructed ");
    print(static_cast<std::uint32_t>(constructions));
    print(" order ");
    print(static_cast<std::uint32_t>(constructed.order));
    printLine("");
    print("esp high ");
    print(espHigh());
    printLine("");
    if (argc == 2 && same(argv[1], "dirty")) leaveGarbage(argc - 1);
    return argc - 1;
}

}  // namespace qz::dos
