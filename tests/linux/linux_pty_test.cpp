// The terminal services on a real pseudo-terminal: each case runs in a child
// process whose controlling terminal is the pty, and the parent checks what
// reached the terminal, the settings left on it and the exit code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/terminal/linux_output.h"
#include "platform/linux/process/signals.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_keyboard.h"
#include "platform/linux/terminal/terminal_render.h"
#include "platform/linux/terminal/terminal_screen.h"
#include "linux/linux_terminal_model.h"
#include "support/far_side.h"

namespace qz::linux_host {
namespace {

struct PtyRun {
    int exitCode = -1;      // -1 when the child did not exit normally
    int killedBy = 0;
    std::string terminal;   // every byte the child sent to the terminal
    std::string report;     // what the child told the parent on the side
    termios before{};
    termios after{};
};

void tell(int fd, const std::string& text) {
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
}

void readInto(int fd, std::string& out) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(got));
}

// Runs child(reportFd) on a fresh pty of the given size. When the child
// first reports "R", input is typed on the terminal.
PtyRun runOnPty(const std::function<int(int)>& child, const std::string& input = "", int columns = 80,
                int rows = 25) {
    PtyRun run;
    int report[2];
    int go[2];  // the child starts only once the parent has read the settings
    if (pipe(report) != 0) return run;
    if (pipe(go) != 0) return run;
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        close(report[0]);
        close(go[1]);
        char start = 0;
        if (read(go[0], &start, 1) != 1) _exit(125);
        close(go[0]);
        _exit(child(report[1]));
    }
    close(report[1]);
    close(go[0]);
    if (pid < 0) {
        close(go[1]);
        return run;
    }
    // The parent's own hold on the slave keeps its settings readable after
    // the child has gone.
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    tcgetattr(slave, &run.before);
    tell(go[1], "g");
    close(go[1]);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    bool typed = input.empty();
    for (bool childOpen = true; childOpen;) {
        pollfd watch[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        if (poll(watch, 2, 10000) <= 0) break;  // a hung child fails the case below
        readInto(master, run.terminal);
        if (watch[1].revents != 0) {
            char buffer[256];
            const ssize_t got = read(report[0], buffer, sizeof buffer);
            if (got <= 0) childOpen = false;
            else run.report.append(buffer, std::size_t(got));
        }
        if (!typed && run.report.find('R') != std::string::npos) {
            tell(master, input);
            typed = true;
        }
    }
    readInto(master, run.terminal);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    close(report[0]);
    return run;
}

void expectSettingsRestored(const PtyRun& run, const std::string& what) {
    EXPECT_EQ(run.after.c_lflag, run.before.c_lflag) << what << ": local modes (echo, lines, signals)";
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag) << what << ": input modes";
    EXPECT_EQ(run.after.c_oflag, run.before.c_oflag) << what << ": output modes";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A little of the main screen: a row of the box at row 23 and a cell at the top.
void drawSome(TerminalScreen& screen) {
    for (int x = 1; x <= 80; ++x) screen.writeCell(x, 23, Cell{0xCD, 0x1E});
    screen.writeCell(1, 1, Cell{'Q', 0x1E});
    screen.hideCursor();
    screen.flush();
}

TEST(TerminalOnPty, SignalsEndTheRunWithTheTerminalHandedBack) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    for (int signal : signals) {
        const PtyRun run = runOnPty([signal](int report) {
            SignalInterruptions interruptions;
            Terminal terminal;
            TerminalScreen screen(terminal);
            drawSome(screen);
            tell(report, "drawn");
            raise(signal);
            tell(report, " survived");
            return 99;
        });
        const std::string what = std::string("signal ") + strsignal(signal);
        EXPECT_EQ(run.report, "drawn") << what;
        EXPECT_EQ(run.exitCode, 128 + signal) << what << " (killed by " << run.killedBy << ")";
        expectSettingsRestored(run, what);
        EXPECT_TRUE(endsWith(run.terminal, leaveScreenBytes({80, 25}))) << what;
    }
}

TEST(TerminalOnPty, CtrlCTypedOnTheRawTerminalStillInterrupts) {
    const PtyRun run = runOnPty(
        [](int report) {
            SignalInterruptions interruptions;
            Terminal terminal;
            TerminalScreen screen(terminal);
            TerminalKeyboard keyboard(terminal, &screen);
            drawSome(screen);
            keyboard.keyWaiting();
            tell(report, "R");
            keyboard.readKey();
            tell(report, " read a key");
            return 99;
        },
        "\x03");
    EXPECT_EQ(run.report, "R");
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    expectSettingsRestored(run, "Ctrl-C");
}

