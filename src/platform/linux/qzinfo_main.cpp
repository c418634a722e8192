// qzinfo on Linux: the report on standard output, the usage and the port
// refusals on standard error, the question's keys from the terminal.
#include <unistd.h>

#include "platform/linux/host_drive_file.h"
#include "platform/linux/ports/legacy_port_hint.h"
#include "platform/linux/terminal/linux_output.h"
#include "platform/linux/ports/linux_ports.h"
#include "platform/linux/process/monotonic_clock.h"
#include "platform/linux/terminal/prompt_keyboard.h"
#include "platform/linux/process/signals.h"
#include "platform/linux/ports/sysfs_pci.h"
#include "platform/linux/terminal/terminal.h"
#include "recording/run_recording.h"
#include "run/qzinfo.h"

int main(int argc, char** argv) {
    using namespace qz::linux_host;
    qz::record::RecordOption record(argc, argv, "qzinfo");
    if (!record.ready()) return record.exitCode();
    SignalInterruptions interruptions;  // a signal hands the terminal back as it was
    Terminal terminal;
    PromptKeyboard keyboard(terminal);
    MonotonicClock clock;
    DescriptorOutput output(STDOUT_FILENO);
    DescriptorOutput errors(STDERR_FILENO);
    KernelPortSystem portSystem;  // its refusals in rows that fit the console
    LinuxPortAccess portAccess(portSystem, "qzinfo");
    LinuxPorts ports;
    SysfsPciConfiguration pci(sysfsPciDevices, portSystem, "qzinfo");
    qz::record::RunRecording recording(record);
    qz::record::LastLineOutput report(output);
    HostDriveFile driveFile;
    qz::InfoPlatform platform{recording.ports(ports), recording.clock(clock), report, errors,
                              recording.keyboard(keyboard), recording.portAccess(portAccess), recording.pci(pci),
                              &driveFile};
    qz::InfoSummary summary;
    const int code = qz::runQzinfo(record.argc(), record.argv(), qz::InfoDialect::linux, platform, &summary);
    recording.end(code, report.lastLine(), report.rows());
    recording.tellIfIncomplete();
    // The flasher would stop with Error1: the PCI configuration may say why.
    if (summary.nothingAnswers)
        tellLegacyPortHint("qzinfo", pci.granted());
    return code;
}
