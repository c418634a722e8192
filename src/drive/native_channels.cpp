#include "drive/native_channels.h"

#include "drive/task_file.h"

namespace qz {

namespace {

constexpr std::uint32_t taskFileSize = 8;
constexpr std::uint32_t controlBlockSize = 4;
constexpr std::uint32_t barAddressMask = ~std::uint32_t{3};
constexpr std::uint32_t lastPort = 0xFFFF;
constexpr std::uint8_t controlBarAfter = 4;  // BAR1 follows BAR0, BAR3 follows BAR2
constexpr std::uint8_t probeSelects[] = {select::master, select::slave};

// The dword holds class, subclass and interface from the top byte down: 0x01018A00 gives 0x01,
// 0x01 and 0x8A.
constexpr std::uint8_t classOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 24); }
constexpr std::uint8_t subclassOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 16); }
constexpr std::uint8_t interfaceOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 8); }

// The ports an I/O BAR decodes, first to last; none for a memory BAR, one
// with no address, or one whose ports the 16-bit port space cannot hold.
bool ioPorts(std::uint32_t bar, std::uint32_t size, std::uint16_t& first, std::uint16_t& last) {
    const std::uint32_t address = bar & barAddressMask;
    if ((bar & pciConfig::ioBar) == 0 || address == 0 || address > lastPort - (size - 1)) return false;
    first = static_cast<std::uint16_t>(address);
    last = static_cast<std::uint16_t>(address + size - 1);
    return true;
}

bool meet(std::uint16_t first, std::uint16_t last, const ReservedPorts& ports) {
    return first <= ports.last && ports.first <= last;
}

bool nativeBitSet(const IdeController& controller, int channelIndex) {
    const std::uint8_t nativeBit = channelIndex == 0 ? pciConfig::primaryNative : pciConfig::secondaryNative;
    return (controller.interface & nativeBit) != 0;
}

// Where the task file may not lie, whatever else the PC holds. Its
// verdict, with the legacy ports it covers in `clash`.
ChannelVerdict judgePlace(std::uint16_t first, std::uint16_t last, PortClash& clash) {
    if (first == channel::primary || first == channel::secondary) return ChannelVerdict::atLegacyPorts;
    std::uint8_t entry = 0;
    for (const ReservedPorts& ports : legacyChannelPorts) {
        if (meet(first, last, ports)) {
            clash.controller = entry;
            return ChannelVerdict::overLegacyPorts;
        }
        ++entry;
    }
    if (meet(first, last, configurationPorts)) return ChannelVerdict::pciConfigPorts;
    if (first < firstNativePort) return ChannelVerdict::lowPorts;
    if (first % taskFileSize != 0) return ChannelVerdict::unaligned;
    return ChannelVerdict::notReached;
}

// Everything one channel's own configuration says; a channel that passes
// may still cover another channel's ports.
ChannelVerdict judgeChannel(const IdeController& controller, SurveyedChannel& channel, int channelIndex) {
    if (!nativeBitSet(controller, channelIndex)) return ChannelVerdict::legacyMode;
    const std::uint32_t bar = channel.bar;
    if ((bar & pciConfig::ioBar) == 0) return bar == 0 ? ChannelVerdict::zeroBar : ChannelVerdict::memoryBar;
    if ((bar & barAddressMask) == 0) return ChannelVerdict::zeroBar;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    if (!taskFilePorts(channel, first, last)) return ChannelVerdict::beyondPorts;
    const ChannelVerdict place = judgePlace(first, last, channel.clash);
    if (place != ChannelVerdict::notReached) return place;
    if ((controller.command & pciConfig::ioSpaceEnabled) == 0) return ChannelVerdict::ioDisabled;
    return ChannelVerdict::notReached;
}

bool overlap(std::uint16_t first, std::uint16_t last, std::uint16_t otherFirst, std::uint16_t otherLast) {
    return first <= otherLast && otherFirst <= last;
}

