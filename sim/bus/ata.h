// The task-file registers and values as the simulated devices see them.
// Kept apart from the program's own constants on purpose: the model is the
// hardware, and must not agree with the program merely by sharing a header.
#pragma once

#include <cstdint>

namespace qz::sim::ata {

namespace reg {
constexpr std::uint8_t data = 0;
constexpr std::uint8_t errorFeatures = 1;
constexpr std::uint8_t sectorCount = 2;
constexpr std::uint8_t sectorNumber = 3;
constexpr std::uint8_t byteCountLow = 4;   // cylinder low
constexpr std::uint8_t byteCountHigh = 5;  // cylinder high
constexpr std::uint8_t driveHead = 6;
constexpr std::uint8_t statusCommand = 7;
}  // namespace reg

constexpr std::uint8_t deviceBit = 0x10;  // drive/head bit 4: the slave

namespace status {
constexpr std::uint8_t bsy = 0x80;
constexpr std::uint8_t drdy = 0x40;
constexpr std::uint8_t drq = 0x08;
constexpr std::uint8_t err = 0x01;
constexpr std::uint8_t afterReset = 0x00;           // packet device: DRDY clear
constexpr std::uint8_t ready = drdy;                // a command has completed
constexpr std::uint8_t dataRequest = drdy | drq;
constexpr std::uint8_t aborted = drdy | err;        // 0x41
}  // namespace status

namespace error {
constexpr std::uint8_t abort = 0x04;
constexpr std::uint8_t diagnosticPassed = 0x01;  // left in the error register by a reset
}  // namespace error

namespace command {
constexpr std::uint8_t deviceReset = 0x08;
constexpr std::uint8_t identifyPacketDevice = 0xA1;
constexpr std::uint8_t identifyDevice = 0xEC;
constexpr std::uint8_t qzDownload = 0x35;
}  // namespace command

constexpr std::uint16_t packetSignature = 0xEB14;  // byte count after reset
constexpr std::uint16_t identifyWords = 256;

}  // namespace qz::sim::ata
