// The console: colours, the character writer, cursor rules and standard
// output on the console and redirected.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/format.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"

namespace qz {
namespace {

std::string hex(int value) {
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// A cleared 80x25 screen in the start-up attribute 0x07, cursor at (1,1).
class ConsoleTest : public ::testing::Test {
protected:
    sim::MemoryScreen screen;
    sim::CapturedOutput output{true};
    Console console = makeConsole(screen, output);

    void TearDown() override {
        for (const std::string& access : screen.refusedAccesses()) ADD_FAILURE() << "off-screen access " << access;
        EXPECT_EQ(output.writtenToConsole(), "") << "bytes given to the file while standard output is the console";
    }

    std::string text(int x, int y, int length) {
        std::string out;
        for (int i = 0; i < length; ++i) out += static_cast<char>(screen.cell(x + i, y).character);
        return out;
    }
    void expectCursor(int x, int y, const char* note = "") {
        EXPECT_EQ(console.x, x) << note;
        EXPECT_EQ(console.y, y) << note;
        EXPECT_EQ(screen.cursorX(), x) << "the visible cursor follows " << note;
        EXPECT_EQ(screen.cursorY(), y) << "the visible cursor follows " << note;
    }
    // Attribute of every cell of row y, as "0x.." strings, for readable diffs.
    std::vector<std::string> attributes(int y, int from, int to) {
        std::vector<std::string> out;
        for (int x = from; x <= to; ++x) out.push_back(hex(screen.cell(x, y).attribute));
        return out;
    }
    void fillRow(int y, char character) {
        for (int x = 1; x <= 80; ++x) screen.setCell(x, y, Cell{static_cast<std::uint8_t>(character), 0x07});
    }
};

TEST(ConsoleStart, TakesSizeCursorAndStartUpAttributeFromTheScreen) {
    sim::MemoryScreen screen({.columns = 40, .rows = 12, .cursorX = 7, .cursorY = 9, .fill = {' ', 0x07}});
    screen.setCell(7, 9, Cell{'>', 0x9A});  // blinking under the cursor
    sim::CapturedOutput output;
    Console console = makeConsole(screen, output);
    EXPECT_EQ(console.width, 40);
    EXPECT_EQ(console.height, 12);
    EXPECT_EQ(console.x, 7);
    EXPECT_EQ(console.y, 9);
    EXPECT_EQ(hex(console.attribute), "0x1a") << "blink is cleared from the cell's attribute";
}

TEST(ConsoleStart, ACursorReportedOffTheScreenIsBroughtOntoIt) {
    struct Case {
        int x, y, expectedX, expectedY;
    } cases[] = {{0, 0, 1, 1}, {81, 26, 80, 25}, {-5, 13, 1, 13}, {40, 99, 40, 25}};
    for (const Case& c : cases) {
        sim::MemoryScreen screen({.cursorX = c.x, .cursorY = c.y});
        sim::CapturedOutput output;
        Console console = makeConsole(screen, output);
        EXPECT_EQ(console.x, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(console.y, c.expectedY) << c.x << "," << c.y;
        EXPECT_TRUE(screen.refusedAccesses().empty()) << "read the start-up attribute off the screen";
    }
}

TEST(Colours, BackgroundTakesThreeBitsForegroundFourAndBlink) {
    struct Case {
        std::uint8_t start;
        bool background;
        std::uint8_t colour;
        std::uint8_t expected;
    } cases[] = {
        {0x07, true, 1, 0x17},   {0x07, true, 13, 0x57},  // 13 -> magenta
        {0x07, true, 9, 0x17},                            // 9 -> blue
        {0x8F, true, 0, 0x8F},                            // background keeps blink
        {0x5F, true, 0xFF, 0x7F}, {0x1E, false, 15, 0x1F},
        {0x9E, false, 14, 0x1E},  // a colour 0-15 clears blink
        {0x17, false, 0x8C, 0x9C}, // bit 7 of the colour sets it
        {0x27, false, 0x1C, 0x2C}, // bits 4-6 of a foreground are ignored
    };
    sim::MemoryScreen screen;
    sim::CapturedOutput output;
    Console console = makeConsole(screen, output);
    for (const Case& c : cases) {
        console.attribute = c.start;
        if (c.background)
            setBackground(console, c.colour);
        else
            setForeground(console, c.colour);
        EXPECT_EQ(hex(console.attribute), hex(c.expected))
            << (c.background ? "background " : "foreground ") << int(c.colour) << " over " << hex(c.start);
    }
}

TEST_F(ConsoleTest, EachSchemeWritesItsAttributeAndLeavesBrightWhiteOnBlack) {
    struct Case {
        ColourScheme scheme;
        std::uint8_t expected;
    } cases[] = {{ColourScheme::Highlight, 0x1E}, {ColourScheme::Plain, 0x0F}, {ColourScheme::Table, 0x5F}};
    for (const Case& c : cases) {
        console.attribute = 0xC3;  // whatever came before, blink included
        EXPECT_EQ(writeColoured(console, 10, 4, c.scheme, "abc"), 0);
        EXPECT_EQ(attributes(4, 10, 12), std::vector<std::string>(3, hex(c.expected)));
        EXPECT_EQ(hex(console.attribute), "0x0f");
    }
    EXPECT_EQ(text(10, 4, 3), "abc");
    EXPECT_EQ(hex(screen.cell(13, 4).attribute), "0x07") << "nothing past the text";
}

TEST_F(ConsoleTest, AnEmptyStringMovesTheCursorOnly) {
    EXPECT_EQ(writeColoured(console, 30, 12, ColourScheme::Table, ""), 0);
    expectCursor(30, 12);
    EXPECT_EQ(hex(console.attribute), "0x0f");
    EXPECT_EQ(screen.cell(30, 12).character, ' ');
    EXPECT_EQ(hex(screen.cell(30, 12).attribute), "0x07");
}

TEST_F(ConsoleTest, MissingTextAndUnknownSchemesWriteNothingAndReadNothingWrong) {
    EXPECT_EQ(writeColoured(console, 4, 4, ColourScheme::Highlight, nullptr), 0);
    expectCursor(4, 4);
    writeStandardOutput(console, nullptr);
    printAt(console, 6, 6, nullptr, 1);
    expectCursor(6, 6);
    writeColoured(console, 1, 2, static_cast<ColourScheme>(7), "?");
    EXPECT_EQ(hex(screen.cell(1, 2).attribute), "0x0f") << "an unknown scheme draws in Plain colours";
    EXPECT_EQ(hex(console.attribute), "0x0f");
}

TEST_F(ConsoleTest, ControlBytesActAndWriteNoCell) {
    moveCursor(console, 10, 5);
    writeCharacter(console, 7);
    expectCursor(10, 5);
    EXPECT_EQ(screen.bells(), 1);
    writeCharacter(console, 8);
    expectCursor(9, 5);
    writeCharacter(console, 10);
    expectCursor(9, 6, "line feed keeps the column");
    writeCharacter(console, 13);
    expectCursor(1, 6);
    writeCharacter(console, 8);
    expectCursor(1, 6, "no backspace past column 1");
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(text(1, y, 80), std::string(80, ' ')) << "row " << y;
}

TEST_F(ConsoleTest, OtherLowAndHighBytesAreWrittenAsCharacters) {
    const std::uint8_t bytes[] = {0, 9, 11, 12, 27, 0x7F, 0x80, 0xDB, 0xFF};
    moveCursor(console, 3, 8);
    setForeground(console, 14);
    for (std::uint8_t b : bytes) writeCharacter(console, b);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(int(screen.cell(3 + i, 8).character), int(bytes[i])) << "column " << 3 + i;
        EXPECT_EQ(hex(screen.cell(3 + i, 8).attribute), "0x0e");
    }
    expectCursor(12, 8);
    EXPECT_EQ(screen.bells(), 0);
}

TEST_F(ConsoleTest, LineFeedAndReturnInsideAColouredString) {
    writeColoured(console, 20, 3, ColourScheme::Highlight, "ab\ncd\ref");
    EXPECT_EQ(text(20, 3, 2), "ab");
    EXPECT_EQ(text(22, 4, 2), "cd") << "line feed: next row, same column";
    EXPECT_EQ(text(1, 4, 2), "ef") << "return: column 1 of the same row";
    EXPECT_EQ(hex(screen.cell(22, 3).attribute), "0x07") << "no cell written for the line feed";
    expectCursor(3, 4);
}

TEST_F(ConsoleTest, AFullRowWrapsToTheNextWithoutScrolling) {
    fillRow(1, '1');
    writeColoured(console, 1, 7, ColourScheme::Plain, std::string(80, 'x').c_str());
    expectCursor(1, 8);
    EXPECT_EQ(text(1, 7, 80), std::string(80, 'x'));
    EXPECT_EQ(text(1, 1, 80), std::string(80, '1')) << "nothing scrolled";
    writeColoured(console, 80, 9, ColourScheme::Plain, "yz");
    EXPECT_EQ(text(80, 9, 1), "y");
    EXPECT_EQ(text(1, 10, 1), "z") << "column 80 written, the next byte goes to column 1 of the next row";
}

TEST_F(ConsoleTest, AFullLastRowScrollsTheScreenUpOne) {
    fillRow(1, '1');
    fillRow(2, '2');
    fillRow(24, 'W');
    writeColoured(console, 1, 25, ColourScheme::Highlight, std::string(80, 'L').c_str());
    EXPECT_EQ(text(1, 1, 80), std::string(80, '2')) << "row 1 is lost, row 2 moves up";
    EXPECT_EQ(text(1, 23, 80), std::string(80, 'W'));
    EXPECT_EQ(text(1, 24, 80), std::string(80, 'L'));
    EXPECT_EQ(attributes(24, 1, 80), std::vector<std::string>(80, "0x1e")) << "moved with its colours";
    EXPECT_EQ(text(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(attributes(25, 1, 80), std::vector<std::string>(80, "0x1e")) << "new row in the current attribute";
    expectCursor(1, 25);
}

TEST_F(ConsoleTest, ALineFeedOnTheLastRowScrollsAndKeepsTheColumn) {
    fillRow(25, 'B');
    moveCursor(console, 33, 25);
    console.attribute = 0x4F;
    writeCharacter(console, 10);
    expectCursor(33, 25);
    EXPECT_EQ(text(1, 24, 80), std::string(80, 'B'));
    EXPECT_EQ(hex(screen.cell(33, 25).attribute), "0x4f");
}

TEST_F(ConsoleTest, APositionOffTheScreenWritesFromTheCursorBefore) {
    const int offScreen[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}};
    for (const auto& p : offScreen) {
        ConsoleTest::screen.fill(Cell{' ', 0x07});
        moveCursor(console, 12, 9);
        writeColoured(console, p[0], p[1], ColourScheme::Plain, "ok");
        EXPECT_EQ(text(12, 9, 2), "ok") << "at (" << p[0] << "," << p[1] << ")";
        expectCursor(14, 9);
        moveCursor(console, p[0], p[1]);
        expectCursor(14, 9);
        printAt(console, p[0], p[1], "%4x", 0xabc);
        EXPECT_EQ(text(14, 9, 4), " abc") << "printAt at (" << p[0] << "," << p[1] << ")";
    }
}

TEST_F(ConsoleTest, ClearScreenFillsTheCurrentAttributeAndHomesTheCursor) {
    screen.setCell(40, 20, Cell{'x', 0x4E});
    moveCursor(console, 50, 20);
    console.attribute = 0x17;
    clearScreen(console);
    expectCursor(1, 1);
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(text(1, y, 80), std::string(80, ' ')) << "row " << y;
        EXPECT_EQ(attributes(y, 1, 80), std::vector<std::string>(80, "0x17")) << "row " << y;
    }
}

TEST_F(ConsoleTest, HiddenCursorStillMovesAndShowsAgain) {
    hideCursor(console);
    EXPECT_FALSE(screen.cursorVisible());
    writeColoured(console, 5, 5, ColourScheme::Plain, "abc");
    expectCursor(8, 5);
    showCursor(console);
    EXPECT_TRUE(screen.cursorVisible());
}

TEST_F(ConsoleTest, StandardOutputKeepsTheColoursOfItsCells) {
    writeColoured(console, 36, 8, ColourScheme::Table, "|                   |");
    printAt(console, 37, 8, "bytecount = %4x", 0x88);
    EXPECT_EQ(text(36, 8, 21), "|bytecount =   88   |");
    EXPECT_EQ(attributes(8, 36, 56), std::vector<std::string>(21, "0x5f")) << "table colours stay";
    printAt(console, 44, 5, "user mode download");
    EXPECT_EQ(text(44, 5, 18), "user mode download");
    EXPECT_EQ(attributes(5, 44, 61), std::vector<std::string>(18, "0x07")) << "start-up attribute stays";
    expectCursor(62, 5);
    EXPECT_EQ(hex(console.attribute), "0x0f") << "standard output does not touch the current attribute";
}

TEST_F(ConsoleTest, StandardOutputShowsEachLineFeedAsReturnAndLineFeed) {
    screen.setCell(1, 19, Cell{' ', 0x1E});
    printAt(console, 23, 18, "The FirmWare CheckSum Code :  %4x\n", 0x1234);
    EXPECT_EQ(text(23, 18, 34), "The FirmWare CheckSum Code :  1234");
    expectCursor(1, 19);
    writeStandardOutput(console, "a\rb\bc");
    EXPECT_EQ(text(1, 19, 1), "c");
    expectCursor(2, 19);
    EXPECT_EQ(hex(screen.cell(1, 19).attribute), "0x1e");
}

TEST_F(ConsoleTest, StandardOutputWrapsAndScrollsLikeTheConsole) {
    fillRow(1, '1');
    moveCursor(console, 79, 25);
    writeStandardOutput(console, "abc");
    EXPECT_EQ(text(79, 24, 2), "ab");
    EXPECT_EQ(text(1, 25, 1), "c");
    EXPECT_NE(text(1, 1, 1), "1") << "scrolled";
    expectCursor(2, 25);
}

TEST_F(ConsoleTest, TheBellRingsOnTheConsoleAndChangesNoCell) {
    moveCursor(console, 40, 22);
    soundBell(console);
    writeStandardOutput(console, "\a");
    EXPECT_EQ(screen.bells(), 2);
    expectCursor(40, 22);
    EXPECT_EQ(text(40, 22, 1), " ");
}

TEST(RedirectedOutput, GoesToTheFileWithReturnBeforeEachLineFeed) {
    sim::MemoryScreen screen;
    sim::CapturedOutput output{false};
    Console console = makeConsole(screen, output);
    writeStandardOutput(console, "\nERROR : x\n\r");
    printAt(console, 23, 17, "bytecount = %4x   ", 0xd000);
    printAt(console, 23, 18, "sum %4x\n\n", 0xF);
    soundBell(console);
    EXPECT_EQ(output.bytes(), "\r\nERROR : x\r\n\rbytecount = d000   sum    f\r\n\r\n\a");
    EXPECT_EQ(screen.bells(), 0) << "the bell went to the file";
    writeColoured(console, 1, 2, ColourScheme::Plain, "shown");
    EXPECT_EQ(screen.cell(1, 2).character, 's') << "coloured text is still shown";
    for (int y = 3; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(screen.cell(x, y).character, ' ') << "standard output reached the screen at " << x << "," << y;
    EXPECT_TRUE(screen.refusedAccesses().empty());
}

TEST(ConsoleSize, WrapsAndScrollsAtTheScreensOwnSize) {
    sim::MemoryScreen screen({.columns = 40, .rows = 10});
    sim::CapturedOutput output;
    Console console = makeConsole(screen, output);
    writeColoured(console, 39, 10, ColourScheme::Plain, "abc");
    EXPECT_EQ(screen.cell(39, 9).character, 'a');
    EXPECT_EQ(screen.cell(40, 9).character, 'b');
    EXPECT_EQ(screen.cell(1, 10).character, 'c');
    EXPECT_EQ(console.x, 2);
    EXPECT_EQ(console.y, 10);
    moveCursor(console, 41, 5);
    EXPECT_EQ(console.x, 2) << "column 41 is off a 40-column screen";
    EXPECT_TRUE(screen.refusedAccesses().empty());
}

std::string formatted(const char* format, std::uint16_t value) {
    std::string out;
    formatText(format, value, [](void* context, const char* bytes, std::size_t count) {
        static_cast<std::string*>(context)->append(bytes, count);
    }, &out);
    return out;
}

TEST(Format, Hex4IsLowerCaseRightAlignedInFour) {
    struct Case {
        const char* format;
        std::uint16_t value;
        const char* expected;
    } cases[] = {
        {"%4x", 0, "   0"},
        {"%4x", 0x88, "  88"},
        {"%4x", 0xabc, " abc"},
        {"%4x", 0xD000, "d000"},
        {"%4x", 0xEB14, "eb14"},
        {"%4x", 0xFFFF, "ffff"},
        {"bytecount = %4x:   ", 0x3101, "bytecount = 3101:   "},
        {"The FirmWare CheckSum Code :  %4x\n", 0x1F, "The FirmWare CheckSum Code :    1f\n"},
        {"no conversion", 5, "no conversion"},
        {"", 5, ""},
        {"100% %4", 1, "100% %4"},       // an incomplete conversion stays text
        {"%4d %x %%4x", 1, "%4d %x %   1"},  // only %4x converts
        {"%4x%4x", 0x12, "  12  12"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatted(c.format, c.value), c.expected) << '"' << c.format << '"';
    EXPECT_STREQ(hex4(0x1a).text, "  1a");
}

}  // namespace
}  // namespace qz
