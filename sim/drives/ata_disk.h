// An ATA hard disk: not a packet device. It aborts DEVICE RESET (status
// 0x41, error 0x04) and keeps 0x0000 in its cylinder registers, so the
// probe passes it by; it answers IDENTIFY DEVICE (0xEC) and aborts
// IDENTIFY PACKET DEVICE and everything else the same way.
#pragma once

#include <cstdint>

#include "sim/bus/device.h"
#include "sim/drives/identify_words.h"

namespace qz::sim {

class AtaDisk final : public TaskFileDevice {
public:
    static constexpr std::uint8_t readyStatus = 0x50;  // DRDY and DSC
    static constexpr std::uint32_t identifyBusyMs = 1;

    explicit AtaDisk(const VirtualClock& clock) : TaskFileDevice(clock) {}

    void configure();
    void command(std::uint8_t opcode) override;

private:
    void settle() override;
    std::uint16_t dataInWord(std::uint16_t index) override;
    void dataInDone() override;
    void identifyDevice();

    static const CommandEntry<AtaDisk> commands_[1];

    bool identifyPending_ = false;
    std::uint64_t until_ = 0;
    char model_[modelChars] = {};
    char revision_[revisionChars] = {};
    char serial_[serialChars] = {};
};

}  // namespace qz::sim
