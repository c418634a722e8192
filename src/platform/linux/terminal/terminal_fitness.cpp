#include "platform/linux/terminal/terminal_fitness.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/terminal/descriptor_write.h"

namespace qz::linux_host {

namespace {

// The names terminfo gives to terminals that print but cannot address the
// cursor.
constexpr const char* printingTerminals[] = {"dumb", "unknown", "lpr", "printer"};

// What the environment gives is shown, but never so much of it that a
// line passes 80 columns.
constexpr std::size_t longestShownValue = 14;

std::string shown(const std::string& value) {
    return value.size() <= longestShownValue ? value : value.substr(0, longestShownValue - 3) + "...";
}

// "utf-8", "UTF8" and "utf_8" are one name.
std::string canonical(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// "de_DE.ISO-8859-15@euro" names ISO-8859-15.
std::string codesetInName(const std::string& locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string::npos) return "";
    const std::size_t at = locale.find('@', dot);
    return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

std::string sizeText(int columns, int rows) { return std::to_string(columns) + "x" + std::to_string(rows); }

std::string line(const char* program, const std::string& text) { return std::string(program) + ": " + text + "\n"; }

// The codeset of the locale the C library gives this process for its
// environment's choice, or "" when the system has no such locale. Asked
// of setlocale and nl_langinfo, not of newlocale: in a static program
// newlocale reports ASCII for every installed locale, C.UTF-8 among them,
// where setlocale gives the set the program really gets. The process's
// own locale is put back as it was.
std::string installedCodeset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = current != nullptr ? current : "C";
    std::string name;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        name = codeset != nullptr ? codeset : "";
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return name;
}

}  // namespace

std::string chosenLocale(const char* lcAll, const char* lcCtype, const char* lang) {
    for (const char* value : {lcAll, lcCtype, lang})
        if (value != nullptr && value[0] != '\0') return value;
    return "";
}

CharsetJudgement judgeCharset(const std::string& locale, const char* installed) {
    if (locale.empty() || locale == "C" || locale == "POSIX") return {ScreenCharset::unnamed, ""};
    const std::string name = installed != nullptr && installed[0] != '\0' ? installed : codesetInName(locale);
    if (name.empty()) return {ScreenCharset::unnamed, ""};
    // The one-byte code pages that have every box line and block of the
    // screen outside the control codes. The ISO-8859 sets have none of
    // them; KOI8-R has them all, but six (the single lines, the crossing
    // and the full block) among the bytes 0x80-0x9F that terminals take as
    // control codes; the East Asian sets give them two columns each.
    struct Known {
        const char* name;
        ScreenCharset charset;
    };
    static constexpr Known known[] = {
        {"UTF8", ScreenCharset::utf8},   {"IBM437", ScreenCharset::cp437}, {"CP437", ScreenCharset::cp437},
        {"IBM866", ScreenCharset::cp866}, {"CP866", ScreenCharset::cp866},
    };
    for (const Known& k : known)
        if (canonical(name) == k.name) return {k.charset, name};
    return {ScreenCharset::other, name};
}

GlyphBytes glyphBytesFor(ScreenCharset charset) {
    switch (charset) {
    case ScreenCharset::cp437: return GlyphBytes::cp437;
    case ScreenCharset::cp866: return GlyphBytes::cp866;
    default: return GlyphBytes::utf8;
    }
}

bool termMovesCursor(const char* term) {
    if (term == nullptr || term[0] == '\0') return false;
    for (const char* printing : printingTerminals)
        if (std::strcmp(term, printing) == 0) return false;
    return true;
}

std::string terminalRefusal(const char* program, const TerminalFacts& facts, const char* otherwise) {
    std::string lines;
    if (!termMovesCursor(facts.term)) {
        const bool unset = facts.term == nullptr || facts.term[0] == '\0';
        lines = line(program, unset ? std::string("TERM is not set, so the terminal may not move the cursor")
                                    : "the terminal cannot move the cursor (TERM=" + shown(facts.term) + ")") +
                line(program, "the screen needs one that can: set TERM to its name, such as xterm");
    } else if (facts.charset.charset == ScreenCharset::other) {
        lines = line(program, "the locale's character set " + shown(facts.charset.name) + " cannot show the screen") +
                line(program, "run it in a UTF-8 terminal and locale, such as LC_ALL=C.UTF-8");
    } else if (facts.size.columns < neededColumns || facts.size.rows < neededRows) {
        lines = line(program, "the terminal is " + sizeText(facts.size.columns, facts.size.rows) +
                                  "; the screen needs at least " + sizeText(neededColumns, neededRows)) +
                line(program, "make the terminal larger, then start again");
    }
    if (!lines.empty() && otherwise != nullptr && otherwise[0] != '\0') lines += line(program, otherwise);
    return lines;
}

std::string terminalRefusalRows(const char* program, const TerminalFacts& facts, const char* otherwise) {
    return inTerminalRows(terminalRefusal(program, facts, otherwise), facts.size.columns);
}

TerminalFacts factsOf(const Terminal& terminal) {
    const std::string locale =
        chosenLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    const std::string codeset = locale.empty() ? "" : installedCodeset();
    return {std::getenv("TERM"), judgeCharset(locale, codeset.c_str()), terminal.size()};
}

int FitTerminalAccess::acquire() {
    if (terminal_.present()) {
        const std::string refusal = terminalRefusalRows(program_, factsOf(terminal_));
        if (!refusal.empty()) {
            writeAllTo(STDERR_FILENO, refusal.data(), refusal.size());
            return unusableTerminalExitCode;
        }
    }
    return next_.acquire();
}

}  // namespace qz::linux_host
