/*
 * Runs the program as a chain in which the first nonzero code skips the later stages and becomes
 * the exit code: command line, port access, then the update on screen.
 */
#include "run/qzload.h"

#include "run/command_line.h"
#include "run/update_sequence.h"
#include "screen/console.h"
#include "transfer/firmware_image.h"

namespace qz {

int runQzload(int argc, const char* const* argv, Platform& platform) {
    Console console = makeConsole(platform.screen, platform.standardOutput);
    char name[fileName::bufferSize] = {};
    int code = checkCommandLine(argc, argv, console, platform.files, name);
    // The ports are not asked for until the command line has passed.
    if (code == 0) code = platform.portAccess.acquire();
    if (code == 0) {
        FirmwareImage image{platform.files};
        code = runUpdateSequence(platform, console, name, image);
    }
    // Ending the process closes an image that the download did not reach.
    if (platform.files.isOpen()) platform.files.close();
    return code;
}

}  // namespace qz
