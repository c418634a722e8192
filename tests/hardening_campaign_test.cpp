// The hostile-drive campaign: thousands of seeds over every scenario, each
// run checked for the invariants that no drive, however broken, may break.
// QZ_CAMPAIGN_SEEDS sets the number of seeds (each runs every scenario).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/hostile_campaign.h"
#include "support/hostile_invariants.h"

namespace qz::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t defaultSeeds = 250;  // the sanitizers make each run some ten times slower
#else
constexpr std::uint64_t defaultSeeds = 2000;
#endif

// Unset, non-numeric, zero and negative values all fall back to the default, since atoll gives 0
// for text that does not begin with a number.
std::uint64_t seedCount() {
    const char* text = std::getenv("QZ_CAMPAIGN_SEEDS");
    if (text != nullptr && std::atoll(text) > 0) return static_cast<std::uint64_t>(std::atoll(text));
    return defaultSeeds;
}

// Shared by all the workers, which change it only while holding the lock; once they are joined,
// the test reads it without the lock.
struct Tally {
    std::mutex lock;
    std::uint64_t runs = 0;
    std::uint64_t failedRuns = 0;
    std::uint64_t bentReads = 0;
    std::uint64_t longestMs = 0;
    std::map<int, std::uint64_t> exitCodes;
    std::map<std::string, std::map<int, std::uint64_t>> byScenario;
    // Holds at most ten entries, in the order the runs finished, so with several threads the
    // selection can differ from one campaign to the next.
    std::vector<std::string> firstFailures;
};

TEST(HostileCampaign, EveryRunKeepsTheInvariants) {
    const std::vector<CampaignScenario> scenarios = campaignScenarios();
    const std::uint64_t seeds = seedCount();
    const std::uint64_t total = seeds * scenarios.size();
    Tally tally;
    std::atomic<std::uint64_t> next{0};
    auto work = [&] {
        // The atomic counter hands each index to exactly one worker, so no run is repeated or
        // skipped. With no scenarios total is 0 and the body, with its division by the scenario
        // count, is never entered.
        for (std::uint64_t i = next++; i < total; i = next++) {
            const CampaignScenario& s = scenarios[i % scenarios.size()];
            // Seeds start at 1 and advance after a full round of scenarios: with 3 scenarios,
            // index 7 is scenario 1 with seed 3.
            const std::uint64_t seed = i / scenarios.size() + 1;
            const CampaignRun run = runCampaignCase(s, seed);
            // Taken only after the run has ended, so the runs themselves go on in parallel and
            // just the counting is serialised.
            std::lock_guard<std::mutex> guard(tally.lock);
            ++tally.runs;
            tally.bentReads += run.bentReads;
            tally.longestMs = std::max(tally.longestMs, run.endMs);
            ++tally.exitCodes[run.exitCode];
            ++tally.byScenario[s.name][run.exitCode];
            if (run.failures.empty()) continue;
            ++tally.failedRuns;
            if (tally.firstFailures.size() < 10)
                tally.firstFailures.push_back(s.name + ", seed " + std::to_string(seed) + ": " + run.failures.front());
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the lower bound then still
    // leaves one worker.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();

    std::printf("hostile campaign: %llu seeds run, %zu scenarios, %llu runs, %llu reads bent, longest run %llu ms "
                "of %llu allowed\n",
                static_cast<unsigned long long>(seeds), scenarios.size(), static_cast<unsigned long long>(tally.runs),
                static_cast<unsigned long long>(tally.bentReads), static_cast<unsigned long long>(tally.longestMs),
                static_cast<unsigned long long>(longestRunMs()));
    std::printf("exit codes:");
    for (const auto& [code, count] : tally.exitCodes) std::printf(" %d: %llu", code, static_cast<unsigned long long>(count));
    std::printf("\n");
    for (const auto& [name, codes] : tally.byScenario) {
        std::printf("  %-28s", name.c_str());
        for (const auto& [code, count] : codes) std::printf(" %d: %llu", code, static_cast<unsigned long long>(count));
        std::printf("\n");
    }
    std::printf("invariant failures: %llu\n", static_cast<unsigned long long>(tally.failedRuns));
    for (const std::string& f : tally.firstFailures) ADD_FAILURE() << f;
    EXPECT_EQ(tally.failedRuns, 0u);
    // Catches runs that were lost or counted twice, which the failure count alone would not show.
    EXPECT_EQ(tally.runs, total);
    // A campaign that never meets trouble, or never gets through, proves
    // nothing: every end of the run must come up.
    EXPECT_GT(tally.bentReads, 0u);
    // A short campaign may miss some of these exit codes by chance, so they are required only from
    // 100 seeds up. Indexing the map gives 0 for a code that never came up, which fails the check.
    if (seeds >= 100) {
        for (int code : {0, 1, 6, 8}) EXPECT_GT(tally.exitCodes[code], 0u) << "no run ended with " << code;
    }
}

}  // namespace
}  // namespace qz::test