// The first block of any native channel, its own control block included,
// that the channel's task file covers. Every native channel counts, skipped
// or not: its card may decode its BARs all the same.
bool findClash(const PciIdeSurvey& survey, const SurveyedChannel& channel, PortClash& clash) {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    taskFilePorts(channel, first, last);
    for (int c = 0; c < survey.controllerCount; ++c) {
        for (std::uint8_t ch = 0; ch < 2; ++ch) {
            const SurveyedChannel& other = survey.controllers[c].channels[ch];
            if (other.verdict == ChannelVerdict::legacyMode) continue;
            std::uint16_t from = 0;
            std::uint16_t to = 0;
            const bool taskFile = &other != &channel && taskFilePorts(other, from, to) && overlap(first, last, from, to);
            const bool control = !taskFile && controlBlockPorts(other, from, to) && overlap(first, last, from, to);
            if (!taskFile && !control) continue;
            clash = PortClash{static_cast<std::uint8_t>(c), ch, control};
            return true;
        }
    }
    return false;
}

void readController(PciConfiguration& pci, PciIdeSurvey& survey, PciAddress at, std::uint32_t classDword) {
    if (survey.controllerCount == PciIdeSurvey::maxControllers) {
        survey.moreControllers = true;
        return;
    }
    IdeController& controller = survey.controllers[survey.controllerCount];
    controller = IdeController{};
    controller.address = at;
    controller.interface = interfaceOf(classDword);
    controller.command = static_cast<std::uint16_t>(pci.read32(at, pciConfig::command) & 0xFFFF);
    for (int c = 0; c < 2; ++c) {
        SurveyedChannel& channel = controller.channels[c];
        channel.where.controller = at;
        channel.where.secondary = static_cast<std::uint8_t>(c);
        const auto barOffset = static_cast<std::uint8_t>(pciConfig::firstBar + 8 * c);
        channel.bar = pci.read32(at, barOffset);
        // In legacy mode the control BAR means nothing and is not read.
        if (nativeBitSet(controller, c))
            channel.controlBar = pci.read32(at, static_cast<std::uint8_t>(barOffset + controlBarAfter));
        std::uint16_t last = 0;
        taskFilePorts(channel, channel.where.base, last);  // stays 0 where the BAR gives no ports
    }
    ++survey.controllerCount;
}

// Once every controller is read: each channel alone, then each that passed
// against all the others, then the system asked for those left.
void judgeChannels(PciConfiguration& pci, PciIdeSurvey& survey, bool askToUse) {
    for (int c = 0; c < survey.controllerCount; ++c)
        for (int ch = 0; ch < 2; ++ch) {
            SurveyedChannel& channel = survey.controllers[c].channels[ch];
            channel.verdict = judgeChannel(survey.controllers[c], channel, ch);
        }
    for (int c = 0; c < survey.controllerCount; ++c)
        for (SurveyedChannel& channel : survey.controllers[c].channels)
            if (channel.verdict == ChannelVerdict::notReached && findClash(survey, channel, channel.clash))
                channel.verdict = ChannelVerdict::overlapsChannel;
    if (!askToUse) return;
    for (int c = 0; c < survey.controllerCount; ++c)
        for (SurveyedChannel& channel : survey.controllers[c].channels)
            if (isProbeable(channel.verdict) && !pci.mayUse(channel.where)) channel.verdict = ChannelVerdict::refused;
}

// One function: an IDE controller is surveyed. Returns its header type.
std::uint8_t lookAtFunction(PciConfiguration& pci, PciIdeSurvey& survey, PciAddress at) {
    const std::uint32_t classDword = pci.read32(at, pciConfig::classCode);
    if (classOf(classDword) == pciConfig::ideClass && subclassOf(classDword) == pciConfig::ideSubclass)
        readController(pci, survey, at, classDword);
    return static_cast<std::uint8_t>(pci.read32(at, pciConfig::headerType) >> 16);
}

bool functionPresent(PciConfiguration& pci, PciAddress at) {
    return (pci.read32(at, pciConfig::id) & 0xFFFF) != pciConfig::noVendor;
}

