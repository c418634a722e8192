// Ctrl-C, Ctrl-Break and disk errors while the program runs. DOS would
// end the program on Ctrl-C, possibly in the middle of the data block,
// echo ^C over the screen, and ask the operator Abort, Retry, Fail on a
// disk error. For the whole run Ctrl-C and Ctrl-Break are ignored, DOS's
// extended break checking is off (it would check on every file call), and
// a disk error fails the call it happened in. DOS puts both vectors back
// from the program segment prefix when the program ends; the break
// checking is put back by the destructor.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::dos {

class BreakGuard final : public Interruptions {
public:
    BreakGuard();
    ~BreakGuard();
    BreakGuard(const BreakGuard&) = delete;
    BreakGuard& operator=(const BreakGuard&) = delete;

    // Nothing to hold: the program cannot be interrupted at all.
    void hold() override {}
    void release() override {}

private:
    std::uint8_t breakChecking_ = 0;
};

}  // namespace qz::dos
