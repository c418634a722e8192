// A device that cannot be trusted: it stands in front of a simulated
// device (or alone, at a position with nothing behind it) and, driven by a
// seed, bends what the host reads. Writes and commands reach the device
// behind it unchanged (a command may go unheard), so that device keeps its
// own course while the host sees:
//
// - any value at all, on any register read;
// - BSY and DRQ flapping on the status register, DRQ dropping for a few
//   reads and coming back;
// - the packet signature late after a reset, or only half of it;
// - byte counts that miss by a little: 0xD001, 0xCF00, 0xEB15, 0xEA14,
//   and 0x88 in the low byte instead of the high one;
// - the bytes 0x00, 7, 8, 10, 13 and 0xFF in the model name and the
//   revision of the identification data.
//
// Each kind of trouble has its own chance in 256 per read (profile); the
// same seed and profile give the same answers to the same accesses.
#pragma once

#include <cstdint>

#include "sim/bus/device.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

struct HostileProfile {
    std::uint8_t anyValue = 0;       // a register read returns any byte
    std::uint8_t statusFlap = 0;     // BSY or DRQ reads inverted
    std::uint8_t drqDrop = 0;        // DRQ drops for 1 to 8 status reads
    std::uint8_t nearMiss = 0;       // a byte count read misses by a little
    std::uint8_t halfSignature = 0;  // 0xEB shows without 0x14, or 0x14 without 0xEB
    std::uint8_t lostCommand = 0;    // a command goes unheard
    std::uint8_t nameBytes = 0;      // a model name or revision byte is a control byte
    std::uint16_t lateSignatureMs = 0;  // the signature hides up to this long after a reset

    // A profile drawn from the seed: each chance none, rare, common or
    // frequent, so that some runs get through and others meet chaos.
    static HostileProfile fromSeed(std::uint64_t seed);
};

// What the device did to the host; the campaign sums it up.
struct HostileCounts {
    std::uint32_t reads = 0;
    std::uint32_t bent = 0;  // reads answered with something else
    std::uint32_t lostCommands = 0;
    std::uint32_t nameBytesBent = 0;
};

class HostileDevice final : public Device {
public:
    // `inner` may be null: a position where only the hostile device answers.
    HostileDevice(const VirtualClock& clock, Device* inner, std::uint64_t seed, const HostileProfile& profile);

    void latch(std::uint8_t offset, std::uint8_t value) override;
    void command(std::uint8_t opcode) override;
    std::uint8_t read(std::uint8_t offset) override;
    std::uint16_t readData() override;
    void writeData(std::uint16_t word) override;

    const HostileCounts& counts() const { return counts_; }

private:
    std::uint32_t next();
    bool chance(std::uint8_t in256);
    std::uint8_t bendStatus(std::uint8_t status);
    std::uint8_t bendByteCount(std::uint8_t offset, std::uint8_t value);
    std::uint8_t bendNameByte(std::uint8_t byte);
    std::uint8_t bent(std::uint8_t original, std::uint8_t value);

    const VirtualClock& clock_;
    Device* inner_;
    HostileProfile profile_;
    std::uint64_t state_;
    HostileCounts counts_;
    std::uint8_t drqDropLeft_ = 0;
    bool lowPending_ = false;  // the next byte count low read finishes a near miss
    std::uint8_t pendingLow_ = 0;
    std::uint64_t hideSignatureUntil_ = 0;
    std::uint16_t identifyWord_ = 0xFFFF;  // data words since IDENTIFY PACKET DEVICE
};

}  // namespace qz::sim
