// The keyboard through the BIOS: no echo, no DOS in between, so no
// Ctrl-C check either.
#pragma once

#include "platform/platform.h"

namespace qz::dos {

class BiosKeyboard final : public Keyboard {
public:
    bool keyWaiting() override;
    // The character of the key (27 for Esc); a key without one (the
    // arrows, the function keys) comes back as 0x100 and its scan code,
    // so that it never reads as a character.
    std::uint16_t readKey() override;
};

}  // namespace qz::dos
