/*
 * Walks the PCI configuration for IDE controllers, judges from their registers whether each
 * channel has usable ports of its own, and then resets drives on the channels that passed until
 * one answers. The survey must run first: it clears the PciIdeSurvey and leaves passing channels
 * at notReached, the verdict that the probe looks for and replaces. A successful probe also fills
 * DriveState. The pointer it returns points into the survey, so it is good only while that survey
 * lives and is not taken anew.
 */
#include "drive/native_channels.h"

#include "drive/task_file.h"

namespace qz {

namespace {

constexpr std::uint16_t taskFilePorts = 8;
// The two lowest bits of an I/O bar are not part of the address: 0xE001 means port 0xE000.
constexpr std::uint32_t barAddressMask = ~std::uint32_t{3};
constexpr std::uint32_t lastPort = 0xFFFF;
constexpr std::uint8_t probeSelects[] = {select::master, select::slave};

// The dword holds class, subclass and interface from the top byte down: 0x01018A00 gives 0x01,
// 0x01 and 0x8A.
constexpr std::uint8_t classOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 24); }
constexpr std::uint8_t subclassOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 16); }
constexpr std::uint8_t interfaceOf(std::uint32_t classDword) { return static_cast<std::uint8_t>(classDword >> 8); }

// Compares two ranges of eight ports. Against a legacy base of 0x1F0, a base of 0x1F4 overlaps and
// 0x1F8 does not. The sums are made in int, so they do not wrap at 16 bits.
bool overlaps(std::uint16_t base, std::uint16_t legacy) {
    return base < legacy + taskFilePorts && legacy < base + taskFilePorts;
}

bool overlapsLegacyChannel(std::uint16_t base) {
    return overlaps(base, channel::primary) || overlaps(base, channel::secondary);
}

// The current controller is not yet in controllerCount, so its own first channel is checked
// separately when the second one is judged.
bool sameAsEarlierChannel(const PciIdeSurvey& survey, const IdeController& current, int channelIndex,
                          std::uint16_t base) {
    auto clash = [&](const SurveyedChannel& earlier) {
        return isProbeable(earlier.verdict) && earlier.where.base == base;
    };
    for (int c = 0; c < survey.controllerCount; ++c)
        for (const SurveyedChannel& earlier : survey.controllers[c].channels)
            if (clash(earlier)) return true;
    return channelIndex == 1 && clash(current.channels[0]);
}

// Everything the configuration alone says about one channel; a channel
// that passes is probeable.
ChannelVerdict judgeChannel(const PciIdeSurvey& survey, const IdeController& controller, int channelIndex,
                            std::uint32_t bar) {
    const std::uint8_t nativeBit = channelIndex == 0 ? pciConfig::primaryNative : pciConfig::secondaryNative;
    if ((controller.interface & nativeBit) == 0) return ChannelVerdict::legacyMode;
    if ((bar & pciConfig::ioBar) == 0) return bar == 0 ? ChannelVerdict::zeroBar : ChannelVerdict::memoryBar;
    const std::uint32_t address = bar & barAddressMask;
    // Catches an I/O bar that has its flag set but no address, such as 0x00000001.
    if (address == 0) return ChannelVerdict::zeroBar;
    // The highest base that passes is 0xFFFF - 7 = 0xFFF8, so all eight ports fit and the cast
    // below loses nothing.
    if (address > lastPort - (taskFilePorts - 1)) return ChannelVerdict::beyondPorts;
    const auto base = static_cast<std::uint16_t>(address);
    if (overlapsLegacyChannel(base)) return ChannelVerdict::atLegacyPorts;
    if ((controller.command & pciConfig::ioSpaceEnabled) == 0) return ChannelVerdict::ioDisabled;
    if (sameAsEarlierChannel(survey, controller, channelIndex, base)) return ChannelVerdict::samePorts;
    return ChannelVerdict::notReached;
}

