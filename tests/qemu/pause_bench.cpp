// Guest-side benchmark: how long qzload's pauses and polls really last on
// the emulated PC. Uses the program's own clock, and the status register
// of the primary channel for the poll (port reads trap to the emulator).
#include <sys/io.h>

#include <cstdio>
#include <ctime>

#include "platform/linux/monotonic_clock.h"

namespace {

long long microsecondsNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

void measure(qz::Clock& clock, unsigned milliseconds, int count) {
    long long longest = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        long long start = microsecondsNow();
        clock.pause(milliseconds);
        long long took = microsecondsNow() - start;
        total += took;
        if (took > longest) longest = took;
    }
    long long mean = total / count;
    std::printf("pause %4u ms x %5d: mean %7lld us (overshoot %5lld us, %5.1f %%), longest %7lld us\n",
                milliseconds, count, mean, mean - milliseconds * 1000LL,
                100.0 * double(mean - milliseconds * 1000LL) / (milliseconds * 1000.0), longest);
}

// One poll of the data-request wait: a status read, then a 1 ms pause.
void measurePolls(qz::Clock& clock, int count) {
    long long start = microsecondsNow();
    unsigned char seen = 0;
    for (int i = 0; i < count; ++i) {
        seen |= inb(0x1F7);
        clock.pause(1);
    }
    long long took = microsecondsNow() - start;
    std::printf("%d polls (status read + 1 ms pause): %lld ms (status bits seen %02x)\n", count,
                took / 1000, seen);
}

}  // namespace

int main() {
    qz::linux_host::MonotonicClock clock;
    measure(clock, 1, 5000);
    measure(clock, 10, 300);
    measure(clock, 100, 30);
    if (ioperm(0x1F0, 8, 1) == 0) measurePolls(clock, 10000);
    else std::printf("no port access: polls not measured\n");
    return 0;
}
