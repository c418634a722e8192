/*
 * Loads the PCI functions below a sysfs folder once, on the first question, and answers
 * configuration reads from that copy. Each function's 64-byte header comes from its config file
 * or, failing that, is rebuilt from the smaller files beside it, so read32 works the same way on
 * either. Before a native channel is used, mayUse finds its controller in the copy, looks for a
 * driver on the controller or on the ports, and asks the PortSystem for the eight ports last. A
 * channel that passes is added to the granted list. The reason for a refusal is either said at
 * once or queued until sayRefusals.
 */
#include "platform/linux/ports/sysfs_pci.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>

namespace qz::linux_host {

namespace {

namespace fs = std::filesystem;

// Must equal the size of SysfsPciFunction::config: readConfig and pieceTogether take that array by
// reference with this exact length.
constexpr std::size_t headerBytes = 64;
constexpr std::uint64_t ioResource = 0x100;   // IORESOURCE_IO in a resource line's flags
constexpr std::uint64_t memResource = 0x200;  // IORESOURCE_MEM

// The whole text must be hex digits: "1f" gives 31, while "1g" stops early and is refused.
// from_chars takes no "0x" either, so hexFile strips it first.
bool hexField(std::string_view text, std::uint32_t& value) {
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && stop == text.data() + text.size() && !text.empty();
}

// "0000:00:05.0": domain 0000, bus and device in hex, function 0-7.
bool parseName(const std::string& name, PciAddress& address) {
    std::uint32_t bus = 0;
    std::uint32_t device = 0;
    std::uint32_t function = 0;
    // The length is checked first, so the fixed positions used here and below exist.
    if (name.size() != 12 || name.compare(0, 5, "0000:") != 0 || name[7] != ':' || name[10] != '.') return false;
    // Two hex digits reach 0xFF, which suits a bus, but a device number has only five bits, hence
    // the limit of 0x1F.
    if (!hexField(std::string_view(name).substr(5, 2), bus) || !hexField(std::string_view(name).substr(8, 2), device) ||
        !hexField(std::string_view(name).substr(11, 1), function) || device > 0x1F || function > 7)
        return false;
    address = {static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device), static_cast<std::uint8_t>(function)};
    return true;
}

// A file that cannot be opened gives an empty line, which hexFile refuses by its length. getline
// drops the line feed, which hexField would not accept.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// "0x1095\n" and the like.
bool hexFile(const fs::path& file, std::uint32_t& value) {
    const std::string line = firstLine(file);
    return line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X') &&
           hexField(std::string_view(line).substr(2), value);
}

// Lowest byte first, as configuration space is laid out and as read32 puts it together again:
// 0x06491095 is stored as 95 10 49 06.
void putDword(std::uint8_t* config, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) config[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool readConfig(const fs::path& file, std::uint8_t (&config)[headerBytes]) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(config), headerBytes);
    return static_cast<std::size_t>(in.gcount()) == headerBytes;
}

// Without a readable config file: the header pieced together from the
// files the kernel keeps of it. The command register is not among them; an
// I/O resource that the kernel kept means I/O decoding was on.
bool pieceTogether(const fs::path& dir, std::uint8_t (&config)[headerBytes]) {
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    std::uint32_t classCode = 0;
    if (!hexFile(dir / "vendor", vendor) || !hexFile(dir / "device", device) || !hexFile(dir / "class", classCode))
        return false;
    // The vendor fills the low half and the device the high half: vendor 0x1095 with device 0x0649
    // gives 0x06491095.
    putDword(config, 0x00, device << 16 | (vendor & 0xFFFF));
    // The class file holds three bytes, which belong above the revision: 0x010185 becomes
    // 0x01018500, with the revision left at 0.
    putDword(config, 0x08, classCode << 8);
    std::ifstream resources(dir / "resource");
    std::string line;
    bool anyIo = false;
    // The first six lines are the base address registers in order. A line that does not parse is
    // skipped but still counted, so the later ones keep their offsets.
    for (int bar = 0; bar < 6 && std::getline(resources, line); ++bar) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        unsigned long long flags = 0;
        if (std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) continue;
        std::uint32_t value = 0;
        if ((flags & ioResource) != 0 && start != 0) {
            // Bit 0 marks an I/O register: a start of 0xC000 is stored as 0xC001.
            value = static_cast<std::uint32_t>(start) | 1u;
            anyIo = true;
        } else if ((flags & memResource) != 0) {
            value = static_cast<std::uint32_t>(start) & ~std::uint32_t{0xF};
        }
        putDword(config, 0x10 + 4 * static_cast<std::size_t>(bar), value);
    }
    // Written after the loop, since only then is it known whether an I/O resource was seen. Bit 0
    // of the command register is I/O decoding; the status half above it is 0.
    putDword(config, 0x04, anyIo ? 0x0001u : 0x0000u);
    return true;
}

// The link's last path component is the driver's name. Without a link the read fails and the name
// stays empty, which channelRefusal takes as no driver bound.
std::string driverOf(const fs::path& dir) {
    std::error_code error;
    const fs::path target = fs::read_symlink(dir / "driver", error);
    return error ? std::string() : target.filename().string();
}

// 0x1F0 gives "01f0-01f7". The sum is made in unsigned int, so it cannot wrap at 16 bits, and even
// five digits fit the buffer.
std::string portRange(std::uint16_t base) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x-%04x", base, base + 7u);
    return text;
}

std::string channelName(const std::string& controller, const NativeChannel& channel) {
    return std::string(channel.secondary != 0 ? "the secondary" : "the primary") + " channel of " + controller +
           " (ports " + portRange(channel.base) + ")";
}

