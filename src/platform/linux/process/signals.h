// The signals that end a run from outside: Ctrl-C, Ctrl-\, Ctrl-Z, a
// hang-up and a termination request. At any moment they end the process
// with the terminal handed back and exit code 128 + the signal's number,
// except while the data block goes to the drive: then they are held, and
// take effect once it has gone.
//
// The stage the run has reached is kept where the handler can read it, so
// that the operator can be told what state the drive was left in.
#pragma once

#include <csignal>

#include "platform/platform.h"

namespace qz::linux_host {

class SignalInterruptions : public Interruptions {
public:
    enum class Telling : bool { silent, whereTheRunStood };

    // Installs the handlers. One instance per process. With
    // whereTheRunStood, a signal that ends the run writes where it stood
    // on standard error, after the terminal has been handed back, signed
    // by `program`.
    SignalInterruptions() : SignalInterruptions(Telling::silent, "") {}
    SignalInterruptions(Telling telling, const char* program);

    void hold() override;
    void release() override;
    void reached(RunStage stage) override;

    // The stage the run reached last.
    RunStage stage() const;
    // For the end of the run: when Esc ended it (and telling was asked
    // for), writes where it stood on standard error.
    void tellIfStoppedByEsc() const;
    // For the end of a failed download (Error3, Esc included): when
    // telling was asked for, writes where it stood on standard error.
    void tellWhereTheFailedDownloadStood() const;

    // The signals held, for the tests.
    static sigset_t heldSignals();
};

// Something to do in the handler before a signal ends the process, after
// the terminal is handed back (a recording written out). It must be
// async-signal-safe. Null: nothing.
void setLastWords(void (*lastWords)(int signal));

}  // namespace qz::linux_host
