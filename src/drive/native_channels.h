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
    notReached,      // native, usable, but a drive answered on an earlier channel
    probed,          // native: probed at its ports, no drive answered
    answered,        // native: a drive answered there
    legacyMode,      // runs in legacy mode: its ports are the legacy ones
    memoryBar,       // its base address register is a memory BAR
    zeroBar,         // its base address register holds no address
    beyondPorts,     // its address lies beyond the 16-bit port space
    atLegacyPorts,   // native at a legacy channel's ports, already probed
    overLegacyPorts, // its task file covers other ports of a legacy channel
    pciConfigPorts,  // its task file covers the PCI configuration ports
    lowPorts,        // its task file lies below 0x0400
    unaligned,       // its task file does not start at a multiple of 8
    ioDisabled,      // the controller's command register has I/O space off
    overlapsChannel, // its task file covers a block of a channel surveyed
    refused,         // the system would not let the program use its ports
};

// A channel the program would probe, before the system was asked.
constexpr bool isProbeable(ChannelVerdict verdict) {
    return verdict == ChannelVerdict::notReached || verdict == ChannelVerdict::probed ||
           verdict == ChannelVerdict::answered;
}

// Ports that a native task file must keep clear of, and their names.
struct ReservedPorts {
    std::uint16_t first;
    std::uint16_t last;
    const char* name;
};

// The legacy channels: each task file and its device control port.
inline constexpr ReservedPorts legacyChannelPorts[] = {
    {0x1F0, 0x1F7, "the legacy primary channel's task file 01F0-01F7"},
    {0x3F6, 0x3F6, "the legacy primary channel's control port 03F6"},
    {0x170, 0x177, "the legacy secondary channel's task file 0170-0177"},
    {0x376, 0x376, "the legacy secondary channel's control port 0376"},
};
// The configuration mechanism's address and data ports: a byte written
// there changes what a configuration access reaches, or some device's
// configuration itself.
inline constexpr ReservedPorts configurationPorts = {0xCF8, 0xCFF, "the PCI configuration ports 0CF8-0CFF"};
// Below it sit the PC board's own devices.
constexpr std::uint16_t firstNativePort = 0x0400;

// What a skipped task file covers: for overLegacyPorts the entry of
// legacyChannelPorts; for overlapsChannel the channel, counted in the
// survey, and which of its blocks.
struct PortClash {
    std::uint8_t controller = 0;
    std::uint8_t channel = 0;
    bool controlBlock = false;
};

struct SurveyedChannel {
    NativeChannel where;
    std::uint32_t bar = 0;         // the base address register as read
    std::uint32_t controlBar = 0;  // BAR1 or BAR3, read in native mode only
    ChannelVerdict verdict = ChannelVerdict::notReached;
    PortClash clash;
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
// its channels, once all are read: a channel whose task file covers a
// block of any other, or its own control block, is skipped. Reads PCI
// configuration only. With askToUse, asks the configuration's mayUse() for
// each channel it would probe, in order, and marks the refused ones; a
// report that probes nothing does not ask.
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

// The first and last port of a channel's task file or control block as its
// BAR gives them; false when the BAR gives none in the 16-bit port space.
bool taskFilePorts(const SurveyedChannel& channel, std::uint16_t& first, std::uint16_t& last);
bool controlBlockPorts(const SurveyedChannel& channel, std::uint16_t& first, std::uint16_t& last);

}  // namespace qz