TEST(TerminalOnPty, HeldSignalsWaitForTheRelease) {
    const PtyRun run = runOnPty([](int report) {
        SignalInterruptions interruptions;
        Terminal terminal;
        TerminalScreen screen(terminal);
        drawSome(screen);
        interruptions.hold();
        raise(SIGTERM);
        raise(SIGINT);
        tell(report, "held");
        interruptions.release();
        tell(report, " released");
        return 0;
    });
    EXPECT_EQ(run.report, "held");
    const bool endedBySignal = run.exitCode == 128 + SIGTERM || run.exitCode == 128 + SIGINT;
    EXPECT_TRUE(endedBySignal) << "exit code " << run.exitCode;
    expectSettingsRestored(run, "held signal");
}

// After a signal, an Esc or a failed download, once the terminal is handed
// back, one or two lines on standard error say where the run stood, each
// within 80 columns. The stages are reached as the download reaches them; the last
// one before the end decides.
TEST(TerminalOnPty, AnEndedRunSaysWhereItStood) {
    using Telling = SignalInterruptions::Telling;
    constexpr int esc = 0;     // the run ends by itself after Esc ended the wait
    constexpr int failed = -1;  // the run ends by itself with Error3
    struct Case {
        const char* what;
        std::vector<RunStage> stages;
        int end;  // a signal, esc or failed
        Telling telling;
        std::vector<std::string> says;  // in this order; none: nothing is written
    };
    const std::string unchanged = "the drive's firmware is unchanged";
    const std::string leavePowerOn = "leave the power on for at least two minutes, then check with qzinfo.";
    const std::vector<RunStage> blockSent = {RunStage::awaitingBlock, RunStage::blockSent};
    const std::vector<RunStage> verdict = {RunStage::awaitingBlock, RunStage::blockSent, RunStage::driveEnded};
    const Case cases[] = {
        {"Ctrl-C while the drive is looked for", {}, SIGINT, Telling::whereTheRunStood,
         {"stopped before the download command", unchanged}},
        {"a termination request in the data-request wait", {RunStage::awaitingBlock}, SIGTERM,
         Telling::whereTheRunStood,
         {"stopped before the firmware block", unchanged, "may wait for the data until it is reset or switched off"}},
        {"a hang-up held through the block", blockSent, SIGHUP, Telling::whereTheRunStood,
         {"stopped after the firmware block", "may still be programming", leavePowerOn}},
        {"Ctrl-C after the drive's verdict", verdict, SIGINT, Telling::whereTheRunStood,
         {"the drive had ended its update", "check it with qzinfo."}},
        {"Esc in the completion wait", {RunStage::awaitingBlock, RunStage::blockSent, RunStage::stoppedWaiting}, esc,
         Telling::whereTheRunStood, {"stopped after the firmware block", "may still be programming", leavePowerOn}},
        {"a run that ends by itself", verdict, esc, Telling::whereTheRunStood, {}},
        {"a program that does not ask for the lines", {RunStage::awaitingBlock}, SIGTERM, Telling::silent, {}},
        {"start1 error", {}, failed, Telling::whereTheRunStood,
         {"the download failed before the download command", "the drive's firmware", "is unchanged"}},
        {"start2 error", {RunStage::awaitingBlock}, failed, Telling::whereTheRunStood,
         {"the download failed before the firmware block", "unchanged", "may wait for the data"}},
        {"timeout error", blockSent, failed, Telling::whereTheRunStood,
         {"the download failed after the firmware block", "may still be", "programming its flash",
          "leave the power on two minutes, then check with qzinfo."}},
        {"the drive's own error", verdict, failed, Telling::whereTheRunStood,
         {"the drive ended its update with an error", "check it with qzinfo."}},
        {"Esc in the completion wait, told as a failed download",
         {RunStage::awaitingBlock, RunStage::blockSent, RunStage::stoppedWaiting}, failed, Telling::whereTheRunStood,
         {"stopped after the firmware block", "may still be programming", leavePowerOn}},
        {"a failed download in a program that does not ask", blockSent, failed, Telling::silent, {}},
    };
    for (const Case& c : cases) {
        const PtyRun run = runOnPty([&c](int report) {
            SignalInterruptions interruptions(c.telling, "qzload");
            Terminal terminal;
            TerminalScreen screen(terminal);
            drawSome(screen);
            for (RunStage stage : c.stages) {
                // The block is sent with the signals held: one raised then
                // takes effect at the release, after the stage has moved on.
                if (stage == RunStage::blockSent) {
                    interruptions.hold();
                    if (c.end == SIGHUP) raise(SIGHUP);
                }
                interruptions.reached(stage);
                if (stage == RunStage::blockSent) interruptions.release();
            }
            tell(report, "stood");
            if (c.end != esc && c.end != failed) raise(c.end);
            screen.placeCursor(1, 23);
            screen.showCursor();
            screen.finish();
            if (c.end == failed)
                interruptions.tellWhereTheFailedDownloadStood();
            else
                interruptions.tellIfStoppedByEsc();
            return 8;
        });
        EXPECT_EQ(run.exitCode, c.end == esc || c.end == failed ? 8 : 128 + c.end) << c.what;
        expectSettingsRestored(run, c.what);
        const std::string leave = leaveScreenBytes({80, 25});
        const std::size_t handedBack = run.terminal.rfind(leave);
        ASSERT_NE(handedBack, std::string::npos) << c.what;
        // The terminal's own settings are back: each line ends as the operator's lines do.
        const std::string lines = run.terminal.substr(handedBack + leave.size());
        if (c.says.empty()) {
            EXPECT_EQ(lines, "") << c.what;
            continue;
        }
        EXPECT_EQ(lines.rfind("qzload: ", 0), 0u) << c.what << ": " << lines;
        EXPECT_TRUE(endsWith(lines, ".\r\n")) << c.what << ": " << lines;
        const auto lineCount = std::count(lines.begin(), lines.end(), '\n');
        EXPECT_TRUE(lineCount == 1 || lineCount == 2) << c.what << ": " << lines;
        for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2)
            EXPECT_LE(end - start, 80u) << c.what << ": a line wider than the console: " << lines.substr(start, end - start);
        std::size_t from = 0;
        for (const std::string& part : c.says) {
            const std::size_t at = lines.find(part, from);
            EXPECT_NE(at, std::string::npos) << c.what << ": \"" << part << "\" in order in: " << lines;
            if (at != std::string::npos) from = at + part.size();
        }
    }
}

