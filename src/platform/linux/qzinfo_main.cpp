// qzinfo on Linux: the report on standard output, the usage and the port
// refusals on standard error, the question's keys from the terminal.
#include <cstdint>
#include <string>

#include <unistd.h>

#include "platform/linux/legacy_port_hint.h"
#include "platform/linux/linux_output.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/prompt_keyboard.h"
#include "platform/linux/run_recording.h"
#include "platform/linux/signals.h"
#include "platform/linux/sysfs_pci.h"
#include "platform/linux/terminal.h"
#include "run/qzinfo.h"
#include "run/wrapped_lines.h"

namespace {

using namespace qz::linux_host;

// Lines on standard error in rows that fit the console, as the report's.
void writeInRows(qz::StandardOutput& errors, const std::string& lines) {
    qz::WrappedLines rows(errors);
    rows.write(lines.data(), lines.size());
}

// The ports asked for exactly as the flasher asks for them; only its
// refusal, one long line, goes out in rows that fit the console, since on
// a boot medium qzinfo meets the refusal first.
class PortsAskedInRows final : public PortSystem {
public:
    explicit PortsAskedInRows(qz::StandardOutput& errors) : errors_(errors) {}
    unsigned effectiveUser() override { return kernel_.effectiveUser(); }
    bool readIoports(std::string& text) override { return kernel_.readIoports(text); }
    int allowPorts(std::uint16_t first, std::uint16_t count) override { return kernel_.allowPorts(first, count); }
    void dropPorts(std::uint16_t first, std::uint16_t count) override { kernel_.dropPorts(first, count); }
    void complain(const std::string& line) override { writeInRows(errors_, line + "\n"); }

private:
    KernelPortSystem kernel_;
    qz::StandardOutput& errors_;
};

}  // namespace

int main(int argc, char** argv) {
    qz::record::RecordOption record(argc, argv, "qzinfo");
    if (!record.ready()) return record.exitCode();
    SignalInterruptions interruptions;  // a signal hands the terminal back as it was
    Terminal terminal;
    PromptKeyboard keyboard(terminal);
    MonotonicClock clock;
    DescriptorOutput output(STDOUT_FILENO);
    DescriptorOutput errors(STDERR_FILENO);
    PortsAskedInRows portSystem(errors);
    LinuxPortAccess portAccess(portSystem);
    LinuxPorts ports;
    SysfsPciConfiguration pci(sysfsPciDevices, portSystem, "qzinfo");
    qz::record::RunRecording recording(record);
    qz::record::LastLineOutput report(output);
    qz::InfoPlatform platform{recording.ports(ports), recording.clock(clock), report, errors,
                              recording.keyboard(keyboard), recording.portAccess(portAccess), recording.pci(pci)};
    qz::InfoSummary summary;
    const int code = qz::runQzinfo(record.argc(), record.argv(), qz::InfoDialect::linux, platform, &summary);
    recording.end(code, report.lastLine());
    // The flasher would stop with Error1: the PCI configuration may say why.
    if (summary.nothingAnswers)
        writeInRows(errors, legacyPortHint(readPciFunctions(sysfsPciDevices), "qzinfo", pci.granted()));
    return code;
}
