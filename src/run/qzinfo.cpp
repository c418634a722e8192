#include "run/qzinfo.h"

#include "drive/discovery.h"
#include "drive/drive_state.h"
#include "drive/identification.h"
#include "drive/task_file.h"
#include "run/confirm/confirmed_drive.h"
#include "run/text/plain_text.h"
#include "run/report/qzinfo_native.h"
#include "run/report/qzinfo_position.h"
#include "run/text/wrapped_lines.h"
#include "screen/format.h"

namespace qz {

namespace {

constexpr int positionCount = sizeof probeOrder / sizeof probeOrder[0];

// Keys typed during the boot are thrown away before the question; a
// keyboard that never runs dry does not keep the question from coming.
constexpr int mostKeysDiscarded = 256;

// The report's output: every line in rows that fit the console.
class WrappedOutput final : public StandardOutput {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
public:
    explicit WrappedOutput(StandardOutput& out) : out_(out), lines_(out) {}
    bool isConsole() override { return out_.isConsole(); }
    void write(const char* bytes, std::size_t count) override { lines_.write(bytes, count); }
    void endPrompt() { lines_.endPrompt(); }

private:
    StandardOutput& out_;
    WrappedLines lines_;
};

constexpr std::uint16_t enter = 13;
constexpr std::uint16_t lineFeed = 10;  // Enter on a terminal that sends it
constexpr std::uint16_t noKeyboard = 0;  // the keyboard has gone away

using Seen = PositionReport::Seen;

struct Report {
    std::uint16_t bootLoaderCount = 0;
    bool bootLoader = false;
    PositionReport positions[positionCount];
    int taken = -1;  // the position the flasher takes, in probe order
};

// Probes the positions in order and identifies each one that answers while
// it is still the selected device on its channel, as the flasher does. A
// failed identification ends the looking: nothing more is written.
void lookAtPositions(InfoPlatform& p, Report& report) {
    for (int i = 0; i < positionCount; ++i) {
        PositionReport& position = report.positions[i];
        const bool goOn = lookAtPosition(probeOrder[i], p.ports, p.clock, position);
        if (position.seen != Seen::noAnswer && report.taken < 0) report.taken = i;
        if (!goOn) return;
    }
}

// The number a position has in the report, which the operator types to
// name the drive: its place in the probe's order, from 1.
char numberOf(int position) { return static_cast<char>('1' + position); }

void putLabel(StandardOutput& out, int position) { putUnbroken(out, probeOrder[position].label); }

void putNumberedLabel(StandardOutput& out, int position) {
    const char number[2] = {numberOf(position), WrappedLines::glue};
    out.write(number, 2);
    putLabel(out, position);
}

void putBootLoaderLine(StandardOutput& out, const Report& report) {
    putText(out, "Boot loader check, SECONDARY SLAVE: bytecount = ");
    putText(out, hex4(report.bootLoaderCount).text);
    putLine(out, report.bootLoader ? ", a QZ drive waits in its boot loader"
                                   : ", no drive waits in its boot loader");
}

void putPositionLine(StandardOutput& out, int i, const PositionReport& position) {
    putNumberedLabel(out, i);
    putFindings(out, position);
}

void putFlasherLine(StandardOutput& out, const Report& report) {
    if (report.bootLoader) {
        putLine(out, "QZLOAD takes SECONDARY SLAVE in its boot loader and flashes it without identifying it first");
        return;
    }
    if (report.taken < 0) {
        putLine(out, "QZLOAD finds no drive: it stops with Error1");
        return;
    }
    const PositionReport& position = report.positions[report.taken];
    putText(out, "QZLOAD takes ");
    putText(out, probeOrder[report.taken].label);
    putTakenEnding(out, position);
}

void writeReport(StandardOutput& out, const Report& report, const NativeReport& native) {
    putBootLoaderLine(out, report);
    for (int i = 0; i < positionCount; ++i) putPositionLine(out, i, report.positions[i]);
    writeNativeReport(out, native);
    if (!report.bootLoader && report.taken < 0 && nativeTaken(native)) writeNativeFlasherLine(out, native);
    else putFlasherLine(out, report);
}

int verdict(const Report& report, const NativeReport& native) {
    if (report.bootLoader) return infoExit::driveFound;
    if (report.taken < 0) return nativeTakenIdentified(native) ? infoExit::driveFound : infoExit::noDrive;
    return report.positions[report.taken].seen == Seen::identified ? infoExit::driveFound : infoExit::noDrive;
}

bool answered(const PositionReport& position) {
    return position.seen == Seen::identified || position.seen == Seen::notIdentified;
}

// More than one packet device answered: the flasher still takes the first.
bool severalAnswer(const Report& report) {
    int count = 0;
    for (const PositionReport& position : report.positions)
        if (answered(position)) ++count;
    return count > 1;
}

void tellOthersAnswer(StandardOutput& out, const Report& report) {
    putText(out, "More than one packet device answers. QZLOAD takes the one probed first, ");
    putNumberedLabel(out, report.taken);
    putText(out, "; also answering:");
    const char* separator = " ";
    for (int i = 0; i < positionCount; ++i) {
        if (i == report.taken || !answered(report.positions[i])) continue;
        putText(out, separator);
        putNumberedLabel(out, i);
        separator = ", ";
    }
    putLine(out, ".");
    putText(out, "To be sure of the drive, disconnect the others, or move the QZ drive to ");
    putLabel(out, 0);
    putLine(out, ", the position probed first.");
}

// The first question names the drive that will be flashed.
void putQuestion(StandardOutput& out, const Report& report, bool several) {
    if (report.bootLoader) {
        putText(out, "Enter flashes SECONDARY SLAVE, the QZ drive in its boot loader. ");
        putUnbroken(out, "Esc stops.");
        return;
    }
    const DriveIdentity& id = report.positions[report.taken].identity;
    putUnbroken(out, several ? "Enter chooses " : "Enter flashes ");
    putLabel(out, report.taken);
    putText(out, " ");
    putField(out, id.model, trimBlanks(id.model, DriveIdentity::modelLength));
    putNamedField(out, " (revision ", id.revision, DriveIdentity::revisionLength);
    putText(out, "). ");
    putUnbroken(out, "Esc stops.");
}

void discardWaitingKeys(Keyboard& keyboard) {
    for (int i = 0; i < mostKeysDiscarded && keyboard.keyWaiting(); ++i) keyboard.readKey();
}

bool isEnter(std::uint16_t key) { return key == enter || key == lineFeed; }

bool isDigit(std::uint16_t key) { return key >= '0' && key <= '9'; }

// What the operator answered to the second question.
struct NumberAnswer {
    std::uint16_t key = noKeyboard;   // the first key
    std::uint16_t then = noKeyboard;  // the key after a digit
};

// Why the second answer stops, said plainly: all of them leave the drive
// untouched.
void tellWhyStopped(StandardOutput& out, const Report& report, const NumberAnswer& answer) {
    const bool digit = isDigit(answer.key);
    if (answer.key == noKeyboard || (digit && answer.then == noKeyboard)) {
        putLine(out, "No key can be read: stopped, nothing flashed.");
        return;
    }
    const int named = answer.key - '1';
    if (digit && isEnter(answer.then) && named >= 0 && named < positionCount) {
        putNumberedLabel(out, named);
        putLine(out, " is not the drive QZLOAD takes: stopped, nothing flashed.");
        return;
    }
    if (answer.key == Keyboard::esc || answer.then == Keyboard::esc) {
        putLine(out, "Stopped, nothing flashed.");
        return;
    }
    const char number[2] = {numberOf(report.taken), '\0'};
    putText(out, "Not ");
    putText(out, number);
    putLine(out, " and Enter: stopped, nothing flashed.");
}

// The second question, when several packet devices answer: the operator
// types the number of the position the flasher takes, then Enter. Any
// other answer stops.
int askForTheNumber(InfoPlatform& p, WrappedOutput& out, const Report& report) {
    discardWaitingKeys(p.keyboard);
    putText(out, "To flash ");
    putLabel(out, report.taken);
    putText(out, ", type its number in the report, then Enter: ");
    out.endPrompt();
    NumberAnswer answer;
    answer.key = p.keyboard.readKey();
    if (isDigit(answer.key)) {
        const char typed = static_cast<char>(answer.key);
        out.write(&typed, 1);
        out.endPrompt();
        answer.then = p.keyboard.readKey();
    }
    putLine(out, "");
    if (answer.key == static_cast<std::uint16_t>(numberOf(report.taken)) && isEnter(answer.then))
        return infoExit::driveFound;
    tellWhyStopped(out, report, answer);
    return infoExit::notConfirmed;
}

// Enter or Esc after the first question, which stands on the row.
int answerFirstQuestion(InfoPlatform& p, WrappedOutput& out) {
    out.endPrompt();
    for (;;) {
        const std::uint16_t key = p.keyboard.readKey();
        if (isEnter(key)) {
            putLine(out, "");
            return infoExit::driveFound;
        }
        if (key == Keyboard::esc || key == noKeyboard) {
            putLine(out, "");
            putLine(out, key == noKeyboard ? "No key can be read: stopped, nothing flashed."
                                           : "Stopped, nothing flashed.");
            return infoExit::stopped;
        }
    }
}

int askOperator(InfoPlatform& p, WrappedOutput& out, const Report& report) {
    const bool several = !report.bootLoader && severalAnswer(report);
    if (several) tellOthersAnswer(out, report);
    discardWaitingKeys(p.keyboard);
    putQuestion(out, report, several);
    const int answer = answerFirstQuestion(p, out);
    if (answer != infoExit::driveFound || !several) return answer;
    return askForTheNumber(p, out, report);
}

// The drive on a native channel. Its position has no number to type, so
// when other packet devices answer on native channels too the operator
// cannot name it here: nothing is asked and nothing flashed.
int askAboutNativeDrive(InfoPlatform& p, WrappedOutput& out, const NativeReport& native) {
    if (nativeSeveralAnswer(native)) {
        writeNativeOthersAnswer(out, native);
        return infoExit::notConfirmed;
    }
    discardWaitingKeys(p.keyboard);
    writeNativeQuestion(out, native);
    return answerFirstQuestion(p, out);
}

// The drive the operator has just confirmed, as the flasher will find it.
bool describeConfirmed(const Report& report, const NativeReport& native, DriveDescription& text) {
    DriveState drive;
    if (report.bootLoader) {
        drive.basePort = channel::secondary;
        drive.driveSelect = select::slave;
        return describeDrive(drive, nullptr, text);
    }
    if (report.taken < 0) {
        takePosition(drive, nativeTakenPosition(native));
        return describeDrive(drive, &nativeTakenIdentity(native), text);
    }
    takePosition(drive, probeOrder[report.taken]);
    return describeDrive(drive, &report.positions[report.taken].identity, text);
}

void tellDriveFileProblem(StandardOutput& errors, InfoDialect dialect, const char* file, const char* problem) {
    WrappedOutput out(errors);
    putText(out, infoProgramName(dialect));
    putText(out, ": ");
    putText(out, problem);
    putText(out, " ");
    putText(out, file);
    putLine(out, ": nothing confirmed, nothing will be flashed");
}

// One line for the flasher: on DOS a batch line that QZLOAD's environment
// takes, elsewhere the description alone.
int writeDriveFile(InfoPlatform& p, InfoDialect dialect, const char* file, const Report& report,
                   const NativeReport& native) {
    DriveDescription drive;
    if (!describeConfirmed(report, native, drive)) {
        tellDriveFileProblem(p.errors, dialect, file, "the drive's model and serial are too long for");
        return infoExit::noDriveFile;
    }
    constexpr std::size_t room = sizeof "SET QZDRIVE=" + confirmedDrive::longest + 2;
    char line[room] = {};
    std::size_t n = 0;
    const auto append = [&](const char* text) {
        while (*text != '\0' && n + 1 < room) line[n++] = *text++;
    };
    if (dialect == InfoDialect::dos) append("SET QZDRIVE=");
    append(drive);
    append(dialect == InfoDialect::dos ? "\r\n" : "\n");
    if (p.driveFile->writeAndClose(line, n)) return infoExit::driveFound;
    tellDriveFileProblem(p.errors, dialect, file, "cannot write");
    return infoExit::noDriveFile;
}

// The answer, and the drive file when the answer confirms a drive.
int confirm(InfoPlatform& p, InfoDialect dialect, const InfoOptions& options, WrappedOutput& out,
            const Report& report, const NativeReport& native) {
    const int answer = !report.bootLoader && report.taken < 0 ? askAboutNativeDrive(p, out, native)
                                                               : askOperator(p, out, report);
    if (answer != infoExit::driveFound || options.driveFile == nullptr) return answer;
    return writeDriveFile(p, dialect, options.driveFile, report, native);
}

}  // namespace

int runQzinfo(int argc, const char* const* argv, InfoDialect dialect, InfoPlatform& platform, InfoSummary* summary) {
    const InfoOptions options = parseInfoArguments(argc, argv, dialect);
    switch (options.request) {
    case InfoRequest::bad: {
        WrappedOutput errors(platform.errors);
        writeInfoUsageError(errors, dialect, options);
        return infoExit::usage;
    }
    case InfoRequest::help:
        writeInfoHelp(platform.output, dialect);
        return 0;
    case InfoRequest::version:
        writeInfoVersion(platform.output);
        return 0;
    case InfoRequest::report:
        break;
    }
    // The file is made before any port is touched, so that a file that
    // cannot be made stops the report before the question is asked.
    if (options.driveFile != nullptr && (platform.driveFile == nullptr || !platform.driveFile->create(options.driveFile))) {
        tellDriveFileProblem(platform.errors, dialect, options.driveFile, "cannot create");
        return infoExit::noDriveFile;
    }
    if (const int refused = platform.portAccess.acquire(); refused != 0) return refused;

    WrappedOutput out(platform.output);
    Report report;
    DriveState drive;
    report.bootLoaderCount = readBootLoaderByteCount(drive, platform.ports);
    report.bootLoader = report.bootLoaderCount == byteCount::transferBlock;
    if (!report.bootLoader) lookAtPositions(platform, report);
    // The flasher reads the PCI configuration only when no legacy position
    // answers, and probes native channels only then; the report lists the
    // controllers either way.
    NativeReport native;
    if (!report.bootLoader)
        lookAtNativeChannels(platform.pci, platform.ports, platform.clock, report.taken >= 0, native);
    writeReport(out, report, native);
    if (summary != nullptr) summary->nothingAnswers = !report.bootLoader && report.taken < 0 && !nativeTaken(native);

    const int code = verdict(report, native);
    if (code != infoExit::driveFound || !options.confirm) return code;
    return confirm(platform, dialect, options, out, report, native);
}

}  // namespace qz
