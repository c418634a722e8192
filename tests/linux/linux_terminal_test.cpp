// The terminal screen's output without a terminal: the bytes of each flush
// are played on a small model of a terminal, which must then show exactly
// the program's cells, clipped to its size, without ever scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include "platform/linux/terminal/cp437_unicode.h"
#include "platform/linux/terminal/terminal_render.h"
#include "screen/cp437.h"
#include "linux/linux_terminal_model.h"

namespace qz::linux_host {
namespace {

using test::TerminalModel;
using test::Wrapping;

// Makes escape sequences readable in failure messages.
std::string visible(const std::string& bytes) {
    std::string out;
    // The bytes are read as unsigned: where char is signed, the bytes of a UTF-8 glyph would be
    // negative and pass for control codes.
    for (unsigned char c : bytes) {
        if (c == 0x1b) out += "ESC";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\b') out += "\\b";
        else if (c < 0x20) out += "^" + std::string(1, char(c + '@'));
        else out += char(c);
    }
    return out;
}

// Byte 0 is expected as a plain space; every other byte, 0xFF included, as its code page 437
// glyph.
char32_t glyphOf(std::uint8_t character) { return character == 0 ? U' ' : cp437CodePoint(character); }

// These three bytes draw no ink, so their foreground cannot be seen and differences() does not
// compare it.
bool isBlank(std::uint8_t character) { return character == ' ' || character == 0 || character == 0xFF; }

// Every cell of the image that fits the terminal, as the model shows it.
// Blanks need only their background.
std::string differences(const TerminalModel& model, const ScreenImage& image, int columns, int rows) {
    std::string out;
    // Only the part common to terminal and screen is compared: 60x20 of the cells on a small
    // terminal, 80x25 on one of 132x43.
    for (int y = 1; y <= std::min(rows, screenRows); ++y) {
        for (int x = 1; x <= std::min(columns, screenColumns); ++x) {
            // Coordinates count from 1, as in the escape sequences, while the arrays count from 0
            // with the row first.
            const Cell want = image.cells[y - 1][x - 1];
            const TerminalModel::Shown& got = model.at(x, y);
            // The background is bits 4 to 6 and the foreground bits 0 to 3, so 0x1E wants 1 and
            // 14. Bit 7 is masked out, so 0x9E wants the same colours.
            const bool same = got.glyph == glyphOf(want.character) && got.background == ((want.attribute >> 4) & 7) &&
                              (isBlank(want.character) || got.foreground == (want.attribute & 0x0F));
            // The limit only stops the report from growing. The first difference is always
            // written, so an empty result means that every compared cell matches.
            if (!same && out.size() < 400) {
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") wants " +
                       cp437Utf8(want.character) + " attr " + std::to_string(want.attribute) + ", shows U+" +
                       std::to_string(got.glyph) + " fg " + std::to_string(got.foreground) + " bg " +
                       std::to_string(got.background) + "; ";
            }
        }
    }
    return out;
}

ScreenImage blankImage(std::uint8_t attribute = 0x07) {
    ScreenImage image;
    for (auto& row : image.cells)
        for (Cell& cell : row) cell = Cell{' ', attribute};
    image.cursorX = 1;
    image.cursorY = 1;
    image.cursorVisible = false;
    return image;
}

// One terminal, its model and the renderer's view of it.
struct Session {
    Session(int columns, int rows, Wrapping wrapping = Wrapping::Waits, bool lineFeedReturns = false)
        : size{columns, rows}, model(columns, rows, wrapping, lineFeedReturns) {
        // The entering bytes must reach the model too, or the model and the view would start from
        // different states and the first flush would be judged wrongly.
        model.play(enterScreenBytes(view));
    }
    // renderChanges compares the image with the view and appends what is needed to out. Each flush
    // is played on the model at once, so that the next one starts from what the terminal really
    // shows. The bytes are returned for tests that check them exactly.
    std::string flush(const ScreenImage& image) {
        std::string out;
        renderChanges(view, image, size, out);
        model.play(out);
        return out;
    }
    TerminalSize size;
    TerminalModel model;
    TerminalView view;
};

// A linear congruential generator: the same seed gives the same frames in every run. The low eight
// bits are dropped because in such a generator, modulo a power of two, they repeat after short
// periods.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Frames of random edits, as the screens and the pictures make them: single
// cells, runs in one colour, whole rows, the corner cells. After each flush
// the terminal must show the frame; nothing may scroll or wrap.
TEST(TerminalRender, EveryFrameShowsExactlyOnAnySize) {
    // Besides the exact size there are larger ones, ones short by a single row or column, and the
    // extremes of one row and one cell, where each glyph lands in the last column.
    const TerminalSize sizes[] = {{80, 25}, {132, 43}, {80, 24}, {60, 20}, {79, 25}, {80, 1}, {1, 1}, {100, 25}};
    for (Wrapping wrapping : {Wrapping::Waits, Wrapping::IgnoresNoWrap, Wrapping::AtOnce}) {
      for (bool lineFeedReturns : {false, true}) {
        for (TerminalSize size : sizes) {
            Session session(size.columns, size.rows, wrapping, lineFeedReturns);
            ScreenImage image = blankImage();
            // The seed starts anew for each session, so each size and kind of wrapping sees the
            // same sequence of edits.
            std::uint32_t seed = 12345;
            for (int frame = 0; frame < 60; ++frame) {
                const int edits = 1 + int(nextRandom(seed) % 40);
                for (int e = 0; e < edits; ++e) {
                    const int y = 1 + int(nextRandom(seed) % screenRows);
                    const int x = 1 + int(nextRandom(seed) % screenColumns);
                    const int run = 1 + int(nextRandom(seed) % 12);
                    // The mask keeps bit 7 clear, so the random edits do not use the blink bit.
                    const std::uint8_t attribute = std::uint8_t(nextRandom(seed) & 0x7F);
                    // A run that reaches the right edge is cut there, not carried into the next
                    // row.
                    for (int k = 0; k < run && x + k <= screenColumns; ++k)
                        image.cells[y - 1][x + k - 1] = Cell{std::uint8_t(nextRandom(seed)), attribute};
                }
                // A glyph in the bottom right corner is the one most likely to scroll the
                // terminal: a model that wraps at once does so right after it, a waiting one at
                // the next glyph.
                if (frame % 7 == 0) image.cells[24][79] = Cell{0xDB, 0x0F};  // the very last cell
                if (frame % 11 == 0)
                    for (Cell& cell : image.cells[frame % screenRows]) cell = Cell{0xCD, 0x1E};
                image.cursorVisible = frame % 3 == 0;
                image.cursorX = 1 + frame % screenColumns;
                image.cursorY = 1 + frame % screenRows;
                const std::string bytes = session.flush(image);
                const std::string where = std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                                          " wrapping " + std::to_string(int(wrapping)) +
                                          (lineFeedReturns ? " line feed returns" : "") + " frame " +
                                          std::to_string(frame);
                // The assertion ends the test at the first bad frame, since later frames are sent
                // as changes to this one and would fail for the same cause.
                ASSERT_EQ(differences(session.model, image, size.columns, size.rows), "") << where;
                // The count is checked apart from the cells, because a scroll followed by a redraw
                // could still leave the right picture.
                ASSERT_EQ(session.model.scrolls(), 0) << where << ": " << visible(bytes);
                // The message is built only on failure, when there is at least one error, so
                // reading element 0 is in range.
                ASSERT_TRUE(session.model.errors().empty()) << where << ": " << session.model.errors()[0];
                ASSERT_EQ(session.model.cursorVisible(), image.cursorVisible) << where;
                if (image.cursorVisible) {
                    // The cursor is clipped like the cells: frame 24 puts it in row 25, which on a
                    // terminal of 20 rows must show as row 20.
                    EXPECT_EQ(session.model.cursorX(), std::min(image.cursorX, std::min(size.columns, 80))) << where;
                    EXPECT_EQ(session.model.cursorY(), std::min(image.cursorY, std::min(size.rows, 25))) << where;
                }
            }
        }
      }
    }
}

TEST(TerminalRender, NothingChangedSendsNothing) {
    Session session(80, 25);
    ScreenImage image = blankImage(0x1E);
    image.cells[10][10] = Cell{'A', 0x5F};
    session.flush(image);
    // The first flush brings the view up to date, so the same image finds nothing to send, not
    // even a move or a colour.
    EXPECT_EQ(visible(session.flush(image)), "");
    image.cursorVisible = true;
    image.cursorX = 5;
    image.cursorY = 7;
    session.flush(image);
    EXPECT_EQ(visible(session.flush(image)), "") << "a shown cursor that stays put costs nothing";
}

// After a full screen, a poll that changes a few cells sends those cells
// and the moves and colours to reach them, nothing else.
TEST(TerminalRender, OnlyChangedCellsAreSent) {
    Session session(80, 25);
    ScreenImage image = blankImage(0x07);
    // Row 6 already has the colours that the cases write, so an unchanged '=' between two changed
    // cells can be sent again without a colour change.
    for (int x = 1; x <= 80; ++x) image.cells[5][x - 1] = Cell{'=', 0x1E};
    session.flush(image);

    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;  // (x, y) changed to 'X' in 0x1E
        std::string expected;
    };
    // After the X in column 10 the cursor stands in column 11. Column 12 is reached by writing the
    // one '=' again, a single byte where a move takes three; column 20 is reached by a move of 20
    // - 11 = 9. After column 80 the next row starts with a carriage return and a line feed.
    const Case cases[] = {
        {"one cell", {{10, 6}}, "\x1b[6;10H\x1b[93;44mX"},
        {"a run of three", {{10, 6}, {11, 6}, {12, 6}}, "\x1b[6;10H\x1b[93;44mXXX"},
        {"a gap of one unchanged cell is written again", {{10, 6}, {12, 6}}, "\x1b[6;10H\x1b[93;44mX=X"},
        {"a longer gap is stepped over", {{10, 6}, {20, 6}}, "\x1b[6;10H\x1b[93;44mX\x1b[9CX"},
        {"past the last column, then the next row", {{80, 6}, {1, 7}}, "\x1b[6;80H\x1b[93;44mX\r\nX"},
    };
    for (const Case& c : cases) {
        ScreenImage changed = image;
        for (auto [x, y] : c.cells) changed.cells[y - 1][x - 1] = Cell{'X', 0x1E};
        // Each case gets its own session, so that the cursor and colour left by one case do not
        // shorten the bytes of the next.
        Session fresh(80, 25);
        fresh.flush(image);
        const int glyphsBefore = fresh.model.glyphsWritten();
        const std::string bytes = fresh.flush(changed);
        EXPECT_EQ(visible(bytes), visible(c.expected)) << c.what;
        EXPECT_EQ(differences(fresh.model, changed, 80, 25), "") << c.what;
        // The one extra glyph allowed is the unchanged cell in a gap of one.
        EXPECT_LE(fresh.model.glyphsWritten() - glyphsBefore, int(c.cells.size()) + 1) << c.what;
    }
}

TEST(TerminalRender, ColoursAreSentOnlyWhenTheyChange) {
    Session session(80, 25);
    ScreenImage image = blankImage(0x07);
    const std::string first = session.flush(image);
    // The model counts each colour sequence, so two means that 2000 blank cells in one colour cost
    // a single change after the reset.
    EXPECT_EQ(session.model.colourChanges(), 2) << "the reset on entry, then light grey on black once: "
                                                << visible(first).substr(0, 80);

    struct Case {
        const char* what;
        std::uint8_t from, to;
        std::string sgr;  // expected colour change between the two cells
    };
    // Only the half that differs is sent: 0x1E to 0x1F changes foreground 14 to 15 and gives 97,
    // 0x1E to 0x5E changes background 1 to 5 and gives 45. 0x9E differs from 0x1E in bit 7 alone,
    // so nothing is sent.
    const Case cases[] = {
        {"same colours", 0x1E, 0x1E, ""},
        {"foreground only", 0x1E, 0x1F, "\x1b[97m"},
        {"background only", 0x1E, 0x5E, "\x1b[45m"},
        {"both", 0x1E, 0x5F, "\x1b[97;45m"},
        {"dark foreground", 0x1E, 0x14, "\x1b[31m"},
        {"blink is not shown", 0x1E, 0x9E, ""},
    };
    for (const Case& c : cases) {
        Session fresh(80, 25);
        fresh.flush(image);
        ScreenImage changed = image;
        // The two cells are neighbours, so no cursor move is needed and whatever stands between
        // 'a' and 'b' is the colour change alone.
        changed.cells[2][2] = Cell{'a', c.from};
        changed.cells[2][3] = Cell{'b', c.to};
        const std::string bytes = fresh.flush(changed);
        const std::size_t a = bytes.find('a');
        // The search must succeed before a is used: npos + 1 wraps to 0 and the wrong bytes would
        // be compared.
        ASSERT_NE(a, std::string::npos) << c.what;
        EXPECT_EQ(visible(bytes.substr(a + 1, bytes.find('b') - a - 1)), visible(c.sgr)) << c.what;
    }
}

TEST(TerminalRender, BlanksTakeOnlyTheirBackground) {
    Session session(80, 25);
    ScreenImage image = blankImage(0x07);
    session.flush(image);
    ScreenImage changed = image;
    changed.cells[0][0] = Cell{'A', 0x1E};
    changed.cells[0][1] = Cell{' ', 0x1F};  // blue background, any foreground
    // The four cells share background 1, so after the colours of the 'A' no further sequence may
    // appear, though each attribute has another foreground. Byte 0 goes out as a space.
    changed.cells[0][2] = Cell{0x00, 0x10};
    // 0xFF is blank as well but keeps its own glyph, the no-break space, which differences()
    // expects.
    changed.cells[0][3] = Cell{0xFF, 0x1A};
    EXPECT_EQ(visible(session.flush(changed)), visible("\x1b[H\x1b[93;44mA  \u00A0"));
    EXPECT_EQ(differences(session.model, changed, 80, 25), "");
}

// (from) -> (to) on a blank screen in one colour, where the cells between
// are plain spaces that may be written again.
TEST(TerminalRender, CursorMovesAreShort) {
    struct Case {
        // A 0 in fromX or fromY means that the view does not know the column or row.
        int fromX, fromY, toX, toY;
        std::string expected;
    };
    // The shortest form wins. From column 10 to 3 in the same row, a carriage return and two
    // spaces take three bytes where a move left by 7 takes four. Straight down one row is "\x1b[B"
    // and not a bare line feed, which on some terminals would also return the carriage. With the
    // column unknown, a carriage return first makes it known.
    const Case cases[] = {
        {0, 0, 1, 1, "\x1b[H"},
        {0, 5, 1, 6, "\r\n"},
        {0, 5, 3, 5, "\r  "},
        {0, 5, 40, 5, "\r\x1b[39C"},
        {0, 0, 1, 12, "\x1b[12H"},
        {0, 0, 33, 12, "\x1b[12;33H"},
        {10, 5, 10, 5, ""},
        {10, 5, 12, 5, "  "},
        {10, 5, 30, 5, "\x1b[20C"},
        {10, 5, 9, 5, "\b"},
        {10, 5, 5, 5, "\x1b[5D"},
        {10, 5, 3, 5, "\r  "},
        {10, 5, 1, 5, "\r"},
        {10, 5, 1, 6, "\r\n"},
        {10, 5, 3, 7, "\r\n\n  "},
        {10, 5, 10, 6, "\x1b[B"},
        {0, 5, 4, 6, "\r\n   "},
        {10, 5, 10, 4, "\x1b[A"},
        {10, 5, 10, 15, "\x1b[10B"},
        {10, 5, 40, 20, "\x1b[20;40H"},
    };
    for (const Case& c : cases) {
        TerminalView view;
        // The view is filled by hand with spaces in the current colour, which makes writing them
        // again a permitted way to move right.
        for (auto& row : view.cells)
            for (ShownCell& cell : row) cell = ShownCell{' ', 0x07, true};
        view.attribute = 0x07;
        view.cursorX = c.fromX;
        view.cursorY = c.fromY;
        std::string out;
        appendMove(view, c.toX, c.toY, out);
        EXPECT_EQ(visible(out), visible(c.expected))
            << "(" << c.fromX << "," << c.fromY << ") to (" << c.toX << "," << c.toY << ")";
        // appendMove must also record the new place in the view, since later moves are worked out
        // from there.
        EXPECT_EQ(view.cursorX, c.toX);
        EXPECT_EQ(view.cursorY, c.toY);

        // The move lands on the cell whether or not a line feed returns the carriage.
        for (bool lineFeedReturns : {false, true}) {
            TerminalModel model(80, 25, Wrapping::Waits, lineFeedReturns);
            // A column the view does not know may be any column.
            const int actualX = c.fromX > 0 ? c.fromX : 37;
            // With the row unknown the model is not placed and its final position is not checked;
            // those cases rest on the expected bytes.
            if (c.fromY > 0) model.play("\x1b[" + std::to_string(c.fromY) + ";" + std::to_string(actualX) + "H");
            model.play(out);
            if (c.fromY > 0) {
                EXPECT_EQ(model.cursorX(), c.toX) << visible(out) << (lineFeedReturns ? " (line feed returns)" : "");
                EXPECT_EQ(model.cursorY(), c.toY) << visible(out) << (lineFeedReturns ? " (line feed returns)" : "");
            }
        }
    }
}

TEST(TerminalRender, CellsOfAnotherColourAreNotWrittenAgainToMove) {
    TerminalView view;
    for (auto& row : view.cells)
        for (ShownCell& cell : row) cell = ShownCell{'#', 0x5F, true};
    view.attribute = 0x07;
    view.cursorX = 10;
    view.cursorY = 5;
    std::string out;
    appendMove(view, 12, 5, out);
    EXPECT_EQ(visible(out), visible("\x1b[2C"));
}

TEST(TerminalRender, CursorIsHiddenAndShownOnce) {
    Session session(80, 25);
    ScreenImage image = blankImage();
    session.flush(image);
    image.cursorVisible = false;
    // The cursor is already hidden after the first flush, so asking for it again costs no bytes.
    EXPECT_EQ(visible(session.flush(image)), "");
    image.cursorVisible = true;
    image.cursorX = 1;
    image.cursorY = 23;
    const std::string shown = session.flush(image);
    // The sequence is searched for and not compared as a whole, because the bytes that move the
    // cursor to row 23 come along with it.
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos) << visible(shown);
    EXPECT_TRUE(session.model.cursorVisible());
    EXPECT_EQ(session.model.cursorY(), 23);
    EXPECT_EQ(session.model.cursorX(), 1);
    image.cursorVisible = false;
    // Hiding needs no position, so the hide sequence goes out alone.
    EXPECT_EQ(visible(session.flush(image)), visible("\x1b[?25l"));
}

