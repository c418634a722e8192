/*
 * Finds out whether the process may touch the two IDE command blocks, gets the permission from the
 * kernel, and carries out the port reads and writes. LinuxPortAccess::acquire checks the user,
 * then the port list, then asks for each block, and stops at the first refusal with one message.
 * It reaches the machine only through system_, while the parsing and message functions work on
 * text alone. LinuxPorts makes no check of its own, so the permission must be in place before its
 * first access.
 */
#include "platform/linux/ports/linux_ports.h"

#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/terminal/console_rows.h"

namespace qz::linux_host {

namespace {

constexpr const char* releaseHint =
    "release the channel first (unbind the driver from the controller, or boot without it), "
    "see qzload(1)";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a run of hex digits from the front of text; false on none or on
// more than fits in 32 bits.
bool takeHex(std::string_view& text, std::uint32_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && isHexDigit(text[digits])) {
        // A ninth digit fails the whole run instead of shifting the first one out; leading zeros
        // count as digits too.
        if (digits == 8) return false;
        char c = text[digits];
        // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), and minus 'a'
        // plus 10 gives 15.
        int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value << 4 | static_cast<std::uint32_t>(nibble);
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0;
}

bool takeLiteral(std::string_view& text, std::string_view literal) {
    if (text.substr(0, literal.size()) != literal) return false;
    text.remove_prefix(literal.size());
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// "  01f0-01f7 : ata_piix": the nesting is only indentation, and a nested
// entry is simply another entry over the same ports.
bool parseEntry(std::string_view line, PortClaim& entry) {
    // entry is filled as the line is read, so after a false return it may hold half a claim;
    // callers test the result before they use it.
    std::string_view rest = trimmed(line);
    if (!takeHex(rest, entry.first) || !takeLiteral(rest, "-") || !takeHex(rest, entry.last) ||
        !takeLiteral(rest, " : ") || entry.last < entry.first)
        return false;
    rest = trimmed(rest);
    if (rest.empty()) return false;
    entry.holder.assign(rest);
    return true;
}

bool overlaps(const PortClaim& entry, const PortBlock& block) {
    // Both ends are inclusive: a block at 0x1F0 with count 8 ends at 0x1F7, so an entry 01f0-01f7
    // overlaps it and one that starts at 01f8 does not.
    std::uint32_t blockLast = block.first + block.count - 1u;
    return entry.first <= blockLast && entry.last >= block.first;
}

// dddd:bb:dd.f, the name the kernel gives a PCI device's own resources.
bool isPciAddress(std::string_view name) {
    // h stands for a hex digit and d for a decimal one; other characters must match as they are.
    // 0000:00:1f.2 fits.
    constexpr std::string_view pattern = "hhhh:hh:hh.d";
    if (name.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == 'h' ? !isHexDigit(name[i]) : p == 'd' ? !isDecimalDigit(name[i]) : name[i] != p)
            return false;
    }
    return true;
}

std::string hexRange(const PortClaim& claim) {
    // Each number can grow to eight digits: 8 + 1 + 8 and the ending zero make 18 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%04x-%04x", static_cast<unsigned>(claim.first),
                  static_cast<unsigned>(claim.last));
    return text;
}

}  // namespace

// Such an entry only reserves ports for a bus or device. Counted as a holder, it would make
// acquire refuse although no driver uses the ports.
bool isResourceName(std::string_view name) {
    return isPciAddress(name) || name.substr(0, 8) == "PCI Bus " || name.substr(0, 4) == "pnp ";
}

IdePortClaims findDriversOnIdePorts(std::string_view ioports) {
    IdePortClaims claims;
    while (!ioports.empty()) {
        std::size_t end = ioports.find('\n');
        std::string_view line = ioports.substr(0, end);
        // A last line without a line feed consumes all that is left, which also ends the loop.
        ioports.remove_prefix(end == std::string_view::npos ? ioports.size() : end + 1);

        PortClaim entry;
        if (!parseEntry(line, entry) || isResourceName(entry.holder)) continue;
        for (std::size_t b = 0; b < 2; ++b) {
            // The first driver over a block stays; a nested entry further down does not replace
            // it. One wide entry can claim both blocks.
            if (claims.block[b].holder.empty() && overlaps(entry, ideCommandBlocks[b]))
                claims.block[b] = entry;
        }
    }
    return claims;
}

// Stops at the first driver's entry that touches the block. An empty holder in the result means
// there was none, since parseEntry accepts no entry without a name.
PortClaim findDriverOnPorts(std::string_view ioports, PortBlock block) {
    while (!ioports.empty()) {
        std::size_t end = ioports.find('\n');
        std::string_view line = ioports.substr(0, end);
        ioports.remove_prefix(end == std::string_view::npos ? ioports.size() : end + 1);
        PortClaim entry;
        if (parseEntry(line, entry) && !isResourceName(entry.holder) && overlaps(entry, block)) return entry;
    }
    return PortClaim{};
}

