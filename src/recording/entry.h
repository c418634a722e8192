// One entry of a recording and its line: the model and the format, once
// for every target. Freestanding and without the heap, so that the Linux
// recorder, its signal handler and QZINFO.COM's /R all write the lines
// with the same code; docs/qzrecord.5 describes them for people.
//
//     0 out8 1f6 a0                   timed in microseconds from the start
//     41 in8 1f7 50
//     1093 pause 1
//     9713002 end 0 shown:... Update Complete !!
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qz::record {

enum class EntryKind : std::uint8_t { in8, out8, in16, out16, words, pause, waiting, key, stage, access, end, pci };

// What a pci entry tells: whether the machine has a PCI configuration to
// read, its last bus, a dword read, or the answer to the question whether
// a native channel may be used.
enum class PciOp : std::uint8_t { present, lastBus, read, mayUse };

// Shorter runs of 16-bit writes to one port stay one line each.
inline constexpr std::uint32_t shortestWordRun = 16;

// An entry as it is written, without its time. The texts are the end
// entry's, null or empty when it has none; a stage entry's text is the
// stage's name (stageName).
struct Line {
    EntryKind kind = EntryKind::in8;
    std::uint16_t port = 0;    // port accesses and words; mayUse: the channel's base
    std::uint32_t value = 0;   // byte or word; pause ms; key code; words count; stage; access's answer;
                               // exit code (both written as their low byte); pci value
    std::uint32_t hash = 0;    // words: the hash of the words written
    PciOp pci = PciOp::present;
    PciAddress at;             // pci read and mayUse: the function
    std::uint8_t offset = 0;   // pci read: the dword's offset; mayUse: the channel (0, 1)
    const char* shown = nullptr;  // four hex digits a row of what the run showed (shown_rows.h)
    const char* text = nullptr;   // the message line; a stage's name
};

bool isPortAccess(EntryKind kind);
bool isWrite(EntryKind kind);
bool isWide(EntryKind kind);

// The names the lines spell ("in8", "awaitingBlock"), and back.
const char* kindName(EntryKind kind);
bool kindNamed(const char* name, EntryKind& kind);
const char* stageName(RunStage stage);
bool stageNamed(const char* name, RunStage& stage);

// The hash of a run of words: 32-bit FNV-1a over each word's low byte,
// then its high byte, as the words go to the port.
inline constexpr std::uint32_t wordHashStart = 2166136261u;
std::uint32_t addWordToHash(std::uint32_t hash, std::uint16_t word);

// The end entry's mark before the rows of what the run showed.
inline constexpr const char* shownMark = "shown:";

// The room a line takes beyond its message: the longest time, the longest
// fields and 25 rows of what the run showed, with the line feed.
inline constexpr std::size_t longestHead = 160;
std::size_t textLength(const char* text);

// The entry's line, timed `us` microseconds from the start, with its line
// feed into `out`, which has room for longestHead bytes and the message;
// the count of bytes written.
std::size_t putEntry(char* out, std::uint64_t us, const Line& line);

// The pieces of a line, without the library (a signal handler uses them
// too); each returns the count of bytes written.
std::size_t putDecimal(char* out, std::uint64_t n);
std::size_t putName(char* out, const char* name);

}  // namespace qz::record
