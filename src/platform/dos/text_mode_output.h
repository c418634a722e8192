// Standard output in DOS text mode: each line feed leaves as CR LF, on the
// console as in a redirected file, which DOS itself writes as given.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qz::dos {

class TextModeOutput final : public StandardOutput {
public:
    explicit TextModeOutput(StandardOutput& raw) : raw_(raw) {}

    bool isConsole() override { return raw_.isConsole(); }
    void write(const char* bytes, std::size_t count) override;

private:
    StandardOutput& raw_;
};

}  // namespace qz::dos
