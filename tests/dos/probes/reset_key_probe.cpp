// RESETKEY.COM: QZLOAD.COM's hold of Ctrl-Alt-Del through the stages a run
// reports, for a test that presses the key on a PC in an emulator. Each
// argument is a stage, reported in turn: "block" (the drive may take data
// for its flash), "esc" (Esc ended the final wait), "ended" (the drive
// reported the end of its update). After each it writes "reached STAGE"
// and waits for one key, which it writes as "key N" (the BIOS code, in
// decimal): a key that comes through shows that the intercept passes every
// other key on. Exit code 0, or 1 for a stage it does not know.
#include <cstdint>

#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/reset_key_hold.h"
#include "platform/dos/start/start.h"
#include "probe_output.h"

namespace qz::dos {

namespace {

struct StageName {
    const char* name;
    RunStage stage;
};

constexpr StageName stageNames[] = {
    {"block", RunStage::awaitingBlock},
    {"esc", RunStage::stoppedWaiting},
    {"ended", RunStage::driveEnded},
};

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

const StageName* stageNamed(const char* name) {
    for (const StageName& s : stageNames)
        if (same(s.name, name)) return &s;
    return nullptr;
}

}  // namespace

const char programName[] = "RESETKEY";

int programMain(int argc, const char* const* argv) {
    FlasherInterruptions interruptions;
    BiosKeyboard keyboard;
    PitClock clock;
    for (int i = 1; i < argc; ++i) {
        const StageName* s = stageNamed(argv[i]);
        if (s == nullptr) return 1;
        interruptions.reached(s->stage);
        probe::print("reached ");
        probe::printLine(s->name);
        // Polled as the flasher's final wait polls: a pause, then one look
        // at the keyboard.
        while (!keyboard.keyWaiting()) clock.pause(100);
        probe::print("key ");
        probe::print(keyboard.readKey());
        probe::printLine("");
    }
    return 0;
}

}  // namespace qz::dos
