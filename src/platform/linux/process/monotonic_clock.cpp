#include "platform/linux/process/monotonic_clock.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

#include "platform/linux/terminal/terminal_screen.h"

namespace qz::linux_host {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

std::int64_t now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * nanosecondsPerSecond + t.tv_nsec;
}

timespec asTimespec(std::int64_t nanoseconds) {
    timespec t;
    t.tv_sec = static_cast<time_t>(nanoseconds / nanosecondsPerSecond);
    t.tv_nsec = static_cast<long>(nanoseconds % nanosecondsPerSecond);
    return t;
}

// An absolute time: a signal that interrupts the sleep makes it neither
// longer nor shorter when it resumes.
void sleepUntil(std::int64_t time) {
    const timespec until = asTimespec(time);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Tells the processor that this is a wait loop (it saves power and leaves
// the core's other thread more room).
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

std::int64_t WakeMargin::forPause(std::int64_t pauseNs) const {
    const std::int64_t most = pauseNs / 4;
    return nanoseconds < most ? nanoseconds : most;
}

// A little over the lateness seen, so that the usual wake-up comes before
// the deadline. It rises by an eighth of the way and falls by a 64th, and a
// wake-up delayed by the scheduler (milliseconds) counts as no more than
// the ceiling: a busy wait could not have saved that pause anyway.
void WakeMargin::learn(std::int64_t lateNs) {
    const std::int64_t seen = lateNs < ceiling ? lateNs : ceiling;
    const std::int64_t wanted = seen + seen / 4 + smallest;
    if (wanted > nanoseconds) nanoseconds += (wanted - nanoseconds + 7) / 8;
    else nanoseconds -= (nanoseconds - wanted) / 64;
    if (nanoseconds < smallest) nanoseconds = smallest;
}

// The default timer slack of 50 us would stretch each of the drive's many
// 1 ms polls; 1 us keeps the sleeps close to what was asked.
MonotonicClock::MonotonicClock(TerminalScreen* screen) : screen_(screen) {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

// The pause counts from when it was asked: the flush before it is part of
// the wait, not added to it.
void MonotonicClock::pause(std::uint32_t milliseconds) {
    const std::int64_t length = static_cast<std::int64_t>(milliseconds) * nanosecondsPerMillisecond;
    const std::int64_t deadline = now() + length;
    if (screen_ != nullptr) screen_->flush();
    const std::int64_t wake = deadline - margin_.forPause(length);
    std::int64_t time = now();
    // A flush that took the time meant for sleeping leaves no sleep to
    // judge: its lateness says nothing of the timer's.
    if (time < wake) {
        sleepUntil(wake);
        time = now();
        // The sleep is judged by how late it woke, whatever the margin was.
        margin_.learn(time - wake);
    }
    while (time < deadline) {
        relax();
        time = now();
    }
}

}  // namespace qz::linux_host
