// Standard output for the tests and the simulator: either the console
// itself (the console draws the text into the screen's cells) or a
// redirection into a file, whose bytes are kept here.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qz::sim {

class CapturedOutput final : public StandardOutput {
public:
    explicit CapturedOutput(bool console = true) : console_(console) {}

    bool isConsole() override { return console_; }
    // Kept in either case: bytes written while this is the console are a
    // fault of the caller, and a test can see them in writtenToConsole().
    void write(const char* bytes, std::size_t count) override;

    // What the redirection target received, line ends as written.
    const std::string& bytes() const { return bytes_; }
    const std::string& writtenToConsole() const { return strayBytes_; }

private:
    bool console_;
    std::string bytes_;
    std::string strayBytes_;
};

}  // namespace qz::sim
