// The two legacy IDE channels of a PC/AT, 0x1F0-0x1F7 and 0x170-0x177, each
// with a master and a slave position, as the program's port accesses meet
// them; and the channels of PCI IDE controllers, each at the eight ports
// its base address register gives (added with addChannel).
//
// - Writes to +1..+6 reach both devices of the channel, each latches them;
//   the drive/head bit 4 chooses which device answers reads. The command
//   register and the data register reach the selected device only.
// - A channel with no device at all floats: every register reads 0xFF,
//   the data register 0xFFFF.
// - A selected slave that is missing next to a present master: the master
//   answers for it with status 0x00 and echoes what was written to +2..+6;
//   error reads 0x00, data floats, commands go nowhere. A lone slave
//   does not answer for a missing master: with the master selected the
//   channel floats.
// - A port that two channels' blocks share reaches the one added first:
//   the legacy channels before any PCI channel.
// - Anything outside the command blocks (the device control registers
//   0x3F6 and 0x376 included) is a stray access: it reads 0xFF and the first
//   one is kept. So is an 8-bit access to a data register or a 16-bit one
//   to any other register (odd width), which is carried out as the hardware
//   would: a word moves on the data register, the byte on the low half
//   elsewhere, the other half floating.
//
// Every access is reported to the trace sink, stamped with virtual time.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "sim/bus/device.h"
#include "sim/clock/trace.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

struct ProtocolNote {
    bool happened = false;
    std::uint32_t count = 0;
    TraceEvent first = {};
};

class Bus final : public Ports {
public:
    static constexpr std::uint16_t primaryBase = 0x1F0;
    static constexpr std::uint16_t secondaryBase = 0x170;

    static constexpr std::uint8_t legacyChannels = 2;
    static constexpr std::uint8_t maxChannels = 12;
    static constexpr std::uint8_t noChannel = 0xFF;

    explicit Bus(const VirtualClock& clock);

    // channel 0 primary, 1 secondary, then the added ones in order;
    // position 0 master, 1 slave. A channel that is not there is ignored.
    void attach(std::uint8_t channel, std::uint8_t position, Device* device);
    Device* device(std::uint8_t channel, std::uint8_t position) const;
    // A channel whose command block is the eight ports from `base`: its
    // number, or noChannel when the bus has no room.
    std::uint8_t addChannel(std::uint16_t base);

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;

    void setTrace(TraceSink* trace) { trace_ = trace; }

    const ProtocolNote& stray() const { return stray_; }
    const ProtocolNote& oddWidth() const { return oddWidth_; }
    // The position whose drive/head bit 4 is set on a channel (0 or 1).
    std::uint8_t selected(std::uint8_t channel) const { return channels_[channel].slave; }

private:
    struct Channel {
        std::uint16_t base = 0;
        Device* devices[2] = {nullptr, nullptr};
        std::uint8_t written[8] = {};  // what the host last wrote, as a master echoes it
        std::uint8_t slave = 0;
    };

    // Resolves a port to its channel and register, or notes a stray access.
    Channel* decode(std::uint16_t port, std::uint8_t& offset);
    std::uint8_t readRegister(Channel& channel, std::uint8_t offset);
    void writeRegister(Channel& channel, std::uint8_t offset, std::uint8_t value);
    std::uint16_t readWord(Channel& channel);
    void writeWord(Channel& channel, std::uint16_t word);
    void report(TraceOp op, std::uint16_t port, std::uint32_t value);
    void note(ProtocolNote& note, TraceOp op, std::uint16_t port, std::uint32_t value);

    const VirtualClock& clock_;
    Channel channels_[maxChannels];
    std::uint8_t channelCount_ = legacyChannels;
    TraceSink* trace_ = nullptr;
    ProtocolNote stray_;
    ProtocolNote oddWidth_;
};

}  // namespace qz::sim
