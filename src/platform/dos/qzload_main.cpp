// QZLOAD.COM: the program on real-mode DOS, its services around the
// portable core.
#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/files/dos_files.h"
#include "platform/dos/files/dos_output.h"
#include "platform/dos/machine/dos_ports.h"
#include "platform/dos/start/environment.h"
#include "platform/dos/machine/pci_bios.h"
#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/reset_key_hold.h"
#include "platform/dos/start/start.h"
#include "platform/dos/screen/video_screen.h"
#include "run/confirm/confirmed_drive.h"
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
