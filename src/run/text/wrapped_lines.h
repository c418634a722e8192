// Plain lines that fit the console: a line longer than a row goes on in
// rows indented by two blanks, broken at a blank between words, so that a
// person reads one line per thing and a script joins the indented rows.
// A quoted field stays with the word before it ('model "..."') and is
// broken only when it cannot fit a row of its own, and then never inside
// one of its escapes (\xHH, \", \\).
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qz {

// Not an output itself: the core builds without run-time type information,
// and a class of its with virtual functions made in the other programs'
// code would lack it there. Each user wraps it in an output of its own.
class WrappedLines {
public:
    // A full 80-column row would leave the DOS cursor on the row below
    // before its CR LF, and an empty row after it.
    static constexpr std::size_t columns = 79;
    static constexpr std::size_t indent = 2;
    // The narrowest rows it folds to: below this, most words would be cut.
    static constexpr std::size_t fewestColumns = 20;
    // Written as a blank that never ends a row: for words that belong
    // together, as "1 SECONDARY MASTER" or "Esc stops.". No byte of a
    // drive's can be it, as those are escaped.
    static constexpr char glue = '\x1f';

    explicit WrappedLines(StandardOutput& out) : out_(out) {}
    // Rows of `rowColumns` (a narrower console's), kept within
    // fewestColumns to columns.
    WrappedLines(StandardOutput& out, std::size_t rowColumns)
        : out_(out),
          columns_(rowColumns < fewestColumns ? fewestColumns : rowColumns > columns ? columns : rowColumns) {}

    void write(const char* bytes, std::size_t count);

    // Writes the row so far without ending it: a question waits after it,
    // and what follows goes on from there.
    void endPrompt();

private:
    void take(char c);
    void breakRow();
    void writeRow(std::size_t end);
    void keepFrom(std::size_t from);
    void endLine();

    StandardOutput& out_;
    std::size_t columns_ = columns;
    // The row not yet written, up to two characters past a full row (a
    // blank may end a row only once the character after it is known), and
    // the indent of the row that goes on.
    static constexpr std::size_t capacity = columns + 2 + indent;
    char row_[capacity] = {};
    bool blankBreaks_[capacity] = {};  // a blank between words, outside quotes
    bool splits_[capacity] = {};       // a character that begins an escape or stands alone
    std::size_t length_ = 0;
    std::size_t shown_ = 0;  // columns of this row already written before a question
    bool continued_ = false;  // the row begins with the indent of a line that goes on
    bool inQuotes_ = false;
    int escapeLeft_ = 0;   // characters of an escape still to come
    bool escapeStart_ = false;  // the last character was a backslash in quotes
};

}  // namespace qz
