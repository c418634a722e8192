// The hostile-drive campaign: thousands of seeds over every scenario, each
// run checked for the invariants that no drive, however broken, may break.
// QZ_CAMPAIGN_SEEDS sets the number of seeds (each runs every scenario).
//
// The seeds are dealt out to shards, each a test of its own, so that the
// test runner spreads the campaign over the cores it has. Each shard prints
// its figures; scripts/test.sh adds them up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/hostile_campaign.h"
#include "support/hostile_invariants.h"

namespace qz::test {
namespace {

// Enough shards that a 2-core machine keeps both busy to the end, few
// enough that each still holds the 100 seeds it needs to meet every end of
// the run (checked below).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t defaultSeeds = 250;  // the sanitizers make each run some ten times slower
constexpr unsigned campaignShards = 2;
#else
constexpr std::uint64_t defaultSeeds = 2000;
constexpr unsigned campaignShards = 16;
#endif

std::uint64_t seedCount() {
    const char* text = std::getenv("QZ_CAMPAIGN_SEEDS");
    if (text != nullptr && std::atoll(text) > 0) return static_cast<std::uint64_t>(std::atoll(text));
    return defaultSeeds;
}

struct Tally {
    std::uint64_t runs = 0;
    std::uint64_t failedRuns = 0;
    std::uint64_t bentReads = 0;
    std::uint64_t longestMs = 0;
    std::map<int, std::uint64_t> exitCodes;
    std::map<std::string, std::map<int, std::uint64_t>> byScenario;
    std::vector<std::string> firstFailures;
};

void printTally(const Tally& tally, unsigned shard, const std::vector<std::uint64_t>& seeds, std::size_t scenarios) {
    std::printf("hostile campaign: shard %u of %u: %zu seeds run (%llu to %llu, every %uth), %zu scenarios, %llu runs, "
                "%llu reads bent, longest run %llu ms of %llu allowed\n",
                shard + 1, campaignShards, seeds.size(),
                static_cast<unsigned long long>(seeds.empty() ? 0 : seeds.front()),
                static_cast<unsigned long long>(seeds.empty() ? 0 : seeds.back()), campaignShards, scenarios,
                static_cast<unsigned long long>(tally.runs), static_cast<unsigned long long>(tally.bentReads),
                static_cast<unsigned long long>(tally.longestMs), static_cast<unsigned long long>(longestRunMs()));
    std::printf("exit codes:");
    for (const auto& [code, count] : tally.exitCodes) std::printf(" %d: %llu", code, static_cast<unsigned long long>(count));
    std::printf("\n");
    for (const auto& [name, codes] : tally.byScenario) {
        std::printf("  %-28s", name.c_str());
        for (const auto& [code, count] : codes) std::printf(" %d: %llu", code, static_cast<unsigned long long>(count));
        std::printf("\n");
    }
    std::printf("invariant failures: %llu\n", static_cast<unsigned long long>(tally.failedRuns));
}

class HostileCampaign : public testing::TestWithParam<unsigned> {};

TEST_P(HostileCampaign, EveryRunKeepsTheInvariants) {
    const unsigned shard = GetParam();
    const std::vector<CampaignScenario> scenarios = campaignScenarios();
    const std::uint64_t seeds = seedCount();
    const std::vector<std::uint64_t> mine = shardSeeds(seeds, shard, campaignShards);
    Tally tally;
    for (const std::uint64_t seed : mine) {
        for (const CampaignScenario& s : scenarios) {
            const CampaignRun run = runCampaignCase(s, seed);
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
    }
    printTally(tally, shard, mine, scenarios.size());

    for (const std::string& f : tally.firstFailures) ADD_FAILURE() << f;
    EXPECT_EQ(tally.failedRuns, 0u);
    EXPECT_EQ(tally.runs, mine.size() * scenarios.size());
    if (mine.empty()) return;  // fewer seeds than shards
    // A campaign that never meets trouble, or never gets through, proves
    // nothing: every end of the run must come up, in every shard of 100
    // seeds or more (fewer, as a small QZ_CAMPAIGN_SEEDS gives, may miss
    // the rarest end, a verify error, by chance).
    EXPECT_GT(tally.bentReads, 0u);
    if (mine.size() >= 100) {
        for (int code : {0, 1, 6, 8}) EXPECT_GT(tally.exitCodes[code], 0u) << "no run ended with " << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, HostileCampaign, testing::Range(0u, campaignShards));

// The shards together are the campaign as one test ran it: every seed from
// 1 to the count, once, whatever the count.
TEST(HostileCampaignShards, TogetherTheyRunEverySeedOnce) {
    struct Case {
        std::uint64_t seeds;
        unsigned shards;
    };
    for (const Case c : {Case{2000, 16}, Case{250, 16}, Case{17, 16}, Case{15, 16}, Case{1, 16}, Case{5, 1}}) {
        std::vector<std::uint64_t> all;
        for (unsigned shard = 0; shard < c.shards; ++shard) {
            const std::vector<std::uint64_t> mine = shardSeeds(c.seeds, shard, c.shards);
            all.insert(all.end(), mine.begin(), mine.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<std::uint64_t> expected;
        for (std::uint64_t seed = 1; seed <= c.seeds; ++seed) expected.push_back(seed);
        EXPECT_EQ(all, expected) << c.seeds << " seeds in " << c.shards << " shards";
        EXPECT_TRUE(shardSeeds(c.seeds, c.shards, c.shards).empty()) << "a shard past the last";
    }
}

}  // namespace
}  // namespace qz::test
