// qzload on Linux: the host's services around the portable program.
#include "platform/linux/options/confirmed_option.h"
#include "platform/linux/files/host_files.h"
#include "platform/linux/options/information_options.h"
#include "platform/linux/ports/legacy_port_hint.h"
#include "platform/linux/terminal/linux_output.h"
#include "platform/linux/ports/linux_ports.h"
#include "platform/linux/process/monotonic_clock.h"
#include "platform/linux/words/name_hints.h"
#include "platform/linux/terminal/screen_message_line.h"
#include "platform/linux/process/signals.h"
#include "platform/linux/ports/sysfs_pci.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_fitness.h"
#include "platform/linux/terminal/terminal_keyboard.h"
#include "platform/linux/terminal/terminal_screen.h"
#include "recording/run_recording.h"
#include "run/flash/exit_codes.h"
#include "run/qzload.h"

int main(int argc, char** argv) {
    using namespace qz::linux_host;
    if (const int answered = answerInformationOption(argc, argv); answered >= 0) return answered;
    const ConfirmedOption confirmed(argc, argv);
    if (!confirmed.ready()) return unknownOptionExitCode;
    qz::record::RecordOption record(confirmed.argc(), confirmed.argv(), "qzload");
    if (const int refused = refuseUnknownOption(record.argc(), record.argv()); refused >= 0) return refused;
    if (!record.ready()) return record.exitCode();
    SignalInterruptions interruptions(SignalInterruptions::Telling::whereTheRunStood, "qzload");
    Terminal terminal;
    TerminalScreen screen(terminal);
    screen.drawWith(glyphBytesFor(factsOf(terminal).charset.charset));
    MonotonicClock clock(&screen);
    TerminalKeyboard keyboard(terminal, &screen);
    LinuxOutput output(terminal, &screen);
    HostFiles files;
    KernelPortSystem portSystem;
    LinuxPortAccess kernelAccess(portSystem, "qzload");
    FitTerminalAccess portAccess(terminal, kernelAccess, "qzload");
    LinuxPorts ports;
    // The screen is up when native channels are looked at: a refusal is
    // said once the terminal is handed back.
    SysfsPciConfiguration pci(sysfsPciDevices, portSystem, "qzload", SysfsPciConfiguration::Refusals::keptForLater);
    qz::record::RunRecording recording(record);
    // Kept apart from the words, which name the image alone, so that a
    // replay compares with the drive the run compared with.
    if (recording.recorder() != nullptr && confirmed.drive() != nullptr)
        recording.recorder()->header("confirmed", confirmed.drive());
    qz::Platform platform{recording.ports(ports), recording.clock(clock), screen, output,
                          recording.keyboard(keyboard), files, recording.interruptions(interruptions),
                          recording.portAccess(portAccess), recording.pci(pci)};
    const int code = qz::runQzload(record.argc(), record.argv(), platform, confirmed.drive());
    recording.end(code, qz::screenMessageLine(screen), qz::shown::screenRows(screen));
    screen.finish();
    // Once the terminal is handed back; a signal's handler says it itself.
    // After Error3 the screen's error line alone would not tell a script
    // (the boot medium) whether the drive may still be programming.
    if (code == qz::exitCode::downloadFailed)
        interruptions.tellWhereTheFailedDownloadStood();
    else
        interruptions.tellIfStoppedByEsc();
    pci.sayRefusals();
    if (interruptions.stage() == qz::RunStage::noDriveAnswered) tellLegacyPortHint("qzload", pci.granted());
    if (code == qz::exitCode::cannotOpen && record.argc() == 2) tellFileOpenHints(record.argv()[1], files.failure());
    recording.tellIfIncomplete();
    return code;
}
