// The drive on a PCI IDE controller in native mode, on the simulated
// machine: which channels are looked at and in what order, what is left
// alone and why, what a native channel's drive goes through, and that a PC
// whose legacy channels answer sees nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/native_channels.h"
#include "run/qzinfo.h"
#include "sim/faults/hostile_device.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

using sim::DeviceKind;
using sim::MachineSetup;
using sim::PciFunctionSetup;
using sim::Position;

// A native-mode controller at 00:DEV.0 with its primary task file at
// `primary` and its secondary at `secondary` (I/O BARs), I/O space on.
PciFunctionSetup nativeController(std::uint8_t device, std::uint16_t primary, std::uint16_t secondary,
                                  std::uint8_t bus = 0) {
    PciFunctionSetup f;
    f.address = {bus, device, 0};
    f.classCode = 0x01018F;
    f.bars[0] = primary | 1u;
    f.bars[1] = (primary + 0x10u) | 1u;
    f.bars[2] = secondary | 1u;
    f.bars[3] = (secondary + 0x10u) | 1u;
    return f;
}

MachineSetup qzOnNative(Position position = Position::primaryMaster, sim::Fault fault = sim::Fault::none) {
    MachineSetup setup;
    sim::PciControllerSetup* card = setup.addController(nativeController(5, 0x1000, 0x1020));
    card->at(position).kind = DeviceKind::qz;
    card->at(position).qz.fault = fault;
    return setup;
}

std::string hex(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Each select the run wrote, as "base:select", in order.
std::vector<std::string> selects(const sim::TraceLog& trace) {
    std::vector<std::string> out;
    for (const sim::TraceEvent& e : trace.events())
        if (sim::isWrite(e.op) && (e.port & 7) == 6) out.push_back(hex(e.port - 6u) + ":" + hex(e.value));
    return out;
}

// Port accesses to the eight ports from `base`.
std::size_t accessesTo(const sim::TraceLog& trace, std::uint16_t base) {
    std::size_t n = 0;
    for (const sim::TraceEvent& e : trace.accesses())
        if (e.port >= base && e.port < base + 8) ++n;
    return n;
}

bool outsideBlocks(const sim::TraceEvent& e, const std::vector<std::uint16_t>& bases) {
    for (const std::uint16_t base : bases)
        if (e.port >= base && e.port < base + 8) return false;
    return true;
}

TEST(NativeChannels, ADriveOnANativeChannelIsFoundIdentifiedFlashedAndIdentifiedAgainThere) {
    SimRun run(qzOnNative());
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.text(56, 10, 18), "00:05.0 PRI MASTER");
    EXPECT_EQ(run.text(56, 12, 18), "QZ-4800A ATAPI CD-");
    sim::QzDrive& drive = run.machine.qz(0, Position::primaryMaster);
    EXPECT_TRUE(drive.updated());
    EXPECT_EQ(drive.identifications(), 2u);
    EXPECT_EQ(drive.download().wordsReceived, 26624u);
    // After the legacy probe, only the native channel's task file: its
    // control block (BAR1 + 2) never, nor any legacy port again.
    const std::size_t firstNative = run.trace.find([](const sim::TraceEvent& e) { return e.port == 0x1006; });
    ASSERT_NE(firstNative, sim::TraceLog::npos);
    for (const sim::TraceEvent& e : run.trace.accesses(firstNative))
        EXPECT_FALSE(outsideBlocks(e, {0x1000})) << sim::formatEvent(e);
    EXPECT_FALSE(run.machine.bus().stray().happened);
}

