// Ctrl-Alt-Del while the drive may be writing its flash. The BIOS's warm
// boot would reset the drive in the middle of its update, and the
// programs that start again would reset it once more. While held, the
// key is dropped in the BIOS keyboard intercept (INT 15h AH=4Fh) and
// every other key passes on to the handler that was there before.
//
// This is the one interrupt the programs hook besides DOS's own break and
// critical-error vectors, and it is hooked for the drive's sake only: no
// hardware interrupt is enabled or masked, and no port is touched. The
// vector is given back by giveBack(), by the end of the object, and by the
// critical-error handler before DOS aborts the program.
#pragma once

#include "platform/platform.h"
#include "platform/dos/start/break_guard.h"

// In the start-up code, callable from any moment: neither takes the
// vector twice nor gives back one that is not the program's.
extern "C" void takeResetKey();
extern "C" void giveBackResetKey();

namespace qz::dos {

class ResetKeyHold {
public:
    ResetKeyHold() = default;
    ~ResetKeyHold() { giveBack(); }
    ResetKeyHold(const ResetKeyHold&) = delete;
    ResetKeyHold& operator=(const ResetKeyHold&) = delete;

    void take() { takeResetKey(); }
    void giveBack() { giveBackResetKey(); }
};

// QZLOAD.COM's interruptions: Ctrl-C and Ctrl-Break ignored for the whole
// run (BreakGuard), and Ctrl-Alt-Del held from the moment the drive may
// take data for its flash (before the download command, or in boot-loader
// mode before the first access of the data phase) until the drive has
// reported the end of its update. A run that ends without that report
// (Esc, a time-out, a failure after the command) holds it to the end of
// the program: the drive may still be writing.
class FlasherInterruptions final : public Interruptions {
public:
    void hold() override {}
    void release() override {}
    void reached(RunStage stage) override {
        if (stage == RunStage::awaitingBlock) resetKey_.take();
        if (stage == RunStage::driveEnded) resetKey_.giveBack();
    }

private:
    BreakGuard noBreak_;
    ResetKeyHold resetKey_;
};

}  // namespace qz::dos
