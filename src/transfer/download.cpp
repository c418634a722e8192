#include "transfer/download.h"

#include "drive/counted_poll.h"
#include "drive/task_file.h"
#include "drive/wait_limits.h"
#include "screen/pictures.h"
#include "transfer/drive_errors.h"

namespace qz {

namespace {

constexpr const char* byteCountLine = "bytecount = %4x   ";

struct Download {
    const DriveState& drive;
    Platform& platform;
    Console& console;
    FirmwareImage& image;
    TaskFile taskFile;
};

// Every poll of the download selects the drive first.
template <typename Test>
bool waitForStatus(Download& d, std::uint32_t limit, Test test) {
    return countedPoll(limit, [&] {
        d.taskFile.selectDrive(d.drive.driveSelect);
        const std::uint8_t status = d.taskFile.readStatus();
        d.platform.clock.pause(pauseMs::poll);
        return test(status);
    });
}

// Phase 1, user mode only.
bool waitUntilIdle(Download& d) {
    if (waitForStatus(d, waitLimit::downloadIdle, isIdle)) return true;
    printAt(d.console, 23, 18, "start1 error");
    return false;
}

// Phase 2, user mode only: features 0, byte count limit 0xFFFF, command.
void sendDownloadCommand(Download& d) {
    d.taskFile.selectDrive(d.drive.driveSelect);
    d.taskFile.writeParameter(reg::features, 0x00);
    d.taskFile.writeParameter(reg::byteCountLow, 0xFF);
    d.taskFile.writeParameter(reg::byteCountHigh, 0xFF);
    // Told before the command: an interruption between the two must not
    // be reported as a run that sent nothing.
    d.platform.interruptions.reached(RunStage::awaitingBlock);
    d.taskFile.writeCommand(command::download);
}

// Phase 3, both modes.
bool waitForDataRequest(Download& d) {
    if (waitForStatus(d, waitLimit::dataRequest, isDataRequest)) return true;
    printAt(d.console, 23, 18, "start2 error");
    return false;
}

// Phase 4: the drive must ask for exactly one transfer block.
bool waitForTransferSize(Download& d) {
    std::uint16_t value = 0;
    const bool seen = countedPoll(waitLimit::handshake(d.drive), [&] {
        d.taskFile.selectDrive(d.drive.driveSelect);
        value = d.taskFile.readByteCount();
        d.platform.clock.pause(pauseMs::poll);
        return value == byteCount::transferBlock;
    });
    printAt(d.console, 23, 17, byteCountLine, value);
    if (seen) return true;
    printAt(d.console, 23, 18, "communication error");
    return false;
}

// Phase 5: the words back to back, nothing read in between. Once begun the
// block is always written whole, so interruptions wait until it is.
void sendImage(Download& d) {
    d.platform.interruptions.hold();
    d.taskFile.selectDrive(d.drive.driveSelect);
    ImageStream stream = beginImageStream(d.image);
    for (std::uint16_t word = 0; word < image::payloadWords; ++word)
        d.taskFile.writeData(nextPayloadWord(stream));
    d.taskFile.writeData(closingSumWord(stream));
    d.platform.interruptions.reached(RunStage::blockSent);
    d.platform.interruptions.release();
    finishImageStream(stream);
    printAt(d.console, 23, 18, "The FirmWare CheckSum Code :  %4x\n", d.image.checksumCode);
}

struct Completion {
    std::uint32_t counter = 0;
    std::uint16_t key = 0;
    bool errorMarker = false;
};

// One poll of phase 6. Returns true when the wait goes on.
bool completionPoll(Download& d, Completion& c, std::uint32_t limit) {
    d.platform.clock.pause(pauseMs::completion);
    if (d.platform.keyboard.keyWaiting()) c.key = d.platform.keyboard.readKey();
    d.taskFile.selectDrive(d.drive.driveSelect);
    const std::uint16_t high = d.taskFile.readByteCountHigh();
    if (high == byteCount::errorMarkerHigh) {
        c.errorMarker = true;
        return false;
    }
    const std::uint16_t low = d.taskFile.readByteCountLow();
    const std::uint16_t value = static_cast<std::uint16_t>(high * 256u + low);
    if (value == byteCount::signature) {
        printAt(d.console, 43, 17, byteCountLine, value);
        return false;
    }
    if (c.counter % 10 == 0) drawWait(d.console, pictureX, pictureY);
    if (c.counter % 10 == 5) drawLogo(d.console, pictureX, pictureY);
    ++c.counter;
    printAt(d.console, 43, 17, byteCountLine, value);
    return c.counter < limit && c.key != Keyboard::esc;
}

// The drive failed the update: read the code afresh and name it.
void showDriveError(Download& d) {
    d.taskFile.selectDrive(d.drive.driveSelect);
    const std::uint16_t value = d.taskFile.readByteCount();
    printAt(d.console, 23, 20, "bytecount = %4x:   ", value);
    writeStandardOutput(d.console, driveErrorMessage(static_cast<std::uint8_t>(value & 0xFF)));
}

// Phase 6. The time-out is judged before Esc, Esc before the drive's verdict.
bool waitForCompletion(Download& d) {
    const std::uint32_t limit = waitLimit::completion(d.drive);
    Completion c;
    while (completionPoll(d, c, limit)) {
    }
    if (!(c.counter < limit)) {
        printAt(d.console, 23, 20, "timeout error");
        return false;
    }
    if (c.key == Keyboard::esc) {
        d.platform.interruptions.reached(RunStage::stoppedWaiting);
        return false;
    }
    d.platform.interruptions.reached(RunStage::driveEnded);
    if (!c.errorMarker) {
        d.platform.clock.pause(pauseMs::afterCompletion);
        return true;
    }
    showDriveError(d);
    return false;
}

}  // namespace

int downloadFirmware(const DriveState& drive, Platform& platform, Console& console, FirmwareImage& image) {
    Download d{drive, platform, console, image, TaskFile{platform.ports, drive.basePort}};
    if (!drive.bootLoaderMode) {
        if (!waitUntilIdle(d)) return 1;
        sendDownloadCommand(d);
    } else {
        platform.interruptions.reached(RunStage::awaitingBlock);  // the boot loader waits for data unasked
    }
    if (!waitForDataRequest(d)) return 1;
    if (!waitForTransferSize(d)) return 1;
    sendImage(d);
    return waitForCompletion(d) ? 0 : 1;
}

}  // namespace qz