TEST(NativeChannels, TheScreenNamesEachNativePosition) {
    struct Case {
        PciAddress address;
        std::uint8_t secondary;
        std::uint8_t select;
        const char* label;
    };
    const Case cases[] = {
        {{0x00, 0x05, 0}, 0, 0xA0, "00:05.0 PRI MASTER"},
        {{0x00, 0x05, 0}, 0, 0xB0, "00:05.0 PRI SLAVE"},
        {{0x03, 0x00, 1}, 1, 0xA0, "03:00.1 SEC MASTER"},
        {{0xFF, 0x1F, 7}, 1, 0xB0, "FF:1F.7 SEC SLAVE"},
    };
    for (const Case& c : cases) {
        char label[nativeLabelLength + 1];
        nativeLabel(NativeChannel{c.address, c.secondary, 0x1000}, c.select, label);
        EXPECT_STREQ(label, c.label);
    }
    // As the run shows it, for a slave on a secondary channel.
    SimRun run(qzOnNative(Position::secondarySlave));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.row(10).substr(55, 19), "00:05.0 SEC SLAVE \xB3") << "the field's 18 cells, then its frame";
}

// Controllers placed out of order, on two buses, and a multi-function
// chipset whose IDE function sits at function 1.
TEST(NativeChannels, ChannelsAreProbedInPciOrderPrimaryFirstMasterThenSlave) {
    MachineSetup setup;
    setup.addController(nativeController(0, 0xC000, 0xC020, 2));
    setup.addController(nativeController(9, 0xB000, 0xB020));
    PciFunctionSetup chipset = nativeController(3, 0xA000, 0xA020);
    chipset.address.function = 1;
    setup.addController(chipset);
    SimRun run(setup);
    EXPECT_EQ(run.run(), 1);
    const std::vector<std::string> expected = {
        "170:b0" /* the boot-loader check */, "170:a0",  "170:b0",  "1f0:a0",  "1f0:b0",  "a000:a0", "a000:b0", "a020:a0", "a020:b0",
        "b000:a0", "b000:b0", "b020:a0", "b020:b0", "c000:a0", "c000:b0", "c020:a0", "c020:b0"};
    EXPECT_EQ(selects(run.trace), expected);
    // Each select is followed by DEVICE RESET and 100 reads of byte count
    // high, 10 ms apart, exactly as at a legacy position.
    const auto writes = run.trace.writesTo(0xB007);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, 0x08u);
    EXPECT_EQ(run.trace.accessesTo(0xB005).size(), 200u);
    EXPECT_EQ(run.machine.clock().now(), 16u * 100u * 10u);
    EXPECT_FALSE(run.machine.bus().stray().happened) << "no control block, no other port";
}

TEST(NativeChannels, TheFirstOfTwoDrivesOnTwoControllersIsTakenAndTheOtherLeftAlone) {
    MachineSetup setup;
    setup.addController(nativeController(9, 0xB000, 0xB020))->at(Position::secondaryMaster).kind = DeviceKind::qz;
    setup.addController(nativeController(4, 0xA000, 0xA020))->at(Position::primarySlave).kind = DeviceKind::qz;
    SimRun run(setup);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.text(56, 10, 18), "00:04.0 PRI SLAVE ");
    EXPECT_TRUE(run.machine.qz(1, Position::primarySlave).updated());
    EXPECT_FALSE(run.machine.qz(0, Position::secondaryMaster).updated());
    EXPECT_EQ(accessesTo(run.trace, 0xB000) + accessesTo(run.trace, 0xB020), 0u);

    // The one on the later controller, when it is the only one.
    MachineSetup later;
    later.addController(nativeController(4, 0xA000, 0xA020));
    later.addController(nativeController(9, 0xB000, 0xB020))->at(Position::secondaryMaster).kind = DeviceKind::qz;
    SimRun second(later);
    EXPECT_EQ(second.run(), 0);
    EXPECT_EQ(second.text(56, 10, 18), "00:09.0 SEC MASTER");
}

