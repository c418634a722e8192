// QZINFO.COM: qzinfo on real-mode DOS. The report and the usage go to
// standard output, so that both can be redirected; the question's keys
// come from the BIOS. /R FILE records the run into FILE (see qzrecord(5)).
#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/start/break_guard.h"
#include "platform/dos/files/dos_output.h"
#include "platform/dos/machine/dos_ports.h"
#include "platform/dos/dos_recorder.h"
#include "platform/dos/files/new_file.h"
#include "platform/dos/machine/pci_bios.h"
#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/real_mode.h"
#include "platform/dos/start/start.h"
#include "run/qzinfo.h"
#include "run/text/version.h"
#include "screen/text_mode.h"

namespace qz::dos {

const char programName[] = "QZINFO";

namespace {

// The exit code when /R's file cannot be created, as on Linux.
constexpr int cannotRecord = 7;
constexpr int maxWords = 32;

bool isRecordOption(const char* word) {
    return word[0] == '/' && (word[1] == 'R' || word[1] == 'r') && word[2] == '\0';
}

void say(StandardOutput& out, const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    out.write(text, n);
}

// /D FILE: a new file, as a batch file for AUTOEXEC.BAT to call.
class DosDriveFile final : public DriveFile {
public:
    bool create(const char* name) override { return file_.create(name, true); }
    bool writeAndClose(const char* bytes, std::size_t count) override {
        const bool written = file_.write(bytes, count);
        return file_.close() && written;
    }

private:
    NewFile file_;
};

// "DOS 6.22": the version DOS reports of itself.
const char* dosVersion() {
    static char text[] = "DOS 0.00";
    Registers r;
    r.ax = 0x3000;
    interrupt<0x21>(r);
    const std::uint8_t major = low8(r.ax) % 10;
    const std::uint8_t minor = high8(r.ax) % 100;
    text[4] = static_cast<char>('0' + major);
    text[6] = static_cast<char>('0' + minor / 10);
    text[7] = static_cast<char>('0' + minor % 10);
    return text;
}

// The words without /R FILE; the file's name, or null. False when /R has
// no name after it or comes twice.
bool takeRecordOption(int argc, const char* const* argv, const char* (&words)[maxWords + 1], int& count,
                      const char*& file) {
    count = 0;
    file = nullptr;
    for (int i = 0; i < argc && count < maxWords; ++i) {
        if (i == 0 || !isRecordOption(argv[i])) {
            words[count++] = argv[i];
            continue;
        }
        if (file != nullptr || i + 1 >= argc) return false;
        file = argv[++i];
    }
    words[count] = nullptr;
    return true;
}

int runRecorded(int argc, const char* const* argv, const char* file, InfoPlatform& platform,
                StandardOutput& output) {
    DosRecorder recorder;
    if (!recorder.create(file)) {
        say(output, "QZINFO: cannot create ");
        say(output, file);
        say(output, " (it exists, or DOS refuses it)\r\n");
        return cannotRecord;
    }
    recorder.text("program qzinfo ");
    recorder.text(programVersion);
    recorder.line(" dos");
    recorder.text("arguments");
    for (int i = 1; i < argc; ++i) {
        recorder.text(" ");
        recorder.text(argv[i]);
    }
    recorder.line("");
    recorder.text("kernel ");
    recorder.line(dosVersion());
    record::RecordingPorts ports(platform.ports, recorder);
    record::RecordingPortAccess portAccess(platform.portAccess, recorder);
    record::RecordingClock clock(platform.clock, recorder);
    record::RecordingKeyboard keyboard(platform.keyboard, recorder);
    LastLineKeeper report(platform.output);
    record::RecordingPci pci(platform.pci, recorder);
    InfoPlatform recorded{ports, clock, report, report, keyboard, portAccess, pci, platform.driveFile};
    const int code = runQzinfo(argc, argv, InfoDialect::dos, recorded);
    // Refused by its own checks or refused the ports, the run touched
    // nothing: nothing to keep.
    if (!recorder.portsGranted()) {
        recorder.discard(file);
        return code;
    }
    if (!recorder.end(code, report.lastLine(), report.rows())) {
        say(output, "QZINFO: the recording ");
        say(output, file);
        say(output, " is incomplete: the disk took no more; it stops at its last whole line\r\n");
        // The run's own result stands: the report above, and its code.
        char number[4] = {};
        std::size_t n = static_cast<std::size_t>(code & 0xFF), at = 3;
        do number[--at] = static_cast<char>('0' + n % 10);
        while ((n /= 10) != 0);
        say(output, "QZINFO: the run itself ended with ERRORLEVEL ");
        say(output, number + at);
        say(output, "\r\n");
    }
    return code;
}

}  // namespace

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
    DosDriveFile driveFile;
    InfoPlatform platform{ports, clock, output, output, keyboard, ports, pci, &driveFile};
    const char* words[maxWords + 1];
    int count = 0;
    const char* file = nullptr;
    if (!takeRecordOption(argc, argv, words, count, file)) {
        say(output, "QZINFO: /R wants the name of a new file, once\r\n");
        return infoExit::usage;
    }
    if (file != nullptr) return runRecorded(count, words, file, platform, output);
    return runQzinfo(argc, argv, InfoDialect::dos, platform);
}

}  // namespace qz::dos