// The run leaves its cursor at (1,23) on the message box; the prompt must
// come on a line of its own below it, with the screen left as it was.
TEST(TerminalRender, LeavingPutsThePromptBelowTheBox) {
    struct Case {
        int rows;
        int promptRow;
        int scrolls;
    };
    // With 24 rows or more, row 24 is free for the prompt. With 23 the box is on the last row, so
    // one scroll moves it to row 22 and leaves row 23 for the prompt. With 20 the cursor was
    // clipped to row 20, and one scroll again makes room.
    const Case cases[] = {{25, 24, 0}, {50, 24, 0}, {24, 24, 0}, {23, 23, 1}, {20, 20, 1}};
    for (const Case& c : cases) {
        Session session(80, c.rows);
        ScreenImage image = blankImage();
        for (Cell& cell : image.cells[22]) cell = Cell{0xCD, 0x1E};  // the box's bottom row
        image.cursorVisible = true;
        image.cursorX = 1;
        image.cursorY = 23;
        session.flush(image);
        session.model.play(leaveScreenBytes(session.size));
        EXPECT_EQ(session.model.cursorY(), c.promptRow) << c.rows << " rows";
        EXPECT_EQ(session.model.cursorX(), 1) << c.rows << " rows";
        EXPECT_EQ(session.model.scrolls(), c.scrolls) << c.rows << " rows";
        EXPECT_TRUE(session.model.cursorVisible());
        // Whatever runs next in the terminal relies on a visible cursor and on wrapping, so both
        // must be on after leaving.
        EXPECT_TRUE(session.model.wraps());
        // On 20 rows the box's row was clipped and never shown, so there is nothing to look for.
        if (c.rows >= 23) {
            EXPECT_EQ(session.model.at(40, 23 - c.scrolls).glyph, U'═') << "the box stays";
        }
        EXPECT_TRUE(session.model.errors().empty());
    }
}