void surveyController(PciConfiguration& pci, PciIdeSurvey& survey, PciAddress at, std::uint32_t classDword,
                      bool askToUse) {
    // A full table only sets the flag; further controllers are not recorded.
    if (survey.controllerCount == PciIdeSurvey::maxControllers) {
        survey.moreControllers = true;
        return;
    }
    IdeController& controller = survey.controllers[survey.controllerCount];
    controller = IdeController{};
    controller.address = at;
    controller.interface = interfaceOf(classDword);
    // The upper half of this dword is the status register, so it is masked off.
    controller.command = static_cast<std::uint16_t>(pci.read32(at, pciConfig::command) & 0xFFFF);
    for (int c = 0; c < 2; ++c) {
        SurveyedChannel& channel = controller.channels[c];
        channel.where.controller = at;
        channel.where.secondary = static_cast<std::uint8_t>(c);
        // Bars are four bytes apart, so a step of 8 passes over the one between the two channels'
        // task file bars.
        channel.bar = pci.read32(at, static_cast<std::uint8_t>(pciConfig::firstBar + 8 * c));
        channel.verdict = judgeChannel(survey, controller, c, channel.bar);
        // Rejected channels keep their base as well, for reporting. Only beyondPorts is left out,
        // since the cast would turn 0x1E000 into 0xE000.
        if ((channel.bar & pciConfig::ioBar) != 0 && channel.verdict != ChannelVerdict::beyondPorts)
            channel.where.base = static_cast<std::uint16_t>(channel.bar & barAddressMask);
        // Asked last, once `where` is complete, and only about channels that passed every other
        // test.
        if (askToUse && isProbeable(channel.verdict) && !pci.mayUse(channel.where)) channel.verdict = ChannelVerdict::refused;
    }
    ++survey.controllerCount;
}

// One function: an IDE controller is surveyed. Returns its header type.
std::uint8_t lookAtFunction(PciConfiguration& pci, PciIdeSurvey& survey, PciAddress at, bool askToUse) {
    const std::uint32_t classDword = pci.read32(at, pciConfig::classCode);
    if (classOf(classDword) == pciConfig::ideClass && subclassOf(classDword) == pciConfig::ideSubclass)
        surveyController(pci, survey, at, classDword, askToUse);
    // The header type is the third byte of its dword, bits 16 to 23.
    return static_cast<std::uint8_t>(pci.read32(at, pciConfig::headerType) >> 16);
}

bool functionPresent(PciConfiguration& pci, PciAddress at) {
    return (pci.read32(at, pciConfig::id) & 0xFFFF) != pciConfig::noVendor;
}

void surveyDevice(PciConfiguration& pci, PciIdeSurvey& survey, std::uint8_t bus, std::uint8_t device,
                  bool askToUse) {
    PciAddress at{bus, device, 0};
    // A device without function 0 has no functions at all.
    if (!functionPresent(pci, at)) return;
    const std::uint8_t header = lookAtFunction(pci, survey, at, askToUse);
    // A single-function device may answer for every function number alike.
    if ((header & pciConfig::multiFunction) == 0) return;
    for (std::uint8_t f = 1; f < pciConfig::functionsPerDevice; ++f) {
        at.function = f;
        if (functionPresent(pci, at)) lookAtFunction(pci, survey, at, askToUse);
    }
}

char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace

void surveyPciIde(PciConfiguration& pci, PciIdeSurvey& survey, bool askToUse) {
    survey = PciIdeSurvey{};
    survey.pciPresent = pci.present();
    if (!survey.pciPresent) return;
    const std::uint8_t lastBus = pci.lastBus();
    // The counter is wider than a byte because with lastBus 255 a byte would wrap to 0 and the
    // loop would not end.
    for (unsigned bus = 0; bus <= lastBus; ++bus)
        for (std::uint8_t device = 0; device < pciConfig::devicesPerBus; ++device)
            surveyDevice(pci, survey, static_cast<std::uint8_t>(bus), device, askToUse);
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