// A channel the configuration rules out, with a QZ drive on the ports its
// BAR gives (where the simulated bus puts it) or at 0x1000: never touched.
TEST(NativeChannels, ChannelsThatAreNotNativeOrNotReachableAreLeftAlone) {
    struct Case {
        const char* what;
        std::uint32_t classCode;
        std::uint16_t command;
        std::uint32_t bar0;
        ChannelVerdict verdict;
    };
    const Case cases[] = {
        {"legacy mode", 0x01018A, 0x0005, 0x1001, ChannelVerdict::legacyMode},
        {"I/O space off", 0x01018F, 0x0000, 0x1001, ChannelVerdict::ioDisabled},
        {"a memory BAR", 0x01018F, 0x0005, 0xFEB01000, ChannelVerdict::memoryBar},
        {"a zero BAR", 0x01018F, 0x0005, 0x00000000, ChannelVerdict::zeroBar},
        {"an I/O BAR with no address", 0x01018F, 0x0005, 0x00000001, ChannelVerdict::zeroBar},
        {"beyond the port space", 0x01018F, 0x0005, 0x00011001, ChannelVerdict::beyondPorts},
        {"eight ports that would pass 0xFFFF", 0x01018F, 0x0005, 0x0000FFFD, ChannelVerdict::beyondPorts},
        {"an I/O BAR of all ones", 0x01018F, 0x0005, 0xFFFFFFFD, ChannelVerdict::beyondPorts},
        {"at the primary legacy ports", 0x01018F, 0x0005, 0x01F1, ChannelVerdict::atLegacyPorts},
        {"over the secondary legacy ports", 0x01018F, 0x0005, 0x0175, ChannelVerdict::overLegacyPorts},
        {"an AHCI controller", 0x010601, 0x0005, 0x1001, ChannelVerdict::notReached},
    };
    for (const Case& c : cases) {
        MachineSetup setup;
        PciFunctionSetup f = nativeController(5, 0x1000, 0x1020);
        f.classCode = c.classCode;
        f.command = c.command;
        f.bars[0] = c.bar0;
        f.bars[2] = 0;  // the secondary channel: no address either
        sim::PciControllerSetup* card = setup.addController(f);
        if (c.bar0 == 0x1001) card->at(Position::primaryMaster).kind = DeviceKind::qz;
        SimRun run(setup);
        EXPECT_EQ(run.run(), 1) << c.what << ": Error1";
        EXPECT_EQ(run.trace.accesses().size(), 3u + 4u * 102u) << c.what << ": the legacy run, nothing more";
        EXPECT_EQ(accessesTo(run.trace, 0x1000), 0u) << c.what;

        PciIdeSurvey survey;
        surveyPciIde(run.machine.pci(), survey);
        if (c.classCode != 0x01018F && c.classCode != 0x01018A) {
            EXPECT_EQ(survey.controllerCount, 0) << c.what << ": not an IDE controller";
            continue;
        }
        ASSERT_EQ(survey.controllerCount, 1) << c.what;
        EXPECT_EQ(survey.controllers[0].channels[0].verdict, c.verdict) << c.what;
    }
}

// A card at 00:05.0 (and a second at 00:06.0 where its BARs are given)
// with its BAR0 to BAR3 as they read, the QZ drive on the first card at
// the ports the simulated bus decodes for it.
struct Placement {
    const char* what;
    std::uint32_t bars[4];
    std::uint32_t otherBars[4];
    Position drive;
    ChannelVerdict verdict;           // of the drive's channel
    std::vector<std::string> probed;  // the native selects, "base:select", in order
    std::uint16_t otherCommand = 0x0005;
};

MachineSetup placed(const Placement& p) {
    MachineSetup setup;
    PciFunctionSetup card = nativeController(5, 0, 0);
    std::copy(std::begin(p.bars), std::end(p.bars), card.bars);
    setup.addController(card)->at(p.drive).kind = DeviceKind::qz;
    if (p.otherBars[0] != 0) {
        PciFunctionSetup other = nativeController(6, 0, 0);
        std::copy(std::begin(p.otherBars), std::end(p.otherBars), other.bars);
        other.command = p.otherCommand;
        setup.addController(other);
    }
    return setup;
}

