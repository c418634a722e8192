// Standard output as DOS holds it: handle 1, either the console device or
// whatever the command line redirected it to. Any other handle open for
// writing (standard error, a file) serves the same way.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::dos {

class DosOutput final : public StandardOutput {
public:
    static constexpr std::uint16_t standardOutput = 1;
    static constexpr std::uint16_t standardError = 2;

    // Asks DOS once what the handle is; a handle that cannot be asked about
    // counts as redirected, and writes to it go nowhere.
    explicit DosOutput(std::uint16_t handle = standardOutput);

    bool isConsole() override { return console_; }
    // Through DOS, as given; stops early when the target takes no more
    // (a full disk).
    void write(const char* bytes, std::size_t count) override;

private:
    std::uint16_t handle_;
    bool console_;
};

}  // namespace qz::dos
