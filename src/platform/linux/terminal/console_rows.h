// The lines the programs write on standard error, in rows that fit an
// 80-column console: a line longer than a row goes on in indented rows,
// broken between words, as the report's lines are. A console that wrapped
// it itself would break a word, and a row of exactly 80 columns pushes the
// cursor a row further on some consoles.
#pragma once

#include <string>

namespace qz::linux_host {

// The lines (each ending in a line feed) in such rows.
std::string inConsoleRows(const std::string& lines);

// The same, written on standard error.
void tellInConsoleRows(const std::string& lines);

// In the rows of a terminal of `terminalColumns` columns, one column short
// of its width as an 80-column console's are; never wider than those.
std::string inTerminalRows(const std::string& lines, int terminalColumns);

}  // namespace qz::linux_host