// Every access within the legacy task files or a task file named as probed.
void expectOnlyTaskFiles(SimRun& run, const std::vector<std::string>& probed, const char* what) {
    std::vector<std::uint16_t> blocks = {0x1F0, 0x170};
    for (const std::string& select : probed) blocks.push_back(static_cast<std::uint16_t>(std::stoul(select, nullptr, 16)));
    for (const sim::TraceEvent& e : run.trace.accesses())
        if (outsideBlocks(e, blocks)) ADD_FAILURE() << what << ": " << sim::formatEvent(e);
    EXPECT_FALSE(run.machine.bus().stray().happened) << what;
}

// The native positions probed, as "base:select": each select followed by
// DEVICE RESET at a task file other than the legacy ones.
std::vector<std::string> nativeProbes(const sim::TraceLog& trace) {
    std::vector<std::string> out;
    std::string selected;
    for (const sim::TraceEvent& e : trace.events()) {
        if (!sim::isWrite(e.op) || (e.port & ~7u) == 0x1F0 || (e.port & ~7u) == 0x170) continue;
        if ((e.port & 7) == 6) selected = hex(e.port - 6u) + ":" + hex(e.value);
        if ((e.port & 7) == 7 && e.value == 0x08) out.push_back(selected);
    }
    return out;
}

