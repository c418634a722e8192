/*
 * Turns port accesses into register and data transfers on simulated devices. decode finds the
 * channel and register offset, then the register and word helpers pick the device from the
 * channel's slave field, which the last drive/head write set. Reads are reported once their value
 * is known, writes before they reach a device, so a write's event precedes whatever the device
 * does in response. Stray and odd-width accesses are also noted.
 */
#include "sim/bus/bus.h"

#include "sim/bus/ata.h"

namespace qz::sim {

namespace {
constexpr std::uint8_t floatingByte = 0xFF;
constexpr std::uint16_t floatingWord = 0xFFFF;
constexpr std::uint8_t strayOffset = 0xFF;
}  // namespace

// channelCount_ already starts at two, so these slots are live at once and addChannel fills the
// ones after them.
Bus::Bus(const VirtualClock& clock) : clock_(clock) {
    channels_[0].base = primaryBase;
    channels_[1].base = secondaryBase;
}

// Only the pointer is kept and the bus never deletes it, so a device must outlive its use here.
// Any position is reduced to its lowest bit.
void Bus::attach(std::uint8_t channel, std::uint8_t position, Device* device) {
    if (channel < channelCount_) channels_[channel].devices[position & 1] = device;
}

Device* Bus::device(std::uint8_t channel, std::uint8_t position) const {
    return channel < channelCount_ ? channels_[channel].devices[position & 1] : nullptr;
}

std::uint8_t Bus::addChannel(std::uint16_t base) {
    if (channelCount_ == maxChannels) return noChannel;
    channels_[channelCount_].base = base;
    return channelCount_++;
}

Bus::Channel* Bus::decode(std::uint16_t port, std::uint8_t& offset) {
    for (std::uint8_t c = 0; c < channelCount_; ++c) {
        // The first test is needed because the subtraction is done in int: port 0x170 against base
        // 0x1F0 gives a negative number, which is also below 8. Port 0x1F7 gives 7 and matches;
        // 0x1F8 gives 8 and does not.
        if (port >= channels_[c].base && port - channels_[c].base < 8) {
            offset = static_cast<std::uint8_t>(port - channels_[c].base);
            return &channels_[c];
        }
    }
    offset = strayOffset;
    return nullptr;
}

std::uint8_t Bus::in8(std::uint16_t port) {
    std::uint8_t offset = 0;
    Channel* channel = decode(port, offset);
    std::uint8_t value = floatingByte;
    if (channel == nullptr) {
        note(stray_, TraceOp::in8, port, value);
    } else if (offset == ata::reg::data) {
        // The device gives up a whole word and the high half is lost: 0x1234 reads as 0x34.
        value = static_cast<std::uint8_t>(readWord(*channel) & 0xFF);
        note(oddWidth_, TraceOp::in8, port, value);
    } else {
        value = readRegister(*channel, offset);
    }
    report(TraceOp::in8, port, value);
    return value;
}

void Bus::out8(std::uint16_t port, std::uint8_t value) {
    report(TraceOp::out8, port, value);
    std::uint8_t offset = 0;
    Channel* channel = decode(port, offset);
    if (channel == nullptr) {
        note(stray_, TraceOp::out8, port, value);
    } else if (offset == ata::reg::data) {
        note(oddWidth_, TraceOp::out8, port, value);
        // The undriven high half is sent as ones, so 0x12 reaches the device as 0xFF12.
        writeWord(*channel, static_cast<std::uint16_t>(0xFF00 | value));
    } else {
        writeRegister(*channel, offset, value);
    }
}

std::uint16_t Bus::in16(std::uint16_t port) {
    std::uint8_t offset = 0;
    Channel* channel = decode(port, offset);
    std::uint16_t value = floatingWord;
    if (channel == nullptr) {
        note(stray_, TraceOp::in16, port, value);
    } else if (offset == ata::reg::data) {
        value = readWord(*channel);
    } else {
        value = static_cast<std::uint16_t>(0xFF00 | readRegister(*channel, offset));
        note(oddWidth_, TraceOp::in16, port, value);
    }
    report(TraceOp::in16, port, value);
    return value;
}

void Bus::out16(std::uint16_t port, std::uint16_t value) {
    report(TraceOp::out16, port, value);
    std::uint8_t offset = 0;
    Channel* channel = decode(port, offset);
    if (channel == nullptr) {
        note(stray_, TraceOp::out16, port, value);
    } else if (offset == ata::reg::data) {
        writeWord(*channel, value);
    } else {
        note(oddWidth_, TraceOp::out16, port, value);
        writeRegister(*channel, offset, static_cast<std::uint8_t>(value & 0xFF));
    }
}

std::uint8_t Bus::readRegister(Channel& channel, std::uint8_t offset) {
    Device* selected = channel.devices[channel.slave];
    if (selected != nullptr) return selected->read(offset);
    // A master answers for its missing slave; a lone slave keeps off the
    // bus while the missing master is selected.
    if (channel.slave == 0 || channel.devices[0] == nullptr) return floatingByte;
    if (offset == ata::reg::statusCommand || offset == ata::reg::errorFeatures) return 0x00;
    return channel.written[offset];
}

void Bus::writeRegister(Channel& channel, std::uint8_t offset, std::uint8_t value) {
    // Commands return before the store below, so written never holds one. Data writes do not come
    // here either; the callers send them to writeWord.
    if (offset == ata::reg::statusCommand) {
        Device* selected = channel.devices[channel.slave];
        if (selected != nullptr) selected->command(value);
        return;
    }
    channel.written[offset] = value;
    // The selection changes before the devices latch the value: 0xB0 has bit 4 set and selects
    // position 1, 0xA0 selects position 0. It changes even when the chosen position is empty.
    if (offset == ata::reg::driveHead) channel.slave = (value & ata::deviceBit) != 0 ? 1 : 0;
    for (Device* device : channel.devices) {
        if (device != nullptr) device->latch(offset, value);
    }
}

std::uint16_t Bus::readWord(Channel& channel) {
    Device* selected = channel.devices[channel.slave];
    return selected != nullptr ? selected->readData() : floatingWord;
}

void Bus::writeWord(Channel& channel, std::uint16_t word) {
    Device* selected = channel.devices[channel.slave];
    if (selected != nullptr) selected->writeData(word);
}

void Bus::report(TraceOp op, std::uint16_t port, std::uint32_t value) {
    if (trace_ != nullptr) trace_->event({clock_.now(), op, port, value});
}

void Bus::note(ProtocolNote& note, TraceOp op, std::uint16_t port, std::uint32_t value) {
    // Only the first access is kept in full; later ones just raise the count.
    if (!note.happened) note.first = {clock_.now(), op, port, value};
    note.happened = true;
    ++note.count;
}

}  // namespace qz::sim
