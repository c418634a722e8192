/*
 * Holds the screen as an image in memory and brings the terminal in line with it. Cell writes and
 * cursor calls alter image_ and set changed_; flush() has renderChanges() compare image_ with
 * view_, the record of what the terminal shows, and sends the difference. The first writeCell()
 * takes the terminal over through activate(). After finish() the image still takes changes, but
 * flush() returns early.
 */
#include "platform/linux/terminal/terminal_screen.h"

#include <csignal>

namespace qz::linux_host {

namespace {

// A text screen starts with the cursor at the top left in light grey on
// black; the terminal cannot tell us better without a round trip.
constexpr Cell startCell{' ', 0x07};

volatile sig_atomic_t resized = 0;

void noteResize(int) { resized = 1; }

void watchResizes() {
    struct sigaction action = {};
    action.sa_handler = noteResize;
    // Lets restartable system calls go on after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}

bool onScreen(int x, int y) { return x >= 1 && x <= screenColumns && y >= 1 && y <= screenRows; }

bool operator!=(Cell a, Cell b) { return a.character != b.character || a.attribute != b.attribute; }

}  // namespace

TerminalScreen::TerminalScreen(Terminal& terminal) : terminal_(terminal) {
    for (auto& row : image_.cells)
        for (Cell& cell : row) cell = startCell;
    image_.cursorX = 1;
    image_.cursorY = 1;
    image_.cursorVisible = true;
}

TerminalScreen::~TerminalScreen() { finish(); }

Cell TerminalScreen::readCell(int x, int y) {
    return onScreen(x, y) ? image_.cells[y - 1][x - 1] : startCell;
}

void TerminalScreen::writeCell(int x, int y, Cell cell) {
    if (!active_ && !finished_) activate();
    if (!onScreen(x, y)) return;
    Cell& kept = image_.cells[y - 1][x - 1];
    if (kept != cell) changed_ = true;
    kept = cell;
}

void TerminalScreen::placeCursor(int x, int y) {
    if (!onScreen(x, y)) return;
    if (x != image_.cursorX || y != image_.cursorY) changed_ = true;
    image_.cursorX = x;
    image_.cursorY = y;
}

void TerminalScreen::hideCursor() {
    if (image_.cursorVisible) changed_ = true;
    image_.cursorVisible = false;
}

void TerminalScreen::showCursor() {
    if (!image_.cursorVisible) changed_ = true;
    image_.cursorVisible = true;
}

void TerminalScreen::bell() {
    flush();
    if (terminal_.present()) send("\a");
}

void TerminalScreen::activate() {
    active_ = true;
    if (!terminal_.present()) return;
    watchResizes();
    terminal_.enterRaw();
    size_ = terminal_.size();
    const std::string leave = leaveScreenBytes(size_);
    terminal_.setRestoreBytes(leave.data(), leave.size());
    send(enterScreenBytes(view_));
    // The terminal has just been cleared, so the next flush must draw even when the first cell
    // written equals startCell and would not set changed_ itself.
    changed_ = true;
}

void TerminalScreen::flush() {
    if (!active_ || !terminal_.present()) return;
    if (!changed_ && !resized) return;
    changed_ = false;
    std::string out;
    if (resized) {
        // The terminal has rearranged what it showed: draw it all again.
        resized = 0;
        // The flag is cleared before the size is read: a signal arriving in between sets it again,
        // and the next flush redraws once more.
        size_ = terminal_.size();
        const std::string leave = leaveScreenBytes(size_);
        terminal_.setRestoreBytes(leave.data(), leave.size());
        out = enterScreenBytes(view_);
    }
    renderChanges(view_, image_, size_, out);
    send(out);
}

void TerminalScreen::finish() {
    if (finished_) return;
    // Must run while active_ is still true, or the last changes would not be sent.
    flush();
    // Counted here because these bytes were handed over through setRestoreBytes() and do not pass
    // through send().
    if (active_ && terminal_.present()) bytesSent_ += leaveScreenBytes(size_).size();
    terminal_.restore();
    active_ = false;
    finished_ = true;
}

void TerminalScreen::send(const std::string& bytes) {
    if (bytes.empty()) return;
    terminal_.writeAll(bytes.data(), bytes.size());
    bytesSent_ += bytes.size();
}

}  // namespace qz::linux_host
