/*
 * Reads one screen row into a string, column x landing at index x - 1.
 */
#include "support/test_rig.h"

namespace qz::test {

std::string screenRow(sim::MemoryScreen& screen, int y) {
    std::string text;
    for (int x = 1; x <= screen.columns(); ++x) text += static_cast<char>(screen.cell(x, y).character);
    return text;
}

}  // namespace qz::test
