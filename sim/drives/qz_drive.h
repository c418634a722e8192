// The QZ ATAPI CD-ROM drive, as far as its task file shows it.
//
// User mode: after power-on or DEVICE RESET it shows the packet signature
// 0xEB14 in its byte count (a reset keeps BSY set for resetMs first).
// IDENTIFY PACKET DEVICE: BSY for 2 ms, then DRQ and 256 words; the model
// in words 27-46, the revision in words 23-26. The download command 0x35,
// taken only after the host has written features 0x00 and byte count
// 0xFFFF: BSY for 2 ms, then DRQ with byte count 0xD000 for one block of
// 26,624 words (firmware_block.h). After the last word it checks the sum
// word for 20 ms (BSY), then erases, writes and verifies, a third of
// flashMs each, showing progress in the byte count as 0x01pp, 0x02pp,
// 0x03pp (pp the percentage of the stage). It ends with 0xEB14 and the new
// revision, or with 0x88 in byte count high and the error code in low.
//
// Boot-loader mode (the drive at the secondary slave with no usable
// firmware): from power-on it shows DRQ without BSY (status 0x08) and
// 0xD000, takes the block with no command and ignores every command; a
// successful update starts the new firmware, which then answers as above.
//
// Commands other than DEVICE RESET are ignored while BSY or DRQ is set;
// nothing is accepted while the flash memory is being programmed.
//
// Faults (faults.h) act at their moment: the error codes at the end of the
// sum check (chksum, system) or of their flash stage; identify and
// identify-drq-drop on the first identification, whenever it comes (in
// boot-loader mode the one after the update); start1 and communication
// have no moment in boot-loader mode, where no command is taken, and
// start2 there shows 0xD000 without ever raising DRQ.
#pragma once

#include <cstdint>

#include "sim/bus/device.h"
#include "sim/faults/faults.h"
#include "sim/drives/identify_words.h"

namespace qz::sim {

struct QzDriveSetup {
    const char* model = "QZ-4800A ATAPI CD-ROM";
    const char* serial = "QZ00000000017";
    const char* oldRevision = "1.10";
    const char* newRevision = nullptr;  // null: the 4 bytes the image carries
    std::uint32_t flashMs = 9000;       // erase, write and verify together
    bool bootLoader = false;
    Fault fault = Fault::none;
    std::uint16_t drqDropBytes = 300;   // identify-drq-drop: bytes given before DRQ drops
    std::uint32_t resetMs = 4;          // slow-reset makes it 995
};

// What the drive made of the block it received.
struct DownloadRecord {
    std::uint16_t wordsReceived = 0;
    std::uint16_t firstWord = 0;
    std::uint16_t lastPayloadWord = 0;
    std::uint16_t sumWord = 0;          // the last word, as received
    std::uint16_t byteSum = 0;          // its own sum of the 53,246 payload bytes
    std::uint32_t digest = 2166136261u; // FNV-1a over every byte of the block, in order
    char imageRevision[4] = {' ', ' ', ' ', ' '};
};

enum class QzState : std::uint8_t {
    idle,
    resetting,
    identifyBusy,
    identifyData,
    downloadBusy,
    downloadData,
    checking,
    flashing,
    failed,  // the error marker is shown
    stuck,   // BSY for good (start2)
};

class QzDrive final : public TaskFileDevice {
public:
    explicit QzDrive(const VirtualClock& clock) : TaskFileDevice(clock) {}

    // Power-on with this setup; any earlier state is forgotten.
    void configure(const QzDriveSetup& setup);

    void command(std::uint8_t opcode) override;
    std::uint8_t read(std::uint8_t offset) override;

    QzState state() { settle(); return state_; }
    const DownloadRecord& download() const { return record_; }
    std::uint16_t identifications() const { return identifications_; }
    bool updated() const { return updated_; }
    bool inBootLoader() const { return bootLoader_; }
    // The 8 characters the next identification reports.
    const char* revision() const { return revision_; }
    const char* model() const { return model_; }
    std::uint8_t errorCode() const { return errorCode_; }

    static constexpr std::uint32_t identifyBusyMs = 2;
    static constexpr std::uint32_t downloadBusyMs = 2;
    static constexpr std::uint32_t sumCheckMs = 20;
    static constexpr std::uint32_t slowResetMs = 995;

private:
    void settle() override;
    std::uint16_t dataInWord(std::uint16_t index) override;
    void dataInWordTaken(std::uint16_t wordsTaken) override;
    void dataInDone() override;
    void dataOutWord(std::uint16_t index, std::uint16_t word) override;
    void dataOutDone() override;

    void deviceReset();
    void identifyPacketDevice();
    void downloadCommand();

    bool advanceOnce();
    void enter(QzState state, std::uint64_t since, std::uint32_t lasting);
    void finishReset();
    void openBlock();
    void finishSumCheck();
    bool advanceFlash();
    void fail(std::uint8_t code);
    void complete();
    void showSignature();
    void showProgress();
    std::uint32_t stageMs(std::uint8_t stage) const;
    std::uint8_t idleStatus() const;
    bool has(Fault fault) const { return setup_.fault == fault; }

    static const CommandEntry<QzDrive> commands_[3];

    QzDriveSetup setup_;
    char model_[modelChars] = {};
    char revision_[revisionChars] = {};
    char serial_[serialChars] = {};
    QzState state_ = QzState::idle;
    std::uint64_t since_ = 0;     // when the state began
    std::uint64_t deadline_ = 0;  // when it ends by itself (if timed)
    bool timed_ = false;
    std::uint8_t stage_ = 0;  // flashing: 0 erase, 1 write, 2 verify
    bool bootLoader_ = false;
    bool updated_ = false;
    bool downloadStarted_ = false;
    bool lateMarkerPending_ = false;
    std::uint8_t readyStatus_ = ata::status::afterReset;
    std::uint8_t errorCode_ = 0;
    std::uint16_t identifications_ = 0;  // completed ones
    std::uint16_t identifyCommands_ = 0; // accepted ones
    DownloadRecord record_;
};

}  // namespace qz::sim
