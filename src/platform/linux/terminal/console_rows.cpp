/*
 * Wraps lines by sending them through WrappedLines into a string, which is returned or written
 * whole to standard error.
 */
#include "platform/linux/terminal/console_rows.h"

#include <unistd.h>

#include "platform/linux/terminal/descriptor_write.h"
#include "platform/platform.h"
#include "run/text/wrapped_lines.h"

namespace qz::linux_host {

namespace {

class TextOutput final : public StandardOutput {
public:
    explicit TextOutput(std::string& text) : text_(text) {}
    bool isConsole() override { return false; }
    void write(const char* bytes, std::size_t count) override { text_.append(bytes, count); }

private:
    std::string& text_;
};

}  // namespace

// The 1 added here is taken off again in inTerminalRows, leaving exactly WrappedLines::columns.
std::string inConsoleRows(const std::string& lines) { return inTerminalRows(lines, WrappedLines::columns + 1); }

std::string inTerminalRows(const std::string& lines, int terminalColumns) {
    std::string rows;
    TextOutput out(rows);
    // 80 columns give 79; 1 or less gives 0, because a negative difference cast to std::size_t
    // would become a huge width.
    WrappedLines wrapped(out, terminalColumns > 1 ? static_cast<std::size_t>(terminalColumns - 1) : 0);
    wrapped.write(lines.data(), lines.size());
    return rows;
}

void tellInConsoleRows(const std::string& lines) {
    const std::string rows = inConsoleRows(lines);
    writeAllTo(STDERR_FILENO, rows.data(), rows.size());
}

}  // namespace qz::linux_host
