/*
 * Carries the host's register and data accesses for a simulated device. Each access settles the
 * device first, so what it sees is current for the clock. A derived device arms a transfer with
 * startDataIn or startDataOut; the data accesses then move one word each through the hooks until
 * the armed count is reached.
 */
#include "sim/bus/device.h"

namespace qz::sim {

void TaskFileDevice::latch(std::uint8_t offset, std::uint8_t value) {
    settle();
    // Offset +1 is two registers: writes land in features_, while reads return error_.
    if (offset == ata::reg::errorFeatures) {
        features_ = value;
    } else {
        regs_[offset] = value;
    }
    // Bit n records a write to offset n, so +6 sets 0x40. Offsets must stay below 8 to fit both
    // this mask and regs_.
    hostWritten_ = static_cast<std::uint8_t>(hostWritten_ | (1u << offset));
}

std::uint8_t TaskFileDevice::read(std::uint8_t offset) {
    settle();
    if (offset == ata::reg::statusCommand) return status_;
    if (offset == ata::reg::errorFeatures) return error_;
    return regs_[offset];
}

std::uint16_t TaskFileDevice::readData() {
    settle();
    if (!dataIn_) {
        ++misuse_.unexpectedDataReads;
        return 0xFFFF;
    }
    const std::uint16_t word = dataInWord(dataIndex_);
    ++dataIndex_;
    if (dataIndex_ == dataWords_) {
        // The transfer is closed before the hook runs, so dataInDone can arm the next one without
        // its state being overwritten.
        dataIn_ = false;
        status_ = ata::status::ready;
        dataInDone();
    } else {
        dataInWordTaken(dataIndex_);
    }
    return word;
}

void TaskFileDevice::writeData(std::uint16_t word) {
    settle();
    if (!dataOut_) {
        ++misuse_.unexpectedDataWrites;
        return;
    }
    dataOutWord(dataIndex_, word);
    ++dataIndex_;
    if (dataIndex_ == dataWords_) {
        dataOut_ = false;
        status_ = ata::status::ready;
        dataOutDone();
    }
}

void TaskFileDevice::abortCommand() {
    stopData(ata::status::aborted);
    error_ = ata::error::abort;
}

// Pass at least 1 word, as the index is raised before it is compared with the count.
void TaskFileDevice::startDataIn(std::uint16_t words, std::uint8_t status) {
    dataIn_ = true;
    dataOut_ = false;
    dataWords_ = words;
    dataIndex_ = 0;
    status_ = status;
}

void TaskFileDevice::startDataOut(std::uint16_t words, std::uint8_t status) {
    dataOut_ = true;
    dataIn_ = false;
    dataWords_ = words;
    dataIndex_ = 0;
    status_ = status;
}

void TaskFileDevice::stopData(std::uint8_t status) {
    dataIn_ = false;
    dataOut_ = false;
    status_ = status;
}

void TaskFileDevice::powerOnRegisters() {
    for (std::uint8_t& value : regs_) value = 0;
    features_ = 0;
    error_ = ata::error::diagnosticPassed;
    status_ = ata::status::afterReset;
    misuse_ = {};
    hostWritten_ = 0;
    dataIn_ = false;
    dataOut_ = false;
    dataWords_ = 0;
    dataIndex_ = 0;
}

void TaskFileDevice::setByteCount(std::uint16_t value) {
    // 0x1234 is stored as 0x12 high and 0x34 low, in the same registers the host latches.
    regs_[ata::reg::byteCountHigh] = static_cast<std::uint8_t>(value >> 8);
    regs_[ata::reg::byteCountLow] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t TaskFileDevice::byteCount() const {
    return static_cast<std::uint16_t>(regs_[ata::reg::byteCountHigh] << 8 |
                                      regs_[ata::reg::byteCountLow]);
}

}  // namespace qz::sim
