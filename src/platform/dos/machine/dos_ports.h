// Port I/O by the in and out instructions: in real mode every port is
// open to the program.
#pragma once

#include "platform/dos/start/real_mode.h"
#include "platform/platform.h"

namespace qz::dos {

class DosPorts final : public Ports, public PortAccess {
public:
    std::uint8_t in8(std::uint16_t port) override { return portIn8(port); }
    void out8(std::uint16_t port, std::uint8_t value) override { portOut8(port, value); }
    std::uint16_t in16(std::uint16_t port) override { return portIn16(port); }
    void out16(std::uint16_t port, std::uint16_t value) override { portOut16(port, value); }

    // Nothing stands between a real-mode program and the ports.
    int acquire() override { return 0; }
};

}  // namespace qz::dos
