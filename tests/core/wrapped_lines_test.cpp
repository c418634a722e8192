// Lines that fit the console: where a long line breaks, and what it never
// breaks (a word, a field from its name, an escape inside a field).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/text/wrapped_lines.h"
#include "sim/console/captured_output.h"

namespace qz::test {
namespace {

// Among the pieces written: the end of a question's words.
const std::string question = "<end of the question>";

// Writes the pieces in order and returns the bytes that came out, with their breaks and indents.
// The question marker is not written but turned into endPrompt(). The bytes are read while the
// WrappedLines object still exists; every case below ends its line itself.
std::string wrapped(const std::vector<std::string>& pieces) {
    sim::CapturedOutput captured{false};
    WrappedLines out(captured);
    for (const std::string& piece : pieces) {
        if (piece == question) out.endPrompt();
        else out.write(piece.data(), piece.size());
    }
    return captured.bytes();
}

std::string times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// A row holds 79 columns. A row that continues a line starts with two blanks, and these count
// towards the 79.
TEST(WrappedLines, BreaksALongLineAtABlankAndIndentsWhatFollows) {
    const std::string x70 = std::string(70, 'x');
    const std::string word = "wwwwwwwww";  // with its blank, ten columns
    // After x70 and a blank, "Esc" alone would end at column 74 and stay on the first row. The
    // glue, which comes out as a blank, takes it down with "stops.", which would end at column 81.
    const std::string glued = std::string("Esc") + WrappedLines::glue + "stops.";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string rows;
    };
    // Some of the counts: 76 letters, a blank and "bcd" make 80, one too many. Eight words end at
    // column 79, and the blank after them is dropped; on a continued row the eighth would end at
    // 81, so seven stand there. Eighteen \xff after the four columns of mm " end at 76, and the
    // nineteenth would pass the row's end. 78 letters and a blank fill the question's row, so the
    // answer starts on the next.
    const std::vector<Case> cases = {
        {"a short line", {"Stopped, nothing flashed.\n"}, "Stopped, nothing flashed.\n"},
        {"an empty line", {"\n"}, "\n"},
        {"79 columns fit", {std::string(79, 'a') + "\n"}, std::string(79, 'a') + "\n"},
        {"a line of 80 columns breaks", {std::string(76, 'a') + " bcd\n"}, std::string(76, 'a') + "\n  bcd\n"},
        {"a blank past the row at the line's end is dropped", {std::string(79, 'a') + " \n"},
         std::string(79, 'a') + "\n"},
        {"the last blank that fits", {times(9, word + " ") + "end\n"},
         times(7, word + " ") + word + "\n  " + word + " end\n"},
        {"a row that goes on breaks again", {times(16, word + " ") + "end\n"},
         times(7, word + " ") + word + "\n  " + times(6, word + " ") + word + "\n  " + word + " end\n"},
        {"a word longer than a row is cut at the row's end", {std::string(85, 'a') + "\n"},
         std::string(79, 'a') + "\n  aaaaaa\n"},
        {"a field keeps the word that names it", {std::string(72, 'x') + " model \"QZ\"\n"},
         std::string(72, 'x') + "\n  model \"QZ\"\n"},
        {"no break at a blank inside quotes", {std::string(50, 'x') + " name \"a b c d e f g h i j k l m n o\"\n"},
         std::string(50, 'x') + "\n  name \"a b c d e f g h i j k l m n o\"\n"},
        {"a field too long for a row is cut between its escapes", {"mm \"" + times(20, "\\xff") + "\"\n"},
         "mm \"" + times(18, "\\xff") + "\n  \\xff\\xff\"\n"},
        {"nor inside the escape of a quote", {"mm \"" + times(38, "\\\"") + "\"\n"},
         "mm \"" + times(37, "\\\"") + "\n  \\\"\"\n"},
        {"glued words stay together", {x70 + " " + glued + "\n"}, x70 + "\n  Esc stops.\n"},
        {"the answer goes on the question's row", {"Type it: ", question, "1", question, "\n"}, "Type it: 1\n"},
        {"the question's row is full", {std::string(78, 'q') + " ", question, "yy\n"},
         std::string(78, 'q') + " \n  yy\n"},
        {"a question one column past the row breaks before it waits", {std::string(78, 'q') + " ?", question, "\n"},
         std::string(78, 'q') + "\n  ?\n"},
        {"pieces make one line",
         {"Boot loader check, ", "SECONDARY SLAVE: bytecount = ffff, ", "no drive waits in its boot loader\n"},
         "Boot loader check, SECONDARY SLAVE: bytecount = ffff, no drive waits in its\n  boot loader\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapped(c.pieces), c.rows);
    }
}

}  // namespace
}  // namespace qz::test