TEST(TerminalRender, ResetColoursOnLeaving) {
    TerminalModel model(80, 25);
    // The colours are set directly, without a renderer: leaveScreenBytes gets only the size and so
    // has to reset them whatever they are.
    model.play("\x1b[93;44m");
    model.play(leaveScreenBytes({80, 25}));
    // The glyph is written in the colours now in force, and -1 is the model's value for the
    // terminal's defaults.
    model.play("$");
    EXPECT_EQ(model.at(1, 24).foreground, -1);
    EXPECT_EQ(model.at(1, 24).background, -1);
}

TEST(TerminalRender, GlyphsAreUnicodeAndNeverControlBytes) {
    struct Case {
        std::uint8_t character;
        const char* utf8;
    };
    // The bytes below 0x20 and 0x7F have picture glyphs in code page 437, and those are expected.
    // Sent raw, 0x1B would begin an escape sequence and 0x0A would move the cursor.
    const Case cases[] = {
        {'A', "A"}, {0xDB, "█"}, {0xC9, "╔"}, {0xCD, "═"}, {0xB3, "│"}, {0x82, "é"},
        {0x00, " "}, {0x07, "•"}, {0x0A, "◙"}, {0x1B, "←"}, {0x7F, "⌂"}, {0xFF, "\u00A0"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendGlyph(c.character, out);
        EXPECT_EQ(out, c.utf8) << "byte " << int(c.character);
    }
    for (int b = 0; b < 256; ++b) {
        std::string out;
        appendGlyph(std::uint8_t(b), out);
        // The bytes of a longer UTF-8 sequence are all 0x80 or above, so this check fails only for
        // real control codes and DEL.
        for (unsigned char c : out) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << b << " sends " << int(c);
    }
}

// The C library's own tables, as a second opinion: the byte that the code
// page gives to a code point; -1 where it has none or cannot be asked.
int codePageByteOf(const char* codePage, char32_t codePoint) {
    iconv_t convert = iconv_open(codePage, "UTF-32LE");
    // iconv_open reports an unknown conversion by the value -1 cast to its handle type; there is
    // then nothing to close.
    if (convert == reinterpret_cast<iconv_t>(-1)) return -1;
    char in[4];
    // The bytes are laid out low end first, as UTF-32LE demands, whatever the order of the
    // machine: U+2550 becomes 50 25 00 00.
    for (int i = 0; i < 4; ++i) in[i] = static_cast<char>(codePoint >> (8 * i));
    char out[8];
    char* from = in;
    char* to = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    // iconv moves the output pointer on as it writes. The result counts only if the call succeeded
    // and wrote exactly one byte; the larger buffer lets a longer result be seen and turned down.
    const bool done = iconv(convert, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) && to == out + 1;
    iconv_close(convert);
    // Going through unsigned char keeps 0xC9 at 201; a signed char would make it negative, where
    // -1 means no byte.
    return done ? static_cast<unsigned char>(out[0]) : -1;
}

// On a terminal of a one-byte code page the screen's glyphs go out as that
// page's own bytes, and nothing sent is ever a control code, C1 included.
TEST(TerminalRender, OneByteCodePagesGetTheirOwnBytes) {
    struct Page {
        GlyphBytes bytes;
        const char* name;
    };
    for (const Page page : {Page{GlyphBytes::cp437, "IBM437"}, Page{GlyphBytes::cp866, "IBM866"}}) {
        // 'A' has the same byte in both pages, so any other answer means that the converter is
        // missing. The skip leaves the whole test, the pages still to come included.
        if (codePageByteOf(page.name, U'A') != 'A') GTEST_SKIP() << "the C library cannot convert to " << page.name;
        for (const cp437::Glyph& glyph : cp437::screenGlyphs) {
            std::string out;
            appendGlyph(glyph.byte, out, page.bytes);
            // One byte must be there before out[0] is read, and a longer glyph would shift the
            // cells after it.
            ASSERT_EQ(out.size(), 1u) << page.name;
            EXPECT_EQ(static_cast<unsigned char>(out[0]), codePageByteOf(page.name, glyph.codePoint))
                << page.name << ": U+" << std::hex << static_cast<std::uint32_t>(glyph.codePoint);
        }
        // All byte values are tried, also those whose glyph the page lacks or holds at a forbidden
        // place; these too must give one harmless byte, so that columns stay aligned.
        for (int b = 0; b < 256; ++b) {
            std::string out;
            appendGlyph(std::uint8_t(b), out, page.bytes);
            ASSERT_EQ(out.size(), 1u) << page.name << " byte " << b;
            const unsigned char sent = static_cast<unsigned char>(out[0]);
            // 0x80 to 0x9F are the C1 control codes, which a terminal may obey. So 0x82, the é of
            // code page 437, may not go out as itself even on that page.
            EXPECT_TRUE(sent >= 0x20 && sent != 0x7F && (sent < 0x80 || sent > 0x9F))
                << page.name << ": byte " << b << " sends " << int(sent);
            // A byte is sent as it is only where the page shows the same glyph.
            if (sent == b && sent != ' ' && sent != '?') {
                // For example, 0xE0 is α in code page 437 but a Cyrillic letter in 866, so on the
                // latter it may not be sent unchanged.
                EXPECT_EQ(codePageByteOf(page.name, cp437CodePoint(std::uint8_t(b))), b) << page.name << " byte " << b;
            }
        }
    }
}

TEST(TerminalRender, TheCodePageIsKeptFromOneScreenPhaseToTheNext) {
    TerminalView view;
    view.glyphBytes = GlyphBytes::cp437;
    // enterScreenBytes works on the view itself, and the choice of bytes made before it must
    // survive the call.
    enterScreenBytes(view);
    EXPECT_EQ(view.glyphBytes, GlyphBytes::cp437);
    ScreenImage image{};
    for (auto& row : image.cells)
        for (Cell& cell : row) cell = Cell{' ', 0x07};
    image.cells[0][0] = Cell{0xC9, 0x07};
    image.cells[0][1] = Cell{0xCD, 0x07};
    image.cursorX = image.cursorY = 1;
    image.cursorVisible = false;
    std::string out;
    renderChanges(view, image, {80, 25}, out);
    // The two cells are neighbours in one colour, so their bytes follow each other directly.
    EXPECT_NE(out.find("\xC9\xCD"), std::string::npos) << visible(out);
    // In UTF-8 both box glyphs would begin with the byte 0xE2.
    EXPECT_EQ(out.find("\xE2"), std::string::npos) << "no UTF-8: " << visible(out);
}

}  // namespace
}  // namespace qz::linux_host
