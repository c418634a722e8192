// The invariants the campaign and the whole-run fuzzer check: sound runs
// pass, and each kind of breach is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/host/host_image.h"
#include "support/hostile_invariants.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

// Builds the record checkRun examines from the simulator's trace. The record points to the
// simulator's screen instead of copying it, so the SimRun must outlive the record, and a later
// change to the screen is seen through it.
RunRecord recordOf(SimRun& sim, int code) {
    RunRecord run;
    run.exitCode = code;
    run.endMs = sim.machine.clock().now();
    for (const sim::TraceEvent& e : sim.trace.accesses()) {
        const bool wide = e.op == sim::TraceOp::in16 || e.op == sim::TraceOp::out16;
        run.accesses.push_back({e.ms, sim::isWrite(e.op), static_cast<std::uint8_t>(wide ? 16 : 8), e.port,
                                static_cast<std::uint16_t>(e.value)});
    }
    // first starts one past the end, meaning that no data word was found; std::min then keeps the
    // earliest 16-bit write, while last simply follows the latest.
    std::size_t first = run.accesses.size(), last = 0;
    for (std::size_t i = 0; i < run.accesses.size(); ++i) {
        if (run.accesses[i].write && run.accesses[i].width == 16) {
            first = std::min(first, i);
            last = i;
        }
    }
    // The hold is derived from the trace, not observed: one hold at the first data word and one
    // release just past the last. Both are indices into accesses, so 26,624 words starting at
    // index 40 give a hold at 40 and a release at 26664. A run that wrote no data words gets
    // neither.
    if (first < run.accesses.size()) {
        run.holds = {first};
        run.releases = {last + 1};
    }
    run.screen = &sim.screen;
    // 61440 is the image's full length, so no byte counts as unreadable and the expected block
    // carries its proper sum word.
    run.expectedBlock = blockFor(sim::sampleImage("2.10"), 61440);
    run.imageOpenAtEnd = sim.files.isOpen();
    return run;
}

// No failures give an empty string, so a comparison with "" passes on a sound run and prints every
// failure line otherwise.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(HostileInvariants, SoundRunsPass) {
    for (const auto& [setup, fault, code] :
         std::vector<std::tuple<sim::MachineSetup, sim::Fault, int>>{
             {sim::MachineSetup::qzAt(sim::Position::primaryMaster), sim::Fault::none, 0},
             {sim::MachineSetup::bootLoader(), sim::Fault::none, 0},
             {sim::MachineSetup{}, sim::Fault::none, 1},
             {sim::MachineSetup::qzAt(sim::Position::secondarySlave), sim::Fault::identify, 1},
             {sim::MachineSetup::qzAt(sim::Position::primarySlave), sim::Fault::writing, 8},
             {sim::MachineSetup::qzAt(sim::Position::primaryMaster), sim::Fault::start2, 8},
             {sim::MachineSetup::qzAt(sim::Position::primaryMaster), sim::Fault::verifyIdentify, 6}}) {
        // The table's rows are const, so the fault goes into a copy. It is set at every position,
        // which saves working out where each row has its drive.
        sim::MachineSetup s = setup;
        for (sim::PositionSetup& p : s.positions) p.qz.fault = fault;
        SimRun sim(s);
        const int exit = sim.run();
        ASSERT_EQ(exit, code) << sim::faultName(fault);
        EXPECT_EQ(joined(checkRun(recordOf(sim, exit))), "") << sim::faultName(fault);
    }
}

// One deliberate breach of a sound run. make is given the SimRun as well as the record because
// screen breaches are made on the simulator's screen, which the record only points to.
struct Breach {
    const char* name;
    int exitCode;  // of the sound run the breach is made in
    std::function<void(RunRecord&, SimRun&)> make;
    const char* named;  // a part of the failure line it must give
};

std::ostream& operator<<(std::ostream& out, const Breach& b) { return out << b.name; }

class Breaches : public ::testing::TestWithParam<Breach> {};

TEST_P(Breaches, AreNamed) {
    const Breach& b = GetParam();
    sim::QzDriveSetup drive;
    // The sound run ends with 0, or with 8 through this fault. A breach asking for another exit
    // code stops at the assertion below until a fault is chosen for it here.
    if (b.exitCode == 8) drive.fault = sim::Fault::verify;
    SimRun sim(sim::MachineSetup::qzAt(sim::Position::primaryMaster, drive));
    const int exit = sim.run();
    ASSERT_EQ(exit, b.exitCode);
    RunRecord run = recordOf(sim, exit);
    // The untouched record must pass first; otherwise a failure found later might not come from
    // the breach.
    ASSERT_EQ(joined(checkRun(run)), "");
    b.make(run, sim);
    const std::string failures = joined(checkRun(run));
    // Only a part of the text is looked for, because one breach may cause several failure lines.
    EXPECT_NE(failures.find(b.named), std::string::npos) << "wanted \"" << b.named << "\", got:\n" << failures;
}

