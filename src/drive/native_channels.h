// The IDE channels that a PCI IDE controller runs in native mode, where the
// task file sits at the port its base address register gives rather than
// at 0x1F0 or 0x170. Looked at only once the four legacy positions have
// given no answer, so that a PC whose legacy channels answer sees not one
// access more.
#pragma once

#include <cstdint>

#include "drive/discovery.h"
#include "drive/drive_state.h"
#include "platform/platform.h"

namespace qz {

namespace pciConfig {
constexpr std::uint8_t id = 0x00;           // vendor (low word), device
constexpr std::uint8_t command = 0x04;      // command register (low word)
constexpr std::uint8_t classCode = 0x08;    // class, subclass, interface, revision
constexpr std::uint8_t headerType = 0x0C;   // byte 2 of this dword
constexpr std::uint8_t firstBar = 0x10;
constexpr std::uint32_t absent = 0xFFFFFFFFu;
constexpr std::uint16_t noVendor = 0xFFFF;
constexpr std::uint8_t multiFunction = 0x80;  // header type bit 7
constexpr std::uint16_t ioSpaceEnabled = 0x0001;
constexpr std::uint32_t ioBar = 0x1;          // BAR bit 0: I/O space, not memory
constexpr std::uint8_t ideClass = 0x01;       // mass storage
constexpr std::uint8_t ideSubclass = 0x01;    // IDE
constexpr std::uint8_t primaryNative = 0x01;  // programming interface bits
constexpr std::uint8_t secondaryNative = 0x04;
constexpr std::uint8_t devicesPerBus = 32;
constexpr std::uint8_t functionsPerDevice = 8;
}  // namespace pciConfig

// What became of one channel of a PCI IDE controller.
enum class ChannelVerdict : std::uint8_t {
    notReached,    // native, usable, but a drive answered on an earlier channel
    probed,        // native: probed at its ports, no drive answered
    answered,      // native: a drive answered there
    legacyMode,    // runs in legacy mode: its ports are the legacy ones
    memoryBar,     // its base address register is a memory BAR
    zeroBar,       // its base address register holds no address
    beyondPorts,   // its address lies beyond the 16-bit port space
    atLegacyPorts, // native at a legacy channel's ports, already probed
    samePorts,     // the same ports as an earlier channel
    ioDisabled,    // the controller's command register has I/O space off
    refused,       // the system would not let the program use its ports
};

// A channel the program would probe, before the system was asked.
constexpr bool isProbeable(ChannelVerdict verdict) {
    return verdict == ChannelVerdict::notReached || verdict == ChannelVerdict::probed ||
           verdict == ChannelVerdict::answered;
}

struct SurveyedChannel {
    NativeChannel where;
    std::uint32_t bar = 0;  // the base address register as read
    ChannelVerdict verdict = ChannelVerdict::notReached;
};

struct IdeController {
    PciAddress address;
    std::uint8_t interface = 0;  // programming interface
    std::uint16_t command = 0;
    SurveyedChannel channels[2];  // primary, secondary
};

// Every IDE controller found, in PCI order, up to a number no PC reaches.
struct PciIdeSurvey {
    static constexpr int maxControllers = 16;
    bool pciPresent = false;
    IdeController controllers[maxControllers];
    int controllerCount = 0;
    bool moreControllers = false;  // some were left out for lack of room
};

// Reads the configuration of every PCI IDE controller and judges each of
// its channels. Reads PCI configuration only. With askToUse, asks the
// configuration's mayUse() for each channel it would probe, in order, and
// marks the refused ones; a report that probes nothing does not ask.
void surveyPciIde(PciConfiguration& pci, PciIdeSurvey& survey, bool askToUse = true);

// Probes the channels the survey left probeable, in order, master then
// slave, each as a legacy position is probed, and stops at the first
// answer. Returns the channel that answered and sets the drive state to
// it, or nullptr with every channel probed. Marks each verdict.
const SurveyedChannel* probeNativeChannels(PciIdeSurvey& survey, DriveState& drive, Ports& ports, Clock& clock);

// The position a native channel's device is probed at.
ProbePosition nativePosition(const NativeChannel& channel, std::uint8_t driveSelect);

// "00:05.0 PRI MASTER": where a drive on a native channel sits, as the
// screen's 18 characters show it: bus, device and function in hex, the
// channel, the position.
constexpr int nativeLabelLength = 18;
void nativeLabel(const NativeChannel& channel, std::uint8_t driveSelect, char (&text)[nativeLabelLength + 1]);

// "00:05.0": a PCI address as bus:device.function in hex.
constexpr int pciAddressLength = 7;
void pciAddressText(PciAddress address, char (&text)[pciAddressLength + 1]);

}  // namespace qz
