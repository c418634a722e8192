// Whether a terminal can show the screen, judged from TERM, the locale and
// the size alone: pure functions over the facts, so that every terminal an
// operator may have can be tried without one.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/terminal/terminal_fitness.h"

namespace qz::linux_host {
namespace {

// chosenLocale takes the first of its three arguments, in the order all, ctype, lang, that is
// neither null nor empty, and gives "" when none is. So "C" in ctype hides a German lang, but is
// itself hidden by a British all.
TEST(TerminalFitness, TheLocaleOfCharacterTypesIsChosenAsTheLibraryChoosesIt) {
    struct Case {
        const char *all, *ctype, *lang, *chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
        {nullptr, "C", "de_DE.UTF-8", "C"},
        {"en_GB.ISO-8859-1", "C", "de_DE.UTF-8", "en_GB.ISO-8859-1"},
        {"", "", "ru_RU.KOI8-R", "ru_RU.KOI8-R"},  // set but empty counts as unset
    };
    // A null prints as "-" and an empty string as nothing, so a failure tells the two kinds of
    // unset apart.
    for (const Case& c : cases)
        EXPECT_EQ(chosenLocale(c.all, c.ctype, c.lang), c.chosen)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
}

// judgeCharset goes by the installed character set where there is one, even against the locale's
// name. Without it, the part of the name after the dot and before any "@" decides:
// "de_DE.ISO-8859-15@euro" gives "ISO-8859-15", and a plain "en_US" gives unnamed.
TEST(TerminalFitness, TheCharsetIsTheInstalledLocalesElseTheOneItsNameGives) {
    struct Case {
        const char* locale;
        const char* installed;  // null: the system has no such locale
        ScreenCharset charset;
        // The name keeps the spelling it was found in, so "utf8" is not turned into "UTF-8". It is
        // empty for unnamed, even where the system reports ANSI_X3.4-1968 for the C locale.
        const char* name;
    } cases[] = {
        {"", nullptr, ScreenCharset::unnamed, ""},
        {"C", "ANSI_X3.4-1968", ScreenCharset::unnamed, ""},
        {"POSIX", "ANSI_X3.4-1968", ScreenCharset::unnamed, ""},
        {"C.UTF-8", "UTF-8", ScreenCharset::utf8, "UTF-8"},
        {"de_DE.utf8", nullptr, ScreenCharset::utf8, "utf8"},  // not installed: the name says it
        {"en_US", "ISO-8859-1", ScreenCharset::other, "ISO-8859-1"},
        {"en_US", nullptr, ScreenCharset::unnamed, ""},
        {"de_DE.ISO-8859-15@euro", nullptr, ScreenCharset::other, "ISO-8859-15"},
        {"ja_JP.eucJP", "EUC-JP", ScreenCharset::other, "EUC-JP"},
        {"xx_YY.UTF-8", "ISO-8859-2", ScreenCharset::other, "ISO-8859-2"},  // the definition wins
        {"ru_RU.KOI8-R", "KOI8-R", ScreenCharset::other, "KOI8-R"},
        {"ru_RU.CP866", nullptr, ScreenCharset::cp866, "CP866"},
        {"en_US.IBM437", "IBM437", ScreenCharset::cp437, "IBM437"},
        {"zh_CN.GB18030", "GB18030", ScreenCharset::other, "GB18030"},
    };
    for (const Case& c : cases) {
        const CharsetJudgement judged = judgeCharset(c.locale, c.installed);
        EXPECT_EQ(judged.charset, c.charset) << c.locale;
        EXPECT_EQ(judged.name, c.name) << c.locale;
    }
}

// The whole name is compared, not its beginning: "dumb" cannot move the cursor, "dumb-emacs-ansi"
// can. A null or empty name counts as unable.
TEST(TerminalFitness, OnlyAPrintingTerminalCannotMoveTheCursor) {
    struct Case {
        const char* term;
        bool moves;
    } cases[] = {
        {nullptr, false}, {"", false},      {"dumb", false},  {"unknown", false},
        {"xterm", true},  {"linux", true}, {"vt100", true}, {"tmux-256color", true}, {"dumb-emacs-ansi", true},
    };
    for (const Case& c : cases) EXPECT_EQ(termMovesCursor(c.term), c.moves) << (c.term ? c.term : "(unset)");
}

// Only the first obstacle is reported, in two lines. TERM comes before the size, so "dumb" at
// 40x10 says nothing of the 80x25 it also misses.
TEST(TerminalFitness, ARefusalSaysWhatIsWrongAndWhatToChange) {
    const CharsetJudgement utf8{ScreenCharset::utf8, "UTF-8"};
    // An unnamed character set is no reason to refuse: the C locale at 240x67 is fit.
    const CharsetJudgement unnamed{ScreenCharset::unnamed, ""};
    const CharsetJudgement latin1{ScreenCharset::other, "ISO-8859-1"};
    struct Case {
        const char* what;
        TerminalFacts facts;
        std::string lines;  // "": fit
    } cases[] = {
        {"80x25 in UTF-8", {"xterm", utf8, {80, 25}}, ""},
        {"a large one in the C locale", {"linux", unnamed, {240, 67}}, ""},
        {"60x20",
         {"xterm", utf8, {60, 20}},
         "qzload: the terminal is 60x20; the screen needs at least 80x25\n"
         "qzload: make the terminal larger, then start again\n"},
        {"80x24", {"xterm", utf8, {80, 24}}, "qzload: the terminal is 80x24; the screen needs at least 80x25\n"
                                             "qzload: make the terminal larger, then start again\n"},
        {"TERM=dumb, and small as well",
         {"dumb", utf8, {40, 10}},
         "qzload: the terminal cannot move the cursor (TERM=dumb)\n"
         "qzload: the screen needs one that can: set TERM to its name, such as xterm\n"},
        {"no TERM",
         {nullptr, utf8, {80, 25}},
         "qzload: TERM is not set, so the terminal may not move the cursor\n"
         "qzload: the screen needs one that can: set TERM to its name, such as xterm\n"},
        {"Latin-1",
         {"xterm", latin1, {80, 25}},
         "qzload: the locale's character set ISO-8859-1 cannot show the screen\n"
         "qzload: run it in a UTF-8 terminal and locale, such as LC_ALL=C.UTF-8\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminalRefusal("qzload", c.facts), c.lines) << c.what;
    // The optional third argument becomes one more line at the end, under the same program prefix.
    EXPECT_EQ(terminalRefusal("qzsim", {"xterm", utf8, {60, 20}}, "or run it with --headless"),
              "qzsim: the terminal is 60x20; the screen needs at least 80x25\n"
              "qzsim: make the terminal larger, then start again\n"
              "qzsim: or run it with --headless\n");
    // The extra hint belongs to a refusal, so a fit terminal still gives the empty string.
    EXPECT_EQ(terminalRefusal("qzsim", {"xterm", utf8, {80, 25}}, "or run it with --headless"), "");
}

// TERM and the locale are the operator's: however long, the lines fit.
TEST(TerminalFitness, EveryLineFits80ColumnsWhateverTheEnvironmentHolds) {
    const std::string longName(200, 'x');
    // The rows stretch one fact at a time: a long TERM, a long character set name, and sizes of
    // five digits. A fit terminal gives no text; the inner loop then does not run and the last
    // check compares 0 with 0.
    const TerminalFacts facts[] = {
        {longName.c_str(), {ScreenCharset::utf8, "UTF-8"}, {80, 25}},
        {"dumb", {ScreenCharset::utf8, "UTF-8"}, {80, 25}},
        {"xterm", {ScreenCharset::other, longName}, {80, 25}},
        {"xterm", {ScreenCharset::utf8, "UTF-8"}, {65535, 65534}},
        {"xterm", {ScreenCharset::utf8, "UTF-8"}, {1, 65535}},
    };
    for (const TerminalFacts& f : facts) {
        const std::string lines = terminalRefusal("qzload", f, "or run it with --headless");
        std::size_t from = 0;
        for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', from)) {
            // The line feed at end is not counted, so a line of exactly 80 characters passes.
            EXPECT_LE(end - from, 80u) << lines.substr(from, end - from);
            from = end + 1;
        }
        // After the loop, from stands just behind the last line feed. Text left unfinished after
        // it would make from smaller than the size.
        EXPECT_EQ(from, lines.size()) << "every line ends in a line feed: " << lines;
    }
}

}  // namespace
}  // namespace qz::linux_host
