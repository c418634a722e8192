// Whether the terminal can show the 80x25 screen at all, judged before any
// port is touched. A run on a terminal that cannot would draw a screen the
// operator does not see whole: a message box cut off below row 20, escape
// sequences printed as text, box lines as strange letters. Such a terminal
// is refused with a line that says why and what to change.
//
// What the environment does not say counts as the usual case: a terminal
// that reports no size is taken as 80x25, and a locale that names no
// character set (unset, C, POSIX) as a terminal that shows UTF-8, as the
// Linux console and terminal windows do. What it does say against the
// screen is believed.
#pragma once

#include <string>

#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_render.h"
#include "platform/platform.h"

namespace qz::linux_host {

// The exit code of a refused terminal.
inline constexpr int unusableTerminalExitCode = 9;

inline constexpr int neededColumns = 80;
inline constexpr int neededRows = 25;

// The character set the locale names for the terminal.
enum class ScreenCharset {
    unnamed,  // no locale, or C or POSIX: drawn in UTF-8
    utf8,
    cp437,    // drawn in its own bytes, as are
    cp866,    // 866's, whose box lines and blocks are 437's
    other,    // one that cannot show the screen (see judgeCharset)
};

struct CharsetJudgement {
    ScreenCharset charset;
    std::string name;  // as the locale gives it, for the refusal's line
};

// The locale of character types as the environment chooses it: LC_ALL,
// else LC_CTYPE, else LANG, the first that is set and not empty.
std::string chosenLocale(const char* lcAll, const char* lcCtype, const char* lang);

// The character set of `locale`. `installedCodeset` is what the system's
// own definition of that locale says (null when it is not installed); when
// there is none, the part of the name after the '.' is taken at its word.
CharsetJudgement judgeCharset(const std::string& locale, const char* installedCodeset);

// How a terminal of that character set is drawn on.
GlyphBytes glyphBytesFor(ScreenCharset charset);

// True when TERM names a terminal that can move the cursor: set, not
// empty, and not one of the names for a terminal that only prints.
bool termMovesCursor(const char* term);

// What the refusal is judged on.
struct TerminalFacts {
    const char* term;  // TERM; null when unset
    CharsetJudgement charset;
    TerminalSize size;  // 80x25 when the terminal reports none
};

// The lines that refuse the terminal, each starting "program: " and ending
// in a line feed, none wider than 80 columns; "" when it can show the
// screen. `otherwise` is added as a last line when not empty (qzsim's
// --headless).
std::string terminalRefusal(const char* program, const TerminalFacts& facts, const char* otherwise = "");

// The same lines in rows that fit the terminal they refuse: a narrow one
// would wrap them itself, breaking words.
std::string terminalRefusalRows(const char* program, const TerminalFacts& facts, const char* otherwise = "");

// The facts of this process: its environment, the system's locales and
// the terminal's size.
TerminalFacts factsOf(const Terminal& terminal);

// Asks for the ports only once the terminal is judged fit: a refused one
// is told on standard error and ends the run with exit code 9, before a
// port is touched. Without a controlling terminal the screen is shown
// nowhere, and nothing is judged.
class FitTerminalAccess final : public PortAccess {
public:
    // `program` signs the refusal.
    FitTerminalAccess(const Terminal& terminal, PortAccess& next, const char* program)
        : terminal_(terminal), next_(next), program_(program) {}
    int acquire() override;

private:
    const Terminal& terminal_;
    PortAccess& next_;
    const char* program_;
};

}  // namespace qz::linux_host
