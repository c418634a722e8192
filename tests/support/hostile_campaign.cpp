#include "support/hostile_campaign.h"

#include <memory>

#include "run/qzload.h"
#include "sim/console/captured_output.h"
#include "sim/host/host_image.h"
#include "sim/faults/hostile_device.h"
#include "sim/console/memory_screen.h"
#include "support/hostile_invariants.h"
#include "support/memory_files.h"

namespace qz::test {

namespace {

// Keeps the port accesses of the trace as the invariants read them.
class AccessRecorder final : public sim::TraceSink {
public:
    explicit AccessRecorder(RunRecord& run) : run_(run) {}
    void event(const sim::TraceEvent& e) override {
        if (!sim::isPortAccess(e.op)) return;
        const bool wide = e.op == sim::TraceOp::in16 || e.op == sim::TraceOp::out16;
        run_.accesses.push_back(
            {e.ms, sim::isWrite(e.op), static_cast<std::uint8_t>(wide ? 16 : 8), e.port, static_cast<std::uint16_t>(e.value)});
    }

private:
    RunRecord& run_;
};

// Notes each hold and release as the count of accesses recorded so far, which is the index of the
// next access. A hold noted as 900 covers access 900 onwards; a release noted as 27524 comes after
// access 27523.
class RecordedInterruptions final : public Interruptions {
public:
    explicit RecordedInterruptions(RunRecord& run) : run_(run) {}
    void hold() override { run_.holds.push_back(run_.accesses.size()); }
    void release() override { run_.releases.push_back(run_.accesses.size()); }

private:
    RunRecord& run_;
};

class Granted final : public PortAccess {
public:
    int acquire() override { return 0; }
};

// Turns seed and salt into a repeatable number; the unsigned arithmetic wraps. Each choice in a
// run has its own salt (p, 100 + p, 7 to 12), as a shared one would tie two choices together.
std::uint64_t mix(std::uint64_t seed, std::uint64_t salt) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + salt;
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ull;
    return z ^ (z >> 29);
}

CampaignScenario scenario(std::string name, const sim::MachineSetup& setup) {
    CampaignScenario s;
    s.name = std::move(name);
    s.setup = setup;
    return s;
}

}  // namespace

std::vector<CampaignScenario> campaignScenarios() {
    using sim::Position;
    std::vector<CampaignScenario> list;
    for (Position p : {Position::primaryMaster, Position::primarySlave, Position::secondaryMaster,
                       Position::secondarySlave})
        list.push_back(scenario(std::string("qz at ") + sim::positionName(p), sim::MachineSetup::qzAt(p)));
    list.push_back(scenario("boot loader", sim::MachineSetup::bootLoader()));

    // The extra drive sits at the secondary master, which the probe tries before the primary
    // master that holds the drive under test.
    sim::MachineSetup cdromFirst = sim::MachineSetup::qzAt(Position::primaryMaster);
    cdromFirst.at(Position::secondaryMaster).kind = sim::DeviceKind::cdrom;
    list.push_back(scenario("another cd-rom probed first", cdromFirst));
    sim::MachineSetup diskMaster = sim::MachineSetup::qzAt(Position::primarySlave);
    diskMaster.at(Position::primaryMaster).kind = sim::DeviceKind::disk;
    list.push_back(scenario("a disk as master", diskMaster));
    list.push_back(scenario("empty bus", sim::MachineSetup{}));

    for (std::uint8_t i = 0; i < sim::faultCount; ++i) {
        const sim::FaultInfo& fault = sim::faultTable[i];
        if (fault.fault == sim::Fault::none) continue;
        sim::QzDriveSetup drive;
        drive.fault = fault.fault;
        list.push_back(scenario(std::string("fault ") + fault.name, sim::MachineSetup::qzAt(Position::primaryMaster, drive)));
    }

    CampaignScenario esc = scenario("esc", sim::MachineSetup::qzAt(Position::primaryMaster));
    esc.escape = true;
    list.push_back(esc);
    CampaignScenario bootEsc = scenario("boot loader, esc", sim::MachineSetup::bootLoader());
    bootEsc.escape = true;
    list.push_back(bootEsc);
    CampaignScenario failing = scenario("image read fails", sim::MachineSetup::qzAt(Position::primaryMaster));
    failing.failingRead = true;
    list.push_back(failing);
    CampaignScenario shrunk = scenario("image shrinks", sim::MachineSetup::bootLoader());
    shrunk.shrunk = true;
    list.push_back(shrunk);
    CampaignScenario redirected = scenario("output redirected", sim::MachineSetup::qzAt(Position::secondarySlave));
    redirected.redirected = true;
    list.push_back(redirected);
    return list;
}

