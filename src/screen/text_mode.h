// Standard output in DOS text mode: each line feed leaves as CR LF, on the
// console as in a redirected file.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qz {

void writeTextMode(StandardOutput& output, const char* bytes, std::size_t count);

// Plain lines ending in '\n' written to a DOS standard output, on the
// console as in a redirected file. Like the interfaces it implements it has
// no virtual destructor: it lives on the stack, and the DOS build has no
// operator delete for one to call.
class TextModeOutput final : public StandardOutput {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
public:
    explicit TextModeOutput(StandardOutput& raw) : raw_(raw) {}

    bool isConsole() override { return raw_.isConsole(); }
    void write(const char* bytes, std::size_t count) override { writeTextMode(raw_, bytes, count); }

private:
    StandardOutput& raw_;
};

}  // namespace qz
