// Standard output as DOS holds it: handle 1, either the console device or
// whatever the command line redirected it to.
#pragma once

#include "platform/platform.h"

namespace qz::dos {

class DosOutput final : public StandardOutput {
public:
    // Asks DOS once what handle 1 is; a handle that cannot be asked about
    // counts as redirected, and writes to it go nowhere.
    DosOutput();

    bool isConsole() override { return console_; }
    // Through DOS, as given; stops early when the target takes no more
    // (a full disk).
    void write(const char* bytes, std::size_t count) override;

private:
    bool console_;
};

}  // namespace qz::dos
