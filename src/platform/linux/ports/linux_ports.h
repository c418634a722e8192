// Real port I/O on the two IDE command blocks, and the right to do it.
//
// Raw port I/O has no arbitration with the kernel: a driver that owns a
// channel polls its devices (a CD-ROM for media changes) and would talk to
// the drive in the middle of its flash, and a disk on the same channel
// could lose data. So the right is asked for only when no driver holds
// either command block, and for exactly those sixteen ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qz::linux_host {

// The ports the program may touch: the command blocks of the two channels.
// The device control registers (0x3F6, 0x376) are left out on purpose.
struct PortBlock {
    std::uint16_t first;
    std::uint16_t count;
};
inline constexpr PortBlock ideCommandBlocks[] = {{0x170, 8}, {0x1F0, 8}};

// An entry of /proc/ioports that holds ports of a command block.
struct PortClaim {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string holder;
};

// The first driver entry found over each command block, in the order of
// ideCommandBlocks; holder empty where none holds it. Entries named by a
// PCI address (the controller's own resource), by a PnP id, and bus
// windows are no drivers. Lines that do not parse are passed over.
struct IdePortClaims {
    PortClaim block[2];
    bool any() const { return !block[0].holder.empty() || !block[1].holder.empty(); }
};
IdePortClaims findDriversOnIdePorts(std::string_view ioports);

// The first driver entry over any of the block's ports; holder empty when
// none, judged as for the command blocks.
PortClaim findDriverOnPorts(std::string_view ioports, PortBlock block);

// True for the names the kernel gives to resources rather than drivers.
bool isResourceName(std::string_view name);

// The one line that tells why the ports were refused and what to do
// (written in rows that fit the console), signed by the program asking.
std::string notRootMessage(const char* program);
std::string ioportsUnreadableMessage(const char* program);
std::string driverHoldsMessage(const char* program, const IdePortClaims& claims);
std::string kernelRefusesMessage(const char* program, int error);

// What asking for the ports needs of the system; the real kernel, or a
// double in the tests.
class PortSystem {
public:
    virtual unsigned effectiveUser() = 0;
    // False when the file cannot be read.
    virtual bool readIoports(std::string& text) = 0;
    // 0 when granted, else the errno of the refusal.
    virtual int allowPorts(std::uint16_t first, std::uint16_t count) = 0;
    virtual void dropPorts(std::uint16_t first, std::uint16_t count) = 0;
    virtual void complain(const std::string& line) = 0;

protected:
    ~PortSystem() = default;
};

// The kernel itself: geteuid, /proc/ioports, ioperm, and standard error
// in rows that fit the console.
class KernelPortSystem final : public PortSystem {
public:
    unsigned effectiveUser() override;
    bool readIoports(std::string& text) override;
    int allowPorts(std::uint16_t first, std::uint16_t count) override;
    void dropPorts(std::uint16_t first, std::uint16_t count) override;
    void complain(const std::string& line) override;
};

// Root first (whatever the kernel offers, a user who is not root is told
// to be root), then no driver on the command blocks, then the kernel's
// permission for exactly those blocks. Any refusal: one line, exit code 5.
class LinuxPortAccess final : public PortAccess {
public:
    static constexpr int refusedExitCode = 5;

    // `program` signs the refusal: qzload or qzinfo.
    LinuxPortAccess(PortSystem& system, const char* program) : system_(system), program_(program) {}
    int acquire() override;

private:
    PortSystem& system_;
    const char* program_;
};

// The port instructions themselves; valid once LinuxPortAccess granted.
class LinuxPorts final : public Ports {
public:
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
};

}  // namespace qz::linux_host
