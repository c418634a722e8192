#include "platform/linux/monotonic_clock.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

#include "platform/linux/terminal_screen.h"

namespace qz::linux_host {

namespace {

constexpr long nanosecondsPerSecond = 1000000000L;

timespec deadlineAfter(std::uint32_t milliseconds) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += static_cast<time_t>(milliseconds / 1000);
    now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (now.tv_nsec >= nanosecondsPerSecond) {
        now.tv_nsec -= nanosecondsPerSecond;
        ++now.tv_sec;
    }
    return now;
}

}  // namespace

// The default timer slack of 50 us would stretch each of the drive's many
// 1 ms polls; 1 us keeps a pause close to what was asked.
MonotonicClock::MonotonicClock(TerminalScreen* screen) : screen_(screen) {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

// An absolute deadline: a signal that interrupts the sleep does not make
// the pause longer when it resumes, nor shorter.
void MonotonicClock::pause(std::uint32_t milliseconds) {
    if (screen_ != nullptr) screen_->flush();
    const timespec deadline = deadlineAfter(milliseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace qz::linux_host
