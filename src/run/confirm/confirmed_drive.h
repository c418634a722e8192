// The drive that the operator confirmed in qzinfo, handed to the flasher
// as one word of text, so that the flasher takes no other: where it sits,
// and its model and serial as it identified itself (or that it waited in
// its boot loader, where it gives no identification).
//
//   drive    = position ":" model ":" serial     a drive that identified itself
//            | position ":*"                     the drive in its boot loader
//   position = the base port in 4 upper-case hex digits, then M or S
//
// In the model and the serial, trailing blanks are dropped; letters,
// digits, '-' and '.' stand for themselves, '_' for a blank, and every
// other byte is '#' and two upper-case hex digits. So the word holds no
// blank, quote, '%', '<', '>', '|' or '=': it passes as it is through a
// shell's quotes, a DOS batch line and a DOS environment variable.
#pragma once

#include "drive/drive_state.h"
#include "drive/identification.h"

namespace qz {

namespace confirmedDrive {
// What a DOS batch line leaves after "SET QZDRIVE=": plain model and serial
// of full length fit with room for a dozen odd bytes.
constexpr int longest = 100;
}  // namespace confirmedDrive

using DriveDescription = char[confirmedDrive::longest + 1];

// The drive at `drive`'s position; `identity` null for the drive in its
// boot loader. False, with `text` empty, when it needs more than
// confirmedDrive::longest characters.
bool describeDrive(const DriveState& drive, const DriveIdentity* identity, DriveDescription& text);

// True when `text` is a description as describeDrive writes it.
bool isDriveDescription(const char* text);

// True when both texts are the same description.
bool sameDescription(const char* a, const char* b);

}  // namespace qz
