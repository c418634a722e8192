#include "tools/qzsim/host/host_ending.h"

#include <csignal>

#include "platform/linux/process/signals.h"

namespace qz::qzsim {

namespace {

volatile std::sig_atomic_t noted = 0;

void note(int signal) {
    if (noted == 0) noted = signal;
}

}  // namespace

void noteEndingSignals() {
    const sigset_t ending = linux_host::SignalInterruptions::heldSignals();
    struct sigaction action = {};
    action.sa_handler = note;
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&ending, signal) == 1) sigaction(signal, &action, nullptr);
}

int endingSignal() { return noted; }

}  // namespace qz::qzsim