std::string notRootMessage(const char* program) {
    return std::string(program) + ": the IDE ports can only be reached by root: run it as root";
}

std::string ioportsUnreadableMessage(const char* program) {
    return std::string(program) +
           ": cannot read /proc/ioports to make sure that no kernel driver holds the IDE ports: "
           "mount /proc and run it again";
}

// Needs at least one block with a holder; with none, the last branch would name an empty driver.
std::string driverHoldsMessage(const char* program, const IdePortClaims& claims) {
    const PortClaim& a = claims.block[0];
    const PortClaim& b = claims.block[1];
    std::string held;
    if (!a.holder.empty() && !b.holder.empty() && a.holder == b.holder)
        held = "kernel driver " + a.holder + " holds IDE ports " + hexRange(a) + " and " + hexRange(b);
    else if (!a.holder.empty() && !b.holder.empty())
        held = "kernel driver " + a.holder + " holds IDE ports " + hexRange(a) + " and " + b.holder +
               " holds " + hexRange(b);
    else {
        const PortClaim& one = a.holder.empty() ? b : a;
        held = "kernel driver " + one.holder + " holds IDE ports " + hexRange(one);
    }
    return std::string(program) + ": " + held + ": " + releaseHint;
}

std::string kernelRefusesMessage(const char* program, int error) {
    std::string why;
    if (error == ENOSYS)
        why = "this kernel offers programs no port access at all; run it on a kernel that does";
    else if (error == EPERM)
        why = "the kernel forbids port access even to root, as under kernel lockdown with Secure "
              "Boot or in a container without CAP_SYS_RAWIO; boot without lockdown and run it "
              "outside any container";
    else
        why = "run it on a machine whose kernel allows it";
    // The system's own text is added in every case, so that an error without a branch above can
    // still be told apart.
    return std::string(program) + ": the kernel refuses access to the IDE ports (ioperm: " +
           std::strerror(error) + "): " + why;
}

int LinuxPortAccess::acquire() {
    // Tested before the port list is read: the kernel shows unprivileged readers zeroed ranges in
    // /proc/ioports, which would hide a driver on these ports.
    if (system_.effectiveUser() != 0) {
        system_.complain(notRootMessage(program_));
        return refusedExitCode;
    }
    std::string ioports;
    if (!system_.readIoports(ioports)) {
        system_.complain(ioportsUnreadableMessage(program_));
        return refusedExitCode;
    }
    IdePortClaims claims = findDriversOnIdePorts(ioports);
    if (claims.any()) {
        system_.complain(driverHoldsMessage(program_, claims));
        return refusedExitCode;
    }
    for (std::size_t b = 0; b < 2; ++b) {
        int error = system_.allowPorts(ideCommandBlocks[b].first, ideCommandBlocks[b].count);
        if (error == 0) continue;
        // When the second block is refused, the first is already granted and is given back, so a
        // refusal leaves neither open. A refusal of the first leaves nothing to undo.
        if (b == 1) system_.dropPorts(ideCommandBlocks[0].first, ideCommandBlocks[0].count);
        system_.complain(kernelRefusesMessage(program_, error));
        return refusedExitCode;
    }
    return 0;
}

unsigned KernelPortSystem::effectiveUser() { return static_cast<unsigned>(geteuid()); }

bool KernelPortSystem::readIoports(std::string& text) {
    std::FILE* file = std::fopen("/proc/ioports", "re");
    if (file == nullptr) return false;
    text.clear();
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // fread returns 0 at the end and on an error alike. A list cut short could miss a driver, so
    // ferror decides, and it must be asked before fclose ends the stream.
    bool readWell = std::ferror(file) == 0;
    std::fclose(file);
    return readWell;
}

int KernelPortSystem::allowPorts(std::uint16_t first, std::uint16_t count) {
    return ioperm(first, count, 1) == 0 ? 0 : errno;
}

void KernelPortSystem::dropPorts(std::uint16_t first, std::uint16_t count) { ioperm(first, count, 0); }

void KernelPortSystem::complain(const std::string& line) { tellInConsoleRows(line + "\n"); }

std::uint8_t LinuxPorts::in8(std::uint16_t port) { return inb(port); }

// outb and outw take the value first and the port second, the reverse of this interface; both are
// integers, so a swap would compile.
void LinuxPorts::out8(std::uint16_t port, std::uint8_t value) { outb(value, port); }

std::uint16_t LinuxPorts::in16(std::uint16_t port) { return inw(port); }

void LinuxPorts::out16(std::uint16_t port, std::uint16_t value) { outw(value, port); }

}  // namespace qz::linux_host
