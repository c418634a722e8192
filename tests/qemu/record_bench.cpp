// Benchmark of recording (--record): what the recorder adds to a poll of
// the program (a select, a status read, then a pause of 1 ms, whose entry
// and the one write() of what gathered go before the wait), measured on
// the clock the programs use. Built by scripts/bench.sh for the host; in
// the emulator test guest it is the same code.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "recording/recorder.h"

namespace {

long long nanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "bench.rec";
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    constexpr int polls = 20000;
    qz::record::MonotonicTime time;
    qz::record::Recorder recorder(fd, time);
    recorder.header("program", "qzload bench linux");
    std::vector<long long> costs;
    costs.reserve(polls);
    for (int i = 0; i < polls; ++i) {
        const long long start = nanoseconds();
        recorder.access(qz::record::EntryKind::out8, 0x1F6, 0xA0);
        recorder.access(qz::record::EntryKind::in8, 0x1F7, 0x80);
        recorder.pause(1);
        costs.push_back(nanoseconds() - start);
    }
    const auto writes = recorder.figures().writes;
    // The data block: each word's entry goes into the run's count and hash,
    // and nothing is written until the block has gone.
    recorder.stage(qz::RunStage::awaitingBlock);
    const auto writesBefore = recorder.figures().writes;
    // The waits before the block (the data request): entries kept in memory.
    const long long heldStart = nanoseconds();
    for (int i = 0; i < polls; ++i) {
        recorder.access(qz::record::EntryKind::out8, 0x1F6, 0xA0);
        recorder.access(qz::record::EntryKind::in8, 0x1F7, 0x80);
        recorder.pause(1);
    }
    const long long heldNs = nanoseconds() - heldStart;
    const long long blockStart = nanoseconds();
    for (std::uint16_t word = 0; word < 26624; ++word) recorder.access(qz::record::EntryKind::out16, 0x1F0, word);
    const long long blockNs = nanoseconds() - blockStart;
    const auto blockWrites = recorder.figures().writes - writesBefore;
    recorder.stage(qz::RunStage::blockSent);
    recorder.end(0, "bench");
    std::sort(costs.begin(), costs.end());
    long long total = 0;
    for (long long c : costs) total += c;
    auto at = [&](double share) { return costs[std::size_t(share * double(polls - 1))] / 1000.0; };
    std::printf("recording a poll (2 accesses, a pause and its write) x %d: mean %.2f us, median %.2f, "
                "99th %.2f, longest %.2f; %.3f writes a pause\n",
                polls, double(total) / polls / 1000.0, at(0.5), at(0.99), costs.back() / 1000.0,
                double(writes) / polls);
    std::printf("recording a poll awaiting the block (kept in memory) x %d: mean %.3f us\n", polls,
                double(heldNs) / polls / 1000.0);
    std::printf("recording the data block's 26,624 words: %.2f ms in all, %.1f ns a word; %llu writes inside it\n",
                double(blockNs) / 1e6, double(blockNs) / 26624, static_cast<unsigned long long>(blockWrites));
    unlink(path.c_str());
    return 0;
}
