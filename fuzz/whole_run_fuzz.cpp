// Fuzz target: the whole program, command line to exit code, on virtual
// time, against a drive whose every register value comes from the input.
// The first bytes choose the run (standard output, a failing image read,
// keys and when they come, the screen the operator left and its size);
// every port read after them takes the next bytes, and once they run out
// the bus floats (0xFF). Each run must keep the invariants of
// tests/support/hostile_invariants.h: it ends, with one of its exit codes,
// within the time of all its waits, on the two command blocks only,
// writing nothing after the operation that failed, and writing the screen
// only where the program writes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "run/qzload.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "support/hostile_invariants.h"
#include "support/memory_files.h"

namespace qz::fuzz {

namespace {

class FuzzClock final : public Clock {
public:
    std::uint64_t now = 0;
    void pause(std::uint32_t ms) override { now += ms; }
};

class FuzzPorts final : public Ports {
public:
    FuzzPorts(Input& in, const FuzzClock& clock, test::RunRecord& run) : in_(in), clock_(clock), run_(run) {}

    std::uint8_t in8(std::uint16_t port) override {
        const std::uint8_t value = in_.byte();
        log(false, 8, port, value);
        return value;
    }
    void out8(std::uint16_t port, std::uint8_t value) override { log(true, 8, port, value); }
    std::uint16_t in16(std::uint16_t port) override {
        const std::uint16_t value = in_.word();
        log(false, 16, port, value);
        return value;
    }
    void out16(std::uint16_t port, std::uint16_t value) override { log(true, 16, port, value); }

private:
    void log(bool write, std::uint8_t width, std::uint16_t port, std::uint16_t value) {
        run_.accesses.push_back({clock_.now, write, width, port, value});
    }
    Input& in_;
    const FuzzClock& clock_;
    test::RunRecord& run_;
};

class FuzzKeyboard final : public Keyboard {
public:
    explicit FuzzKeyboard(const FuzzClock& clock) : clock_(clock) {}
    std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;  // sorted by time
    bool keyWaiting() override { return next_ < keys.size() && keys[next_].first <= clock_.now; }
    std::uint16_t readKey() override { return next_ < keys.size() ? keys[next_++].second : 0; }

private:
    const FuzzClock& clock_;
    std::size_t next_ = 0;
};

class RecordedInterruptions final : public Interruptions {
public:
    explicit RecordedInterruptions(test::RunRecord& run) : run_(run) {}
    void hold() override { run_.holds.push_back(run_.accesses.size()); }
    void release() override { run_.releases.push_back(run_.accesses.size()); }

private:
    test::RunRecord& run_;
};

class Granted final : public PortAccess {
public:
    int acquire() override { return 0; }
};

}  // namespace

std::string wholeRunCase(const std::uint8_t* data, std::size_t size, int* exitCode) {
    Input in(data, size, 0xFF);
    const std::uint8_t flags = in.byte();
    const std::uint8_t seed = in.byte();
    std::size_t failAt = 61440;
    if (flags & 2) failAt = in.word() * 2u % 61441u;
    test::RunRecord run;
    FuzzClock clock;
    FuzzKeyboard keyboard(clock);
    if (flags & 4) {
        const int count = 1 + in.byte() % 3;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t ms = in.word() * 10ull;
            const std::uint8_t key = in.byte();
            keyboard.keys.emplace_back(ms, (key & 0x80) ? Keyboard::esc : key);
        }
        std::stable_sort(keyboard.keys.begin(), keyboard.keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    sim::MemoryScreenSetup setup;
    const bool oddScreen = (flags & 8) != 0;
    if (oddScreen) {
        setup.columns = 1 + in.byte() % 100;
        setup.rows = 1 + in.byte() % 40;
    }
    setup.fill = Cell{static_cast<std::uint8_t>(in.byte() | 0x20), in.byte()};
    setup.cursorX = 1 + in.byte() % setup.columns;
    setup.cursorY = 1 + in.byte() % setup.rows;
    sim::MemoryScreen screen(setup);
    sim::CapturedOutput output((flags & 1) == 0);

    static std::vector<std::uint8_t> image;
    static int imageSeed = -1;
    if (imageSeed != seed) {
        image.assign(61440, 0);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + seed + (i >> 9));
        imageSeed = seed;
    }
    test::MemoryFiles files;
    test::MemoryFile file(image);
    if (failAt < image.size()) file.failAt = failAt;
    files.files["FW.QZF"] = file;

    FuzzPorts ports(in, clock, run);
    RecordedInterruptions interruptions(run);
    Granted access;
    Platform platform{ports, clock, screen, output, keyboard, files, interruptions, access};
    const char* argv[] = {"QZLOAD", "fw", nullptr};
    run.exitCode = runQzload(2, argv, platform);
    if (exitCode != nullptr) *exitCode = run.exitCode;
    run.endMs = clock.now;
    // A screen of another size takes the layout only where it fits: the
    // run must still end soundly and stay inside the cells.
    run.screen = oddScreen ? nullptr : &screen;
    run.startFill = setup.fill;
    // Only a run that wrote the data block needs the words it should be.
    for (const test::BusAccess& a : run.accesses) {
        if (a.write && a.width == 16) {
            run.expectedBlock = test::blockFor(image, failAt);
            break;
        }
    }
    run.imageOpenAtEnd = files.isOpen();

    std::string failures;
    for (const std::string& failure : test::checkRun(run)) failures += failure + "\n";
    if (!output.writtenToConsole().empty()) failures += "bytes sent to the console's file\n";
    if (!screen.refusedAccesses().empty()) failures += "screen access outside the cells: " + screen.refusedAccesses().front() + "\n";
    return failures;
}

}  // namespace qz::fuzz

#ifndef QZ_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qz::fuzz::wholeRunCase(data, size, nullptr);
    if (!failure.empty()) {
        std::fprintf(stderr, "whole_run:\n%s", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
#endif