// Replays what the child sent on a model terminal of the same size, with
// the shell's prompt after it: the prompt must start a line below the box,
// and the box stay as drawn.
TEST(TerminalOnPty, ThePromptComesBelowTheBox) {
    struct Case {
        int columns, rows;
        int promptRow;
    };
    for (const Case c : {Case{80, 25, 24}, Case{100, 40, 24}, Case{80, 24, 24}, Case{60, 20, 20}}) {
        const PtyRun run = runOnPty(
            [](int) {
                Terminal terminal;
                TerminalScreen screen(terminal);
                LinuxOutput output(terminal, &screen);
                drawSome(screen);
                screen.placeCursor(1, 23);
                screen.showCursor();
                screen.finish();
                output.write("$", 1);
                return 0;
            },
            "", c.columns, c.rows);
        const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        ASSERT_EQ(run.exitCode, 0) << size;
        expectSettingsRestored(run, size);
        // Also through a console that adds a carriage return to each line feed.
        for (bool carriageAdded : {false, true}) {
            const std::string what = size + (carriageAdded ? " through a carriage-adding console" : "");
            test::TerminalModel model(c.columns, c.rows);
            model.play(carriageAdded ? qz::test::throughCarriageAddingConsole(run.terminal) : run.terminal);
            EXPECT_TRUE(model.errors().empty()) << what << ": " << model.errors().front();
            EXPECT_EQ(model.at(1, c.promptRow).glyph, U'$') << what;
            EXPECT_EQ(model.cursorX(), 2) << what;
            EXPECT_EQ(model.cursorY(), c.promptRow) << what;
            EXPECT_TRUE(model.cursorVisible()) << what;
            EXPECT_TRUE(model.wraps()) << what << ": line wrap is back for the shell";
            if (c.rows > 23) {
                for (int x = 1; x <= std::min(80, c.columns); ++x)
                    ASSERT_EQ(model.at(x, 23).glyph, U'═') << what << ": column " << x << " of the box";
                EXPECT_EQ(model.at(1, 1).glyph, U'Q') << what;
            }
        }
    }
}