// Gives the number of accesses when there is no 16-bit write. The breaches below use the result as
// an index without checking it, so they need a sound run that sent its block.
std::size_t firstDataWrite(const RunRecord& run) {
    for (std::size_t i = 0; i < run.accesses.size(); ++i)
        if (run.accesses[i].write && run.accesses[i].width == 16) return i;
    return run.accesses.size();
}

// Accesses are written as time, write or read, width in bits, port and value. Inserting or erasing
// one shifts those after it but leaves holds and releases as they were, which may add failure
// lines beside the wanted one. Offsets from firstDataWrite count data words from 0: + 26623 is the
// last of the 26,624, and an insertion at + 9 splits the block after nine words. Names must be
// letters, digits or underscores, as they become test names.
INSTANTIATE_TEST_SUITE_P(
    Hardening, Breaches,
    ::testing::Values(
        Breach{"writeAfterTheEnd", 0, [](RunRecord& r, SimRun&) { r.accesses.push_back({0, true, 8, 0x1F6, 0xA0}); },
               "a write after the identification that ends the run"},
        Breach{"identifyAfterAFailedDownload", 8,
               [](RunRecord& r, SimRun&) { r.accesses.push_back({0, true, 8, 0x1F7, 0xA1}); },
               "an identification after the download failed"},
        Breach{"commandBeforeTheProbe", 0,
               [](RunRecord& r, SimRun&) { r.accesses.insert(r.accesses.begin() + 1, {0, true, 8, 0x177, 0x35}); },
               "the download began without the probe"},
        Breach{"deviceControlTouched", 0, [](RunRecord& r, SimRun&) { r.accesses.insert(r.accesses.begin() + 5, {0, false, 8, 0x3F6, 0}); },
               "outside the two command blocks"},
        Breach{"statusReadAsAWord", 0, [](RunRecord& r, SimRun&) { r.accesses.insert(r.accesses.begin() + 5, {0, false, 16, 0x177, 0}); },
               "wrong width"},
        Breach{"tooLong", 0, [](RunRecord& r, SimRun&) { r.endMs = longestRunMs() + 1; }, "longer than all its waits"},
        Breach{"tooManyAccesses", 0,
               [](RunRecord& r, SimRun&) { r.accesses.insert(r.accesses.begin() + 3, mostAccesses(), {0, false, 8, 0x175, 0}); },
               "more than all its polls"},
        Breach{"wrongDataWord", 0, [](RunRecord& r, SimRun&) { r.accesses[firstDataWrite(r) + 100].value ^= 1; },
               "data word 100"},
        Breach{"blockCutShort", 8,
               [](RunRecord& r, SimRun&) { r.accesses.erase(r.accesses.begin() + static_cast<long>(firstDataWrite(r)) + 26623); },
               "cut short"},
        Breach{"blockBrokenUp", 8,
               [](RunRecord& r, SimRun&) { r.accesses.insert(r.accesses.begin() + static_cast<long>(firstDataWrite(r)) + 9, {0, false, 8, 0x1F7, 0x58}); },
               "broken up"},
        Breach{"unheldBlock", 0, [](RunRecord& r, SimRun&) { r.holds.clear(); r.releases.clear(); },
               "interruptions held"},
        Breach{"strangeExitCode", 0, [](RunRecord& r, SimRun&) { r.exitCode = 3; }, "is not one the update sequence has"},
        Breach{"failureClaimedAfterSuccess", 0, [](RunRecord& r, SimRun&) { r.exitCode = 8; }, "Error3"},
        Breach{"cellBelowTheBox", 0,
               [](RunRecord&, SimRun& s) { s.screen.setCell(40, 25, Cell{'x', 0x07}); }, "cell (40,25) outside the layout"},
        Breach{"cellBesideTheTable", 8,
               [](RunRecord&, SimRun& s) { s.screen.setCell(76, 10, Cell{' ', 0x1E}); }, "cell (76,10) outside the layout"},
        Breach{"cursorLeftHidden", 0, [](RunRecord&, SimRun& s) { s.screen.hideCursor(); }, "cursor"},
        Breach{"imageLeftOpen", 8, [](RunRecord& r, SimRun&) { r.imageOpenAtEnd = true; }, "still open"}),
    [](const ::testing::TestParamInfo<Breach>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::test
