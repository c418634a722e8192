// The firmware image as boot media take it: named so that the flasher can
// be given its base name, the flasher's length, and the checksum code the
// flasher's screen shows after the data phase, computed by the same stream.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "run/flash/command_line.h"

namespace qz::media {

enum class ImageVerdict {
    fit,
    notQzf,         // the extension is not .QZF
    emptyName,      // nothing before .QZF
    longName,       // more than the flasher's 8 characters
    badCharacter,   // a character a DOS prompt or a boot script would mangle
    cannotOpen,
    wrongLength,
    readFailed,
};

struct ImageCheck {
    ImageVerdict verdict = ImageVerdict::cannotOpen;
    char argument[fileName::longestArgument + 1] = {};  // upper case, what QZLOAD is given
    std::uint32_t length = 0;
    std::uint16_t checksumCode = 0;
};

// Checks the file at `path` (opened through `files`), in the order a person
// fixes things: the name, then the file itself.
ImageCheck checkImageFile(const char* path, Files& files);

// One line saying why the image was refused, or what it is.
const char* verdictText(ImageVerdict verdict);

}  // namespace qz::media
