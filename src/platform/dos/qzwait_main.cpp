// QZWAIT.COM: the DOS floppy's hold after ERRORLEVEL 8. A batch file
// cannot tell an Error3 before the download command from one after the
// block, so the floppy holds after every one: for the flasher's whole
// completion limit every key is thrown away, Ctrl-Alt-Del included, the
// cursor's row showing why and the time left; then the row is blank again
// with the cursor at its start, for the prompt that follows, and the
// screen has not scrolled.
//
// QZWAIT /TEST:n holds n seconds instead (1 to the full limit): the DOS
// boot-media test uses it. The floppy's AUTOEXEC.BAT never passes it.
// Anything else given holds the full limit and ends with ERRORLEVEL 2.
#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/start/break_guard.h"
#include "platform/dos/start/reset_key_hold.h"
#include "platform/dos/machine/tick_clock.h"
#include "platform/dos/start/start.h"
#include "platform/dos/screen/video_screen.h"
#include "run/flash/key_hold.h"

namespace qz::dos {

const char programName[] = "QZWAIT";

int programMain(int argc, const char* const* argv) {
    // Ctrl-C would end the hold early, and DOS would ask about the batch
    // file over the screen.
    BreakGuard noBreak;
    ResetKeyHold resetKey;  // a warm boot would reset a drive that may be writing
    resetKey.take();
    TickClock clock;  // the hold is long: judged by the BIOS tick count
    BiosKeyboard keyboard;
    VideoScreen screen;
    const KeyHoldRequest request = keyHoldFromArguments(argc, argv);
    holdKeys(clock, keyboard, screen, request.milliseconds);
    return request.understood ? 0 : 2;
}

}  // namespace qz::dos
