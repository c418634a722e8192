// What a run showed at its end, as a recording's end entry keeps it: one
// 16-bit hash a row, so that a replay that shows something else can name
// the first row that differs. Freestanding and without the heap: QZINFO.COM
// keeps it as it writes, and the Linux programs and qzsim the same way.
//
// A row's hash is 32-bit FNV-1a over its bytes, folded to 16 bits (high
// half xor low half). The flasher's rows are the 25 rows of its screen,
// each cell's character then its attribute; qzinfo writes lines, not a
// screen, and its rows are the last 25 lines it wrote (without their line
// feeds), as a 25-row console shows them at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qz::shown {

inline constexpr int mostRows = 25;
inline constexpr std::uint32_t hashStart = 2166136261u;

constexpr std::uint32_t addByte(std::uint32_t hash, std::uint8_t byte) { return (hash ^ byte) * 16777619u; }
constexpr std::uint16_t folded(std::uint32_t hash) { return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu)); }

struct Rows {
    std::uint16_t hash[mostRows] = {};
    int count = 0;
};

// The screen's rows, top first.
inline Rows screenRows(TextScreen& screen) {
    Rows rows;
    const int height = screen.rows() < mostRows ? screen.rows() : mostRows;
    for (int y = 1; y <= height; ++y) {
        std::uint32_t hash = hashStart;
        for (int x = 1; x <= screen.columns(); ++x) {
            const Cell cell = screen.readCell(x, y);
            hash = addByte(addByte(hash, cell.character), cell.attribute);
        }
        rows.hash[rows.count++] = folded(hash);
    }
    return rows;
}

// "shown:" and four lower-case hex digits a row; the count of bytes
// written (6 + 4 a row, at most 106).
inline constexpr std::size_t longestText = 6 + 4 * mostRows;
inline std::size_t putRows(char* out, const Rows& rows) {
    const char* mark = "shown:";
    std::size_t n = 0;
    for (; mark[n] != '\0'; ++n) out[n] = mark[n];
    for (int r = 0; r < rows.count; ++r)
        for (int shift = 12; shift >= 0; shift -= 4) out[n++] = "0123456789abcdef"[(rows.hash[r] >> shift) & 0xF];
    return n;
}

// The lines a program writes, kept as it writes them: the hashes of the
// last 25, and its last line that is not blank, whole. A line that goes on
// in rows indented by two blanks (see run/text/wrapped_lines.h) is one line:
// the ending is told by the whole message, never by a row of it.
class Lines {
public:
    static constexpr std::size_t longestLine = 240;  // the rest of a longer one is left out

    void write(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) take(bytes[i]);
    }

    // The row not yet ended counts once it holds anything.
    Rows rows() const {
        Rows rows;
        const int open = rowLength_ > 0 ? 1 : 0;
        const int fromDone = done_ + open < mostRows ? done_ : mostRows - open;
        for (int r = 0; r < fromDone; ++r)
            rows.hash[rows.count++] = ring_[(next_ + mostRows - fromDone + r) % mostRows];
        if (open != 0) rows.hash[rows.count++] = folded(rowHash_);
        return rows;
    }

    // The last line that is not blank, its rows joined, the row not yet
    // ended included (a question waiting for its key).
    const char* lastLine() {
        Text line = current_;
        Text last = last_;
        addRow(line, last);
        const Text& chosen = blank(line) ? last : line;
        told_ = chosen;
        told_.text[told_.length] = '\0';
        return told_.text;
    }

private:
    struct Text {
        char text[longestLine + 1] = {};
        std::size_t length = 0;
    };

    static bool blank(const Text& t) {
        for (std::size_t i = 0; i < t.length; ++i)
            if (t.text[i] != ' ') return false;
        return true;
    }

    static void append(Text& t, const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count && t.length < longestLine; ++i) t.text[t.length++] = bytes[i];
    }

    void take(char c) {
        if (c == '\n' || c == '\r') {
            addRow(current_, last_);
            endRow();
            return;
        }
        rowHash_ = addByte(rowHash_, static_cast<std::uint8_t>(c));
        if (rowLength_ < longestLine) row_[rowLength_] = c;
        ++rowLength_;
    }

    // The row goes on `line` when it is indented and the line said
    // something; otherwise it begins a line, and `line`, if not blank,
    // becomes `last`.
    void addRow(Text& line, Text& last) const {
        const std::size_t length = rowLength_ < longestLine ? rowLength_ : longestLine;
        const bool goesOn = length > 2 && row_[0] == ' ' && row_[1] == ' ' && !blank(line);
        if (goesOn) {
            append(line, " ", 1);
            append(line, row_ + 2, length - 2);
            return;
        }
        if (!blank(line)) last = line;
        line.length = 0;
        append(line, row_, length);
    }

    void endRow() {
        ring_[next_] = folded(rowHash_);
        next_ = (next_ + 1) % mostRows;
        if (done_ < mostRows) ++done_;
        rowHash_ = hashStart;
        rowLength_ = 0;
    }

    std::uint16_t ring_[mostRows] = {};
    int next_ = 0;
    int done_ = 0;
    std::uint32_t rowHash_ = hashStart;
    char row_[longestLine] = {};
    std::size_t rowLength_ = 0;
    Text current_;
    Text last_;
    Text told_;
};

}  // namespace qz::shown
