// QZINFO.COM: qzinfo on real-mode DOS. The report and the usage go to
// standard output, so that both can be redirected; the question's keys
// come from the BIOS.
#include "platform/dos/bios_keyboard.h"
#include "platform/dos/break_guard.h"
#include "platform/dos/dos_output.h"
#include "platform/dos/dos_ports.h"
#include "platform/dos/pci_bios.h"
#include "platform/dos/pit_clock.h"
#include "platform/dos/start.h"
#include "run/qzinfo.h"
#include "screen/text_mode.h"

namespace qz::dos {

const char programName[] = "QZINFO";

int programMain(int argc, const char* const* argv) {
    // Ctrl-C would end the program before its verdict, and a batch file
    // would act on whatever ERRORLEVEL DOS leaves then.
    BreakGuard noBreak;
    DosPorts ports;
    PitClock clock;
    DosOutput handle;
    TextModeOutput output(handle);
    BiosKeyboard keyboard;
    PciBios pci;
    InfoPlatform platform{ports, clock, output, output, keyboard, ports, pci};
    return runQzinfo(argc, argv, InfoDialect::dos, platform);
}

}  // namespace qz::dos