constexpr const char* releaseHint = "unbind the driver to flash the drive there, see qzload(1)";

}  // namespace

std::vector<SysfsPciFunction> readSysfsPci(const std::string& devicesDir) {
    std::vector<SysfsPciFunction> functions;
    std::error_code error;
    const fs::directory_iterator end;
    // A folder that cannot be opened, or an error on the way, ends the loop without an exception;
    // what was gathered so far is kept.
    for (fs::directory_iterator it(devicesDir, error); !error && it != end; it.increment(error)) {
        SysfsPciFunction f;
        f.name = it->path().filename().string();
        if (!parseName(f.name, f.address)) continue;
        if (!readConfig(it->path() / "config", f.config) && !pieceTogether(it->path(), f.config)) continue;
        f.driver = driverOf(it->path());
        functions.push_back(std::move(f));
    }
    // Directory order is unspecified. The names have a fixed width, so sorting them as text sorts
    // them by bus, device and function.
    std::sort(functions.begin(), functions.end(),
              [](const SysfsPciFunction& a, const SysfsPciFunction& b) { return a.name < b.name; });
    return functions;
}

// A bound driver is reported before the port list is searched, so one reason is given at most.
// Both messages end in a line feed, which mayUse relies on.
std::string channelRefusal(const SysfsPciFunction& controller, const NativeChannel& channel,
                           std::string_view ioports, const std::string& program) {
    const std::string where = channelName(controller.name, channel);
    if (!controller.driver.empty())
        return program + ": kernel driver " + controller.driver + " is bound to " + controller.name + ": " + where +
               " is left alone; " + releaseHint + "\n";
    const PortClaim claim = findDriverOnPorts(ioports, PortBlock{channel.base, 8});
    if (!claim.holder.empty())
        return program + ": kernel driver " + claim.holder + " holds ports of " + where + ": left alone; " +
               releaseHint + "\n";
    return "";
}

// Nothing is read here. The system is held by reference and must outlive this object.
SysfsPciConfiguration::SysfsPciConfiguration(std::string devicesDir, PortSystem& system, std::string program,
                                             Refusals whenSaid)
    : devicesDir_(std::move(devicesDir)), system_(system), program_(std::move(program)), whenSaid_(whenSaid) {}

void SysfsPciConfiguration::refuse(const std::string& line) {
    if (whenSaid_ == Refusals::keptForLater) kept_.push_back(line);
    else system_.complain(line);
}

void SysfsPciConfiguration::sayRefusals() {
    for (const std::string& line : kept_) system_.complain(line);
    // Emptied so that a second call does not repeat the lines.
    kept_.clear();
}

void SysfsPciConfiguration::readTree() {
    if (read_) return;
    // Set before reading, so a missing tree is not looked for again. As functions_ is filled only
    // once, the pointers find returns stay valid.
    read_ = true;
    std::error_code error;
    treeFound_ = fs::is_directory(devicesDir_, error);
    if (treeFound_) functions_ = readSysfsPci(devicesDir_);
}

bool SysfsPciConfiguration::present() {
    readTree();
    return treeFound_;
}

// 0 also when no function was found; present() tells whether there was a tree at all.
std::uint8_t SysfsPciConfiguration::lastBus() {
    readTree();
    std::uint8_t last = 0;
    for (const SysfsPciFunction& f : functions_) last = std::max(last, f.address.bus);
    return last;
}

const SysfsPciFunction* SysfsPciConfiguration::find(PciAddress at) {
    readTree();
    for (const SysfsPciFunction& f : functions_)
        if (f.address.bus == at.bus && f.address.device == at.device && f.address.function == at.function) return &f;
    return nullptr;
}

std::uint32_t SysfsPciConfiguration::read32(PciAddress at, std::uint8_t offset) {
    const SysfsPciFunction* f = find(at);
    // All ones is what a PCI read returns where no function answers.
    if (f == nullptr) return 0xFFFFFFFFu;
    // Rounded down to a whole dword: 0x0E reads from 0x0C. The last one held starts at 0x3C; from
    // 0x40 on the answer is 0.
    const std::size_t from = offset & 0xFCu;
    if (from + 4 > headerBytes) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{f->config[from + i]} << (8 * i);
    return value;
}

// An unknown controller is refused without a message. The port list is read afresh on each call,
// unlike the tree, and if it is unreadable the channel is refused, since a holder could not be
// ruled out.
bool SysfsPciConfiguration::mayUse(const NativeChannel& channel) {
    const SysfsPciFunction* controller = find(channel.controller);
    if (controller == nullptr) return false;
    std::string ioports;
    if (!system_.readIoports(ioports)) {
        refuse(program_ + ": cannot read /proc/ioports to make sure that no kernel driver holds " +
                         channelName(controller->name, channel) + ": left alone");
        return false;
    }
    std::string refusal = channelRefusal(*controller, channel, ioports, program_);
    if (!refusal.empty()) {
        // Takes off the line feed that channelRefusal adds; the other lines given to refuse have
        // none.
        refusal.pop_back();
        refuse(refusal);
        return false;
    }
    // Asked last, so no ports are opened for a channel that a driver holds.
    if (const int error = system_.allowPorts(channel.base, 8); error != 0) {
        refuse(program_ + ": the kernel refuses access to " + channelName(controller->name, channel) +
                         " (ioperm: " + std::strerror(error) + "): left alone");
        return false;
    }
    granted_.push_back(GrantedChannel{controller->name, channel.secondary, channel.base});
    return true;
}

}  // namespace qz::linux_host