// The operator makes the terminal smaller in the middle of a run, then
// larger again: the run goes on, the small terminal shows what fits, and
// the grown one the whole screen, drawn again from a cleared terminal.
TEST(TerminalOnPty, AShrunkTerminalKeepsTheRunAndIsDrawnWholeWhenItGrows) {
    const PtyRun run = runOnPty([](int report) {
        Terminal terminal;
        TerminalScreen screen(terminal);
        drawSome(screen);
        // The kernel tells the terminal's process group of each change,
        // as it does when a window is resized.
        winsize small = {};
        small.ws_col = 60;
        small.ws_row = 20;
        winsize whole = {};
        whole.ws_col = 80;
        whole.ws_row = 25;
        if (ioctl(terminal.fd(), TIOCSWINSZ, &small) != 0) return 1;
        const std::uint64_t shrunk = screen.bytesSent();
        screen.writeCell(2, 1, Cell{'S', 0x1E});
        screen.flush();
        if (ioctl(terminal.fd(), TIOCSWINSZ, &whole) != 0) return 2;
        const std::uint64_t grown = screen.bytesSent();
        screen.writeCell(3, 1, Cell{'G', 0x1E});
        screen.flush();
        tell(report, std::to_string(shrunk) + " " + std::to_string(grown));
        screen.finish();
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0) << "the run went on";
    std::size_t shrunk = 0;
    std::size_t grown = 0;
    ASSERT_EQ(std::sscanf(run.report.c_str(), "%zu %zu", &shrunk, &grown), 2) << run.report;
    ASSERT_LT(grown, run.terminal.size());
    const std::string whileSmall = run.terminal.substr(shrunk, grown - shrunk);
    test::TerminalModel small(60, 20);
    small.play(whileSmall);
    EXPECT_TRUE(small.errors().empty()) << small.errors().front();
    EXPECT_EQ(small.at(1, 1).glyph, U'Q') << "the small terminal is drawn again, as far as it goes";
    EXPECT_EQ(small.at(2, 1).glyph, U'S');
    EXPECT_EQ(whileSmall.find("\xe2\x95\x90"), std::string::npos) << "nothing of row 23 is sent to 20 rows";
    test::TerminalModel model(80, 25);
    model.play(run.terminal.substr(grown));
    EXPECT_TRUE(model.errors().empty()) << model.errors().front();
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(model.at(x, 23).glyph, U'═') << "column " << x << " of the box";
    EXPECT_EQ(model.at(1, 1).glyph, U'Q');
    EXPECT_EQ(model.at(2, 1).glyph, U'S');
    EXPECT_EQ(model.at(3, 1).glyph, U'G');
    expectSettingsRestored(run, "resized");
}

TEST(TerminalOnPty, StandardOutputIsTheConsoleOnlyWhileTheScreenIsShown) {
    auto child = [](bool redirect) {
        return [redirect](int report) {
            int sink[2];
            if (redirect && pipe(sink) == 0) dup2(sink[1], STDOUT_FILENO);
            Terminal terminal;
            TerminalScreen screen(terminal);
            LinuxOutput output(terminal, &screen);
            tell(report, output.isConsole() ? "1" : "0");
            output.write("early\r\n", 7);
            screen.writeCell(1, 1, Cell{'A', 0x07});
            tell(report, output.isConsole() ? "1" : "0");
            screen.finish();
            tell(report, output.isConsole() ? "1" : "0");
            return 0;
        };
    };
    const PtyRun onTerminal = runOnPty(child(false));
    EXPECT_EQ(onTerminal.report, "010");
    EXPECT_EQ(onTerminal.terminal.rfind("early\r", 0), 0u) << "plain text before the screen takes over";
    const PtyRun redirected = runOnPty(child(true));
    EXPECT_EQ(redirected.report, "000");
    EXPECT_EQ(redirected.terminal.find("early"), std::string::npos) << "the text went to the pipe";
    EXPECT_NE(redirected.terminal.find('A'), std::string::npos) << "the screen is still shown on the terminal";
}

TEST(TerminalOnPty, NothingIsSentBeforeTheFirstCell) {
    const PtyRun run = runOnPty([](int) {
        Terminal terminal;
        TerminalScreen screen(terminal);
        screen.placeCursor(5, 5);
        screen.hideCursor();
        screen.flush();
        screen.finish();
        return 0;
    });
    EXPECT_EQ(run.terminal, "") << "a run that ends before the screen leaves the terminal alone";
    expectSettingsRestored(run, "no screen");
}

TEST(TerminalOnPty, KeysAsTyped) {
    const PtyRun run = runOnPty(
        [](int report) {
            Terminal terminal;
            TerminalKeyboard keyboard(terminal);
            if (keyboard.keyWaiting()) return 1;
            tell(report, "R");
            std::string keys;
            for (int i = 0; i < 4; ++i) keys += " " + std::to_string(keyboard.readKey());
            tell(report, keys);
            return keyboard.keyWaiting() ? 2 : 0;
        },
        "\x1b[Ax\x1b\x1b[B");
    EXPECT_EQ(run.exitCode, 0) << "no key after the four";
    EXPECT_EQ(run.report, "R " + std::to_string(sequenceKey | 'A') + " 120 27 " + std::to_string(sequenceKey | 'B'));
    EXPECT_EQ(run.terminal, "") << "no echo";
    expectSettingsRestored(run, "keyboard");
}

TEST(TerminalOnPty, ScreenIsFlushedBeforeKeysAreRead) {
    const PtyRun run = runOnPty([](int report) {
        Terminal terminal;
        TerminalScreen screen(terminal);
        TerminalKeyboard keyboard(terminal, &screen);
        screen.writeCell(3, 3, Cell{'K', 0x1E});
        const std::uint64_t before = screen.bytesSent();
        keyboard.keyWaiting();
        tell(report, screen.bytesSent() > before ? "flushed" : "not flushed");
        return 0;
    });
    EXPECT_EQ(run.report, "flushed");
    EXPECT_NE(run.terminal.find('K'), std::string::npos);
}

// A flush skips its work when nothing changed, so every kind of change must
// count as one: each is made after a quiet flush and must reach the
// terminal; a change back to what is shown, or none, sends nothing.
TEST(TerminalOnPty, EveryChangeIsFlushedAndNoChangeSendsNothing) {
    struct Change {
        const char* what;
        void (*make)(TerminalScreen&);
        bool sends;
        void (*before)(TerminalScreen&) = [](TerminalScreen&) {};  // flushed first
    };
    static const Change changes[] = {
        {"nothing", [](TerminalScreen&) {}, false},
        {"a cell given what it holds", [](TerminalScreen& s) { s.writeCell(1, 1, Cell{'Q', 0x1E}); }, false},
        {"a new character", [](TerminalScreen& s) { s.writeCell(40, 12, Cell{'Z', 0x1E}); }, true},
        {"a new colour only", [](TerminalScreen& s) { s.writeCell(1, 1, Cell{'Q', 0x4F}); }, true},
        {"a cell changed and changed back", [](TerminalScreen& s) {
             s.writeCell(1, 1, Cell{'X', 0x1E});
             s.writeCell(1, 1, Cell{'Q', 0x1E});
         }, false},
        {"the cursor shown", [](TerminalScreen& s) { s.showCursor(); }, true},
        {"the cursor hidden again", [](TerminalScreen& s) { s.hideCursor(); }, false},
        {"the shown cursor moved", [](TerminalScreen& s) { s.placeCursor(10, 10); }, true,
         [](TerminalScreen& s) { s.showCursor(); }},
        {"the shown cursor put where it is", [](TerminalScreen& s) { s.placeCursor(10, 10); }, false,
         [](TerminalScreen& s) { s.showCursor(); }},
        {"the terminal resized", [](TerminalScreen&) { raise(SIGWINCH); }, true},
    };
    const PtyRun run = runOnPty([](int report) {
        Terminal terminal;
        TerminalScreen screen(terminal);
        std::string result;
        for (const Change& change : changes) {
            drawSome(screen);
            change.before(screen);
            screen.flush();
            const std::uint64_t before = screen.bytesSent();
            change.make(screen);
            screen.flush();
            const bool sent = screen.bytesSent() > before;
            if (sent != change.sends)
                result += std::string(change.what) + (sent ? ": sent bytes\n" : ": sent nothing\n");
            screen.hideCursor();
        }
        tell(report, result.empty() ? "ok" : result);
        return 0;
    });
    EXPECT_EQ(run.report, "ok");
}

// Without a controlling terminal (a job started by a service), the screen
// has nowhere to go and no key is ever waiting.
TEST(TerminalWithoutTty, NothingWaitsAndNothingBreaks) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        setsid();
        Terminal terminal;
        TerminalScreen screen(terminal);
        TerminalKeyboard keyboard(terminal, &screen);
        LinuxOutput output(terminal, &screen);
        screen.writeCell(1, 1, Cell{'A', 0x07});
        screen.flush();
        std::string r;
        r += terminal.present() ? "tty " : "none ";
        r += keyboard.keyWaiting() ? "key " : "nokey ";
        r += std::to_string(keyboard.readKey()) + " ";
        r += output.isConsole() ? "console " : "file ";
        r += screen.readCell(1, 1).character == 'A' ? "kept" : "lost";
        screen.finish();
        tell(report[1], r);
        _exit(0);
    }
    close(report[1]);
    std::string r;
    readInto(report[0], r);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(r, "none nokey 0 file kept");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qz::linux_host
