// A recording of one run: the text that `--record FILE` writes and
// `qzsim --replay FILE` reads, read back whole. Hosted: the replay, qzsim
// and the tests read it here; the lines are written by entry.h.
//
//     qzrecord 1                      the version line
//     program qzload 1.0.0 linux      the header, a keyword a line
//     kernel ...
//     ...
//     0 out8 1f6 a0                   the entries, one a line, timed in
//     41 in8 1f7 50                   microseconds from the start
//     1093 pause 1
//     ...
//     9713002 end 0 Update Complete !!
//
// The entries are the lines of `qzsim --trace`, timed in microseconds
// instead of milliseconds, with four kinds more: `words` (a run of 16-bit
// writes to one port, kept as a count and a hash so that the image's bytes
// never reach the file), `waiting` (the program looked for a key and one
// was waiting), `stage`, `access` (the answer to the request for
// the ports), `end` and `pci` (a read of the PCI configuration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "recording/entry.h"
#include "recording/shown_rows.h"

namespace qz::record {

inline constexpr int formatVersion = 1;
inline constexpr const char* versionKeyword = "qzrecord";

// A bigger file is refused before it is read: the longest run the program
// can make (every wait to its limit) records a few megabytes.
inline constexpr std::size_t largestFile = 32u << 20;
// Longer lines are damaged: the longest entry is an end with its message.
inline constexpr std::size_t longestLine = 400;

struct Entry {
    std::uint64_t us = 0;
    EntryKind kind = EntryKind::in8;
    std::uint16_t port = 0;    // port accesses and words
    std::uint32_t value = 0;   // byte or word; pause ms; key code; words count; stage; access's answer;
                               // exit code; pci value
    std::uint32_t hash = 0;    // words: the hash of the words written
    std::string text;          // end: the message line
    std::string shown;         // end: four hex digits a row of what the run showed (shown_rows.h);
                               // empty in a recording made before ends kept it, or ended by a signal
    PciOp pci = PciOp::present;
    PciAddress at;             // pci read and mayUse: the function
    std::uint8_t offset = 0;   // pci read: the dword's offset; mayUse: the channel (0, 1)
};

// The entry as entry.h writes it; the texts stay the entry's.
Line lineOf(const Entry& entry);

// The stage's name as the recording spells it ("awaitingBlock").
bool parseStage(const std::string& name, RunStage& stage);

// What the run showed as an end entry holds it (without the mark), and
// the first row, from 1, where two such differ; 0 when they agree.
std::string shownHex(const shown::Rows& rows);
int firstDifferentRow(const std::string& recorded, const std::string& shown);

// A message line as an end entry holds it: line ends and tabs blanks, runs
// of blanks one, none at either end.
std::string endMessage(const std::string& text);

// The entry's line, without its line feed.
std::string formatEntry(const Entry& entry);

// The entry without its time, as a divergence report shows what the
// program did: "in8 1f7".
std::string describeEntry(const Entry& entry);

struct HeaderLine {
    std::string keyword;
    std::string rest;  // after the one blank; may be empty
};

struct Recording {
    int version = 0;
    std::vector<HeaderLine> header;
    std::vector<Entry> entries;
    std::vector<std::size_t> lineOfEntry;  // each entry's line number, from 1

    // The rest of the first header line with this keyword; empty if none.
    std::string headerValue(const std::string& keyword) const;
    bool hasHeader(const std::string& keyword) const;
};

// The header's keywords this version knows; another is damage.
bool isHeaderKeyword(const std::string& keyword);

struct ParseResult {
    bool ok = false;
    std::size_t line = 0;  // where it went wrong, from 1; 0 for the whole file
    std::string why;
};

// Reads the whole text. On damage, says at which line and why, and leaves
// `recording` holding what came before. Never throws.
ParseResult parseRecording(const std::string& text, Recording& recording);

// The file read and parsed; a file bigger than largestFile is refused
// without being read.
ParseResult readRecordingFile(const std::string& path, Recording& recording);

}  // namespace qz::record
