#pragma once

#include <cstdint>

namespace qz {

// The one counted wait: makes a poll (which reads, pauses and tells whether
// the condition is met), counts it, and stops on the first poll that meets
// the condition or once `limit` polls have been made. A match on the last
// permitted poll still counts. Returns true when the condition was met.
template <typename Poll>
bool countedPoll(std::uint32_t limit, Poll&& poll) {
    std::uint32_t counter = 0;
    for (;;) {
        const bool met = poll();
        ++counter;
        if (met) return true;
        if (!(counter < limit)) return false;
    }
}

}  // namespace qz
