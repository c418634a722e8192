// Time in BIOS ticks: across midnight, and never more than has passed.
#include <gtest/gtest.h>

#include "platform/dos/machine/tick_time.h"

namespace qz::dos {
namespace {

TEST(TickTime, TicksBetweenTwoCounts) {
    struct Case {
        std::uint32_t last, now, ticks;
    };
    const Case cases[] = {
        {100, 100, 0},
        {100, 2375, 2275},
        {ticksPerDay - 10, 5, 15},  // midnight between them
        {ticksPerDay - 1, 0, 1},
        {0, ticksPerDay - 1, ticksPerDay - 1},
        {ticksPerDay, 5, 0},  // not a tick count
        {5, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ticksBetween(c.last, c.now), c.ticks) << c.last << " to " << c.now;
}

TEST(TickTime, TicksSinceARecordingsStart) {
    struct Case {
        std::uint32_t start, now, ticks;
    };
    const Case cases[] = {
        {100, 100, 0},
        {100, 2375, 2275},
        {ticksPerDay - 40, 35, 75},                          // the BIOS went back to 0 at midnight
        {ticksPerDay - 40, ticksPerDay + 35, 75},            // an emulator's count that never goes back
        {0, ticksPerDay - 1, ticksPerDay - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ticksSince(c.start, c.now), c.ticks) << c.start << " to " << c.now;
}

// 2276 ticks are the first that make up the 125 seconds of the hold.
TEST(TickTime, MillisecondsNeverMoreThanPassed) {
    EXPECT_EQ(tickMilliseconds(0), 0u);
    EXPECT_EQ(tickMilliseconds(1), 54u);
    EXPECT_LT(tickMilliseconds(2275), 125000u);
    EXPECT_GE(tickMilliseconds(2276), 125000u);
    for (std::uint32_t ticks : {1u, 18u, 2276u, 65536u, 70000u})
        EXPECT_LE(tickMilliseconds(ticks), static_cast<std::uint64_t>(ticks) * 65536000u / 1193182u) << ticks;
    EXPECT_EQ(tickMilliseconds(70001), tickMilliseconds(70000));
    EXPECT_EQ(tickMilliseconds(0xFFFFFFFFu), tickMilliseconds(70000));
}

// A recording's times: a whole day of ticks passes 32 bits of microseconds.
TEST(TickTime, MicrosecondsOfADay) {
    EXPECT_EQ(tickMicroseconds(0), 0u);
    EXPECT_EQ(tickMicroseconds(1), 54925u);
    EXPECT_EQ(tickMicroseconds(78197), 4294970225u);  // past 2^32
    EXPECT_EQ(tickMicroseconds(ticksPerDay - 1), 86399167075u);
}

}  // namespace
}  // namespace qz::dos
