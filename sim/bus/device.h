// A device on an IDE channel as the bus sees it, and the register file that
// the simulated devices share.
//
// A write to +1..+6 reaches both devices of a channel and each latches it,
// as the two devices on a real cable do; the command register and the data
// register reach the selected device only. Reads come from the selected
// device. Devices keep their timing in virtual milliseconds and bring their
// registers up to date on each access (settle), so no access costs time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/bus/ata.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

class Device {
public:
    virtual void latch(std::uint8_t offset, std::uint8_t value) = 0;
    virtual void command(std::uint8_t opcode) = 0;
    virtual std::uint8_t read(std::uint8_t offset) = 0;  // +1..+7
    virtual std::uint16_t readData() = 0;
    virtual void writeData(std::uint16_t word) = 0;

protected:
    ~Device() = default;
};

// Counts of what a well-behaved host never does; tests assert on them.
struct Misuse {
    std::uint32_t ignoredCommands = 0;       // written while busy or not accepted in this state
    std::uint32_t unexpectedDataReads = 0;   // data read with no transfer to the host
    std::uint32_t unexpectedDataWrites = 0;  // data written with no transfer from the host
};

template <class D>
struct CommandEntry {
    std::uint8_t opcode;
    void (D::*run)();
};

class TaskFileDevice : public Device {
public:
    explicit TaskFileDevice(const VirtualClock& clock) : clock_(clock) {}

    void latch(std::uint8_t offset, std::uint8_t value) override;
    // Each kind overrides this with its own table; unknown ones abort.
    void command(std::uint8_t) override { abortCommand(); }
    std::uint8_t read(std::uint8_t offset) override;
    std::uint16_t readData() override;
    void writeData(std::uint16_t word) override;

    const Misuse& misuse() const { return misuse_; }

protected:
    ~TaskFileDevice() = default;

    // Brings the registers up to the clock's time. Called before every access.
    virtual void settle() {}
    // One word of the transfer to the host, and the end of that transfer.
    virtual std::uint16_t dataInWord(std::uint16_t) { return 0xFFFF; }
    virtual void dataInWordTaken(std::uint16_t /*wordsTaken*/) {}
    virtual void dataInDone() {}
    // One word of the transfer from the host, and the end of that transfer.
    virtual void dataOutWord(std::uint16_t /*index*/, std::uint16_t /*word*/) {}
    virtual void dataOutDone() {}

    // The one abort path of every device kind: status 0x41, error 0x04.
    void abortCommand();

    // Runs the table entry for the opcode, or aborts.
    template <class D, std::size_t N>
    void dispatch(D& self, const CommandEntry<D> (&table)[N], std::uint8_t opcode) {
        for (const CommandEntry<D>& entry : table) {
            if (entry.opcode == opcode) {
                (self.*entry.run)();
                return;
            }
        }
        abortCommand();
    }

    void startDataIn(std::uint16_t words, std::uint8_t status);
    void startDataOut(std::uint16_t words, std::uint8_t status);
    void stopData(std::uint8_t status);
    bool transferring() const { return dataIn_ || dataOut_; }

    void setByteCount(std::uint16_t value);
    std::uint16_t byteCount() const;
    // Was the register written by the host since the last accepted command?
    bool hostWrote(std::uint8_t offset) const { return (hostWritten_ & (1u << offset)) != 0; }
    void forgetHostWrites() { hostWritten_ = 0; }
    std::uint64_t now() const { return clock_.now(); }
    bool busy() const { return (status_ & ata::status::bsy) != 0; }
    void countIgnoredCommand() { ++misuse_.ignoredCommands; }
    // Every register, transfer and count as at power-on.
    void powerOnRegisters();

    const VirtualClock& clock_;
    std::uint8_t regs_[8] = {};  // +2..+6 as both sides see them
    std::uint8_t features_ = 0;  // +1 as written
    std::uint8_t error_ = ata::error::diagnosticPassed;
    std::uint8_t status_ = ata::status::afterReset;

private:
    Misuse misuse_;
    std::uint8_t hostWritten_ = 0;
    bool dataIn_ = false;
    bool dataOut_ = false;
    std::uint16_t dataWords_ = 0;
    std::uint16_t dataIndex_ = 0;
};

}  // namespace qz::sim
