/*
 * Turns text and numbers into a pointer and a byte count, which one local function hands to a
 * DosOutput made for that call.
 */
#include "probe_output.h"

#include "platform/dos/files/dos_output.h"

namespace qz::dos::probe {

namespace {

void write(const char* bytes, std::size_t count) {
    DosOutput output;
    output.write(bytes, count);
}

}  // namespace

void print(const char* text) {
    std::size_t count = 0;
    while (text[count] != '\0') ++count;
    write(text, count);
}

void print(std::uint32_t number) {
    // Ten digits hold the largest 32-bit value, 4294967295.
    char digits[10];
    std::size_t count = 0;
    // Fills the buffer from its end, lowest digit first: 42 stores '2', then '4' before it.
    // Testing after the step lets 0 print as one digit.
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    write(digits + sizeof digits - count, count);
}

void printLine(const char* text) {
    print(text);
    print("\r\n");
}

}  // namespace qz::dos::probe
