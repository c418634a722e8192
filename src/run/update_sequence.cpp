/*
 * Takes one flash update from a cleared screen to an exit code. The boot-loader check picks the
 * path: in user mode the drive is found and identified first, while boot mode sets a fixed address
 * and goes straight to the download. Both paths then download the image, pause and identify the
 * drive again, so the run succeeds only if the drive still answers afterwards. One Sequence
 * carries the drive's state and identity between the steps, and a failing step leaves through
 * fail, which ends in finish just as success does.
 */
#include "run/update_sequence.h"

#include "drive/discovery.h"
#include "drive/drive_state.h"
#include "drive/identification.h"
#include "drive/native_channels.h"
#include "drive/task_file.h"
#include "drive/wait_limits.h"
#include "run/exit_codes.h"
#include "screen/main_screen.h"
#include "screen/pictures.h"
#include "transfer/download.h"

namespace qz {

namespace {

namespace progress {
// These texts replace one another on row 19, so each has to cover the one before it. The two
// checking texts are 35 characters from column 23 (23 to 57), the next two are 41 from column 20
// (20 to 60), and the last is 46 from column 16 (16 to 61).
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

constexpr int length(const char* text) {
    int n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
// Written from column 7, the longest message, 70 characters, ends at column 76 and stays on its
// row of an 80-column screen.
static_assert(length(error1.message) == 70 && length(error2.message) == 66 &&
              length(error3.message) == 68 && length(error4.message) == 65);

struct Sequence {
    Platform& platform;
    Console& console;
    DriveState drive;
    DriveInfo info;
};

int finish(Sequence& s, int code) {
    // On a screen of fewer than 23 rows moveCursor ignores this, and the cursor stays where the
    // last text left it.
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
    // The buffer belongs to this function because findDrive may return a pointer into it, which
    // has to stay valid until the name is drawn.
    char nativeName[nativeLabelLength + 1] = {};
    const char* where = findDrive(s, nativeName);
    if (where == nullptr) {
        s.platform.interruptions.reached(RunStage::noDriveAnswered);
        return &error1;
    }
    writeColoured(s.console, 56, 10, ColourScheme::Highlight, where);
    // Leaving here, before the download, keeps user mode from writing to a drive that did not
    // identify itself.
    if (identifyDrive(s.drive, s.platform.ports, s.platform.clock, s.info) == 1) return &error2;
    writeColoured(s.console, 23, 19, ColourScheme::Plain, progress::checkingModel);
    writeColoured(s.console, 56, 12, ColourScheme::Highlight, s.info.modelName);
    writeColoured(s.console, 43, 15, ColourScheme::Highlight, s.info.firmwareRevision);
    writeColoured(s.console, 20, 19, ColourScheme::Plain, progress::writing);
    return nullptr;
}

}  // namespace

int runUpdateSequence(Platform& platform, Console& console, const char* fileName, FirmwareImage& image) {
    Sequence s{platform, console, DriveState{}, DriveInfo{}};
    setUpScreen(s, fileName);

    if (checkBootLoader(s.drive, platform.ports, console) == 1) {
        printAt(console, 44, 5, "boot mode download");
        s.drive.bootLoaderMode = 1;
        // No probe has run in this mode, so the address is filled in by hand; the download and the
        // later identifyDrive are handed this same drive state.
        s.drive.driveSelect = select::slave;
        s.drive.basePort = channel::secondary;
    } else {
        s.drive.bootLoaderMode = 0;
        printAt(console, 44, 5, "user mode download");
        if (const Failure* failure = findAndIdentify(s)) return fail(s, *failure);
    }

    if (downloadFirmware(s.drive, platform, console, image) == 1) return fail(s, error3);

    writeColoured(console, 20, 19, ColourScheme::Plain, progress::waiting);
    platform.clock.pause(pauseMs::beforeVerify);
    // Fills the same info a second time, so the revision drawn at column 61 is the one reported
    // after the update, next to the earlier one that user mode drew at column 43.
    if (identifyDrive(s.drive, platform.ports, platform.clock, s.info) == 1) return fail(s, error4);

    writeColoured(console, 61, 15, ColourScheme::Highlight, s.info.firmwareRevision);
    writeColoured(console, 16, 19, ColourScheme::Plain, progress::successful);
    drawOk(console, pictureX, pictureY);
    return finish(s, exitCode::success);
}

}  // namespace qz
