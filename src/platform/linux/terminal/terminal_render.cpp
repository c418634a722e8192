#include "platform/linux/terminal/terminal_render.h"

#include "platform/linux/terminal/cp437_unicode.h"

namespace qz::linux_host {

namespace {

// The program leaves its cursor at the message box's bottom row (23); the
// shell's prompt belongs on the row after it.
constexpr int promptRow = 24;

const std::string csi = "\x1b[";

// Text-mode colour numbers run blue-green-red; the terminal's run red-green-blue.
constexpr int terminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string number(int value) { return std::to_string(value); }

std::string repeated(char byte, int count) { return std::string(static_cast<std::size_t>(count), byte); }

std::string shorter(std::string a, std::string b) { return b.size() < a.size() ? b : a; }

void appendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Byte 0 and 0xFF show blank on a text screen, as the space does.
bool isBlank(std::uint8_t character) { return character == ' ' || character == 0x00 || character == 0xFF; }

// A blank shows only its background, so its foreground need not be sent.
bool looksAlike(std::uint8_t character, int shownAttribute, std::uint8_t attribute) {
    if (shownAttribute < 0) return false;
    const int mask = isBlank(character) ? 0x70 : 0x7F;
    return (shownAttribute & mask) == (attribute & mask);
}

bool sameAsShown(const ShownCell& shown, Cell cell) {
    return shown.known && shown.character == cell.character && looksAlike(cell.character, shown.attribute, cell.attribute);
}

std::string absoluteMove(int x, int y) {
    if (x == 1 && y == 1) return csi + "H";
    if (x == 1) return csi + number(y) + "H";
    return csi + number(y) + ";" + number(x) + "H";
}

std::string relative(int count, char final) {
    return csi + (count == 1 ? "" : number(count)) + final;
}

// Writing the cells over again costs their own bytes and needs the colours
// in force to look the same on each of them.
bool resendCells(const TerminalView& view, int y, int fromX, int toX, std::string& bytes) {
    for (int x = fromX; x < toX; ++x) {
        const ShownCell& shown = view.cells[y - 1][x - 1];
        if (!shown.known || !looksAlike(shown.character, view.attribute, shown.attribute)) return false;
        appendGlyph(shown.character, bytes, view.glyphBytes);
    }
    return true;
}

std::string forward(const TerminalView& view, int y, int fromX, int toX) {
    std::string best = relative(toX - fromX, 'C');
    std::string again;
    if (resendCells(view, y, fromX, toX, again)) best = shorter(best, again);
    return best;
}

std::string horizontal(const TerminalView& view, int y, int fromX, int toX, bool sameRow) {
    if (toX == fromX) return "";
    if (toX == 1) return "\r";
    if (toX > fromX) return sameRow ? forward(view, y, fromX, toX) : relative(toX - fromX, 'C');
    std::string best = shorter(repeated('\b', fromX - toX), relative(fromX - toX, 'D'));
    std::string fromStart = "\r" + (sameRow ? forward(view, y, 1, toX) : relative(toX - 1, 'C'));
    return shorter(best, fromStart);
}

// Line feeds move down without scrolling as long as the target row is on
// the terminal, which it always is here. Whether a line feed also returns
// the carriage depends on the path to the terminal (a serial console's
// output processing, a terminal in newline mode), so they go after a
// carriage return and the column is counted again from 1.
std::string downByLineFeeds(const TerminalView& view, int fromY, int toY, int toX) {
    return "\r" + repeated('\n', toY - fromY) + horizontal(view, toY, 1, toX, true);
}

std::string vertical(int fromY, int toY) {
    if (toY == fromY) return "";
    if (toY < fromY) return relative(fromY - toY, 'A');
    return relative(toY - fromY, 'B');
}

void setShown(TerminalView& view, int x, int y, Cell cell) {
    view.cells[y - 1][x - 1] = ShownCell{cell.character, cell.attribute, true};
}

void appendCursorShown(TerminalView& view, bool shown, std::string& out) {
    const int wanted = shown ? 1 : 0;
    if (view.cursorShown == wanted) return;
    out += csi + (shown ? "?25h" : "?25l");
    view.cursorShown = wanted;
}

int clamp(int value, int high) { return value < 1 ? 1 : value > high ? high : value; }

// One byte of a code page laid out as 437 where the screen's glyphs are.
char codePageByte(std::uint8_t character, GlyphBytes bytes) {
    if (isBlank(character)) return ' ';
    if (character >= 0x20 && character < 0x7F) return static_cast<char>(character);
    const bool shared = bytes == GlyphBytes::cp437 ? character >= 0xA0 : character >= 0xB0 && character <= 0xDF;
    return shared ? static_cast<char>(character) : '?';
}

}  // namespace

void appendGlyph(std::uint8_t character, std::string& out, GlyphBytes bytes) {
    if (bytes != GlyphBytes::utf8) {
        out += codePageByte(character, bytes);
        return;
    }
    char32_t codePoint = character == 0x00 ? U' ' : cp437CodePoint(character);
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) codePoint = U' ';
    appendUtf8(codePoint, out);
}

