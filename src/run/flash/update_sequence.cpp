#include "run/flash/update_sequence.h"

#include "drive/discovery.h"
#include "drive/drive_state.h"
#include "drive/identification.h"
#include "drive/native_channels.h"
#include "drive/task_file.h"
#include "drive/wait_limits.h"
#include "run/confirm/confirmed_drive.h"
#include "run/flash/exit_codes.h"
#include "run/text/plain_text.h"
#include "screen/main_screen.h"
#include "screen/pictures.h"
#include "transfer/download.h"

namespace qz {

namespace {

namespace progress {
constexpr const char* checkingPort = "...Checking CD-ROM Drive on Port...";
constexpr const char* checkingModel = "...Checking CD-ROM Drive Model...  ";
constexpr const char* writing = "   ...Flash Memory Writing Progress...   ";
constexpr const char* waiting = "  ...Waiting for Update CD-ROM Drive...  ";
constexpr const char* successful = "...QZF CD-ROM Drive Flash Update Successful...";
}  // namespace progress

struct Failure {
    const char* message;  // written for exactly its length over the warning
    bool bell;
    bool ngPicture;
    int exitCode;
};

constexpr Failure error1 = {"Not Found CD-ROM Drive -- Error1                                      ",
                            false, false, exitCode::noDrive};
constexpr Failure error2 = {"No QZF CD-ROM Drive -- Error2                                     ",
                            true, false, exitCode::notIdentified};
constexpr Failure error3 = {"No Update QZ CD-ROM Drive -- Error3                                 ",
                            false, true, exitCode::downloadFailed};
constexpr Failure error4 = {"No Verify to Update QZ CD-ROM Drive -- Error4                    ",
                            false, true, exitCode::notVerified};
// Covers the whole warning, as Error1 does: nothing was sent, the power
// may go off.
constexpr Failure notConfirmed = {"Not Confirmed CD-ROM Drive -- Nothing Written                         ",
                                  false, false, exitCode::notConfirmed};

constexpr int length(const char* text) {
    int n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
static_assert(length(error1.message) == 70 && length(error2.message) == 66 &&
              length(error3.message) == 68 && length(error4.message) == 65 &&
              length(notConfirmed.message) == 70);

struct Sequence {
    Platform& platform;
    Console& console;
    DriveState drive;
    DriveInfo info;
    const char* confirmed = nullptr;  // the drive the operator confirmed; null: none named
    DriveIdentity identity;
};

int finish(Sequence& s, int code) {
    moveCursor(s.console, 1, 23);
    showCursor(s.console);
    return code;
}

int fail(Sequence& s, const Failure& failure) {
    if (failure.bell) soundBell(s.console);
    writeColoured(s.console, 7, 22, ColourScheme::Highlight, failure.message);
    if (failure.ngPicture) drawNg(s.console, pictureX, pictureY);
    return finish(s, failure.exitCode);
}

void setUpScreen(Sequence& s, const char* fileName) {
    clearScreen(s.console);
    hideCursor(s.console);
    drawMainScreen(s.console, 1, 1);
    drawLogo(s.console, pictureX, pictureY);
    writeColoured(s.console, 56, 8, ColourScheme::Highlight, fileName);
    writeColoured(s.console, 23, 19, ColourScheme::Plain, progress::checkingPort);
}

// Standard output on the download's free rows (nothing was sent, so they
// are empty), cut at the right edge so that no row wraps into the next.
class RowOutput final : public StandardOutput {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
public:
    RowOutput(Console& console, int x, int y) : console_(console), room_(81 - x) { moveCursor(console, x, y); }
    bool isConsole() override { return true; }
    void write(const char* bytes, std::size_t count) override {
        const std::size_t taken = count < room_ ? count : room_;
        writeStandardOutput(console_, bytes, taken);
        room_ -= taken;
    }

private:
    Console& console_;
    std::size_t room_;
};

constexpr int foundX = 23;
constexpr int foundY = 17;

// The drive found instead of the one confirmed: where, and what it said
// of itself. The serial first: the table above shows the model already.
void tellFound(Sequence& s, const char* where, bool bootLoader) {
    RowOutput first(s.console, foundX, foundY);
    putText(first, "not confirmed: found ");
    putText(first, where);
    if (bootLoader) {
        putText(first, " in its boot loader");
        return;
    }
    RowOutput second(s.console, foundX, foundY + 1);
    putText(second, "serial ");
    putField(second, s.identity.serial, trimBlanks(s.identity.serial, DriveIdentity::serialLength));
    putText(second, " model ");
    putField(second, s.identity.model, trimBlanks(s.identity.model, DriveIdentity::modelLength));
}

// True when no drive was confirmed, or the drive found is that one.
bool isConfirmed(Sequence& s, const char* where) {
    if (s.confirmed == nullptr) return true;
    const bool bootLoader = s.drive.bootLoaderMode == 1;
    DriveDescription found;
    if (describeDrive(s.drive, bootLoader ? nullptr : &s.identity, found) && sameDescription(found, s.confirmed))
        return true;
    tellFound(s, where, bootLoader);
    return false;
}

// User mode: find the drive and read what it is before touching its flash.
// Returns the failure that ends the run, or nullptr.
// The legacy positions first; the PCI configuration is read only when none
// of them answers. The position's name, or nullptr when nothing answered.
const char* findDrive(Sequence& s, char (&nativeName)[nativeLabelLength + 1]) {
    const int position = probeDrive(s.drive, s.platform.ports, s.platform.clock);
    if (position != probeResult::none) return positionLabel(position);
    PciIdeSurvey survey;
    surveyPciIde(s.platform.pci, survey);
    const SurveyedChannel* channel = probeNativeChannels(survey, s.drive, s.platform.ports, s.platform.clock);
    if (channel == nullptr) return nullptr;
    nativeLabel(channel->where, s.drive.driveSelect, nativeName);
    return nativeName;
}

const Failure* findAndIdentify(Sequence& s) {
    char nativeName[nativeLabelLength + 1] = {};
    const char* where = findDrive(s, nativeName);
    if (where == nullptr) {
        s.platform.interruptions.reached(RunStage::noDriveAnswered);
        return &error1;
    }
    writeColoured(s.console, 56, 10, ColourScheme::Highlight, where);
    if (identifyDrive(s.drive, s.platform.ports, s.platform.clock, s.info, &s.identity) == 1) return &error2;
    writeColoured(s.console, 23, 19, ColourScheme::Plain, progress::checkingModel);
    writeColoured(s.console, 56, 12, ColourScheme::Highlight, s.info.modelName);
    writeColoured(s.console, 43, 15, ColourScheme::Highlight, s.info.firmwareRevision);
    if (!isConfirmed(s, where)) return &notConfirmed;
    writeColoured(s.console, 20, 19, ColourScheme::Plain, progress::writing);
    return nullptr;
}

}  // namespace

int runUpdateSequence(Platform& platform, Console& console, const char* fileName, FirmwareImage& image,
                      const char* confirmed) {
    Sequence s{platform, console, DriveState{}, DriveInfo{}, confirmed, DriveIdentity{}};
    setUpScreen(s, fileName);

    if (checkBootLoader(s.drive, platform.ports, console) == 1) {
        printAt(console, 44, 5, "boot mode download");
        s.drive.bootLoaderMode = 1;
        s.drive.driveSelect = select::slave;
        s.drive.basePort = channel::secondary;
        if (!isConfirmed(s, positionLabel(probeResult::secondarySlave))) return fail(s, notConfirmed);
    } else {
        s.drive.bootLoaderMode = 0;
        printAt(console, 44, 5, "user mode download");
        if (const Failure* failure = findAndIdentify(s)) return fail(s, *failure);
    }

    if (downloadFirmware(s.drive, platform, console, image) == 1) return fail(s, error3);

    writeColoured(console, 20, 19, ColourScheme::Plain, progress::waiting);
    platform.clock.pause(pauseMs::beforeVerify);
    if (identifyDrive(s.drive, platform.ports, platform.clock, s.info) == 1) return fail(s, error4);

    writeColoured(console, 61, 15, ColourScheme::Highlight, s.info.firmwareRevision);
    writeColoured(console, 16, 19, ColourScheme::Plain, progress::successful);
    drawOk(console, pictureX, pictureY);
    return finish(s, exitCode::success);
}

}  // namespace qz
