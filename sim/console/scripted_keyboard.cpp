/*
 * Keeps scripted keys sorted by due time and hands them out against the virtual clock. add inserts
 * behind the read position next_, and readKey moves the clock forward when the front key is still
 * to come.
 */
#include "sim/console/scripted_keyboard.h"

namespace qz::sim {

bool ScriptedKeyboard::add(std::uint64_t ms, std::uint16_t code) {
    if (count_ == capacity && next_ > 0) {
        // Make room by dropping the keys already read.
        for (std::uint8_t i = next_; i < count_; ++i) keys_[i - next_] = keys_[i];
        count_ = static_cast<std::uint8_t>(count_ - next_);
        next_ = 0;
    }
    if (count_ == capacity) return false;
    std::uint8_t at = count_;
    // The strict comparison keeps equal times in order of adding, and the bound next_ leaves keys
    // already read alone.
    while (at > next_ && keys_[at - 1].ms > ms) {
        keys_[at] = keys_[at - 1];
        --at;
    }
    keys_[at] = {ms, code};
    ++count_;
    return true;
}

bool ScriptedKeyboard::keyWaiting() {
    return next_ < count_ && keys_[next_].ms <= clock_.now();
}

std::uint16_t ScriptedKeyboard::readKey() {
    if (next_ == count_) {
        ++emptyReads_;
        return 0;
    }
    const Key key = keys_[next_++];
    if (key.ms > clock_.now()) clock_.advance(key.ms - clock_.now());
    ++keysRead_;
    if (trace_ != nullptr) trace_->event({clock_.now(), TraceOp::key, 0, key.code});
    return key.code;
}

}  // namespace qz::sim
