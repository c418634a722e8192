// Host only: the simulated machine shown in a real terminal and paced to
// real time.
//
// The simulated screen stays the authority (the output files and the tests
// read it); the terminal screen mirrors every cell, cursor change and bell,
// from the first cell the program writes on. Until then the terminal is left
// as the operator had it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/linux/terminal/terminal_keyboard.h"
#include "platform/linux/terminal/terminal_screen.h"
#include "platform/platform.h"
#include "sim/console/memory_screen.h"
#include "sim/console/scripted_keyboard.h"
#include "sim/clock/trace.h"
#include "sim/clock/virtual_clock.h"
#include "tools/qzsim/host/host_stats.h"

namespace qz::qzsim {

class MirrorScreen final : public TextScreen {
public:
    // `live` may be null: then this is the simulated screen alone.
    MirrorScreen(sim::MemoryScreen& screen, linux_host::TerminalScreen* live) : screen_(screen), live_(live) {}

    int columns() override { return screen_.columns(); }
    int rows() override { return screen_.rows(); }
    Cell readCell(int x, int y) override { return screen_.readCell(x, y); }
    void writeCell(int x, int y, Cell cell) override;
    int cursorX() override { return screen_.cursorX(); }
    int cursorY() override { return screen_.cursorY(); }
    void placeCursor(int x, int y) override;
    void hideCursor() override;
    void showCursor() override;
    void bell() override;

private:
    void takeOver();

    sim::MemoryScreen& screen_;
    linux_host::TerminalScreen* live_;
    bool shown_ = false;
};

// Lets real time pass with virtual time: after each pause of the program,
// sleeps until the moment that virtual time stands for, so that small
// pauses do not add up their overshoot. Also brings the terminal up to
// date, so that what the program drew is seen while it waits.
class Pacer final : public sim::PauseListener {
public:
    // speedThousandths 0: virtual time only, nothing waits.
    Pacer(std::uint32_t speedThousandths, linux_host::TerminalScreen* live, RunStats* stats = nullptr);

    void paused(std::uint32_t milliseconds, std::uint64_t now) override;

private:
    std::uint32_t speedThousandths_;
    linux_host::TerminalScreen* live_;
    RunStats* stats_;
    timespec start_;
};

// qzinfo's question in a terminal, as the Linux qzinfo asks it: the
// terminal is raw only while a key is looked for, so that the report's
// lines keep their line ends. The wait for the answer is real time and
// ends with an ending signal, whose handler only notes it: `end` then ends
// the run as a pause would.
class QuestionKeyboard final : public Keyboard {
public:
    QuestionKeyboard(linux_host::Terminal& terminal, std::function<void(int)> end)
        : terminal_(terminal), keys_(terminal), end_(std::move(end)) {}

    bool keyWaiting() override;
    // 0 when there is no terminal or it has gone away.
    std::uint16_t readKey() override;

private:
    linux_host::Terminal& terminal_;
    linux_host::TerminalKeyboard keys_;
    std::function<void(int)> end_;
};

// The scripted keys (--esc-at) and, in a terminal, the keys the operator
// types, both as the program reads them. Terminal keys are traced like the
// scripted ones. A read that finds no key waiting takes the next scripted
// key; with none to come, it waits for the terminal's.
class SimKeyboard final : public Keyboard {
public:
    SimKeyboard(sim::ScriptedKeyboard& scripted, Keyboard* live, const sim::VirtualClock& clock)
        : scripted_(scripted), live_(live), clock_(clock) {}

    void setTrace(sim::TraceSink* trace) { trace_ = trace; }

    bool keyWaiting() override;
    std::uint16_t readKey() override;

private:
    sim::ScriptedKeyboard& scripted_;
    Keyboard* live_;
    const sim::VirtualClock& clock_;
    sim::TraceSink* trace_ = nullptr;
};

}  // namespace qz::qzsim
