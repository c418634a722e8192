#include "platform/dos/machine/pit_clock.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint16_t channel0 = 0x40;
constexpr std::uint16_t control = 0x43;
constexpr std::uint8_t latchChannel0 = 0x00;

}  // namespace

// Latched, so both bytes belong to one moment; with interrupts held so
// that no handler reads the counter between them.
std::uint16_t timerCounter() {
    std::uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    portOut8(control, latchChannel0);
    const std::uint8_t low = portIn8(channel0);
    const std::uint8_t high = portIn8(channel0);
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t biosTicks() { return farRead32(biosData::segment, biosData::timerTicks); }

void PitClock::pause(std::uint32_t milliseconds) {
    if (milliseconds == 0) return;
    if (!calibrated_) calibrate();
    CountTracker tracker{timerCounter(), top_};
    std::uint32_t counted = 0;
    for (std::uint32_t i = 0; i < milliseconds; ++i) {
        while (counted < countsPerMillisecond_) counted += tracker.advance(timerCounter());
        counted -= countsPerMillisecond_;
    }
    top_ = tracker.top;
}

std::uint32_t PitClock::countsPerTick() {
    if (!calibrated_) calibrate();
    return countsPerTick_;
}

std::uint32_t PitClock::countsToNextTick() {
    std::uint32_t counted = 0;
    countUntilNextTick(counted);
    return counted;
}

// Counts until the tick count leaves its present value; false when more
// counts than any tick makes pass first.
bool PitClock::countUntilNextTick(std::uint32_t& counted) {
    const std::uint32_t tick = biosTicks();
    CountTracker tracker{timerCounter(), top_};
    counted = 0;
    while (biosTicks() == tick) {
        counted += tracker.advance(timerCounter());
        if (counted > longestTick) break;
    }
    top_ = tracker.top;
    return counted <= longestTick;
}

// From one tick edge to the next. The first wait finds the edge and, on
// the way, the counter's top (a reload falls in every tick).
void PitClock::calibrate() {
    calibrated_ = true;
    std::uint32_t counted = 0;
    const bool measured = countUntilNextTick(counted) && countUntilNextTick(counted);
    countsPerTick_ = measured ? counted : 0;
    countsPerMillisecond_ = countsPerMillisecond(countsPerTick_);
}

}  // namespace qz::dos
