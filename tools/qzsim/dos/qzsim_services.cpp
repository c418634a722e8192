#include "tools/qzsim/dos/qzsim_services.h"

namespace qz::dos {

// Pauses are at most seconds long and the speed at most 10^9 thousandths:
// what is owed stays well inside 32 bits.
void PacedTime::paused(std::uint32_t milliseconds, std::uint64_t) {
    owed_ += milliseconds * 1000;
    const std::uint32_t wait = owed_ / speed_;
    owed_ %= speed_;
    clock_.pause(wait);
}

bool SimulatedKeys::keyWaiting() { return script_.keyWaiting() || (keyboard_ != nullptr && keyboard_->keyWaiting()); }

std::uint16_t SimulatedKeys::readKey() {
    if (script_.keyWaiting() || keyboard_ == nullptr || !keyboard_->keyWaiting()) return script_.readKey();
    return keyboard_->readKey();
}

}  // namespace qz::dos
