// QZLOAD.COM: the program on real-mode DOS, its services around the
// portable core.
#include "platform/dos/bios_keyboard.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_output.h"
#include "platform/dos/dos_ports.h"
#include "platform/dos/environment.h"
#include "platform/dos/pci_bios.h"
#include "platform/dos/pit_clock.h"
#include "platform/dos/reset_key_hold.h"
#include "platform/dos/start.h"
#include "platform/dos/video_screen.h"
#include "run/confirmed_drive.h"
#include "run/qzload.h"

namespace qz::dos {

const char programName[] = "QZLOAD";

namespace {

// QZDRIVE, the drive that QZINFO /C /D confirmed; null when it is not set,
// and then the program runs as it always has. A value too long to be
// QZINFO's comes back empty, which the program refuses.
const char* driveFromEnvironment() {
    static char drive[confirmedDrive::longest + 1];
    return environmentValue("QZDRIVE", drive, sizeof drive) ? drive : nullptr;
}

}  // namespace

int programMain(int argc, const char* const* argv) {
    FlasherInterruptions interruptions;
    DosPorts ports;
    PitClock clock;
    VideoScreen screen;
    DosOutput output;
    BiosKeyboard keyboard;
    DosFiles files;
    PciBios pci;
    Platform platform{ports, clock, screen, output, keyboard, files, interruptions, ports, pci};
    return runQzload(argc, argv, platform, driveFromEnvironment());
}

}  // namespace qz::dos
