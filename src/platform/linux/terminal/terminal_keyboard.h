// Keys from the controlling terminal, read raw and without waiting.
//
// A terminal sends the arrow and function keys as escape sequences that
// begin with the same byte as the Esc key; the decoder tells them apart so
// that only Esc pressed on its own reads as Esc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/terminal/terminal.h"
#include "platform/platform.h"

namespace qz::linux_host {

class TerminalScreen;

enum class DecodeStatus {
    Nothing,     // no bytes
    Key,         // one key, `length` bytes long
    Incomplete,  // may be the start of a sequence whose rest is on its way
};

struct DecodedKey {
    DecodeStatus status;
    std::uint16_t key;
    std::size_t length;
};

// Key codes besides the plain bytes 0-255 (Esc among them, as 27).
inline constexpr std::uint16_t sequenceKey = 0x100;  // | the sequence's final byte
inline constexpr std::uint16_t altKey = 0x200;       // | the byte after Esc

// The first key in bytes. With complete false, a sequence that may still be
// growing is Incomplete; with complete true, what there is of it is a key.
DecodedKey decodeKey(const std::uint8_t* bytes, std::size_t count, bool complete);

class TerminalKeyboard : public Keyboard {
public:
    // The screen, if given, is brought up to date before each look at the
    // keys, so that the operator sees what he answers to.
    explicit TerminalKeyboard(Terminal& terminal, TerminalScreen* screen = nullptr);

    bool keyWaiting() override;
    // Waits for a key if none is waiting; 0 when there is no terminal or it
    // has gone away.
    std::uint16_t readKey() override;

private:
    bool readAvailable();
    bool waitForBytes(int milliseconds);
    bool takeKey(bool complete);

    Terminal& terminal_;
    TerminalScreen* screen_;
    std::uint8_t pending_[64];
    std::size_t count_ = 0;
    bool haveKey_ = false;
    std::uint16_t key_ = 0;
};

}  // namespace qz::linux_host
