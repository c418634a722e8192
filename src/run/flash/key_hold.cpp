/*
 * Holds the keyboard for a set time while one screen row counts down the seconds.
 * keyHoldFromArguments turns the command line into a duration, and holdKeys spends it in short
 * pauses, emptying the keyboard before each one and once more at the end. Time is counted by
 * adding up the pauses asked for, not by reading a clock.
 */
#include "run/flash/key_hold.h"

namespace qz {

namespace {

constexpr std::uint32_t step = 100;  // between two looks at the keyboard
constexpr std::uint8_t plainAttribute = 0x07;

// "...Keys wait 125 s." with the seconds right-aligned in three places.
constexpr char why[] = "Leave the power on: the drive may still be writing its flash. Keys wait ";
constexpr char unit[] = " s.";

struct Row {
    TextScreen& screen;
    int y;
    std::uint8_t attribute;
    int x = 1;

    void put(char c) {
        // Past the right edge `x` still advances but nothing is written, so a narrow screen cuts
        // the text instead of wrapping it.
        if (x <= screen.columns()) screen.writeCell(x, y, Cell{static_cast<std::uint8_t>(c), attribute});
        ++x;
    }
    void put(const char* text) {
        while (*text != '\0') put(*text++);
    }
    void clearToEnd() {
        while (x <= screen.columns()) put(' ');
    }
};

// Takes the row by value, so each redraw starts again at column 1 and the caller's row stays
// unmoved.
void showSecondsLeft(Row row, std::uint32_t seconds) {
    row.put(why);
    // Leading zeros become blanks so that the unit stays in place: 125 gives "125", 45 gives " 45"
    // and 5 gives "  5".
    const char digits[3] = {static_cast<char>(seconds >= 100 ? '0' + seconds / 100 % 10 : ' '),
                            static_cast<char>(seconds >= 10 ? '0' + seconds / 10 % 10 : ' '),
                            static_cast<char>('0' + seconds % 10)};
    for (char c : digits) row.put(c);
    row.put(unit);
    row.clearToEnd();
}

std::uint32_t dropWaitingKeys(Keyboard& keyboard) {
    std::uint32_t dropped = 0;
    while (keyboard.keyWaiting()) {
        keyboard.readKey();
        ++dropped;
    }
    return dropped;
}

constexpr std::uint32_t fullSeconds = keyHoldMilliseconds / 1000;

// "/TEST:n" in either case; 0 for anything else.
std::uint32_t testSeconds(const char* argument) {
    const char prefix[] = "/TEST:";
    for (int i = 0; prefix[i] != '\0'; ++i) {
        char c = argument[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // An argument shorter than the prefix differs here at its zero byte, so nothing beyond its
        // end is read.
        if (c != prefix[i]) return 0;
    }
    const char* digit = argument + sizeof prefix - 1;
    if (*digit == '\0') return 0;
    std::uint32_t seconds = 0;
    for (; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return 0;
        seconds = seconds * 10 + static_cast<std::uint32_t>(*digit - '0');
        // Testing inside the loop ends a long run of digits before the sum can overflow.
        if (seconds > fullSeconds) return 0;
    }
    return seconds;
}

}  // namespace

KeyHoldRequest keyHoldFromArguments(int argc, const char* const* argv) {
    KeyHoldRequest request;
    if (argc <= 1) return request;
    const std::uint32_t seconds = argc == 2 ? testSeconds(argv[1]) : 0;
    // Zero stands for every refusal: two or more arguments, a malformed one, or "/TEST:0". The
    // request then keeps its default, the full limit.
    if (seconds == 0) {
        request.understood = false;
        return request;
    }
    request.milliseconds = seconds * 1000;
    return request;
}

KeyHoldResult holdKeys(Clock& clock, Keyboard& keyboard, TextScreen& screen, std::uint32_t milliseconds) {
    const int y = screen.cursorY();
    const std::uint8_t found = screen.readCell(1, y).attribute;
    // Attribute 0 is black on black and would hide the message, so the plain one replaces it.
    const Row row{screen, y, found != 0 ? found : plainAttribute};
    screen.hideCursor();
    KeyHoldResult result;
    // No count of seconds can reach this value, so the first pass always draws the row.
    std::uint32_t shown = 0xFFFFFFFFu;
    while (result.pausedMilliseconds < milliseconds) {
        const std::uint32_t left = milliseconds - result.pausedMilliseconds;
        // Rounded up, so the row never shows 0 while time is left: 1001 ms shows 2, and 100 ms
        // shows 1.
        const std::uint32_t seconds = (left + 999) / 1000;
        if (seconds != shown) showSecondsLeft(row, shown = seconds);
        result.keysDropped += dropWaitingKeys(keyboard);
        // The last pause is cut to what is left, so the total is exact: 250 ms is spent as 100,
        // 100 and 50.
        const std::uint32_t pause = left < step ? left : step;
        clock.pause(pause);
        result.pausedMilliseconds += pause;
    }
    // Catches keys pressed during the last pause, which would otherwise reach the prompt that
    // follows.
    result.keysDropped += dropWaitingKeys(keyboard);
    Row blank = row;
    blank.clearToEnd();
    screen.placeCursor(1, y);
    screen.showCursor();
    return result;
}

}  // namespace qz