namespace {

// A run records some tens of thousands of accesses: the record's storage
// is kept from one run to the next, so that each does not grow it again
// from nothing (a good part of the campaign's time otherwise).
std::vector<BusAccess>& keptAccesses() {
    thread_local std::vector<BusAccess> kept;
    return kept;
}

// A seed's image, and the block its data phase must send, are the same in
// every scenario: made once for the scenarios of a seed in a row.
struct SeedImage {
    std::uint64_t seed = 0;
    std::vector<std::uint8_t> image;
    std::vector<std::uint16_t> wholeBlock;
};

const SeedImage& seedImage(std::uint64_t seed) {
    thread_local SeedImage made;
    // The empty test matters for a first call with seed 0, which equals the initial seed although
    // nothing has been made yet. The returned reference keeps its contents until this thread asks
    // for another seed.
    if (made.seed != seed || made.image.empty()) {
        made.seed = seed;
        made.image = sim::sampleImage("2.10", static_cast<std::uint32_t>(seed));
        made.wholeBlock = blockFor(made.image, made.image.size());
    }
    return made;
}

}  // namespace

CampaignRun runCampaignCase(const CampaignScenario& s, std::uint64_t seed) {
    RunRecord run;
    // Swapping and then clearing keeps the capacity and drops the last run's accesses. The swap at
    // the end hands the storage back, after checkRun has read it; a return in between would lose
    // it.
    run.accesses.swap(keptAccesses());
    run.accesses.clear();
    sim::Machine machine(s.setup);
    AccessRecorder recorder(run);
    machine.setTrace(&recorder);

    // A hostile device before every device; at an empty position now and
    // then one that answers with nothing behind it.
    const sim::HostileProfile profile = sim::HostileProfile::fromSeed(seed);
    // The bus is given bare pointers, so this vector has to keep the devices alive through the
    // run. unique_ptr keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<sim::HostileDevice>> hostile;
    for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
        const auto position = static_cast<sim::Position>(p);
        sim::Device* inner = machine.bus().device(sim::channelOf(position), sim::slotOf(position));
        // A device of the scenario is always wrapped; an empty position gets a hostile device when
        // the number divides by 4, about one time in four.
        if (inner == nullptr && mix(seed, 100 + p) % 4 != 0) continue;
        hostile.push_back(std::make_unique<sim::HostileDevice>(machine.clock(), inner, mix(seed, p), profile));
        machine.bus().attach(sim::channelOf(position), sim::slotOf(position), hostile.back().get());
    }

    const SeedImage& made = seedImage(seed);
    const std::vector<std::uint8_t>& image = made.image;
    std::size_t failAt = image.size();
    MemoryFiles files;
    MemoryFile file(image);
    if (s.failingRead) {
        // Gives 0 to 53249. The payload is 53246 bytes, so a failure at 53246 or later comes after
        // the bytes the block needs, and the expected block stays that of a good image.
        failAt = mix(seed, 7) % 53250;
        file.failAt = failAt;
    }
    if (s.shrunk) {
        failAt = mix(seed, 8) % 53250;
        // The length is taken before the cut, so the file reports more bytes than it can give.
        file.reportedLength = static_cast<std::uint32_t>(image.size());
        file.bytes.resize(failAt);
    }
    files.files["FW.QZF"] = file;
    if (s.escape) machine.keyboard().add(mix(seed, 9) % 160000, Keyboard::esc);

    sim::MemoryScreenSetup screenSetup;
    // The attribute may be any of 0 to 255, top bit included; checkScreen expects that bit to be
    // gone from the cells after the run.
    screenSetup.fill = Cell{' ', static_cast<std::uint8_t>(mix(seed, 10) & 0xFF)};
    screenSetup.cursorX = 1 + static_cast<int>(mix(seed, 11) % 80);
    screenSetup.cursorY = 1 + static_cast<int>(mix(seed, 12) % 25);
    sim::MemoryScreen screen(screenSetup);
    sim::CapturedOutput output(!s.redirected);
    RecordedInterruptions interruptions(run);
    Granted access;
    Platform platform{machine.bus(), machine.clock(), screen, output, machine.keyboard(), files, interruptions, access};

    const char* argv[] = {"QZLOAD", "fw", nullptr};
    run.exitCode = runQzload(2, argv, platform);
    run.endMs = machine.clock().now();
    run.screen = &screen;
    run.startFill = screenSetup.fill;
    // failAt still equal to the image's size means that no fault was set, and the cached block
    // serves.
    run.expectedBlock = failAt == image.size() ? made.wholeBlock : blockFor(image, failAt);
    run.imageOpenAtEnd = files.isOpen();

    CampaignRun result;
    result.exitCode = run.exitCode;
    result.endMs = run.endMs;
    for (const auto& h : hostile) result.bentReads += h->counts().bent;
    result.failures = checkRun(run);
    if (machine.bus().stray().happened) result.failures.push_back("the bus noted a stray access");
    if (machine.bus().oddWidth().happened) result.failures.push_back("the bus noted an access of the wrong width");
    if (!output.writtenToConsole().empty()) result.failures.push_back("bytes sent to the console's file");
    run.accesses.swap(keptAccesses());
    return result;
}

// With 10 seeds and 4 shards, shard 1 gets 2, 6 and 10. Zero shards, or a shard number out of
// range, gives an empty list.
std::vector<std::uint64_t> shardSeeds(std::uint64_t seeds, unsigned shard, unsigned shards) {
    std::vector<std::uint64_t> mine;
    if (shards == 0 || shard >= shards) return mine;
    for (std::uint64_t seed = shard + 1; seed <= seeds; seed += shards) mine.push_back(seed);
    return mine;
}

}  // namespace qz::test
