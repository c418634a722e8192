#include "run/qzinfo.h"

#include "drive/discovery.h"
#include "drive/drive_state.h"
#include "drive/identification.h"
#include "drive/task_file.h"
#include "run/plain_text.h"
#include "run/qzinfo_native.h"
#include "screen/format.h"

namespace qz {

namespace {

constexpr int positionCount = sizeof probeOrder / sizeof probeOrder[0];

// What the flasher's screen shows of the drive it takes.
constexpr unsigned shownModel = 18;
constexpr unsigned shownRevision = 4;

// Keys typed during the boot are thrown away before the question; a
// keyboard that never runs dry does not keep the question from coming.
constexpr int mostKeysDiscarded = 256;

constexpr std::uint16_t enter = 13;
constexpr std::uint16_t lineFeed = 10;  // Enter on a terminal that sends it
constexpr std::uint16_t noKeyboard = 0;  // the keyboard has gone away

enum class Seen { notProbed, noAnswer, identified, notIdentified };

struct PositionReport {
    Seen seen = Seen::notProbed;
    DriveIdentity identity;
};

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
        if (!answersReset(probeOrder[i], p.ports, p.clock)) {
            position.seen = Seen::noAnswer;
            continue;
        }
        if (report.taken < 0) report.taken = i;
        DriveState drive;
        takePosition(drive, probeOrder[i]);
        DriveInfo info;
        if (identifyDrive(drive, p.ports, p.clock, info, &position.identity) != 0) {
            position.seen = Seen::notIdentified;
            return;
        }
        position.seen = Seen::identified;
    }
}

void putLine(StandardOutput& out, const char* text) {
    putText(out, text);
    putText(out, "\n");
}

void putNamedField(StandardOutput& out, const char* name, const char* bytes, std::size_t length) {
    putText(out, name);
    putField(out, bytes, trimBlanks(bytes, length));
}

void putBootLoaderLine(StandardOutput& out, const Report& report) {
    putText(out, "Boot loader check, SECONDARY SLAVE: bytecount = ");
    putText(out, hex4(report.bootLoaderCount).text);
    putLine(out, report.bootLoader ? ", a QZ drive waits in its boot loader"
                                   : ", no drive waits in its boot loader");
}

void putPositionLine(StandardOutput& out, const ProbePosition& where, const PositionReport& position) {
    putText(out, where.label);
    switch (position.seen) {
    case Seen::notProbed:
        putLine(out, ": not probed");
        return;
    case Seen::noAnswer:
        putLine(out, ": no answer");
        return;
    case Seen::notIdentified:
        putLine(out, ": packet device, does not identify itself");
        return;
    case Seen::identified:
        break;
    }
    const DriveIdentity& id = position.identity;
    putNamedField(out, ": packet device, model ", id.model, DriveIdentity::modelLength);
    putNamedField(out, " revision ", id.revision, DriveIdentity::revisionLength);
    putNamedField(out, " serial ", id.serial, DriveIdentity::serialLength);
    putText(out, "\n");
}

// The screen shows the model and the revision up to their first zero byte.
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
    if (position.seen != Seen::identified) {
        putLine(out, ", which does not identify itself: it stops with Error2");
        return;
    }
    const DriveIdentity& id = position.identity;
    putNamedField(out, " and shows model ", id.model, textLength(id.model, shownModel));
    putNamedField(out, " revision ", id.revision, textLength(id.revision, shownRevision));
    putText(out, "\n");
}

void writeReport(StandardOutput& out, const Report& report, const NativeReport& native) {
    putBootLoaderLine(out, report);
    for (int i = 0; i < positionCount; ++i) putPositionLine(out, probeOrder[i], report.positions[i]);
    writeNativeReport(out, native);
    if (!report.bootLoader && report.taken < 0 && nativeTaken(native)) writeNativeFlasherLine(out, native);
    else putFlasherLine(out, report);
}

int verdict(const Report& report, const NativeReport& native) {
    if (report.bootLoader) return infoExit::driveFound;
    if (report.taken < 0) return nativeTakenIdentified(native) ? infoExit::driveFound : infoExit::noDrive;
    return report.positions[report.taken].seen == Seen::identified ? infoExit::driveFound : infoExit::noDrive;
}

int askOperator(InfoPlatform& p) {
    for (int i = 0; i < mostKeysDiscarded && p.keyboard.keyWaiting(); ++i) p.keyboard.readKey();
    putText(p.output, confirmPrompt);
    for (;;) {
        const std::uint16_t key = p.keyboard.readKey();
        if (key == enter || key == lineFeed) {
            putLine(p.output, "");
            return infoExit::driveFound;
        }
        if (key == Keyboard::esc || key == noKeyboard) {
            putLine(p.output, "");
            putLine(p.output, key == noKeyboard ? "No key can be read: stopped, nothing flashed."
                                                : "Stopped, nothing flashed.");
            return infoExit::stopped;
        }
    }
}

}  // namespace

int runQzinfo(int argc, const char* const* argv, InfoDialect dialect, InfoPlatform& platform, InfoSummary* summary) {
    const InfoOptions options = parseInfoArguments(argc, argv, dialect);
    switch (options.request) {
    case InfoRequest::bad:
        writeInfoUsageError(platform.errors, dialect, options.stray);
        return infoExit::usage;
    case InfoRequest::help:
        writeInfoHelp(platform.output, dialect);
        return 0;
    case InfoRequest::version:
        writeInfoVersion(platform.output);
        return 0;
    case InfoRequest::report:
        break;
    }
    if (const int refused = platform.portAccess.acquire(); refused != 0) return refused;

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
    writeReport(platform.output, report, native);
    if (summary != nullptr) summary->nothingAnswers = !report.bootLoader && report.taken < 0 && !nativeTaken(native);

    const int code = verdict(report, native);
    if (code == infoExit::driveFound && options.confirm) return askOperator(platform);
    return code;
}

}  // namespace qz
