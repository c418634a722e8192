// qzinfo: what sits at the four IDE positions and which drive the flasher
// would take, found the way the flasher finds it, without flashing: the
// boot-loader check, then at each position the probe's select, DEVICE
// RESET and watch for the signature, and IDENTIFY PACKET DEVICE where a
// packet device answered. Nothing else is written to any port. With the
// confirm option it then asks the operator, naming the drive the flasher
// would flash; when more than one packet device answers, the operator must
// also type that position's number from the report, since the flasher
// takes the first one and that is often the PC's own CD or DVD drive.
// With a drive file it writes the drive confirmed there, for the flasher
// to take no other.
#pragma once

#include "platform/platform.h"
#include "run/report/qzinfo_command_line.h"

namespace qz {

namespace infoExit {
constexpr int driveFound = 0;    // the flasher would find a drive [and the operator named it]
constexpr int noDrive = 1;       // nothing answers, or the drive it takes does not identify itself
constexpr int usage = 2;         // a stray argument
constexpr int stopped = 10;      // Esc at the question
constexpr int notConfirmed = 11; // several packet devices answer, and the operator did not name the drive
constexpr int noDriveFile = 12;  // the file for the flasher cannot be created or written: nothing confirmed
}  // namespace infoExit

// The new file that takes the confirmed drive for the flasher.
class DriveFile {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
public:
    // False when the file exists already or cannot be created.
    virtual bool create(const char* name) = 0;
    // False unless every byte went out and the file was closed.
    virtual bool writeAndClose(const char* bytes, std::size_t count) = 0;
};

// What qzinfo needs of its target. `output` takes the report's lines (each
// ended by '\n'); `errors` the usage after a bad command line.
struct InfoPlatform {
    Ports& ports;
    Clock& clock;
    StandardOutput& output;
    StandardOutput& errors;
    Keyboard& keyboard;
    PortAccess& portAccess;
    // Looked at only when no legacy position answers.
    PciConfiguration& pci = noPciConfiguration;
    // For --drive-file (/D); a target without one refuses the option.
    DriveFile* driveFile = nullptr;
};

// What a target may want to add to the report (a hint of its own).
struct InfoSummary {
    bool nothingAnswers = false;  // looked, and no position answered (the flasher's Error1)
};

// The whole program; argv[0] is its name. Returns the exit code. The port
// access is asked for after the command line and before any port access.
int runQzinfo(int argc, const char* const* argv, InfoDialect dialect, InfoPlatform& platform,
              InfoSummary* summary = nullptr);

}  // namespace qz
