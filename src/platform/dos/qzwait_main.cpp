// QZWAIT.COM: the DOS floppy's hold after ERRORLEVEL 8. A batch file
// cannot tell an Error3 before the download command from one after the
// block, so the floppy holds after every one: for the flasher's whole
// completion limit every key is thrown away, the cursor's row showing why
// and the time left; then the row is blank again with the cursor at its
// start, for the prompt that follows, and the screen has not scrolled.
//
// QZWAIT /TEST:n holds n seconds instead (1 to the full limit): the DOS
// boot-media test uses it. The floppy's AUTOEXEC.BAT never passes it.
// Anything else given holds the full limit and ends with ERRORLEVEL 2.
#include <cstdint>

#include "platform/dos/bios_keyboard.h"
#include "platform/dos/break_guard.h"
#include "platform/dos/pit_clock.h"
#include "platform/dos/start.h"
#include "platform/dos/video_screen.h"
#include "run/key_hold.h"

namespace qz::dos {

const char programName[] = "QZWAIT";

namespace {

constexpr std::uint32_t fullSeconds = keyHoldMilliseconds / 1000;

// "/TEST:n" in either case; 0 for anything else.
std::uint32_t testSeconds(const char* argument) {
    const char prefix[] = "/TEST:";
    for (int i = 0; prefix[i] != '\0'; ++i) {
        char c = argument[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return 0;
    }
    std::uint32_t seconds = 0;
    const char* digit = argument + sizeof prefix - 1;
    if (*digit == '\0') return 0;
    for (; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return 0;
        seconds = seconds * 10 + static_cast<std::uint32_t>(*digit - '0');
        if (seconds > fullSeconds) return 0;
    }
    return seconds;
}

}  // namespace

int programMain(int argc, const char* const* argv) {
    // Ctrl-C would end the hold early, and DOS would ask about the batch
    // file over the screen.
    BreakGuard noBreak;
    PitClock clock;
    BiosKeyboard keyboard;
    VideoScreen screen;
    std::uint32_t milliseconds = keyHoldMilliseconds;
    bool understood = argc <= 1;
    if (argc == 2) {
        const std::uint32_t seconds = testSeconds(argv[1]);
        understood = seconds != 0;
        if (understood) milliseconds = seconds * 1000;
    }
    holdKeys(clock, keyboard, screen, milliseconds);
    return understood ? 0 : 2;
}

}  // namespace qz::dos
