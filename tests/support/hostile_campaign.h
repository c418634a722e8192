// The hostile-drive campaign: every scenario of the simulated machine, run
// once per seed with a hostile device in front of each position, and every
// run checked against the invariants of hostile_invariants.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace qz::test {

struct CampaignScenario {
    std::string name;
    sim::MachineSetup setup;
    bool redirected = false;  // standard output to a file
    bool escape = false;      // the operator presses Esc at a time the seed picks
    bool failingRead = false; // the image fails at a byte the seed picks
    bool shrunk = false;      // the image is cut short after its length was taken
};

// The scenarios: the drive at each position, in boot-loader mode, behind
// other devices, with each of the drive's faults, with Esc, with a broken
// image and with redirected output.
std::vector<CampaignScenario> campaignScenarios();

struct CampaignRun {
    int exitCode = -1;
    std::uint64_t endMs = 0;
    std::uint32_t bentReads = 0;
    std::vector<std::string> failures;  // invariants that did not hold
};

CampaignRun runCampaignCase(const CampaignScenario& scenario, std::uint64_t seed);

// The campaign is cut into shards that the test runner runs side by side:
// seed s (from 1) belongs to shard (s - 1) % shards, and each shard runs
// every scenario for each of its seeds. Together they run every seed once.
std::vector<std::uint64_t> shardSeeds(std::uint64_t seeds, unsigned shard, unsigned shards);

}  // namespace qz::test
