/*
 * Passes each call to the terminal keyboard, then restores the terminal before handing back the
 * result.
 */
#include "platform/linux/terminal/prompt_keyboard.h"

namespace qz::linux_host {

bool PromptKeyboard::keyWaiting() {
    const bool waiting = keys_.keyWaiting();
    terminal_.restore();
    return waiting;
}

std::uint16_t PromptKeyboard::readKey() {
    const std::uint16_t key = keys_.readKey();
    terminal_.restore();
    return key;
}

}  // namespace qz::linux_host
