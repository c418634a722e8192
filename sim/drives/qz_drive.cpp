/*
 * Runs the drive as a state machine on the virtual clock. A command or the end of the block
 * transfer enters a timed state, and settle works through the deadlines that have passed. An
 * update goes through downloadBusy, downloadData, checking and flashing, then to idle or failed.
 * dataOutWord sums the block as it arrives, finishSumCheck compares that sum with the one
 * received, and complete installs the new revision. Faults are tested at the step they change.
 */
#include "sim/drives/qz_drive.h"

#include "sim/drives/firmware_block.h"

namespace qz::sim {

namespace {

constexpr std::uint16_t generalConfiguration = 0x85C0;  // ATAPI, CD-ROM, removable
constexpr std::uint16_t capabilities = 0x0F00;
constexpr std::uint16_t wrongBlockSize = 0x8000;  // communication fault
constexpr std::uint16_t stuckProgress = 0x0363;   // timeout fault: verify at 99 %

namespace code {
constexpr std::uint8_t chksum = 0x11;
constexpr std::uint8_t erasing = 0x22;
constexpr std::uint8_t writing = 0x33;
constexpr std::uint8_t verify = 0x44;
constexpr std::uint8_t unknown = 0x55;
constexpr std::uint8_t system = 0x66;
}  // namespace code

constexpr std::uint8_t errorMarker = 0x88;

}  // namespace

const CommandEntry<QzDrive> QzDrive::commands_[3] = {
    {ata::command::deviceReset, &QzDrive::deviceReset},
    {ata::command::identifyPacketDevice, &QzDrive::identifyPacketDevice},
    {ata::command::qzDownload, &QzDrive::downloadCommand},
};

void QzDrive::configure(const QzDriveSetup& setup) {
    setup_ = setup;
    if (has(Fault::slowReset)) setup_.resetMs = slowResetMs;
    fillField(model_, modelChars, setup.model);
    fillField(revision_, revisionChars, setup.oldRevision);
    fillField(serial_, serialChars, setup.serial);
    powerOnRegisters();
    timed_ = false;
    bootLoader_ = setup.bootLoader;
    updated_ = false;
    downloadStarted_ = false;
    lateMarkerPending_ = false;
    errorCode_ = 0;
    identifications_ = 0;
    identifyCommands_ = 0;
    record_ = {};
    if (!bootLoader_) {
        showSignature();
        readyStatus_ = ata::status::afterReset;
        state_ = QzState::idle;
        status_ = idleStatus();
        return;
    }
    // The boot loader asks for the block at once; with start2 it shows the
    // size but never raises DRQ.
    setByteCount(block::byteCount);
    if (has(Fault::start2)) {
        state_ = QzState::idle;
        status_ = ata::status::afterReset;
        return;
    }
    // start1 holds BSY only until a download has begun, so setting this keeps it without effect
    // here, also after the update.
    downloadStarted_ = true;
    state_ = QzState::downloadData;
    startDataOut(block::words, ata::status::drq);
}

void QzDrive::command(std::uint8_t opcode) {
    settle();
    const bool programming = state_ == QzState::checking || state_ == QzState::flashing;
    const bool pending = (status_ & (ata::status::bsy | ata::status::drq)) != 0;
    // The boot loader and a running update refuse even DEVICE RESET. Otherwise a reset may
    // interrupt BSY or DRQ, while other opcodes are ignored until both are clear.
    if (bootLoader_ || programming || (pending && opcode != ata::command::deviceReset)) {
        countIgnoredCommand();
        return;
    }
    state_ = QzState::idle;
    // Drops the old deadline, so an interrupted state cannot expire during the new command; a
    // handler that needs time calls enter again.
    timed_ = false;
    dispatch(*this, commands_, opcode);
    forgetHostWrites();
}

std::uint8_t QzDrive::read(std::uint8_t offset) {
    // The value is fetched before the marker is cleared, so the host still gets 0x88 this once and
    // 0x00 afterwards.
    const std::uint8_t value = TaskFileDevice::read(offset);
    // late-error-marker: the marker is gone once it has been read.
    if (offset == ata::reg::byteCountHigh && state_ == QzState::failed && lateMarkerPending_) {
        lateMarkerPending_ = false;
        regs_[ata::reg::byteCountHigh] = 0x00;
    }
    return value;
}

void QzDrive::deviceReset() {
    stopData(ata::status::bsy);
    setByteCount(0x0000);
    lateMarkerPending_ = false;
    enter(QzState::resetting, now(), setup_.resetMs);
}

void QzDrive::identifyPacketDevice() {
    if (has(Fault::verifyIdentify) && updated_) {
        abortCommand();
        return;
    }
    // Counts accepted commands, so that dataInWordTaken knows the first one even if it never
    // completes.
    ++identifyCommands_;
    error_ = 0;
    stopData(ata::status::bsy);
    enter(QzState::identifyBusy, now(), identifyBusyMs);
}

void QzDrive::downloadCommand() {
    // The act of writing counts as well as the value: registers that merely still hold 0xFFFF and
    // 0x00 do not pass, because command forgets the host's writes after each dispatch.
    const bool limitWritten = hostWrote(ata::reg::byteCountLow) &&
                              hostWrote(ata::reg::byteCountHigh) && byteCount() == 0xFFFF;
    const bool featuresWritten = hostWrote(ata::reg::errorFeatures) && features_ == 0x00;
    if (!limitWritten || !featuresWritten) {
        abortCommand();
        return;
    }
    downloadStarted_ = true;
    // dataOutWord adds to this record, so a second download must start from a fresh sum and
    // digest.
    record_ = {};
    error_ = 0;
    stopData(ata::status::bsy);
    enter(QzState::downloadBusy, now(), downloadBusyMs);
}

// Loops because several deadlines can pass between two calls: the sum check and all three flash
// stages may end within one settle.
void QzDrive::settle() {
    while (timed_ && now() >= deadline_) advanceOnce();
    // timed_ is false once the timeout fault has set its fixed progress value, which must not be
    // overwritten here.
    if (state_ == QzState::flashing && timed_) showProgress();
}

bool QzDrive::advanceOnce() {
    switch (state_) {
    case QzState::resetting:
        finishReset();
        return true;
    case QzState::identifyBusy:
        timed_ = false;
        state_ = QzState::identifyData;
        startDataIn(ata::identifyWords, ata::status::dataRequest);
        // Reports zero words taken, so that a drqDropBytes of 0 drops DRQ before the first word.
        dataInWordTaken(0);
        return true;
    case QzState::downloadBusy:
        openBlock();
        return true;
    case QzState::checking:
        finishSumCheck();
        return true;
    case QzState::flashing:
        return advanceFlash();
    default:
        // Clearing timed_ ends the loop in settle, which would otherwise spin on the same
        // deadline.
        timed_ = false;
        return false;
    }
}

void QzDrive::enter(QzState state, std::uint64_t since, std::uint32_t lasting) {
    state_ = state;
    since_ = since;
    deadline_ = since + lasting;
    timed_ = true;
}

void QzDrive::finishReset() {
    timed_ = false;
    state_ = QzState::idle;
    showSignature();
    error_ = ata::error::diagnosticPassed;
    readyStatus_ = ata::status::afterReset;
    status_ = idleStatus();
}

void QzDrive::openBlock() {
    timed_ = false;
    if (has(Fault::start2)) {
        // BSY is still set from downloadCommand and no deadline remains, so only DEVICE RESET or
        // configure leaves this state.
        state_ = QzState::stuck;
        return;
    }
    state_ = QzState::downloadData;
    setByteCount(has(Fault::communication) ? wrongBlockSize : block::byteCount);
    startDataOut(block::words, ata::status::dataRequest);
}

void QzDrive::finishSumCheck() {
    // The next state starts at this deadline, not at now(), so late settling does not stretch the
    // schedule: a check due at 1020 ms but settled at 1500 ms still starts erasing at 1020.
    const std::uint64_t end = deadline_;
    if (has(Fault::chksum) || record_.sumWord != record_.byteSum) {
        fail(code::chksum);
    } else if (has(Fault::system)) {
        fail(code::system);
    } else {
        stage_ = 0;
        enter(QzState::flashing, end, stageMs(0));
    }
}

// The end of one flash stage: fail as the fault says, go on, or finish.
bool QzDrive::advanceFlash() {
    const std::uint64_t end = deadline_;
    if (stage_ == 0 && has(Fault::erasing)) {
        fail(code::erasing);
    } else if (stage_ == 1 && (has(Fault::writing) || has(Fault::lateErrorMarker))) {
        fail(code::writing);
    } else if (stage_ < 2) {
        ++stage_;
        enter(QzState::flashing, end, stageMs(stage_));
    } else if (has(Fault::verify)) {
        fail(code::verify);
    } else if (has(Fault::unknownCode)) {
        fail(code::unknown);
    } else if (has(Fault::timeout)) {
        // Without a deadline the drive stays in flashing with BSY set, and command ignores
        // everything, DEVICE RESET included.
        timed_ = false;
        setByteCount(stuckProgress);
    } else {
        complete();
    }
    return true;
}

// The last stage takes what the division leaves, so the three add up.
std::uint32_t QzDrive::stageMs(std::uint8_t stage) const {
    // A flashMs of 1000 gives 333, 333 and 334.
    const std::uint32_t third = setup_.flashMs / 3;
    return stage < 2 ? third : setup_.flashMs - 2 * third;
}

void QzDrive::showProgress() {
    const std::uint32_t length = stageMs(stage_);
    const auto elapsed = static_cast<std::uint32_t>(now() - since_);
    // A stage of zero length has nothing to divide by and counts as 99. In a 3000 ms write stage,
    // 1500 ms elapsed give 50 percent and a byte count of 0x0232.
    std::uint32_t percent = length == 0 ? 99 : elapsed * 100u / length;
    if (percent > 99) percent = 99;
    setByteCount(static_cast<std::uint16_t>((stage_ + 1u) << 8 | percent));
}

void QzDrive::fail(std::uint8_t code) {
    timed_ = false;
    state_ = QzState::failed;
    errorCode_ = code;
    error_ = code;
    setByteCount(static_cast<std::uint16_t>(errorMarker << 8 | code));
    status_ = ata::status::aborted;
    lateMarkerPending_ = has(Fault::lateErrorMarker);
}

// The new firmware starts: it shows the signature like after a reset.
void QzDrive::complete() {
    timed_ = false;
    updated_ = true;
    // From here on command accepts opcodes, also after an update begun in boot-loader mode.
    bootLoader_ = false;
    if (setup_.newRevision != nullptr) {
        fillField(revision_, revisionChars, setup_.newRevision);
    } else {
        // Blanks the whole field first, since the image supplies only 4 of its 8 characters.
        fillField(revision_, revisionChars, "");
        for (std::uint16_t i = 0; i < block::revisionChars; ++i) revision_[i] = record_.imageRevision[i];
    }
    finishReset();
}

void QzDrive::showSignature() {
    setByteCount(ata::packetSignature);
    regs_[ata::reg::sectorCount] = 0x01;
    regs_[ata::reg::sectorNumber] = 0x01;
}

// BSY held by a fault, or the drive's plain idle status.
std::uint8_t QzDrive::idleStatus() const {
    if (has(Fault::identify) && identifications_ == 0) return ata::status::bsy;
    if (has(Fault::start1) && identifications_ > 0 && !downloadStarted_) return ata::status::bsy;
    return readyStatus_;
}

std::uint16_t QzDrive::dataInWord(std::uint16_t index) {
    const IdentifyFields fields{generalConfiguration, serial_, revision_, model_, capabilities};
    return identifyWord(fields, index);
}

// identify-drq-drop: the first identification stops after drqDropBytes.
void QzDrive::dataInWordTaken(std::uint16_t wordsTaken) {
    if (!has(Fault::identifyDrqDrop) || identifyCommands_ != 1) return;
    // With drqDropBytes at 300, the transfer stops once 150 words have been taken.
    if (static_cast<std::uint32_t>(wordsTaken) * 2 >= setup_.drqDropBytes) {
        stopData(ata::status::ready);
        state_ = QzState::idle;
    }
}

void QzDrive::dataInDone() {
    // Counted before idleStatus runs, because start1 must hold BSY from this very identification
    // on.
    ++identifications_;
    state_ = QzState::idle;
    // A completed identification changes the idle status to ready; finishReset puts afterReset
    // back.
    readyStatus_ = ata::status::ready;
    status_ = idleStatus();
}

void QzDrive::dataOutWord(std::uint16_t index, std::uint16_t word) {
    const auto low = static_cast<std::uint8_t>(word & 0xFF);
    const auto high = static_cast<std::uint8_t>(word >> 8);
    record_.wordsReceived = static_cast<std::uint16_t>(index + 1);
    record_.digest = (record_.digest ^ low) * 16777619u;
    record_.digest = (record_.digest ^ high) * 16777619u;
    if (index == 0) record_.firstWord = word;
    // The sum word enters the digest but not byteSum, which must cover the payload alone to be
    // comparable.
    if (index == block::payloadWords) {
        record_.sumWord = word;
        return;
    }
    if (index == block::payloadWords - 1) record_.lastPayloadWord = word;
    record_.byteSum = static_cast<std::uint16_t>(record_.byteSum + low + high);
    // Offset 0xCFF0 is even, so word 0x67F8 carries the first two revision characters, low byte
    // first.
    const std::uint32_t offset = 2u * index;
    for (std::uint32_t b = 0; b < 2; ++b) {
        const std::uint32_t at = offset + b;
        if (at >= block::revisionOffset && at < block::revisionOffset + block::revisionChars) {
            record_.imageRevision[at - block::revisionOffset] = static_cast<char>(b == 0 ? low : high);
        }
    }
}

void QzDrive::dataOutDone() {
    status_ = ata::status::bsy;
    enter(QzState::checking, now(), sumCheckMs);
}

}  // namespace qz::sim
