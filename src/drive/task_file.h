// The eight command-block registers of an IDE channel, and the few
// operations the program performs on them. Each operation is exactly the
// port accesses named for it: nothing is read back, nothing retried.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz {

namespace channel {
constexpr std::uint16_t primary = 0x1F0;
constexpr std::uint16_t secondary = 0x170;
}  // namespace channel

namespace reg {
constexpr std::uint16_t data = 0;            // 16-bit data port
constexpr std::uint16_t features = 1;        // written before the download command
constexpr std::uint16_t byteCountLow = 4;    // cylinder low
constexpr std::uint16_t byteCountHigh = 5;   // cylinder high
constexpr std::uint16_t driveHead = 6;       // device select, write only here
constexpr std::uint16_t statusCommand = 7;   // status on read, command on write
}  // namespace reg

namespace select {
constexpr std::uint8_t master = 0xA0;
constexpr std::uint8_t slave = 0xB0;
}  // namespace select

namespace command {
constexpr std::uint8_t deviceReset = 0x08;
constexpr std::uint8_t identifyPacketDevice = 0xA1;
constexpr std::uint8_t download = 0x35;  // the QZ drive's own
}  // namespace command

namespace status {
constexpr std::uint8_t bsy = 0x80;
constexpr std::uint8_t drq = 0x08;
constexpr std::uint8_t busyOrRequest = bsy | drq;
}  // namespace status

namespace byteCount {
constexpr std::uint8_t signatureHigh = 0xEB;   // packet device after reset
constexpr std::uint16_t signature = 0xEB14;    // flash update finished
constexpr std::uint16_t transferBlock = 0xD000; // the drive asks for one block
constexpr std::uint8_t errorMarkerHigh = 0x88; // low byte holds the error code
}  // namespace byteCount

// BSY clear and DRQ clear. Error and ready bits are not looked at.
constexpr bool isIdle(std::uint8_t s) { return (s & status::busyOrRequest) == 0x00; }
// BSY clear and DRQ set.
constexpr bool isDataRequest(std::uint8_t s) { return (s & status::busyOrRequest) == status::drq; }
// DRQ set, BSY not looked at.
constexpr bool hasDrq(std::uint8_t s) { return (s & status::drq) != 0; }

struct TaskFile {
    Ports& ports;
    std::uint16_t base;

    void selectDrive(std::uint8_t driveSelect) { ports.out8(base + reg::driveHead, driveSelect); }
    void writeCommand(std::uint8_t opcode) { ports.out8(base + reg::statusCommand, opcode); }
    std::uint8_t readStatus() { return ports.in8(base + reg::statusCommand); }
    std::uint8_t readByteCountHigh() { return ports.in8(base + reg::byteCountHigh); }
    std::uint8_t readByteCountLow() { return ports.in8(base + reg::byteCountLow); }
    // Always two 8-bit reads, byte count high first.
    std::uint16_t readByteCount() {
        const std::uint16_t high = readByteCountHigh();
        const std::uint16_t low = readByteCountLow();
        return static_cast<std::uint16_t>(high * 256u + low);
    }
    std::uint16_t readData() { return ports.in16(base + reg::data); }
    void writeData(std::uint16_t word) { ports.out16(base + reg::data, word); }
    void writeParameter(std::uint16_t offset, std::uint8_t value) { ports.out8(base + offset, value); }
};

}  // namespace qz
