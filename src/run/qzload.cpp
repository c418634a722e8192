#include "run/qzload.h"

#include "run/flash/command_line.h"
#include "run/confirm/confirmed_drive.h"
#include "run/flash/exit_codes.h"
#include "run/flash/update_sequence.h"
#include "screen/console.h"
#include "transfer/firmware_image.h"

namespace qz {

namespace {

// A confirmed drive that cannot be read is no confirmation: nothing is
// touched.
int checkConfirmed(Console& console, const char* confirmed) {
    if (confirmed == nullptr || isDriveDescription(confirmed)) return 0;
    writeStandardOutput(console, "\nERROR : the confirmed drive is not as the drive report writes it:\n\r");
    writeStandardOutput(console, "not confirmed, nothing written\n\r");
    return exitCode::notConfirmed;
}

}  // namespace

int runQzload(int argc, const char* const* argv, Platform& platform, const char* confirmed) {
    Console console = makeConsole(platform.screen, platform.standardOutput);
    char name[fileName::bufferSize] = {};
    int code = checkCommandLine(argc, argv, console, platform.files, name);
    if (code == 0) code = checkConfirmed(console, confirmed);
    if (code == 0) code = platform.portAccess.acquire();
    if (code == 0) {
        FirmwareImage image{platform.files};
        code = runUpdateSequence(platform, console, name, image, confirmed);
    }
    // Ending the process closes an image that the download did not reach.
    if (platform.files.isOpen()) platform.files.close();
    return code;
}

}  // namespace qz
