// PCI configuration space as the kernel shows it under /sys/bus/pci/devices:
// one folder per function, named by its address ("0000:00:05.0"), with its
// config file (the first 64 bytes readable by anyone, all of it by root),
// or else its vendor, device, class and resource files; and a driver link
// when a kernel driver is bound to it.
//
// Reading the tree is a pure function of the tree, so that tests lay out
// sample trees. Only domain 0000 is taken: the port I/O of a PC reaches
// no other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/ports/linux_ports.h"
#include "platform/platform.h"

namespace qz::linux_host {

struct SysfsPciFunction {
    std::string name;  // "0000:00:05.0"
    PciAddress address;
    std::uint8_t config[64] = {};  // the standard header
    std::string driver;            // the bound driver's name, empty when none
};

// Every function of domain 0000 under devicesDir whose configuration can
// be read, in address order. A tree that cannot be read gives none.
std::vector<SysfsPciFunction> readSysfsPci(const std::string& devicesDir);

// A native channel the program was allowed to probe.
struct GrantedChannel {
    std::string controller;  // "0000:00:05.0"
    std::uint8_t secondary = 0;
    std::uint16_t base = 0;
};

// The lines that keep the program off a channel, each starting
// "program: "; empty when it may use it. In this order: a driver bound to
// the controller, a driver entry in /proc/ioports over the task file.
std::string channelRefusal(const SysfsPciFunction& controller, const NativeChannel& channel,
                           std::string_view ioports, const std::string& program);

// The configuration read from such a tree, and the permission for a
// native channel's ports: no driver bound to its controller, none over
// its task file in /proc/ioports, and the kernel's ioperm for its eight
// ports. A refusal is said on the system's error channel. The tree is
// read when the program first asks, so that a run that never looks at
// PCI reads none of it.
class SysfsPciConfiguration final : public PciConfiguration {
public:
    // `whenSaid`: at once, or kept for sayRefusals() when the terminal
    // holds a full screen that a line on standard error would break.
    enum class Refusals { saidAtOnce, keptForLater };

    SysfsPciConfiguration(std::string devicesDir, PortSystem& system, std::string program,
                          Refusals whenSaid = Refusals::saidAtOnce);

    bool present() override;
    std::uint8_t lastBus() override;
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;
    bool mayUse(const NativeChannel& channel) override;

    const std::vector<GrantedChannel>& granted() const { return granted_; }
    // The refusals kept, said now on the system's error channel.
    void sayRefusals();

private:
    void readTree();
    void refuse(const std::string& line);
    const SysfsPciFunction* find(PciAddress at);

    std::string devicesDir_;
    bool read_ = false;
    bool treeFound_ = false;
    std::vector<SysfsPciFunction> functions_;
    PortSystem& system_;
    std::string program_;
    Refusals whenSaid_;
    std::vector<std::string> kept_;
    std::vector<GrantedChannel> granted_;
};

// The running system's tree.
inline constexpr const char* sysfsPciDevices = "/sys/bus/pci/devices";

}  // namespace qz::linux_host
