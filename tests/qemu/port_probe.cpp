// A small guest-side tool for the emulator harness: asks for the two IDE
// command blocks, resets each of the four positions the way the flasher
// does, and measures how long 1 ms pauses really last under emulation.
// It prints what it saw and exits 0 when it could reach the ports.
#include <sys/io.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct Position {
    const char* name;
    unsigned short base;
    unsigned char select;
};

constexpr Position positions[] = {
    {"secondary master", 0x170, 0xA0},
    {"secondary slave", 0x170, 0xB0},
    {"primary master", 0x1F0, 0xA0},
    {"primary slave", 0x1F0, 0xB0},
};

long long nowNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void pauseUntil(long long deadline) {
    timespec t{static_cast<time_t>(deadline / 1000000000LL), static_cast<long>(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

void pauseMilliseconds(int milliseconds) {
    pauseUntil(nowNanoseconds() + milliseconds * 1000000LL);
}

// DEVICE RESET, then up to 100 reads of byte count high 10 ms apart.
void probe(const Position& p) {
    outb(p.select, p.base + 6);
    outb(0x08, p.base + 7);
    for (int poll = 1; poll <= 100; ++poll) {
        pauseMilliseconds(10);
        unsigned char high = inb(p.base + 5);
        if (high == 0xEB) {
            std::printf("%-16s answers after %d polls: bytecount %02x%02x status %02x\n", p.name, poll,
                        high, inb(p.base + 4), inb(p.base + 7));
            return;
        }
    }
    std::printf("%-16s no answer: bytecount %02x%02x status %02x\n", p.name, inb(p.base + 5),
                inb(p.base + 4), inb(p.base + 7));
}

void measurePauses(int count) {
    long long start = nowNanoseconds();
    for (int i = 0; i < count; ++i) pauseMilliseconds(1);
    long long total = nowNanoseconds() - start;
    std::printf("%d pauses of 1 ms took %lld us: %lld us each\n", count, total / 1000, total / 1000 / count);
}

}  // namespace

int main() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (ioperm(0x170, 8, 1) != 0 || ioperm(0x1F0, 8, 1) != 0) {
        std::printf("port access refused: %s\n", std::strerror(errno));
        return 5;
    }
    std::printf("status 0x177 %02x, 0x1f7 %02x\n", inb(0x177), inb(0x1F7));
    for (const Position& p : positions) probe(p);
    measurePauses(1000);
    return 0;
}
