// The Linux pause: never shorter than asked, whatever the margin it has
// learnt; the margin itself follows the sleeps' lateness within its bounds.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/linux/process/monotonic_clock.h"

namespace qz::linux_host {
namespace {

std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Real pauses, a few dozen milliseconds in all: each one measured on the
// same clock must last at least its length, also while the margin is still
// being learnt (the first pauses) and after a long one.
TEST(MonotonicClock, NoPauseIsShorterThanAsked) {
    MonotonicClock clock;
    for (std::uint32_t milliseconds : {1u, 1u, 1u, 2u, 1u, 10u, 1u, 0u, 1u}) {
        for (int i = 0; i < 3; ++i) {
            const std::int64_t start = nowNs();
            clock.pause(milliseconds);
            const std::int64_t took = nowNs() - start;
            EXPECT_GE(took, std::int64_t(milliseconds) * 1000000) << milliseconds << " ms, pause " << i;
        }
    }
}

TEST(WakeMargin, FollowsTheLatenessWithinItsBounds) {
    constexpr std::int64_t us = 1000, ms = 1000000;
    struct Case {
        const char* what;
        std::int64_t lateness;  // seen on every sleep
        int sleeps;
        std::int64_t atLeast, atMost;  // the margin for a 1 ms pause afterwards
    };
    const Case cases[] = {
        {"an emulated PC's steady 90 us covers the usual wake-up", 90 * us, 200, 90 * us, 250 * us},
        {"a quiet host brings the busy wait down", 3 * us, 2000, WakeMargin::smallest, 15 * us},
        {"early wake-ups keep the smallest margin", -50 * us, 500, WakeMargin::smallest, WakeMargin::smallest},
        {"scheduler delays take no more than a quarter of the pause", 40 * ms, 500, 250 * us, 250 * us},
    };
    for (const Case& c : cases) {
        WakeMargin margin;
        for (int i = 0; i < c.sleeps; ++i) margin.learn(c.lateness);
        EXPECT_GE(margin.forPause(ms), c.atLeast) << c.what;
        EXPECT_LE(margin.forPause(ms), c.atMost) << c.what;
    }
}

// One late wake-up among steady ones moves the margin a little, not to it.
TEST(WakeMargin, OneLateWakeUpIsNotTakenForTheRule) {
    constexpr std::int64_t us = 1000;
    WakeMargin margin;
    for (int i = 0; i < 2000; ++i) margin.learn(5 * us);
    const std::int64_t steady = margin.nanoseconds;
    margin.learn(3000 * us);
    EXPECT_GT(margin.nanoseconds, steady);
    EXPECT_LE(margin.nanoseconds, steady + WakeMargin::ceiling / 4);
    EXPECT_LE(margin.forPause(100 * 1000 * us), WakeMargin::ceiling) << "a long pause spins no longer for it";
}

}  // namespace
}  // namespace qz::linux_host
