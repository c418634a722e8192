// Benchmark of qzload's pauses on the machine it runs on: how long its 1,
// 10 and 100 ms pauses really last, how much of each the processor spends
// waiting busily, and (with port access, in the emulator test guest) how
// long the data-request wait's polls take: a status read, then 1 ms.
// Built by scripts/bench.sh for the host and by bench_pause.sh for the guest.
#include <sys/io.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/linux/process/monotonic_clock.h"

namespace {

long long microseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

void measure(qz::Clock& clock, unsigned milliseconds, int count) {
    std::vector<long long> over;
    const long long cpuStart = microseconds(CLOCK_PROCESS_CPUTIME_ID);
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        const long long start = microseconds(CLOCK_MONOTONIC);
        clock.pause(milliseconds);
        const long long took = microseconds(CLOCK_MONOTONIC) - start;
        total += took;
        over.push_back(took - milliseconds * 1000LL);
    }
    const double cpu = double(microseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / count;
    std::sort(over.begin(), over.end());
    const double nominal = milliseconds * 1000.0;
    const double mean = double(total) / count - nominal;
    auto at = [&](double share) { return over[std::size_t(share * double(count - 1))]; };
    // The target for one pause: no more than 1 % + 20 us over its length.
    const double target = nominal / 100 + 20;
    const auto within = std::count_if(over.begin(), over.end(), [&](long long o) { return double(o) <= target; });
    std::printf("pause %3u ms x %4d: %9.1f ms in all, overshoot mean %6.1f us (%5.2f %%), shortest %lld us, "
                "median %lld, 99th %lld, longest %lld; %5.1f %% within 1 %% + 20 us; busy %5.1f us a pause "
                "(%4.1f %%)\n",
                milliseconds, count, double(total) / 1000, mean, 100 * mean / nominal, over.front(), at(0.5),
                at(0.99), over.back(), 100.0 * double(within) / count, cpu, 100 * cpu / nominal);
}

void measurePolls(qz::Clock& clock, int count) {
    const long long start = microseconds(CLOCK_MONOTONIC);
    unsigned char seen = 0;
    // Another register first: in the emulator's log of the port accesses
    // it marks where the polls begin.
    (void)inb(0x1F1);
    for (int i = 0; i < count; ++i) {
        seen |= inb(0x1F7);
        clock.pause(1);
    }
    const long long took = microseconds(CLOCK_MONOTONIC) - start;
    std::printf("%d polls (status read + 1 ms pause): %.1f ms, %.2f %% over (status bits seen %02x)\n", count,
                double(took) / 1000, 100.0 * double(took - count * 1000LL) / (count * 1000.0), seen);
}

}  // namespace

int main() {
    qz::linux_host::MonotonicClock clock;
    measure(clock, 1, 2000);
    measure(clock, 10, 200);
    measure(clock, 100, 20);
    if (ioperm(0x1F0, 8, 1) == 0) measurePolls(clock, 10000);
    else std::printf("no port access: polls not measured\n");
    return 0;
}
