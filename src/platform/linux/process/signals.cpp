#include "platform/linux/process/signals.h"

#include <unistd.h>

#include "platform/linux/words/run_stage_lines.h"
#include "platform/linux/terminal/terminal.h"

namespace qz::linux_host {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Faults keep their own ending (and core dump); the terminal is handed
// back first all the same.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Where the run stands, and whether to say so; read by the handler.
volatile sig_atomic_t reachedStage = static_cast<sig_atomic_t>(RunStage::beforeCommand);
volatile sig_atomic_t telling = 0;
const char* volatile tellingProgram = "";
void (*volatile lastWordsHook)(int) = nullptr;

RunStage currentStage() { return static_cast<RunStage>(reachedStage); }

void endRun(int signal) {
    restoreTerminalFromSignal();
    if (telling) tellSigned(tellingProgram, whereTheRunStood(currentStage()));
    if (lastWordsHook != nullptr) lastWordsHook(signal);
    _exit(128 + signal);
}

void endAfterFault(int signal) {
    restoreTerminalFromSignal();
    if (lastWordsHook != nullptr) lastWordsHook(signal);
    raise(signal);  // the handler was reset on entry: the default ending follows
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

SignalInterruptions::SignalInterruptions(Telling tellingWanted, const char* program) {
    reachedStage = static_cast<sig_atomic_t>(RunStage::beforeCommand);
    tellingProgram = program;
    telling = tellingWanted == Telling::whereTheRunStood ? 1 : 0;
    for (int signal : endingSignals) install(signal, endRun, 0);
    for (int signal : faultSignals) install(signal, endAfterFault, SA_RESETHAND | SA_NODEFER);
    // A reader that goes away (a pipe closed early) must not kill the run
    // with the terminal still raw; the lost text is of no consequence.
    install(SIGPIPE, SIG_IGN, 0);
}

sigset_t SignalInterruptions::heldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

void SignalInterruptions::hold() {
    const sigset_t set = heldSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void SignalInterruptions::release() {
    const sigset_t set = heldSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// One store of a sig_atomic_t: the handler sees the old stage or the new.
void SignalInterruptions::reached(RunStage stage) { reachedStage = static_cast<sig_atomic_t>(stage); }

void setLastWords(void (*lastWords)(int signal)) { lastWordsHook = lastWords; }

RunStage SignalInterruptions::stage() const { return currentStage(); }

void SignalInterruptions::tellIfStoppedByEsc() const {
    if (!telling || currentStage() != RunStage::stoppedWaiting) return;
    tellSigned(tellingProgram, whereTheRunStood(RunStage::stoppedWaiting));
}

void SignalInterruptions::tellWhereTheFailedDownloadStood() const {
    if (telling) tellSigned(tellingProgram, whereTheFailedDownloadStood(currentStage()));
}

}  // namespace qz::linux_host
