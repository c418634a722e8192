// Keys for a question asked between plain lines of output: the terminal is
// raw only while a key is looked for, so that the lines written before and
// after it keep their usual line ends and the operator's typing is not
// echoed in between.
#pragma once

#include <cstdint>

#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_keyboard.h"
#include "platform/platform.h"

namespace qz::linux_host {

class PromptKeyboard final : public Keyboard {
public:
    explicit PromptKeyboard(Terminal& terminal) : terminal_(terminal), keys_(terminal) {}

    bool keyWaiting() override;
    // 0 when there is no terminal or it has gone away.
    std::uint16_t readKey() override;

private:
    Terminal& terminal_;
    TerminalKeyboard keys_;
};

}  // namespace qz::linux_host
