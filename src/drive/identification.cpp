#include "drive/identification.h"

#include "drive/counted_poll.h"
#include "drive/task_file.h"
#include "drive/wait_limits.h"

namespace qz {

namespace {

constexpr std::uint16_t identifyBytes = 512;

// The first 47 words, up to the model's end, each stored high byte first so
// that the text fields read in order.
constexpr unsigned captureBytes = 94;
constexpr unsigned serialAt = 20;    // words 10-19
constexpr unsigned revisionAt = 46;  // words 23-26; the flasher keeps 23-24
constexpr unsigned revisionLength = 4;
constexpr unsigned modelAt = 54;     // words 27-46; the flasher keeps 27-35
constexpr unsigned modelLength = 18;

template <typename Test>
bool waitForStatus(TaskFile& taskFile, Clock& clock, std::uint32_t limit, Test test) {
    return countedPoll(limit, [&] {
        const std::uint8_t status = taskFile.readStatus();
        clock.pause(pauseMs::poll);
        return test(status);
    });
}

// One word per status read that shows DRQ, no pause; every status read
// counts toward the limit, whether or not a word came with it.
bool readIdentifyData(TaskFile& taskFile, std::uint32_t limit, std::uint8_t (&capture)[captureBytes]) {
    std::uint16_t taken = 0;
    std::uint32_t polls = 0;
    for (;;) {
        if (hasDrq(taskFile.readStatus())) {
            const std::uint16_t word = taskFile.readData();
            if (taken + 1u < captureBytes) {
                capture[taken] = static_cast<std::uint8_t>(word >> 8);
                capture[taken + 1] = static_cast<std::uint8_t>(word & 0xFF);
            }
            taken = static_cast<std::uint16_t>(taken + 2);
        }
        ++polls;
        if (taken >= identifyBytes) return true;
        if (!(polls < limit)) return false;
    }
}

void copyCharacters(char* to, const std::uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) to[i] = static_cast<char>(from[i]);
}

void copyIdentity(DriveIdentity& identity, const std::uint8_t (&capture)[captureBytes]) {
    copyCharacters(identity.serial, capture + serialAt, DriveIdentity::serialLength);
    copyCharacters(identity.revision, capture + revisionAt, DriveIdentity::revisionLength);
    copyCharacters(identity.model, capture + modelAt, DriveIdentity::modelLength);
}

}  // namespace

int sendIdentify(const DriveState& drive, Ports& ports, Clock& clock) {
    TaskFile taskFile{ports, drive.basePort};
    const std::uint32_t limit = waitLimit::identify(drive);
    if (!waitForStatus(taskFile, clock, limit, isIdle)) return 1;
    // No select: the command goes to the device the probe or the download
    // left selected on this channel.
    taskFile.writeCommand(command::identifyPacketDevice);
    if (!waitForStatus(taskFile, clock, limit, isDataRequest)) return 1;
    return 0;
}

int identifyDrive(const DriveState& drive, Ports& ports, Clock& clock, DriveInfo& info, DriveIdentity* identity) {
    if (sendIdentify(drive, ports, clock) != 0) return 1;
    TaskFile taskFile{ports, drive.basePort};
    std::uint8_t capture[captureBytes] = {};
    if (!readIdentifyData(taskFile, waitLimit::identify(drive), capture)) return 1;
    copyCharacters(info.firmwareRevision, capture + revisionAt, revisionLength);
    copyCharacters(info.modelName, capture + modelAt, modelLength);
    if (identity != nullptr) copyIdentity(*identity, capture);
    return 0;
}

}  // namespace qz
