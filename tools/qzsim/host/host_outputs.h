// Host only: the files qzsim writes. All of them are opened before the run,
// so that a path that cannot be written stops qzsim before anything runs;
// the screen files are filled at exit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tools/qzsim/options.h"

namespace qz::qzsim {

// Closes what it opened.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();

    // False, with the reason in `why`, when one of them cannot be created.
    bool open(const Options& options, std::string& why);

    std::FILE* redirect() const { return redirect_.file; }
    std::FILE* trace() const { return trace_.file; }

    // The final screen into --screen, --attributes and --video. False,
    // with the reason, when a file could not be written whole.
    bool writeScreen(TextScreen& screen, std::string& why);
    bool wantsStats() const { return stats_.file != nullptr; }
    // The trace written out as far as it goes. False, with the reason,
    // when it cannot be.
    bool flushTrace(std::string& why);
    bool writeStats(const std::string& text, std::string& why) { return finish(stats_, text, why); }

private:
    struct Target {
        const char* path = nullptr;
        std::FILE* file = nullptr;
    };

    bool openOne(const char* path, Target& target, std::string& why);
    bool finish(Target& target, const std::string& text, std::string& why);

    Target redirect_;
    Target trace_;
    Target screen_;
    Target attributes_;
    Target video_;
    Target stats_;
};

// The screen as 25 lines of 80 glyphs in UTF-8, each line ending in \n.
std::string screenText(TextScreen& screen);
// The attributes as 25 lines of 160 lower-case hex digits.
std::string attributeText(TextScreen& screen);
// The cells as video memory holds them: character, attribute, row by row.
std::string videoBytes(TextScreen& screen);

// The line that tells how the run ended, as the screen shows it: the text
// in the message box, or, before the program's screen is drawn (a
// command-line error), the first line written on the console. Without
// blanks or box borders at either end, runs of blanks inside made one;
// empty on a blank screen.
std::string messageLine(TextScreen& screen);

// The line that tells how a run with this exit code ended. After a success
// the box still holds the warning about the power, which was true while
// the drive was written; the outcome is the last row written above the
// box.
std::string endingLine(TextScreen& screen, int exitCode);

// Standard output redirected into a file, as `QZLOAD FW > OUT.TXT` on DOS:
// the bytes go out as the program gives them, line ends already made.
class RedirectedOutput final : public StandardOutput {
public:
    explicit RedirectedOutput(std::FILE* file) : file_(file) {}

    bool isConsole() override { return false; }
    void write(const char* bytes, std::size_t count) override;

private:
    std::FILE* file_;
};

}  // namespace qz::qzsim
