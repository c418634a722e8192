#include "run/report/qzinfo_native.h"

#include "drive/drive_state.h"
#include "drive/task_file.h"
#include "run/text/plain_text.h"
#include "run/report/qzinfo_position.h"
#include "run/text/wrapped_lines.h"

namespace qz {

namespace {

using Seen = PositionReport::Seen;

constexpr std::uint8_t selects[2] = {select::master, select::slave};

// Upper-case hex, `digits` of them, zero-filled.
void putHex(StandardOutput& out, std::uint32_t value, int digits) {
    char text[9];
    for (int i = 0; i < digits && i < 8; ++i)
        text[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    text[digits < 8 ? digits : 8] = '\0';
    putText(out, text);
}

void putAddress(StandardOutput& out, PciAddress address) {
    char text[pciAddressLength + 1];
    pciAddressText(address, text);
    putText(out, text);
}

// Probes both positions of a channel, identifying each that answers while
// it is still the selected device. False when one did not identify itself.
bool lookAtChannel(const SurveyedChannel& channel, PositionReport (&positions)[2], Ports& ports,
                   Clock& clock) {
    for (int slave = 0; slave < 2; ++slave) {
        if (!lookAtPosition(nativePosition(channel.where, selects[slave]), ports, clock, positions[slave]))
            return false;
    }
    return true;
}

void noteTaken(NativeReport& report, int controller, std::uint8_t channel) {
    if (report.taken) return;
    for (std::uint8_t slave = 0; slave < 2; ++slave) {
        if (report.positions[controller][channel][slave].seen == Seen::noAnswer) continue;
        if (report.positions[controller][channel][slave].seen == Seen::notProbed) return;
        report.taken = true;
        report.takenController = controller;
        report.takenChannel = channel;
        report.takenSlave = slave;
        return;
    }
}

const char* verdictText(const NativeReport& report, const SurveyedChannel& channel) {
    switch (channel.verdict) {
    case ChannelVerdict::notReached:
        if (report.legacyAnswered) return "not probed: a legacy position answered";
        return "not probed: the looking stopped at a drive that does not identify itself";
    case ChannelVerdict::probed:
    case ChannelVerdict::answered: return "probed";
    case ChannelVerdict::legacyMode:
        return channel.where.secondary != 0 ? "legacy mode: its drives are the SECONDARY positions above"
                                            : "legacy mode: its drives are the PRIMARY positions above";
    case ChannelVerdict::memoryBar: return "skipped: its base address register is a memory BAR";
    case ChannelVerdict::zeroBar: return "skipped: its base address register holds no address";
    case ChannelVerdict::beyondPorts: return "skipped: its base address register lies beyond the I/O ports";
    case ChannelVerdict::atLegacyPorts: return "skipped: native mode at legacy ports, probed as those above";
    case ChannelVerdict::ioDisabled: return "skipped: I/O space off in its command register";
    case ChannelVerdict::refused: return "skipped: the system keeps its ports, as said on standard error";
    case ChannelVerdict::lowPorts: return "skipped: its task file lies below port 0400, among the PC's own devices";
    case ChannelVerdict::unaligned: return "skipped: its task file does not start at a multiple of 8 ports";
    // Followed by what it covers.
    case ChannelVerdict::overLegacyPorts:
    case ChannelVerdict::pciConfigPorts:
    case ChannelVerdict::overlapsChannel: return "skipped: its task file covers ";
    }
    return "";
}

void putPortRange(StandardOutput& out, std::uint16_t first, std::uint16_t last) {
    putHex(out, first, 4);
    putText(out, "-");
    putHex(out, last, 4);
}

// "00:05.0 PRI channel", as its own line begins.
void putChannelName(StandardOutput& out, const SurveyedChannel& channel) {
    putAddress(out, channel.where.controller);
    putText(out, channel.where.secondary != 0 ? " SEC channel" : " PRI channel");
}

// The block of another channel, or the channel's own control block, that
// its task file covers.
void putClashingBlock(StandardOutput& out, const NativeReport& report, const SurveyedChannel& channel) {
    const SurveyedChannel& other = report.survey.controllers[channel.clash.controller].channels[channel.clash.channel];
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    if (channel.clash.controlBlock) controlBlockPorts(other, first, last);
    else taskFilePorts(other, first, last);
    if (&other == &channel) putText(out, "its own ");
    else putText(out, "the ");
    putText(out, channel.clash.controlBlock ? "control block " : "task file ");
    putPortRange(out, first, last);
    if (&other == &channel) return;
    putText(out, " of the ");
    putChannelName(out, other);
}

// What a skipped task file covers, after the verdict's words.
void putCovered(StandardOutput& out, const NativeReport& report, const SurveyedChannel& channel) {
    switch (channel.verdict) {
    case ChannelVerdict::overLegacyPorts: putText(out, legacyChannelPorts[channel.clash.controller].name); break;
    case ChannelVerdict::pciConfigPorts: putText(out, configurationPorts.name); break;
    case ChannelVerdict::overlapsChannel: putClashingBlock(out, report, channel); break;
    default: break;
    }
}

void putPositionName(StandardOutput& out, const SurveyedChannel& channel, int slave) {
    char label[nativeLabelLength + 1];
    nativeLabel(channel.where, selects[slave], label);
    putUnbroken(out, label);
}

bool answered(const PositionReport& position) {
    return position.seen == Seen::identified || position.seen == Seen::notIdentified;
}

const SurveyedChannel& takenChannel(const NativeReport& report) {
    return report.survey.controllers[report.takenController].channels[report.takenChannel];
}

const PositionReport& takenPosition(const NativeReport& report) {
    return report.positions[report.takenController][report.takenChannel][report.takenSlave];
}

void putPositionLine(StandardOutput& out, const SurveyedChannel& channel, int slave,
                     const PositionReport& position) {
    putPositionName(out, channel, slave);
    putFindings(out, position);
}

void putChannelLine(StandardOutput& out, const NativeReport& report, const SurveyedChannel& channel) {
    putChannelName(out, channel);
    if (channel.verdict == ChannelVerdict::legacyMode) {
        // The base address register means nothing in legacy mode.
    } else if ((channel.bar & pciConfig::ioBar) != 0 && channel.verdict != ChannelVerdict::beyondPorts) {
        putText(out, " at ");
        putHex(out, channel.where.base, 4);
    } else {
        putText(out, ", BAR ");
        putHex(out, channel.bar, 8);
    }
    putText(out, ": ");
    putText(out, verdictText(report, channel));
    putCovered(out, report, channel);
    putLine(out, "");
}

// A card decodes its ports once its own option ROM has set it up at boot;
// the flasher sets up no chip, so the fix is the operator's.
void putIoOffFix(StandardOutput& out, const IdeController& controller) {
    for (const SurveyedChannel& channel : controller.channels) {
        if (channel.verdict != ChannelVerdict::ioDisabled) continue;
        putAddress(out, controller.address);
        putLine(out, " has I/O space off, as when its option ROM has not run: enable the card's option ROM"
                     " (or its boot support; with UEFI only, the compatibility support module) in the BIOS"
                     " setup, and ask again.");
        return;
    }
}

void putController(StandardOutput& out, const NativeReport& report, int c) {
    const IdeController& controller = report.survey.controllers[c];
    putText(out, "PCI IDE controller ");
    putAddress(out, controller.address);
    putText(out, ": programming interface ");
    putHex(out, controller.interface, 2);
    putText(out, ", command register ");
    putHex(out, controller.command, 4);
    putText(out, "\n");
    for (int ch = 0; ch < 2; ++ch) {
        const SurveyedChannel& channel = controller.channels[ch];
        putChannelLine(out, report, channel);
        if (channel.verdict != ChannelVerdict::probed && channel.verdict != ChannelVerdict::answered) continue;
        for (int slave = 0; slave < 2; ++slave)
            putPositionLine(out, channel, slave, report.positions[c][ch][slave]);
    }
    putIoOffFix(out, controller);
}

}  // namespace

void lookAtNativeChannels(PciConfiguration& pci, Ports& ports, Clock& clock, bool legacyAnswered,
                          NativeReport& report) {
    report.legacyAnswered = legacyAnswered;
    surveyPciIde(pci, report.survey, !legacyAnswered);
    if (legacyAnswered) return;
    for (int c = 0; c < report.survey.controllerCount; ++c) {
        for (std::uint8_t ch = 0; ch < 2; ++ch) {
            SurveyedChannel& channel = report.survey.controllers[c].channels[ch];
            if (report.stopped || channel.verdict != ChannelVerdict::notReached) continue;
            channel.verdict = ChannelVerdict::probed;
            if (!lookAtChannel(channel, report.positions[c][ch], ports, clock)) report.stopped = true;
            noteTaken(report, c, ch);
        }
    }
}

void writeNativeReport(StandardOutput& out, const NativeReport& report) {
    if (!report.survey.pciPresent) return;
    if (report.survey.controllerCount == 0) putLine(out, "No PCI IDE controller");
    for (int c = 0; c < report.survey.controllerCount; ++c) putController(out, report, c);
    if (report.survey.moreControllers)
        putLine(out, "More PCI IDE controllers than these: the others were not looked at");
}

bool nativeTaken(const NativeReport& report) { return report.taken; }

bool nativeTakenIdentified(const NativeReport& report) {
    return nativeTaken(report) &&
           report.positions[report.takenController][report.takenChannel][report.takenSlave].seen == Seen::identified;
}

void writeNativeFlasherLine(StandardOutput& out, const NativeReport& report) {
    const SurveyedChannel& channel = report.survey.controllers[report.takenController].channels[report.takenChannel];
    const PositionReport& position = report.positions[report.takenController][report.takenChannel][report.takenSlave];
    putText(out, "QZLOAD takes ");
    putPositionName(out, channel, report.takenSlave);
    putTakenEnding(out, position);
}

}  // namespace qz

namespace qz {

bool nativeSeveralAnswer(const NativeReport& report) {
    int count = 0;
    for (int c = 0; c < report.survey.controllerCount; ++c)
        for (int ch = 0; ch < 2; ++ch)
            for (const PositionReport& position : report.positions[c][ch])
                if (answered(position)) ++count;
    return count > 1;
}

void writeNativeOthersAnswer(StandardOutput& out, const NativeReport& report) {
    putText(out, "More than one packet device answers. QZLOAD takes the one probed first, ");
    putPositionName(out, takenChannel(report), report.takenSlave);
    putText(out, "; also answering:");
    const char* separator = " ";
    for (int c = 0; c < report.survey.controllerCount; ++c) {
        for (int ch = 0; ch < 2; ++ch) {
            for (int slave = 0; slave < 2; ++slave) {
                const bool taken = c == report.takenController && ch == report.takenChannel && slave == report.takenSlave;
                if (taken || !answered(report.positions[c][ch][slave])) continue;
                putText(out, separator);
                putPositionName(out, report.survey.controllers[c].channels[ch], slave);
                separator = ", ";
            }
        }
    }
    putLine(out, ".");
    putLine(out, "Nothing flashed: disconnect the others to be sure of the drive, and ask again.");
}

void writeNativeQuestion(StandardOutput& out, const NativeReport& report) {
    const DriveIdentity& id = takenPosition(report).identity;
    putUnbroken(out, "Enter flashes ");
    putPositionName(out, takenChannel(report), report.takenSlave);
    putText(out, " ");
    putField(out, id.model, trimBlanks(id.model, DriveIdentity::modelLength));
    putNamedField(out, " (revision ", id.revision, DriveIdentity::revisionLength);
    putText(out, "). ");
    putUnbroken(out, "Esc stops.");
}

ProbePosition nativeTakenPosition(const NativeReport& report) {
    return nativePosition(takenChannel(report).where, selects[report.takenSlave]);
}

const DriveIdentity& nativeTakenIdentity(const NativeReport& report) { return takenPosition(report).identity; }

}  // namespace qz
