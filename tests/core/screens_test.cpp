// The main screen and the pictures, cell by cell against golden screens;
// the compile-time code page conversion; the screen dumps themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/terminal/cp437_unicode.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "screen/main_screen.h"
#include "screen/pictures.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "sim/console/screen_dump.h"
#include "support/golden.h"

namespace qz {
namespace {

// The pictures' one-based origin on the 80 by 25 screen. Row offset 0 stays empty, so with y = 6
// the first row a picture draws is screen row 7.
constexpr int pictureX = 10;
constexpr int pictureY = 6;

// A screen as the update sequence starts it: cleared in the start-up
// attribute, cursor hidden, the frame and the logo drawn.
class ScreenTest : public ::testing::Test {
protected:
    // The screen starts full of '$' so that a cell clearScreen misses shows up in the golden
    // comparison. The screen and the output are declared before the console because members are
    // initialised in declaration order and the console is made from both.
    sim::MemoryScreen screen{{.cursorX = 1, .cursorY = 24, .fill = {'$', 0x07}}};
    sim::CapturedOutput output{true};
    Console console = makeConsole(screen, output);

    void SetUp() override {
        // Clearing has to come first, since it would wipe the frame if it ran after
        // drawMainScreen.
        clearScreen(console);
        hideCursor(console);
        drawMainScreen(console, 1, 1);
    }
    // Runs after each ScreenTest case, so every drawing sequence here is also checked for staying
    // on the screen, sending no text to the captured output and ringing no bell.
    void TearDown() override {
        for (const std::string& access : screen.refusedAccesses()) ADD_FAILURE() << "off-screen access " << access;
        EXPECT_EQ(output.writtenToConsole(), "");
        EXPECT_EQ(screen.bells(), 0);
    }
};

// The end position depends on the origin: row 22 belongs to a screen drawn at row 1, and the test
// that draws at row 2 expects row 23.
TEST_F(ScreenTest, MainScreenLeavesTheCursorBehindTheWarning) {
    EXPECT_EQ(console.x, 74);
    EXPECT_EQ(console.y, 22);
    EXPECT_EQ(console.attribute, 0x0F);
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(ScreenTest, MainScreenWithTheLogo) {
    drawLogo(console, pictureX, pictureY);
    EXPECT_TRUE(test::matchesGolden(screen, "main_screen_logo"));
}

// WAIT writes nothing on row offsets 9 and 10, so the logo's text on screen rows 15 and 16 must
// survive. On offsets 2 to 5 WAIT is two columns narrower than the logo, which leaves no remnant
// only because the logo's last two mark columns are blank.
TEST_F(ScreenTest, WaitOverTheLogoKeepsTheCaptions) {
    drawLogo(console, pictureX, pictureY);
    drawWait(console, pictureX, pictureY);
    EXPECT_TRUE(test::matchesGolden(screen, "wait_over_logo"));
}

// Works because the logo is at least as wide as WAIT on each row WAIT writes, for example 21
// columns against 19 on offset 2. Repeating the pair three times would expose anything that builds
// up. The golden is the one the plain logo test uses, so a change to it affects both tests.
TEST_F(ScreenTest, TheLogoOverWaitLeavesNothingOfIt) {
    drawLogo(console, pictureX, pictureY);
    for (int turn = 0; turn < 3; ++turn) {
        drawWait(console, pictureX, pictureY);
        drawLogo(console, pictureX, pictureY);
    }
    EXPECT_TRUE(test::matchesGolden(screen, "main_screen_logo")) << "exactly as the first logo left it";
}

TEST_F(ScreenTest, OkAfterWait) {
    drawLogo(console, pictureX, pictureY);
    drawWait(console, pictureX, pictureY);
    drawOk(console, pictureX, pictureY);
    EXPECT_TRUE(test::matchesGolden(screen, "ok_after_wait"));
    EXPECT_EQ(console.attribute, 0x0F);
}

TEST_F(ScreenTest, NgAfterWait) {
    drawLogo(console, pictureX, pictureY);
    drawWait(console, pictureX, pictureY);
    drawNg(console, pictureX, pictureY);
    EXPECT_TRUE(test::matchesGolden(screen, "ng_after_wait"));
}

// Shares its golden with the run that passes through WAIT. That holds because NG is 22 columns
// wide on offsets 1 to 5 and 7, wider than both the logo and WAIT, so what lay beneath those rows
// cannot matter.
TEST_F(ScreenTest, NgOverTheLogoAsWhenTheSecondIdentificationFails) {
    drawLogo(console, pictureX, pictureY);
    drawNg(console, pictureX, pictureY);
    EXPECT_TRUE(test::matchesGolden(screen, "ng_after_wait")) << "NG covers the logo as it covers WAIT";
}

// Which columns each picture writes on each row offset, by the layout.
using Widths = std::map<int, int>;
// Maps a row offset from the origin to the number of columns written, counted from the origin
// column. With the origin at (10,6), {9, 18} means screen row 15, columns 10 to 27. An offset
// without an entry must stay untouched.
const Widths logoWidths = {{1, 21}, {2, 21}, {3, 21}, {4, 21}, {5, 21}, {7, 20}, {9, 18}, {10, 14}};
const Widths waitWidths = {{1, 21}, {2, 19}, {3, 19}, {4, 19}, {5, 19}, {7, 20}};
const Widths okNgWidths = {{1, 22}, {2, 22}, {3, 22}, {4, 22}, {5, 22}, {7, 22}};

TEST(Pictures, WriteBrightWhiteOnBlackOnlyWhereTheirRowsReach) {
    struct Case {
        const char* name;
        void (*draw)(Console&, int, int);
        const Widths& widths;
    } cases[] = {{"logo", drawLogo, logoWidths}, {"WAIT", drawWait, waitWidths},
                 {"OK", drawOk, okNgWidths}, {"NG", drawNg, okNgWidths}};
    // Besides the usual place, the pictures are drawn further right and in the top left corner, so
    // a coordinate fixed in a drawing routine instead of taken from its arguments would fail.
    const int origins[][2] = {{pictureX, pictureY}, {45, 2}, {1, 1}};
    for (const Case& c : cases) {
        for (const auto& origin : origins) {
            // Each case gets a fresh screen filled with an attribute other than the pictures'
            // 0x0F, so even a written space can be told from an untouched cell.
            sim::MemoryScreen screen({.fill = {'.', 0x17}});
            sim::CapturedOutput output;
            Console console = makeConsole(screen, output);
            c.draw(console, origin[0], origin[1]);
            // The window reaches past the pictures on each side: offset 10 is the last row used
            // and 22 the greatest width, while the loops run to 12 and 24 and start one column to
            // the left.
            for (int dy = 0; dy <= 12; ++dy) {
                auto row = c.widths.find(dy);
                int width = row == c.widths.end() ? 0 : row->second;
                for (int dx = -1; dx <= 24; ++dx) {
                    int x = origin[0] + dx, y = origin[1] + dy;
                    // At origin (1,1) the column to the left is 0, which is no cell of the screen.
                    if (x < 1 || x > 80 || y > 25) continue;
                    Cell cell = screen.cell(x, y);
                    bool written = dx >= 0 && dx < width;
                    EXPECT_EQ(int(cell.attribute), written ? 0x0F : 0x17)
                        << c.name << " at (" << origin[0] << "," << origin[1] << "), cell (" << x << "," << y << ")";
                    // For a written cell only the attribute is checked, as its character depends
                    // on the picture; an untouched cell must keep both.
                    if (!written) {
                        EXPECT_EQ(cell.character, '.') << c.name << " cell (" << x << "," << y << ")";
                    }
                }
            }
            EXPECT_EQ(console.attribute, 0x0F) << c.name;
            EXPECT_TRUE(screen.refusedAccesses().empty()) << c.name;
        }
    }
}

TEST(Pictures, TheLogoMarkLeavesItsLastTwoColumnsBlank) {
    sim::MemoryScreen screen;
    sim::CapturedOutput output;
    Console console = makeConsole(screen, output);
    drawLogo(console, pictureX, pictureY);
    int blocks = 0;
    // These bounds are pictureX and pictureY worked out by hand: rows 6 + 1 to 6 + 5 and 21
    // columns from 10. They must be changed along with the constants.
    for (int y = 7; y <= 11; ++y) {
        for (int x = 10; x <= 30; ++x) {
            std::uint8_t c = screen.cell(x, y).character;
            EXPECT_TRUE(c == 0xDB || c == ' ') << "mark cell (" << x << "," << y << ") holds " << int(c);
            if (x >= 29) {
                EXPECT_EQ(c, ' ') << "column " << x - 9 << " of mark row " << y - 6;
            }
            blocks += c == 0xDB;
        }
    }
    // The loop alone would accept a mark made entirely of spaces. Of its 105 cells, 95 lie outside
    // the two blank columns, so the threshold leaves room for the shape but not for an empty one.
    EXPECT_GT(blocks, 40) << "the mark is drawn in full blocks";
}

// Samples the title, the table, the box and the final cursor, so a part that ignored the row
// argument would be found one row too high.
TEST(MainScreen, DrawnOneRowLowerMovesEveryString) {
    sim::MemoryScreen screen;
    sim::CapturedOutput output;
    Console console = makeConsole(screen, output);
    drawMainScreen(console, 1, 2);
    EXPECT_EQ(screen.cell(1, 1).attribute, 0x07) << "row 1 untouched";
    EXPECT_EQ(screen.cell(13, 2).character, 'V') << "title on row 2";
    EXPECT_EQ(screen.cell(36, 8).character, 0xD5) << "table corner on row 8";
    EXPECT_EQ(screen.cell(1, 24).character, 0xC8) << "box bottom on row 24";
    EXPECT_EQ(console.x, 74);
    EXPECT_EQ(console.y, 23);
    EXPECT_TRUE(screen.refusedAccesses().empty());
}

// The compile-time conversion.
static_assert([] {
    // Fifteen UTF-8 bytes become seven plus the terminator, since each block or line glyph takes
    // three bytes in the source. The results are compared with char literals such as '\xDB',
    // because where char is signed the int 0xDB would never be equal.
    const char* row = "█ ╔═╗ab"_cp437;
    return row[0] == '\xDB' && row[1] == ' ' && row[2] == '\xC9' && row[3] == '\xCD' && row[4] == '\xBB' &&
           row[5] == 'a' && row[6] == 'b' && row[7] == '\0';
}());
// Space and tilde are the two ends of printable ASCII; the 18 glyphs between them and the closing
// quote match the table size checked below.
static_assert(cp437::Convertible<" ~│┤╕║╗╝╛├─┼╚╔═╧╤╘╒█">);
static_assert(!cp437::Convertible<"☺">, "a glyph outside the screen set");
static_assert(!cp437::Convertible<"é">, "code page 437 has it, the screens do not");
static_assert(!cp437::Convertible<"tab\t">, "control bytes are not screen text");
// These are the first two of the three bytes that encode █.
static_assert(!cp437::Convertible<"\xE2\x96">, "a cut-off UTF-8 sequence");
static_assert(!cp437::Convertible<"\x80">, "a stray continuation byte");

// The compile-time table and the host's table are separate, so this keeps them in step. Adding a
// screen glyph means changing the count here too.
TEST(CodePage437, TheScreenGlyphsAgreeWithTheHostTable) {
    EXPECT_EQ(std::size(cp437::screenGlyphs), 18u);
    for (const cp437::Glyph& glyph : cp437::screenGlyphs)
        EXPECT_EQ(uint32_t(cp437CodePoint(glyph.byte)), uint32_t(glyph.codePoint)) << "byte " << int(glyph.byte);
}

// Takes each byte through UTF-8 and a code point back to itself, which can only work if no two
// bytes share a glyph. Control characters are ruled out up to 0x9F; U+00A0 is allowed because byte
// 0xFF maps to it.
TEST(CodePage437, EveryByteHasItsOwnGlyph) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t c = cp437CodePoint(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares its glyph";
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b << " maps to a control character";
        std::u32string decoded;
        ASSERT_TRUE(decodeUtf8(cp437Utf8(static_cast<std::uint8_t>(b)), decoded));
        ASSERT_EQ(decoded.size(), 1u);
        std::uint8_t back = 0;
        EXPECT_TRUE(cp437Byte(decoded[0], back));
        EXPECT_EQ(int(back), b);
    }
    // Fixed samples are needed because a table with two entries swapped would still pass the round
    // trip above.
    struct Known {
        std::uint8_t byte;
        char32_t codePoint;
    } known[] = {{0x01, U'☺'}, {0x03, U'♥'}, {0x0A, U'◙'}, {0x1F, U'▼'}, {0x41, U'A'},
                 {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB0, U'░'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFF, U'\u00A0'}};
    for (const Known& k : known)
        EXPECT_EQ(uint32_t(cp437CodePoint(k.byte)), uint32_t(k.codePoint)) << "byte " << int(k.byte);
    std::uint8_t byte;
    EXPECT_FALSE(cp437Byte(U'€', byte));
}

TEST(ScreenDump, HasTheCharactersSeparatorAndAttributes) {
    sim::MemoryScreen screen({.fill = {' ', 0x07}});
    screen.setCell(1, 1, Cell{0xDB, 0x1E});
    screen.setCell(80, 25, Cell{0x00, 0xFF});
    std::string dump = sim::dumpScreen(screen);
    std::vector<std::string> chars = sim::characterLines(screen), attrs = sim::attributeLines(screen);
    ASSERT_EQ(chars.size(), 25u);
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(chars[0], "█" + std::string(79, ' '));
    EXPECT_EQ(chars[24], std::string(79, ' ') + "␀");
    std::string firstRow = "1e";
    for (int x = 2; x <= 80; ++x) firstRow += "07";
    EXPECT_EQ(attrs[0], firstRow);
    // Each attribute takes two hex digits, so column 80 starts at index 79 * 2 = 158.
    EXPECT_EQ(attrs[24].substr(158), "ff");
    EXPECT_NE(dump.find("\n-- attributes --\n"), std::string::npos);
    // 25 character lines, the separator and 25 attribute lines, each ended by a newline, make 51.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 51);
    EXPECT_TRUE(sim::compareWithFixture(screen, dump).matches);
}

TEST(ScreenDump, AMismatchNamesTheCellAndMarksIt) {
    sim::MemoryScreen screen;
    std::string fixture = sim::dumpScreen(screen);
    screen.setCell(5, 3, Cell{'X', 0x07});
    // Only the attribute changes here, so the report must also catch a difference the character
    // lines cannot show.
    screen.setCell(70, 20, Cell{' ', 0x4F});
    sim::ScreenComparison result = sim::compareWithFixture(screen, fixture);
    EXPECT_FALSE(result.matches);
    EXPECT_NE(result.report.find("2 cells differ"), std::string::npos) << result.report;
    EXPECT_NE(result.report.find("(5,3) expected ' ' 0x20 attr 0x07, actual 'X' 0x58 attr 0x07"), std::string::npos)
        << result.report;
    EXPECT_NE(result.report.find("(70,20) expected ' ' 0x20 attr 0x07, actual ' ' 0x20 attr 0x4f"), std::string::npos)
        << result.report;
    // Four spaces of indent, then four more for columns 1 to 4, put the caret under column 5.
    EXPECT_NE(result.report.find("\n    " + std::string(4, ' ') + "^\n"), std::string::npos) << result.report;
}

TEST(ScreenDump, ABrokenFixtureIsReportedNotMatched) {
    sim::MemoryScreen screen;
    const std::string good = sim::dumpScreen(screen);
    // Each fixture but the empty one is a good dump with a single defect, and the reason must
    // appear in the report, so being rejected on other grounds does not count.
    struct Case {
        const char* what;
        std::string fixture;
        const char* reason;
    } cases[] = {
        {"empty", "", "0 lines"},
        {"no separator", std::string(good).replace(good.find("-- attributes --"), 16, "attributes"), "separator"},
        {"short row", std::string(good).erase(0, 1), "79 characters"},
        {"upper-case hex", std::string(good).replace(good.rfind("07"), 2, "0A"), "not lower-case hex"},
        {"foreign glyph", std::string(good).replace(0, 1, "€"), "outside code page 437"},
        {"broken UTF-8", std::string(good).replace(0, 1, "\xC3"), "broken UTF-8"},
    };
    for (const Case& c : cases) {
        sim::ScreenComparison result = sim::compareWithFixture(screen, c.fixture);
        EXPECT_FALSE(result.matches) << c.what;
        EXPECT_NE(result.report.find(c.reason), std::string::npos) << c.what << ":\n" << result.report.substr(0, 200);
    }
}

// Coordinates run from 1 to 80 and 1 to 25, and the four calls each step just outside one edge.
// The fixture's teardown relies on this log, which keeps the refused calls in order. A refused
// read yields a space, and a refused cursor move leaves the cursor where it was.
TEST(MemoryScreen, RefusesAndNotesEveryAccessOffItsCells) {
    sim::MemoryScreen screen({.columns = 80, .rows = 25, .fill = {' ', 0x07}});
    screen.writeCell(81, 1, Cell{'x', 0x0F});
    screen.writeCell(1, 0, Cell{'x', 0x0F});
    Cell cell = screen.readCell(0, 5);
    screen.placeCursor(3, 26);
    EXPECT_EQ(cell.character, ' ');
    EXPECT_EQ(screen.cursorX(), 1);
    EXPECT_EQ(screen.cursorY(), 1);
    const std::vector<std::string> expected = {"writeCell(81,1)", "writeCell(1,0)", "readCell(0,5)",
                                               "placeCursor(3,26)"};
    EXPECT_EQ(screen.refusedAccesses(), expected);
    EXPECT_EQ(sim::characterLines(screen)[0], std::string(80, ' ')) << "no wrap-around into another cell";
}

}  // namespace
}  // namespace qz
