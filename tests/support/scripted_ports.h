// A register-level fixture for the drive code: each port read is answered
// by a script (a function of the port and of how often it has been read),
// every access is logged with the virtual time, and the clock only counts.
// For exact poll-limit edges, where a device model would only blur them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qz::test {

// Statuses a wait before the data must not take for its own, each with
// one that fails only the other wait: DRQ without BSY is a drive that
// still holds data, not an idle one; BSY with DRQ is a busy drive, not a
// request for data.
struct HeldStatuses {
    std::uint8_t notYetIdle;
    std::uint8_t notYetRequest;
};
constexpr HeldStatuses heldStatuses[] = {{0x08, 0x80}, {0x58, 0x80}, {0xD0, 0x88}, {0xD0, 0xD8}};

// Sets up a scripted drive so that each of the two waits sees its held
// status for three polls, and the status it waits for on the fourth.
template <typename Scripted>
void holdEachWait(Scripted& s, const HeldStatuses& held) {
    s.notYetIdle = held.notYetIdle;
    s.idleFromPoll = 4;
    s.notYetRequest = held.notYetRequest;
    s.requestFromPoll = 4;
}
std::string describe(const HeldStatuses& held);

class CountingClock : public Clock {
public:
    std::uint64_t now = 0;
    std::uint64_t pauses = 0;
    void pause(std::uint32_t ms) override {
        now += ms;
        ++pauses;
    }
};

struct Access {
    std::uint64_t ms;
    bool write;
    int width;
    std::uint16_t port;
    std::uint16_t value;
};

class ScriptedPorts : public Ports {
public:
    // read number n of a port counts from 1
    using Script = std::function<std::uint16_t(std::uint16_t port, std::uint32_t n)>;

    explicit ScriptedPorts(CountingClock& clock) : clock_(clock) {}

    Script script = [](std::uint16_t, std::uint32_t) -> std::uint16_t { return 0xFF; };
    std::vector<Access> log;

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;

    std::uint32_t readsOf(std::uint16_t port) const { return reads_[port]; }
    std::uint32_t writesOf(std::uint16_t port) const { return writes_[port]; }
    std::vector<std::uint8_t> writesTo(std::uint16_t port) const;
    bool touched(std::uint16_t port) const;
    bool anyWriteAfter(std::size_t index) const;
    std::string describe() const;  // the log, one access a line

private:
    std::uint16_t read(std::uint16_t port, int width);
    CountingClock& clock_;
    std::vector<std::uint32_t> reads_ = std::vector<std::uint32_t>(0x10000, 0);
    std::vector<std::uint32_t> writes_ = std::vector<std::uint32_t>(0x10000, 0);
};

}  // namespace qz::test