void surveyDevice(PciConfiguration& pci, PciIdeSurvey& survey, std::uint8_t bus, std::uint8_t device) {
    PciAddress at{bus, device, 0};
    // A device without function 0 has no functions at all.
    if (!functionPresent(pci, at)) return;
    const std::uint8_t header = lookAtFunction(pci, survey, at);
    // A single-function device may answer for every function number alike.
    if ((header & pciConfig::multiFunction) == 0) return;
    for (std::uint8_t f = 1; f < pciConfig::functionsPerDevice; ++f) {
        at.function = f;
        if (functionPresent(pci, at)) lookAtFunction(pci, survey, at);
    }
}

char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace

void surveyPciIde(PciConfiguration& pci, PciIdeSurvey& survey, bool askToUse) {
    survey = PciIdeSurvey{};
    survey.pciPresent = pci.present();
    if (!survey.pciPresent) return;
    const std::uint8_t lastBus = pci.lastBus();
    for (unsigned bus = 0; bus <= lastBus; ++bus)
        for (std::uint8_t device = 0; device < pciConfig::devicesPerBus; ++device)
            surveyDevice(pci, survey, static_cast<std::uint8_t>(bus), device);
    judgeChannels(pci, survey, askToUse);
}

bool taskFilePorts(const SurveyedChannel& channel, std::uint16_t& first, std::uint16_t& last) {
    return ioPorts(channel.bar, taskFileSize, first, last);
}

bool controlBlockPorts(const SurveyedChannel& channel, std::uint16_t& first, std::uint16_t& last) {
    return ioPorts(channel.controlBar, controlBlockSize, first, last);
}

ProbePosition nativePosition(const NativeChannel& channel, std::uint8_t driveSelect) {
    // The numbered results and labels belong to the fixed positions, so a native one carries none;
    // nativeLabel makes its text.
    return ProbePosition{channel.base, driveSelect, probeResult::none, nullptr};
}

const SurveyedChannel* probeNativeChannels(PciIdeSurvey& survey, DriveState& drive, Ports& ports, Clock& clock) {
    const SurveyedChannel* found = nullptr;
    for (int c = 0; c < survey.controllerCount; ++c) {
        for (SurveyedChannel& channel : survey.controllers[c].channels) {
            // After a find, the remaining channels are passed over and keep notReached, which
            // shows that they were not tried.
            if (found != nullptr || channel.verdict != ChannelVerdict::notReached) continue;
            // Set before the resets, so a channel where neither drive answers stays probed.
            channel.verdict = ChannelVerdict::probed;
            for (const std::uint8_t driveSelect : probeSelects) {
                const ProbePosition position = nativePosition(channel.where, driveSelect);
                if (!answersReset(position, ports, clock)) continue;
                takePosition(drive, position);
                channel.verdict = ChannelVerdict::answered;
                found = &channel;
                // When the master answers, the slave is not reset.
                break;
            }
        }
    }
    return found;
}

// Bus 0, device 31, function 1 becomes "00:1F.1". hexDigit uses only the low four bits, so the low
// digits need no mask here.
void pciAddressText(PciAddress address, char (&text)[pciAddressLength + 1]) {
    text[0] = hexDigit(address.bus >> 4);
    text[1] = hexDigit(address.bus);
    text[2] = ':';
    text[3] = hexDigit(address.device >> 4);
    text[4] = hexDigit(address.device);
    text[5] = '.';
    text[6] = hexDigit(address.function);
    text[7] = '\0';
}

void nativeLabel(const NativeChannel& channel, std::uint8_t driveSelect, char (&text)[nativeLabelLength + 1]) {
    char address[pciAddressLength + 1];
    pciAddressText(channel.controller, address);
    const char* rest = channel.secondary != 0 ? (driveSelect == select::slave ? " SEC SLAVE" : " SEC MASTER")
                                              : (driveSelect == select::slave ? " PRI SLAVE" : " PRI MASTER");
    const char* const parts[] = {address, rest};
    int n = 0;
    for (const char* part : parts)
        for (; *part != '\0' && n < nativeLabelLength; ++part) text[n++] = *part;
    text[n] = '\0';
}

}  // namespace qz
