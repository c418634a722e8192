// The signals that end a run from outside: Ctrl-C, Ctrl-\, Ctrl-Z, a
// hang-up and a termination request. At any moment they end the process
// with the terminal handed back and exit code 128 + the signal's number,
// except while the data block goes to the drive: then they are held, and
// take effect once it has gone.
#pragma once

#include <csignal>

#include "platform/platform.h"

namespace qz::linux_host {

class SignalInterruptions : public Interruptions {
public:
    // Installs the handlers. One instance per process.
    SignalInterruptions();

    void hold() override;
    void release() override;

    // The signals held, for the tests.
    static sigset_t heldSignals();
};

}  // namespace qz::linux_host
