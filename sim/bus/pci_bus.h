// The PCI configuration space of the simulated machine: the functions a
// test places, each with the class, programming interface, command
// register and base address registers it chooses. Every other address
// reads 0xFFFFFFFF, as where no function answers.
//
// The channels of an IDE function decode on the IDE bus at the I/O ports
// of their base address registers (BAR0 primary, BAR2 secondary) whatever
// the programming interface and the command register say, so that a test
// sees a program that probes a channel it should have left alone.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::sim {

struct PciFunctionSetup {
    PciAddress address;
    std::uint16_t vendor = 0x515A;
    std::uint16_t deviceId = 0x0646;
    std::uint32_t classCode = 0x01018F;  // class, subclass, programming interface
    std::uint16_t command = 0x0005;      // I/O space and bus master on
    std::uint32_t bars[6] = {};
    bool multiFunction = false;          // header type bit 7
    // A single-function device that answers at every function number of
    // its slot with its own configuration, as some do.
    bool answersEveryFunction = false;
};

class PciBus final : public PciConfiguration {
public:
    static constexpr std::uint8_t maxFunctions = 12;

    // False when there is no room left.
    bool add(const PciFunctionSetup& function);
    // A slot with a function above 0 is a multi-function device, as its
    // function 0 then says; one without function 0 gets a bridge there,
    // as a chipset's IDE function sits next to its ISA bridge.
    void completeSlots();
    void setPresent(bool present) { present_ = present; }
    void setLastBus(std::uint8_t bus) { lastBus_ = bus; }
    // The channel whose task file starts at `base` is refused to the program.
    void refuse(std::uint16_t base) { refused_ = base; }

    bool present() override { return present_; }
    std::uint8_t lastBus() override { return lastBus_; }
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;
    bool mayUse(const NativeChannel& channel) override;

    std::uint32_t reads() const { return reads_; }
    std::uint32_t asks() const { return asks_; }
    // Reads of any function's configuration at a function number above 0
    // whose device has a single function.
    std::uint32_t readsBeyondSingleFunction() const { return beyondSingle_; }

private:
    const PciFunctionSetup* find(PciAddress at);
    static std::uint32_t registerOf(const PciFunctionSetup& function, std::uint8_t offset);

    PciFunctionSetup functions_[maxFunctions] = {};
    std::uint8_t count_ = 0;
    bool present_ = true;
    std::uint8_t lastBus_ = 255;
    std::uint16_t refused_ = 0;
    std::uint32_t reads_ = 0;
    std::uint32_t asks_ = 0;
    std::uint32_t beyondSingle_ = 0;
};

}  // namespace qz::sim