void appendAttribute(TerminalView& view, std::uint8_t attribute, std::string& out) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const int shown = view.attribute;
    std::string codes;
    if (shown < 0 || (shown & 0x0F) != foreground)
        codes += number((foreground < 8 ? 30 : 90) + terminalColour[foreground & 7]);
    if (shown < 0 || ((shown >> 4) & 0x07) != background)
        codes += (codes.empty() ? "" : ";") + number(40 + terminalColour[background]);
    if (!codes.empty()) out += csi + codes + "m";
    view.attribute = attribute & 0x7F;
}

void appendMove(TerminalView& view, int x, int y, std::string& out) {
    if (view.cursorX == x && view.cursorY == y) return;
    std::string best = absoluteMove(x, y);
    if (view.cursorY > 0) {
        // A carriage return finds the column again when it is not known.
        const std::string start = view.cursorX > 0 ? "" : "\r";
        const int fromX = view.cursorX > 0 ? view.cursorX : 1;
        const bool sameRow = view.cursorY == y;
        best = shorter(best, start + vertical(view.cursorY, y) + horizontal(view, y, fromX, x, sameRow));
        if (y > view.cursorY) best = shorter(best, downByLineFeeds(view, view.cursorY, y, x));
    }
    out += best;
    view.cursorX = x;
    view.cursorY = y;
}

void renderChanges(TerminalView& view, const ScreenImage& wanted, TerminalSize size, std::string& out) {
    const int columns = size.columns < screenColumns ? size.columns : screenColumns;
    const int rows = size.rows < screenRows ? size.rows : screenRows;
    if (!wanted.cursorVisible) appendCursorShown(view, false, out);
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            const Cell cell = wanted.cells[y - 1][x - 1];
            if (sameAsShown(view.cells[y - 1][x - 1], cell)) continue;
            appendMove(view, x, y, out);
            if (!looksAlike(cell.character, view.attribute, cell.attribute)) appendAttribute(view, cell.attribute, out);
            appendGlyph(cell.character, out, view.glyphBytes);
            setShown(view, x, y, Cell{cell.character, static_cast<std::uint8_t>(cell.attribute & 0x7F)});
            // In the last column the cursor stays or waits to wrap, depending
            // on the terminal: its row is sure, its column is not.
            if (x < size.columns) ++view.cursorX;
            else view.cursorX = 0;
        }
    }
    if (wanted.cursorVisible) {
        appendMove(view, clamp(wanted.cursorX, columns), clamp(wanted.cursorY, rows), out);
        appendCursorShown(view, true, out);
    }
}

std::string enterScreenBytes(TerminalView& view) {
    const GlyphBytes glyphBytes = view.glyphBytes;
    view = TerminalView{};
    view.glyphBytes = glyphBytes;
    view.cursorX = view.cursorY = 1;
    return csi + "0m" + csi + "?7l" + csi + "H" + csi + "2J";
}

std::string leaveScreenBytes(TerminalSize size) {
    // CAN first: it cuts short any sequence a signal may have interrupted.
    std::string bytes = "\x18" + csi + "0m" + csi + "?7h" + csi + "?25h";
    if (size.rows >= promptRow) return bytes + absoluteMove(1, promptRow);
    return bytes + absoluteMove(1, size.rows) + "\r\n";
}

}  // namespace qz::linux_host
