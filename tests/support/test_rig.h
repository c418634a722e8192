// The services of a run for tests that script the registers themselves:
// an in-memory screen and standard output, a keyboard whose keys arrive at
// given virtual times, in-memory files, and counters for the rest.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include <utility>

#include "platform/platform.h"
#include "screen/console.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "support/memory_files.h"
#include "support/scripted_ports.h"

namespace qz::test {

class TimedKeyboard : public Keyboard {
public:
    explicit TimedKeyboard(const CountingClock& clock) : clock_(clock) {}
    std::deque<std::pair<std::uint64_t, std::uint16_t>> keys;  // (ms, key), in order
    int reads = 0;

    bool keyWaiting() override { return !keys.empty() && keys.front().first <= clock_.now; }
    std::uint16_t readKey() override {
        const std::uint16_t key = keys.front().second;
        keys.pop_front();
        ++reads;
        return key;
    }

private:
    const CountingClock& clock_;
};

class CountingInterruptions : public Interruptions {
public:
    int holds = 0;
    int releases = 0;
    std::vector<RunStage> stages;
    void hold() override { ++holds; }
    void release() override { ++releases; }
    void reached(RunStage stage) override { stages.push_back(stage); }
};

class GrantedAccess : public PortAccess {
public:
    int acquire() override { return 0; }
};

// Row y of a screen as its raw characters.
std::string screenRow(sim::MemoryScreen& screen, int y);

struct TestRig {
    CountingClock clock;
    ScriptedPorts ports{clock};
    sim::MemoryScreen screen;
    sim::CapturedOutput output{true};
    TimedKeyboard keyboard{clock};
    MemoryFiles files;
    CountingInterruptions interruptions;
    GrantedAccess access;
    Platform platform{ports, clock, screen, output, keyboard, files, interruptions, access};
    Console console = makeConsole(screen, output);

    std::string row(int y) { return screenRow(screen, y); }
    std::string text(int x, int y, int length) { return row(y).substr(x - 1, length); }
};

}  // namespace qz::test