// The three BARs first met on the simulator: the probe wrote the PCI
// configuration data ports, the legacy primary's device control port and
// the floppy controller, and the channel's own control block.
TEST(NativeChannels, ATaskFileOverReservedPortsIsNeverTouched) {
    const Placement cases[] = {
        {"BAR0 reading 0xCF9", {0xCF9, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::pciConfigPorts, {"1020:a0", "1020:b0"}},
        {"BAR0 reading 0x3F1", {0x3F1, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::overLegacyPorts, {"1020:a0", "1020:b0"}},
        {"BAR0 reading 0x100D", {0x100D, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::unaligned, {"1020:a0", "1020:b0"}},
    };
    for (const Placement& c : cases) {
        SimRun run(placed(c));
        EXPECT_EQ(run.run(), 1) << c.what << ": Error1, the drive left alone";
        EXPECT_EQ(nativeProbes(run.trace), c.probed) << c.what;
        expectOnlyTaskFiles(run, c.probed, c.what);
        EXPECT_EQ(run.machine.qz(0, c.drive).identifications(), 0u) << c.what;
        PciIdeSurvey survey;
        surveyPciIde(run.machine.pci(), survey);
        EXPECT_EQ(survey.controllers[0].channels[0].verdict, c.verdict) << c.what;
    }
}

// The edges of each rule, and the blocks of other channels, read before
// any channel is judged: a clash with a later card counts as much as one
// with an earlier card. A drive on a channel that passes is flashed there.
TEST(NativeChannels, ATaskFileIsProbedOnlyWherePortsOfItsOwnLie) {
    const Placement cases[] = {
        {"at 0x0400, the lowest allowed", {0x401, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::answered, {"400:a0"}},
        {"at 0x03F8, below it", {0x3F9, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::lowPorts, {"1020:a0", "1020:b0"}},
        {"over the legacy secondary's control port 0x376", {0x371, 0x1011, 0x1021, 0x1031}, {},
         Position::primaryMaster, ChannelVerdict::overLegacyPorts, {"1020:a0", "1020:b0"}},
        {"over the legacy primary's task file", {0x1F5, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::overLegacyPorts, {"1020:a0", "1020:b0"}},
        {"just below the configuration ports", {0xCF1, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::answered, {"cf0:a0"}},
        {"just above them", {0xD01, 0x1011, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::answered, {"d00:a0"}},
        {"four ports off the multiple of 8", {0x1025, 0x1011, 0x1001, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::unaligned, {"1000:a0", "1000:b0"}},
        {"over its own control block", {0x1001, 0x1005, 0x1021, 0x1031}, {}, Position::primaryMaster,
         ChannelVerdict::overlapsChannel, {"1020:a0", "1020:b0"}},
        {"over the control block of its card's other channel", {0x1001, 0x1011, 0x1021, 0x1005}, {},
         Position::primaryMaster, ChannelVerdict::overlapsChannel, {"1020:a0", "1020:b0"}},
        {"its control block under the other channel's task file", {0x1001, 0x1011, 0x1021, 0x1001}, {},
         Position::secondaryMaster, ChannelVerdict::answered, {"1020:a0"}},
        {"the same task file as a later card's", {0x2001, 0x2011, 0x2021, 0x2031}, {0x2001, 0x3011, 0x3021, 0x3031},
         Position::primaryMaster, ChannelVerdict::overlapsChannel, {"2020:a0", "2020:b0", "3020:a0", "3020:b0"}},
        {"under a later card's control block", {0x2001, 0x2011, 0x2021, 0x2031}, {0x3001, 0x2005, 0x3021, 0x3031},
         Position::primaryMaster, ChannelVerdict::overlapsChannel,
         {"2020:a0", "2020:b0", "3000:a0", "3000:b0", "3020:a0", "3020:b0"}},
        {"a later card's task file over its control block", {0x2001, 0x2011, 0x2021, 0x2031},
         {0x2011, 0x3011, 0x3021, 0x3031}, Position::primaryMaster, ChannelVerdict::answered, {"2000:a0"}},
        {"the same task file as a card with I/O off, which may still decode it", {0x2001, 0x2011, 0x2021, 0x2031},
         {0x2001, 0x3011, 0x3021, 0x3031}, Position::primaryMaster, ChannelVerdict::overlapsChannel,
         {"2020:a0", "2020:b0"}, 0x0000},
    };
    for (const Placement& c : cases) {
        SimRun run(placed(c));
        const bool found = c.verdict == ChannelVerdict::answered;
        EXPECT_EQ(run.run(), found ? 0 : 1) << c.what;
        EXPECT_EQ(run.machine.qz(0, c.drive).updated(), found) << c.what;
        EXPECT_EQ(nativeProbes(run.trace), c.probed) << c.what;
        expectOnlyTaskFiles(run, c.probed, c.what);
        PciIdeSurvey survey;
        surveyPciIde(run.machine.pci(), survey);
        const int channel = c.drive == Position::secondaryMaster ? 1 : 0;
        EXPECT_EQ(survey.controllers[0].channels[channel].verdict,
                  found ? ChannelVerdict::notReached : c.verdict) << c.what;
    }
}

// Programming interfaces with one channel native and the other legacy:
// each channel's own bit decides. The drive sits at the ports the BAR of
// its channel gives, which a channel in legacy mode does not decode.
TEST(NativeChannels, OnAMixedControllerEachChannelsOwnNativeBitDecides) {
    struct Case {
        std::uint8_t interface;
        bool primaryNative;
        bool secondaryNative;
    };
    const Case cases[] = {
        {0x80, false, false}, {0x81, true, false}, {0x84, false, true},  {0x85, true, true},
        {0x8A, false, false}, {0x8B, true, false}, {0x8E, false, true},  {0x8F, true, true},
    };
    for (const Case& c : cases) {
        for (const Position drive : {Position::primarySlave, Position::secondaryMaster}) {
            const bool primary = drive == Position::primarySlave;
            const bool native = primary ? c.primaryNative : c.secondaryNative;
            MachineSetup setup;
            PciFunctionSetup card = nativeController(5, 0x1000, 0x1020);
            card.classCode = 0x010100u | c.interface;
            setup.addController(card)->at(drive).kind = DeviceKind::qz;
            SimRun run(setup);
            const std::string what = "interface " + hex(c.interface) + (primary ? ", primary slave" : ", secondary master");
            EXPECT_EQ(run.run(), native ? 0 : 1) << what;
            EXPECT_EQ(run.machine.qz(0, drive).updated(), native) << what;
            // Each native channel in turn, master then slave, up to the drive.
            const std::string driveAt = primary ? "1000:b0" : "1020:a0";
            const std::pair<bool, const char*> channels[] = {{c.primaryNative, "1000"}, {c.secondaryNative, "1020"}};
            std::vector<std::string> probed;
            for (const auto& [isNative, base] : channels)
                for (const char* select : {":a0", ":b0"})
                    if (isNative && (probed.empty() || probed.back() != driveAt)) probed.push_back(base + std::string(select));
            EXPECT_EQ(nativeProbes(run.trace), probed) << what;
            expectOnlyTaskFiles(run, probed, what.c_str());
        }
    }
}

TEST(NativeChannels, AChannelTheSystemRefusesIsLeftAloneAndTheNextIsProbed) {
    MachineSetup setup = qzOnNative(Position::secondaryMaster);
    SimRun run(setup);
    run.machine.pci().refuse(0x1000);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(accessesTo(run.trace, 0x1000), 0u);
    EXPECT_EQ(run.text(56, 10, 18), "00:05.0 SEC MASTER");
    EXPECT_EQ(run.machine.pci().asks(), 2u) << "both channels asked about, before either is probed";
    const std::size_t firstNative = run.trace.find([](const sim::TraceEvent& e) { return e.port >= 0x1000; });
    EXPECT_EQ(run.trace.events()[firstNative].port, 0x1026u);
}

TEST(NativeChannels, WithoutAPciBiosThereAreNoNativeChannels) {
    MachineSetup setup = qzOnNative();
    setup.pciPresent = false;
    SimRun run(setup);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(accessesTo(run.trace, 0x1000), 0u);
    EXPECT_EQ(run.machine.pci().reads(), 0u) << "a machine without PCI is not read";
}

// Some single-function devices answer at every function number with their
// own configuration; taken at each, one controller would be eight.
TEST(NativeChannels, FunctionsOneToSevenOfASingleFunctionDeviceAreNotLookedAt) {
    MachineSetup setup;
    PciFunctionSetup f = nativeController(5, 0x1000, 0x1020);
    f.answersEveryFunction = true;
    setup.addController(f);
    sim::Machine machine(setup);
    PciIdeSurvey survey;
    surveyPciIde(machine.pci(), survey);
    EXPECT_EQ(survey.controllerCount, 1);
    EXPECT_EQ(machine.pci().readsBeyondSingleFunction(), 0u);
}

TEST(NativeChannels, AFailureOnANativeChannelWritesNothingMore) {
    struct Case {
        sim::Fault fault;
        int exitCode;
    };
    const Case cases[] = {
        {sim::Fault::identify, 1}, {sim::Fault::start1, 8}, {sim::Fault::start2, 8}, {sim::Fault::verify, 8}, {sim::Fault::verifyIdentify, 6}};
    for (const Case& c : cases) {
        SimRun run(qzOnNative(Position::primarySlave, c.fault));
        EXPECT_EQ(run.run(), c.exitCode) << sim::faultName(c.fault);
        EXPECT_EQ(run.writesAfter(run.lastRead()), 0u) << sim::faultName(c.fault);
        EXPECT_EQ(run.text(56, 10, 18), "00:05.0 PRI SLAVE ") << sim::faultName(c.fault);
        EXPECT_FALSE(run.machine.bus().stray().happened) << sim::faultName(c.fault);
    }
}

// The hostile device in front of the drive and at the empty positions of
// the native channel: whatever it answers, the run ends within its limits,
// on the native channel's task file, and writes nothing after a failure.
TEST(NativeChannels, TheHostileDeviceBehindANativeChannelKeepsTheRunInBounds) {
    int succeeded = 0;
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        SimRun run(qzOnNative());
        const std::uint8_t channel = run.machine.busChannel(0, 0);
        const sim::HostileProfile profile = sim::HostileProfile::fromSeed(seed);
        sim::HostileDevice master(run.machine.clock(), run.machine.bus().device(channel, 0), seed, profile);
        sim::HostileDevice slave(run.machine.clock(), nullptr, seed * 7, profile);
        run.machine.bus().attach(channel, 0, &master);
        if (seed % 3 == 0) run.machine.bus().attach(channel, 1, &slave);
        const int code = run.run();
        const std::string label = "seed " + std::to_string(seed);
        EXPECT_TRUE(code == 0 || code == 1 || code == 6 || code == 8) << label << ": exit code " << code;
        if (code == 0) ++succeeded;
        else EXPECT_EQ(run.writesAfter(run.lastRead()), 0u) << label;
        EXPECT_FALSE(run.machine.bus().stray().happened) << label;
        EXPECT_LT(run.machine.clock().now(), 30u * 60u * 1000u) << label << ": within the limits";
        for (const sim::TraceEvent& e : run.trace.accesses())
            if (outsideBlocks(e, {0x1F0, 0x170, 0x1000, 0x1020})) ADD_FAILURE() << label << ": " << sim::formatEvent(e);
        for (const sim::TraceEvent& e : run.trace.writesTo(0x1007))
            EXPECT_TRUE(e.value == 0x08 || e.value == 0xA1 || e.value == 0x35) << label << ": command " << e.value;
    }
    EXPECT_GT(succeeded, 0) << "some seeds let the drive through";
}

// A machine whose legacy position answers, with and without PCI IDE
// controllers that hold drives of their own: the same run to the byte.
TEST(NativeChannels, WhereALegacyPositionAnswersNothingChanges) {
    struct Case {
        const char* what;
        std::function<MachineSetup()> legacy;
    };
    const Case cases[] = {
        {"the QZ drive at the primary master", [] { return MachineSetup::qzAt(Position::primaryMaster); }},
        {"another CD-ROM first", [] {
             MachineSetup s = MachineSetup::qzAt(Position::primaryMaster);
             s.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
             return s;
         }},
        {"a drive that fails", [] {
             sim::QzDriveSetup drive;
             drive.fault = sim::Fault::start1;
             return MachineSetup::qzAt(Position::secondarySlave, drive);
         }},
        {"the boot loader", [] { return MachineSetup::bootLoader(); }},
    };
    for (const Case& c : cases) {
        SimRun plain(c.legacy());
        plain.machine.pci().setPresent(false);
        const int plainCode = plain.run();

        MachineSetup withPci = c.legacy();
        withPci.addController(nativeController(5, 0x1000, 0x1020))->at(Position::primaryMaster).kind = DeviceKind::qz;
        withPci.addController(nativeController(6, 0x2000, 0x2020))->at(Position::secondarySlave).kind = DeviceKind::cdrom;
        SimRun pci(withPci);
        EXPECT_EQ(pci.run(), plainCode) << c.what;
        EXPECT_EQ(pci.trace.text(), plain.trace.text()) << c.what << ": every access, pause and key";
        for (int y = 1; y <= 25; ++y) EXPECT_EQ(pci.row(y), plain.row(y)) << c.what << ", row " << y;
        EXPECT_EQ(pci.machine.pci().reads(), 0u) << c.what << ": not one PCI read";
        EXPECT_EQ(pci.machine.pci().asks(), 0u) << c.what;
    }
}

TEST(NativeChannels, TheBootLoaderCheckStaysAtTheLegacySecondarySlave) {
    SimRun run(qzOnNative(Position::secondarySlave));
    EXPECT_EQ(run.run(), 0);
    const auto accesses = run.trace.accesses();
    ASSERT_GE(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].port, 0x176u);
    EXPECT_EQ(accesses[1].port, 0x175u);
    EXPECT_EQ(accesses[2].port, 0x174u);
    EXPECT_EQ(run.text(44, 5, 18), "user mode download");
}

}  // namespace
}  // namespace qz::test
