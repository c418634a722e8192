// What qzinfo saw at one position, legacy or native, and the words of the
// report that say it: found as the flasher finds a drive, told alike
// wherever the position is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/discovery.h"
#include "drive/identification.h"
#include "platform/platform.h"

namespace qz {

struct PositionReport {
    enum class Seen : std::uint8_t { notProbed, noAnswer, identified, notIdentified };
    Seen seen = Seen::notProbed;
    DriveIdentity identity;
};

// Resets the position and identifies a packet device that answers, while
// it is still the selected device on its channel. False when it answered
// and did not identify itself: then nothing more may be written.
bool lookAtPosition(const ProbePosition& where, Ports& ports, Clock& clock, PositionReport& position);

void putLine(StandardOutput& out, const char* text);
// The name, then the drive's bytes up to the trailing blanks, quoted.
void putNamedField(StandardOutput& out, const char* name, const char* bytes, std::size_t length);
// Words never broken over two rows.
void putUnbroken(StandardOutput& out, const char* text);

// What was seen, from the colon after the position's name to the line end.
void putFindings(StandardOutput& out, const PositionReport& position);
// The end of "QZLOAD takes <position>": what the flasher shows of it, or
// that it stops with Error2.
void putTakenEnding(StandardOutput& out, const PositionReport& position);

}  // namespace qz
