#include "platform/linux/ports/legacy_port_hint.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/linux/terminal/console_rows.h"

namespace qz::linux_host {

namespace {

namespace pciClass {
constexpr std::uint32_t ide = 0x0101;   // with the channels' modes in the programming interface
constexpr std::uint32_t raid = 0x0104;
constexpr std::uint32_t sata = 0x0106;  // programming interface 0x01: AHCI
constexpr std::uint32_t ahciInterface = 0x01;
}  // namespace pciClass

// Programming-interface bits of an IDE controller: set, the channel runs in
// native PCI mode, its registers wherever the controller's base addresses
// put them.
constexpr std::uint32_t primaryNative = 0x01;
constexpr std::uint32_t secondaryNative = 0x04;

std::uint32_t classOf(const PciFunction& f) { return f.classCode >> 8; }
std::uint32_t interfaceOf(const PciFunction& f) { return f.classCode & 0xFF; }

bool isIde(const PciFunction& f) { return classOf(f) == pciClass::ide; }
std::uint32_t nativeChannels(const PciFunction& f) { return interfaceOf(f) & (primaryNative | secondaryNative); }
bool hasCompatibleChannel(const PciFunction& f) {
    return isIde(f) && nativeChannels(f) != (primaryNative | secondaryNative);
}

// "0x010601" and the like, as sysfs writes it, with or without its line end.
bool parseClass(const std::string& text, std::uint32_t& value) {
    const std::string code = text.substr(0, text.find('\n'));
    if (code.size() < 3 || code.size() > 8 || code[0] != '0' || (code[1] != 'x' && code[1] != 'X')) return false;
    const char* last = code.data() + code.size();
    const auto [stop, error] = std::from_chars(code.data() + 2, last, value, 16);
    return error == std::errc() && stop == last;
}

std::string channelsInNativeMode(std::uint32_t channels) {
    if (channels == (primaryNative | secondaryNative)) return "both its channels";
    return channels == primaryNative ? "its primary channel" : "its secondary channel";
}

std::uint32_t bitOf(const GrantedChannel& channel) {
    return channel.secondary != 0 ? secondaryNative : primaryNative;
}

// The native channels of the controller that the program did not probe.
std::uint32_t unprobedNativeChannels(const PciFunction& f, const std::vector<GrantedChannel>& probed) {
    std::uint32_t channels = nativeChannels(f);
    for (const GrantedChannel& channel : probed)
        if (channel.controller == f.address) channels &= ~bitOf(channel);
    return channels;
}

// Why this controller keeps the drive from the legacy ports, or nothing.
std::string reason(const PciFunction& f, bool compatibleIdePresent, const std::vector<GrantedChannel>& probed) {
    if (isIde(f) && nativeChannels(f) != 0) {
        const std::uint32_t unprobed = unprobedNativeChannels(f, probed);
        if (unprobed == 0) return "";
        const std::string native = "the IDE controller " + f.address + " runs " + channelsInNativeMode(unprobed) +
                                   " in native PCI mode";
        // Bound, the driver drives those channels: changing the mode would
        // not free them, and a card in a slot has no legacy mode to take.
        if (!f.driver.empty())
            return native + ", held by kernel driver " + f.driver + ": unbind or blacklist the driver, see qzload(1)";
        return native + (unprobed == nativeChannels(f) ? "" : ", not probed (qzinfo tells why)");
    }
    if (compatibleIdePresent) return "";
    if (classOf(f) == pciClass::sata && interfaceOf(f) == pciClass::ahciInterface)
        return "the SATA controller " + f.address + " runs in AHCI mode, and no IDE controller is in compatibility mode";
    if (classOf(f) == pciClass::raid)
        return "the storage controller " + f.address + " runs in RAID mode, and no IDE controller is in compatibility mode";
    return "";
}

// "qzload: no drive on native channel 0000:00:05.0 primary (ports 1000-1007)."
std::string probedLines(const std::vector<GrantedChannel>& probed, const std::string& program) {
    std::string lines;
    for (const GrantedChannel& channel : probed) {
        char ports[16];
        std::snprintf(ports, sizeof ports, "%04x-%04x", channel.base, channel.base + 7u);
        lines += program + ": no drive on native channel " + channel.controller +
                 (channel.secondary != 0 ? " secondary" : " primary") + " (ports " + ports + ").\n";
    }
    return lines;
}

}  // namespace

std::vector<PciFunction> readPciFunctions(const std::string& devicesDir) {
    std::vector<PciFunction> functions;
    // The error-code forms throughout: a tree that changes or fails while
    // it is read ends the reading, it does not throw.
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator it(devicesDir, error); !error && it != end; it.increment(error)) {
        std::ifstream file(it->path() / "class");
        std::string text;
        std::uint32_t classCode = 0;
        if (!file || !std::getline(file, text) || !parseClass(text, classCode)) continue;
        std::error_code noLink;
        const std::filesystem::path driver = std::filesystem::read_symlink(it->path() / "driver", noLink);
        functions.push_back(
            PciFunction{it->path().filename().string(), classCode, noLink ? std::string() : driver.filename().string()});
    }
    std::sort(functions.begin(), functions.end(),
              [](const PciFunction& a, const PciFunction& b) { return a.address < b.address; });
    return functions;
}

std::string legacyPortHint(const std::vector<PciFunction>& functions, const std::string& program,
                           const std::vector<GrantedChannel>& probed) {
    const bool compatibleIdePresent = std::any_of(functions.begin(), functions.end(), hasCompatibleChannel);
    std::string lines;
    bool modeToChange = false;
    for (const PciFunction& f : functions) {
        const std::string why = reason(f, compatibleIdePresent, probed);
        if (why.empty()) continue;
        lines += program + ": " + why + ".\n";
        if (!(isIde(f) && !f.driver.empty())) modeToChange = true;
    }
    const std::string probedText = probedLines(probed, program);
    if (lines.empty()) return probedText;
    const std::string modeAdvice =
        modeToChange ? program + ": set the controller to its IDE, compatible or legacy mode in the firmware setup.\n"
                     : "";
    return probedText + program + ": the drive may not be at the legacy IDE ports (0x1F0, 0x170):\n" + lines +
           modeAdvice;
}

void tellLegacyPortHint(const std::string& program, const std::vector<GrantedChannel>& probed) {
    tellInConsoleRows(legacyPortHint(readPciFunctions(sysfsPciDevices), program, probed));
}

}  // namespace qz::linux_host
