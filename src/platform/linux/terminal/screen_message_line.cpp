#include "platform/linux/terminal/screen_message_line.h"

#include <vector>

#include "platform/linux/terminal/cp437_unicode.h"

namespace qz {

namespace {

std::vector<std::string> rowsOf(TextScreen& screen) {
    std::vector<std::string> rows;
    for (int y = 1; y <= screen.rows(); ++y) {
        std::string row;
        for (int x = 1; x <= screen.columns(); ++x) row += cp437Utf8(screen.readCell(x, y).character);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The row starts with a glyph once the ends are gone, so the line is never
// empty where a blank inside is looked at.
std::string trimmedScreenRow(const std::string& row) {
    const std::string border = "\u2551";  // the message box's double vertical line
    std::size_t from = 0;
    std::size_t to = row.size();
    for (bool changed = true; changed;) {
        changed = false;
        if (from < to && row[from] == ' ') ++from, changed = true;
        if (to > from && row[to - 1] == ' ') --to, changed = true;
        if (row.compare(from, border.size(), border) == 0) from += border.size(), changed = true;
        if (to >= from + border.size() && row.compare(to - border.size(), border.size(), border) == 0)
            to -= border.size(), changed = true;
    }
    // Runs of blanks inside, as a reader takes them in, count as one.
    std::string line;
    for (std::size_t i = from; i < to; ++i)
        if (row[i] != ' ' || line.back() != ' ') line += row[i];
    return line;
}

namespace {

std::string trimmed(const std::string& row) { return trimmedScreenRow(row); }

}  // namespace

std::string screenMessageLine(TextScreen& screen) {
    const std::vector<std::string> rows = rowsOf(screen);
    for (std::size_t y = 0; y + 1 < rows.size(); ++y)
        if (rows[y].find(" Message ") != std::string::npos) return trimmed(rows[y + 1]);
    for (const std::string& row : rows)
        if (!trimmed(row).empty()) return trimmed(row);
    return "";
}

}  // namespace qz
