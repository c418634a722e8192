// Turning the program's cells into terminal output: what changed since the
// last flush, sent with as few cursor moves and colour changes as will do.
// Pure functions over plain records, so that the bytes can be checked
// without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/terminal/terminal.h"
#include "platform/platform.h"

namespace qz::linux_host {

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// How the terminal shows a character: as UTF-8, or as one byte of a code
// page that has the screen's box lines and blocks where code page 437 has
// them (437 itself, or 866, which keeps 437's 0xB0-0xDF).
enum class GlyphBytes : std::uint8_t { utf8, cp437, cp866 };

// What one terminal cell is known to show.
struct ShownCell {
    std::uint8_t character;
    std::uint8_t attribute;
    bool known;
};

// The terminal as the last flush left it. Unknown values are sent in full.
struct TerminalView {
    ShownCell cells[screenRows][screenColumns] = {};
    int cursorX = 0;  // 1-based; 0 when not known
    int cursorY = 0;  // 1-based; 0 when not known
    int attribute = -1;    // colours in force; -1 when not set by us
    int cursorShown = -1;  // 1 shown, 0 hidden, -1 not known
    GlyphBytes glyphBytes = GlyphBytes::utf8;  // kept from one screen phase to the next
};

// What the program wants shown.
struct ScreenImage {
    Cell cells[screenRows][screenColumns];
    int cursorX;
    int cursorY;
    bool cursorVisible;
};

// Appends the bytes that bring the terminal from view to wanted, within the
// part of the screen that fits the terminal, and updates view to match.
void renderChanges(TerminalView& view, const ScreenImage& wanted, TerminalSize size, std::string& out);

// The colour change from the view's colours to attribute (foreground 8-15
// bright, background 0-7, blink ignored); nothing when they agree.
void appendAttribute(TerminalView& view, std::uint8_t attribute, std::string& out);

// The shortest way found from the view's cursor to (x, y), a cell on the
// terminal.
void appendMove(TerminalView& view, int x, int y, std::string& out);

// The bytes of a code-page-437 character as the terminal shows it; never a
// control byte. A character that a one-byte code page has not at that byte
// (or only among the control codes 0x80-0x9F) is shown as '?'.
void appendGlyph(std::uint8_t character, std::string& out, GlyphBytes bytes = GlyphBytes::utf8);

// Starts the screen phase: plain colours, no line wrap, a cleared terminal.
// The view then knows nothing of the cells.
std::string enterScreenBytes(TerminalView& view);

// Ends it: plain colours, wrap and cursor back, and the cursor on the row
// below the message box, or below the last row when the terminal is shorter.
std::string leaveScreenBytes(TerminalSize size);

}  // namespace qz::linux_host
