// What must hold after any run of the whole program, whatever the drive
// answered: shared by the hostile-drive campaign and the whole-run fuzzer.
//
// - the run ended with one of the exit codes the update sequence has
//   (0, 1, 6, 8) and the message, cursor and pictures that go with it;
// - it spent no more virtual time than all its waits allow together;
// - it touched only the two command blocks, each register with its width;
// - every write belongs to an operation that was still under way: nothing
//   is written after the operation that failed, the data block is written
//   whole or not at all, and is the image's block;
// - the screen outside the places the program writes holds what clearing
//   left there, and no access fell outside the 80x25 cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/console/memory_screen.h"

namespace qz::test {

struct BusAccess {
    std::uint64_t ms;
    bool write;
    std::uint8_t width;  // 8 or 16
    std::uint16_t port;
    std::uint16_t value;
};

struct RunRecord {
    int exitCode = -1;
    std::uint64_t endMs = 0;
    std::vector<BusAccess> accesses;
    // The number of accesses made when the interruptions were held and
    // released, in order.
    std::vector<std::size_t> holds;
    std::vector<std::size_t> releases;
    // The 80x25 screen the run drew on; null for a run on another size,
    // whose screen is not compared with the layout.
    sim::MemoryScreen* screen = nullptr;
    Cell startFill = {' ', 0x07};  // every cell before the run
    // The 26,624 words the data phase must write for this run's image.
    std::vector<std::uint16_t> expectedBlock;
    bool imageOpenAtEnd = false;
};

// Every wait at its limit, every fixed pause: 349,060 ms.
std::uint64_t longestRunMs();
// Every poll of every wait, with the accesses each makes.
std::size_t mostAccesses();

// One line per invariant that failed; empty when the run was sound.
std::vector<std::string> checkRun(const RunRecord& run);

// The 26,624 words a data phase sends for these 61,440 bytes: the payload
// words, then the sum word, or the sum word plus one when `failAt` (the
// first byte that cannot be read) lies within the bytes that are sent.
std::vector<std::uint16_t> blockFor(const std::vector<std::uint8_t>& image, std::size_t failAt);

}  // namespace qz::test
