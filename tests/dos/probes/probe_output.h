// Plain lines from the small DOS programs of the tests: text and decimal
// numbers on standard output, which the tests redirect into files.
#pragma once

#include <cstdint>

namespace qz::dos::probe {

void print(const char* text);
void print(std::uint32_t number);
void printLine(const char* text);

}  // namespace qz::dos::probe
