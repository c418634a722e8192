#include "platform/linux/terminal/terminal_keyboard.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/linux/terminal/terminal_screen.h"

namespace qz::linux_host {

namespace {

constexpr std::uint8_t escape = 27;

// The rest of a sequence follows its Esc byte within a few milliseconds,
// even over a slow serial line or a network; a longer gap means Esc alone.
constexpr int sequenceGapMilliseconds = 25;

// A sequence that never ends is cut here and taken as one key.
constexpr std::size_t longestSequence = 32;

DecodedKey key(std::uint16_t code, std::size_t length) { return {DecodeStatus::Key, code, length}; }

DecodedKey unfinished(std::uint16_t code, std::size_t count, bool complete) {
    return complete ? key(code, count) : DecodedKey{DecodeStatus::Incomplete, 0, 0};
}

// ESC [ parameters intermediates final. The Linux console's F1-F5 add a
// second '[' and one letter.
DecodedKey controlSequence(const std::uint8_t* bytes, std::size_t count, bool complete) {
    if (count > 2 && bytes[2] == '[') {
        if (count > 3) return key(sequenceKey | bytes[3], 4);
        return unfinished(sequenceKey | '[', count, complete);
    }
    for (std::size_t i = 2; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x40 && b <= 0x7E) return key(sequenceKey | b, i + 1);
        if (b < 0x20 || b > 0x7E) return key(sequenceKey | '[', i);  // broken off
        if (i + 1 == longestSequence) return key(sequenceKey | '[', i + 1);
    }
    return unfinished(sequenceKey | '[', count, complete);
}

}  // namespace

DecodedKey decodeKey(const std::uint8_t* bytes, std::size_t count, bool complete) {
    if (count == 0) return {DecodeStatus::Nothing, 0, 0};
    if (bytes[0] != escape) return key(bytes[0], 1);
    if (count == 1) return unfinished(escape, 1, complete);
    if (bytes[1] == escape) return key(escape, 1);
    if (bytes[1] == '[') return controlSequence(bytes, count, complete);
    if (bytes[1] == 'O') return count > 2 ? key(sequenceKey | bytes[2], 3) : unfinished(sequenceKey | 'O', 2, complete);
    return key(altKey | bytes[1], 2);
}

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, TerminalScreen* screen)
    : terminal_(terminal), screen_(screen) {}

bool TerminalKeyboard::keyWaiting() {
    if (haveKey_) return true;
    if (!terminal_.present()) return false;
    if (screen_ != nullptr) screen_->flush();
    terminal_.enterRaw();
    readAvailable();
    // While the bytes look like the start of a sequence, give its rest a
    // moment to arrive; each arrival earns another moment.
    while (!takeKey(false) && count_ > 0) {
        if (!waitForBytes(sequenceGapMilliseconds) || !readAvailable()) {
            takeKey(true);
            break;
        }
    }
    return haveKey_;
}

std::uint16_t TerminalKeyboard::readKey() {
    while (!keyWaiting()) {
        if (!terminal_.present() || !waitForBytes(-1)) return 0;
    }
    haveKey_ = false;
    return key_;
}

// True when bytes were added.
bool TerminalKeyboard::readAvailable() {
    if (count_ == sizeof pending_) return false;
    ssize_t got;
    do {
        got = ::read(terminal_.fd(), pending_ + count_, sizeof pending_ - count_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    count_ += static_cast<std::size_t>(got);
    return true;
}

// False on time-out, and when the terminal has hung up.
bool TerminalKeyboard::waitForBytes(int milliseconds) {
    struct pollfd watch = {terminal_.fd(), POLLIN, 0};
    int ready;
    do {
        ready = poll(&watch, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

// Moves the first key out of the pending bytes; false if there is none yet.
bool TerminalKeyboard::takeKey(bool complete) {
    const DecodedKey decoded = decodeKey(pending_, count_, complete);
    if (decoded.status != DecodeStatus::Key) return false;
    std::memmove(pending_, pending_ + decoded.length, count_ - decoded.length);
    count_ -= decoded.length;
    key_ = decoded.key;
    haveKey_ = true;
    return true;
}

}  // namespace qz::linux_host
