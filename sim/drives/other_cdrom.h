// A packet device of another kind: answers DEVICE RESET with the packet
// signature 0xEB14 and IDENTIFY PACKET DEVICE with its own model, aborts
// every other command (status 0x41, error 0x04). The probe takes it like
// the QZ drive; only identification tells them apart.
#pragma once

#include <cstdint>

#include "sim/bus/device.h"
#include "sim/drives/identify_words.h"

namespace qz::sim {

class OtherCdrom final : public TaskFileDevice {
public:
    static constexpr const char* defaultModel = "CDR-52X PACKET DRIVE";
    static constexpr std::uint32_t resetMs = 3;
    static constexpr std::uint32_t identifyBusyMs = 1;

    explicit OtherCdrom(const VirtualClock& clock) : TaskFileDevice(clock) {}

    void configure(const char* model = defaultModel);
    void command(std::uint8_t opcode) override;

private:
    void settle() override;
    std::uint16_t dataInWord(std::uint16_t index) override;

    void deviceReset();
    void identifyPacketDevice();
    void showSignature();

    static const CommandEntry<OtherCdrom> commands_[2];

    enum class Pending : std::uint8_t { nothing, reset, identify };
    Pending pending_ = Pending::nothing;
    std::uint64_t until_ = 0;
    char model_[modelChars] = {};
    char revision_[revisionChars] = {};
    char serial_[serialChars] = {};
};

}  // namespace qz::sim
