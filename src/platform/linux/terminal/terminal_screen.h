// The 80x25 text screen shown on the controlling terminal. Cells are kept
// here and sent on flush, only those that changed since the last one. A
// flush with nothing changed costs nothing: the drive's 1 ms polls each
// flush first, and comparing all 2,000 cells every time would lengthen
// them in a slow (emulated) machine.
//
// Until the first cell is written the terminal is left as the operator had
// it, so that early messages appear as plain lines. The first write takes
// the terminal over: raw mode, cleared, drawn. finish() (or the destructor)
// hands it back with the last screen still on it and the cursor below the
// message box.
#pragma once

#include <cstdint>

#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_render.h"
#include "platform/platform.h"

namespace qz::linux_host {

class TerminalScreen : public TextScreen {
public:
    explicit TerminalScreen(Terminal& terminal);
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;
    ~TerminalScreen();

    int columns() override { return screenColumns; }
    int rows() override { return screenRows; }
    Cell readCell(int x, int y) override;
    void writeCell(int x, int y, Cell cell) override;
    int cursorX() override { return image_.cursorX; }
    int cursorY() override { return image_.cursorY; }
    void placeCursor(int x, int y) override;
    void hideCursor() override;
    void showCursor() override;
    void bell() override;

    // How the terminal shows characters (UTF-8 unless told); before the
    // first cell.
    void drawWith(GlyphBytes bytes) { view_.glyphBytes = bytes; }

    // Sends what changed. Called before every pause and key read; returns
    // at once when no cell, cursor or terminal size changed since the last.
    void flush();
    // Ends the screen phase; later writes are kept but no longer shown.
    void finish();

    // True from the first written cell until finish().
    bool active() const { return active_; }
    // Every byte sent to the terminal so far.
    std::uint64_t bytesSent() const { return bytesSent_; }

private:
    void activate();
    void send(const std::string& bytes);

    Terminal& terminal_;
    ScreenImage image_;
    TerminalView view_;
    TerminalSize size_{screenColumns, screenRows};
    bool active_ = false;
    bool finished_ = false;
    bool changed_ = false;  // since the last flush
    std::uint64_t bytesSent_ = 0;
};

}  // namespace qz::linux_host
