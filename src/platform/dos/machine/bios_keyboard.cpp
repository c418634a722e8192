#include "platform/dos/machine/bios_keyboard.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

bool BiosKeyboard::keyWaiting() {
    Registers r;
    r.ax = 0x0100;
    interrupt<0x16>(r);
    return !r.zero;
}

std::uint16_t BiosKeyboard::readKey() {
    Registers r;
    r.ax = 0x0000;
    interrupt<0x16>(r);
    const std::uint8_t character = low8(r.ax);
    if (character == 0) return static_cast<std::uint16_t>(0x100 | high8(r.ax));
    return character;
}

}  // namespace qz::dos
