// The arithmetic of the timer-counted pauses: never shorter than asked.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/machine/timer_counts.h"

namespace qz::dos {
namespace {

// Samples of a counter in mode 3 (down by two, reload 65536), and of one
// with a reload the tracker does not know.
TEST(TimerCounts, TrackerCountsSampleBySample) {
    struct Step {
        std::uint16_t now;
        std::uint32_t counts;
    };
    struct Case {
        const char* what;
        std::uint16_t first;
        std::uint16_t top;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"running down", 1000, 0, {{990, 10}, {990, 0}, {100, 890}}},
        {"reload before the top is known", 40, 0, {{65500, 40}, {65000, 500}}},
        {"reload with the top known", 40, 65534, {{65500, 40 + 34}, {2, 65498}, {0, 2}, {65534, 0}}},
        {"a higher top raises it", 10, 60000, {{65530, 10}, {6, 65524}, {65520, 6 + 10}}},
        {"a reload of 30000 learnt from the counter", 10, 0, {{29998, 10}, {2, 29996}, {29990, 2 + 8}}},
    };
    for (const Case& c : cases) {
        CountTracker tracker{c.first, c.top};
        for (const Step& step : c.steps) EXPECT_EQ(tracker.advance(step.now), step.counts) << c.what << " at " << step.now;
    }
}

// A millisecond in counts must cover at least 1 ms of the tick.
TEST(TimerCounts, MillisecondNeverShortOfTheTick) {
    EXPECT_EQ(countsPerMillisecond(131072), 2389u);  // 2386.4 and 0.1% to spare, rounded up
    EXPECT_EQ(countsPerMillisecond(65536), 1195u);
    for (std::uint32_t tick : {shortestTick, 2000u, 50000u, 100000u, 200000u, longestTick}) {
        const double covered = countsPerMillisecond(tick) * 54.9254;
        EXPECT_GE(covered, tick) << tick;
        EXPECT_LE(covered, tick * 1.002 + 55) << tick << ": close to 1 ms, not far beyond";
    }
}

// The tick's interrupt comes late by a varying time; near a standard tick
// the measure is taken as that tick, outside it as it is. A late first
// edge makes the measure short (127,533 counts, 2.7% short, measured on a
// busy emulator host): down to 10% below, the standard tick, so that the
// pauses never come out short.
TEST(TimerCounts, MeasuresNearAStandardTickTakeIt) {
    const std::uint32_t mode3 = countsPerMillisecond(131072);
    const std::uint32_t mode2 = countsPerMillisecond(65536);
    for (std::uint32_t tick : {130796u, 131072u, 128451u, 127533u, 117965u, 133693u})
        EXPECT_EQ(countsPerMillisecond(tick), mode3) << tick;
    for (std::uint32_t tick : {65536u, 64226u, 58983u, 66846u}) EXPECT_EQ(countsPerMillisecond(tick), mode2) << tick;
    EXPECT_LT(countsPerMillisecond(117900), mode3);
    EXPECT_GT(countsPerMillisecond(134000), mode3);
    EXPECT_LT(countsPerMillisecond(58900), mode2);
}

// No tick measured, or one no timer makes: the longest standard tick, so
// that pauses err on the long side.
TEST(TimerCounts, UnmeasuredTickTakesTheLongestStandardOne) {
    const std::uint32_t standard = countsPerMillisecond(largestStandardTick);
    for (std::uint32_t tick : {0u, 1u, shortestTick - 1, longestTick + 1, 0xFFFFFFFFu})
        EXPECT_EQ(countsPerMillisecond(tick), standard) << tick;
}

}  // namespace
}  // namespace qz::dos
