// qzinfo and the PCI IDE controllers: the controllers it lists, each
// channel's verdict, the native positions it probes only where the flasher
// would, and the question for a drive on a native channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/qzinfo.h"
#include "sim/console/captured_output.h"
#include "sim/host/host_trace.h"
#include "sim/machine.h"
#include "support/test_rig.h"

namespace qz::test {
namespace {

using sim::DeviceKind;
using sim::MachineSetup;
using sim::PciFunctionSetup;
using sim::Position;

// The base addresses are raw register values: bit 0 set marks I/O space, so 0x1001 puts a task
// file at port 1000. BARs 0 and 2 hold the primary and secondary task files; the control blocks in
// BARs 1 and 3 keep the setup's defaults unless a test fills them in. Bit 0 of the command
// register turns I/O space on, as in the default 0x0005.
PciFunctionSetup controllerAt(std::uint8_t device, std::uint8_t function, std::uint32_t classCode,
                              std::uint32_t bar0, std::uint32_t bar2, std::uint16_t command = 0x0005) {
    PciFunctionSetup f;
    f.address = {0, device, function};
    f.classCode = classCode;
    f.command = command;
    f.bars[0] = bar0;
    f.bars[2] = bar2;
    return f;
}

// One machine with all that a run of qzinfo needs. The machine is given the address of the trace
// beside it, so a run has to stay where it was built: a copy's machine would go on writing to the
// first one's trace.
struct NativeInfoRun {
    explicit NativeInfoRun(const MachineSetup& setup) : machine(setup) { machine.setTrace(&trace); }

    sim::Machine machine;
    sim::TraceLog trace;
    sim::CapturedOutput output{false};
    sim::CapturedOutput errors{false};
    GrantedAccess access;

    // The arguments come by value because the program's name is put in front of them as argv[0]; a
    // test passes the options alone. The PCI access at the end of the platform is what brings the
    // controllers into the report.
    int run(std::vector<const char*> arguments = {}) {
        arguments.insert(arguments.begin(), "qzinfo");
        InfoPlatform platform{machine.bus(), machine.clock(), output, errors, machine.keyboard(), access,
                              machine.pci()};
        return runQzinfo(static_cast<int>(arguments.size()), arguments.data(), InfoDialect::linux, platform);
    }

    // The report's lines from the first that names a PCI controller on.
    std::vector<std::string> pciLines() const {
        std::vector<std::string> lines;
        std::string line;
        bool started = false;
        for (const char c : output.bytes()) {
            if (c != '\n') {
                // A byte 1F in the output is compared as a blank, so the expected lines can be
                // written as plain text.
                line += c == '\x1f' ? ' ' : c;
                continue;
            }
            // The flag is set before the line is stored, so the naming line itself is kept, and it
            // is never cleared: the flasher's verdict and any question after the controllers are
            // in the result too.
            if (line.rfind("PCI IDE", 0) == 0 || line.rfind("No PCI IDE", 0) == 0) started = true;
            if (started) lines.push_back(line);
            line.clear();
        }
        // Text after the last line end gets a mark that no expected line has, so a report that
        // ends in the middle of a line fails the comparison.
        if (!line.empty()) lines.push_back(line + "<no line end>");
        return lines;
    }
};

// A native controller with a QZ drive at its secondary slave, a chipset's
// function 1 in legacy mode, one with I/O off, one behind memory BARs.
MachineSetup mixedMachine() {
    MachineSetup setup;
    // In interface 8F bits 0 and 2 are both set, which puts both channels in native mode. The
    // position is asked of the controller, not of the setup, so the drive sits behind port 1020
    // and not at the legacy secondary channel.
    setup.addController(controllerAt(5, 0, 0x01018F, 0x1001, 0x1021))->at(Position::secondarySlave).kind = DeviceKind::qz;
    // Interface 8A has bits 0 and 2 clear, so both channels are in legacy mode and the two BARs
    // play no part in their verdicts.
    setup.addController(controllerAt(1, 1, 0x01018A, 0x0001, 0x0001));
    setup.addController(controllerAt(6, 0, 0x01018F, 0x2001, 0x2021, 0x0000));
    // Both channels are native, each with another reason to be left out: FEB00000 has bit 0 clear
    // and is a memory address, while 0171 is port 0170, where the legacy secondary channel already
    // lies.
    setup.addController(controllerAt(7, 0, 0x010185, 0xFEB00000, 0x0171));
    return setup;
}

// The setup adds device 5 before device 1, yet the report goes by address, 00:01.1 first.
// Comparing the whole list also pins the line breaks, with two blanks before a continued row, and
// shows that nothing follows the verdict.
TEST(QzinfoNative, ListsEveryControllerAndEachChannelsVerdict) {
    NativeInfoRun r(mixedMachine());
    EXPECT_EQ(r.run(), infoExit::driveFound);
    const std::vector<std::string> expected = {
        "PCI IDE controller 00:01.1: programming interface 8A, command register 0005",
        "00:01.1 PRI channel: legacy mode: its drives are the PRIMARY positions above",
        "00:01.1 SEC channel: legacy mode: its drives are the SECONDARY positions above",
        "PCI IDE controller 00:05.0: programming interface 8F, command register 0005",
        "00:05.0 PRI channel at 1000: probed",
        "00:05.0 PRI MASTER: no packet device",
        "00:05.0 PRI SLAVE: no packet device",
        "00:05.0 SEC channel at 1020: probed",
        "00:05.0 SEC MASTER: no packet device",
        "00:05.0 SEC SLAVE: packet device \"QZ-4800A ATAPI CD-ROM\" revision \"1.10\"",
        "  serial \"QZ00000000017\"",
        "PCI IDE controller 00:06.0: programming interface 8F, command register 0000",
        "00:06.0 PRI channel at 2000: skipped: I/O space off in its command register",
        "00:06.0 SEC channel at 2020: skipped: I/O space off in its command register",
        "00:06.0 has I/O space off, as when its option ROM has not run: enable the",
        "  card's option ROM (or its boot support; with UEFI only, the compatibility",
        "  support module) in the BIOS setup, and ask again.",
        "PCI IDE controller 00:07.0: programming interface 85, command register 0005",
        "00:07.0 PRI channel, BAR FEB00000: skipped: its base address register is a",
        "  memory BAR",
        "00:07.0 SEC channel at 0170: skipped: native mode at legacy ports, probed as",
        "  those above",
        "QZLOAD takes 00:05.0 SEC SLAVE and shows model \"QZ-4800A ATAPI CD-\"",
        "  revision \"1.10\"",
    };
    EXPECT_EQ(r.pciLines(), expected);
    // Port 2006 is 2000 + 6, the drive/head register, through which a probe would have to select a
    // drive first.
    EXPECT_EQ(r.trace.accessesTo(0x2006).size(), 0u) << "the channel with I/O off is not touched";
}

// Each place a task file may not lie, named with what it covers. A
// channel whose block another one covers is named with that one.
TEST(QzinfoNative, NamesWhyEachTaskFileIsSkipped) {
    MachineSetup setup;
    // Each row holds BARs 0 to 3: primary task file, primary control block, secondary task file,
    // secondary control block. A task file spans 8 ports and a control block 4, so 2001 with 2005
    // means 2000-2007 over 2004-2007. In the last row the primary task file at 3000 is clear of
    // everything and is probed, although another channel's task file covers its control block.
    const std::uint32_t bars[][4] = {
        {0x0CF9, 0x1011, 0x03F1, 0x1031},  // 00:05.0
        {0x100D, 0x1051, 0x03F9, 0x1071},  // 00:06.0
        {0x2001, 0x2005, 0x2021, 0x2011},  // 00:07.0
        {0x3001, 0x2025, 0x2021, 0x3031},  // 00:08.0
    };
    // Rows 0 to 3 become devices 5 to 8, the addresses that the expected lines name.
    for (std::uint8_t i = 0; i < 4; ++i) {
        PciFunctionSetup f = controllerAt(static_cast<std::uint8_t>(5 + i), 0, 0x01018F, bars[i][0], bars[i][2]);
        f.bars[1] = bars[i][1];
        f.bars[3] = bars[i][3];
        setup.addController(f);
    }
    NativeInfoRun r(setup);
    EXPECT_EQ(r.run(), infoExit::noDrive);
    const std::vector<std::string> expected = {
        "PCI IDE controller 00:05.0: programming interface 8F, command register 0005",
        "00:05.0 PRI channel at 0CF8: skipped: its task file covers the PCI",
        "  configuration ports 0CF8-0CFF",
        "00:05.0 SEC channel at 03F0: skipped: its task file covers the legacy primary",
        "  channel's control port 03F6",
        "PCI IDE controller 00:06.0: programming interface 8F, command register 0005",
        "00:06.0 PRI channel at 100C: skipped: its task file does not start at a",
        "  multiple of 8 ports",
        "00:06.0 SEC channel at 03F8: skipped: its task file lies below port 0400, among",
        "  the PC's own devices",
        "PCI IDE controller 00:07.0: programming interface 8F, command register 0005",
        "00:07.0 PRI channel at 2000: skipped: its task file covers its own control",
        "  block 2004-2007",
        "00:07.0 SEC channel at 2020: skipped: its task file covers the control block",
        "  2024-2027 of the 00:08.0 PRI channel",
        "PCI IDE controller 00:08.0: programming interface 8F, command register 0005",
        "00:08.0 PRI channel at 3000: probed",
        "00:08.0 PRI MASTER: no packet device",
        "00:08.0 PRI SLAVE: no packet device",
        "00:08.0 SEC channel at 2020: skipped: its task file covers the task file",
        "  2020-2027 of the 00:07.0 SEC channel",
        "QZLOAD finds no drive: it stops with Error1",
    };
    EXPECT_EQ(r.pciLines(), expected);
    // Offset 6 is the drive/head register, the first one a probe writes. No access there means
    // that the channel was left alone, not probed and then reported as skipped.
    for (const std::uint16_t skipped : {0x0CF8, 0x03F0, 0x100C, 0x03F8, 0x2000, 0x2020})
        EXPECT_EQ(r.trace.accessesTo(skipped + 6).size(), 0u) << std::hex << skipped;
}

// The CD-ROM sits at a legacy position of the setup, not behind a controller, so it ends the
// search before the native channels. The QZ drive behind 00:05.0 stays unseen, and the exit code
// still says that a drive was found, since any identified packet device counts.
TEST(QzinfoNative, WhereALegacyPositionAnswersNoNativeChannelIsProbed) {
    MachineSetup setup = mixedMachine();
    setup.at(Position::primaryMaster).kind = DeviceKind::cdrom;
    NativeInfoRun r(setup);
    EXPECT_EQ(r.run(), infoExit::driveFound);
    const std::vector<std::string> lines = r.pciLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[4], "00:05.0 PRI channel at 1000: not probed: a legacy position answered");
    EXPECT_EQ(lines[5], "00:05.0 SEC channel at 1020: not probed: a legacy position answered");
    EXPECT_EQ(lines[lines.size() - 2], "QZLOAD takes PRIMARY MASTER and shows model \"CDR-52X PACKET DRI\"");
    EXPECT_EQ(lines.back(), "  revision \"K3.0\"");
    // The native task files start at port 1000, so a bound of 200 proves that just the legacy
    // channels were touched. Listing the controllers leaves no port access in this trace.
    for (const sim::TraceEvent& e : r.trace.accesses()) EXPECT_LT(e.port, 0x200u) << sim::formatEvent(e);
    EXPECT_EQ(r.machine.pci().asks(), 0u) << "no port is asked for that will not be probed";
}

// Two cases that must not be confused: without PCI the report is silent about controllers, even
// though the setup has some, and the drive behind one of them is not found. With PCI but no
// controller it says so in a line.
TEST(QzinfoNative, AMachineWithoutPciListsNothingOfIt) {
    MachineSetup setup = mixedMachine();
    setup.pciPresent = false;
    NativeInfoRun r(setup);
    EXPECT_EQ(r.run(), infoExit::noDrive);
    EXPECT_TRUE(r.pciLines().empty()) << r.output.bytes();
    EXPECT_NE(r.output.bytes().find("QZLOAD finds no drive: it stops with Error1"), std::string::npos);

    NativeInfoRun none(MachineSetup{});
    EXPECT_EQ(none.run(), infoExit::noDrive);
    EXPECT_EQ(none.pciLines().front(), "No PCI IDE controller");
}

// The failing drive comes first and a working CD-ROM waits on the secondary channel. The CD-ROM
// must not be taken in its place: the search stops, the exit code is the one for no drive, and the
// verdict is Error2 instead of Error1.
TEST(QzinfoNative, ADriveThatDoesNotIdentifyItselfEndsTheLooking) {
    MachineSetup setup;
    sim::PciControllerSetup* card = setup.addController(controllerAt(5, 0, 0x01018F, 0x1001, 0x1021));
    card->at(Position::primaryMaster).kind = DeviceKind::qz;
    card->at(Position::primaryMaster).qz.fault = sim::Fault::identify;
    card->at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    NativeInfoRun r(setup);
    EXPECT_EQ(r.run(), infoExit::noDrive);
    const std::vector<std::string> lines = r.pciLines();
    EXPECT_EQ(lines[2], "00:05.0 PRI MASTER: packet device, does not identify itself");
    EXPECT_EQ(lines[4],
              "00:05.0 SEC channel at 1020: not probed: the looking stopped at a drive that");
    EXPECT_EQ(lines[lines.size() - 2], "QZLOAD takes 00:05.0 PRI MASTER, which does not identify itself: it stops with");
    EXPECT_EQ(lines.back(), "  Error2");
    // Port 1026 is the secondary channel's drive/head register, so the CD-ROM there was not even
    // selected.
    EXPECT_EQ(r.trace.accessesTo(0x1026).size(), 0u);
}

TEST(QzinfoNative, TheQuestionNamesTheNativeDrive) {
    MachineSetup setup;
    setup.addController(controllerAt(5, 0, 0x01018F, 0x1001, 0x1021))->at(Position::primarySlave).kind = DeviceKind::qz;
    NativeInfoRun r(setup);
    // Enter (13) arrives after a virtual minute, when the report is done; a key already waiting
    // when the question comes would be thrown away.
    r.machine.keyboard().add(60000, 13);
    EXPECT_EQ(r.run({"--confirm"}), infoExit::driveFound);
    const std::vector<std::string> lines = r.pciLines();
    ASSERT_GE(lines.size(), 2u);
    // With the Esc part the question would take 85 columns, so it goes on in a second, indented
    // row.
    EXPECT_EQ(lines[lines.size() - 2], "Enter flashes 00:05.0 PRI SLAVE \"QZ-4800A ATAPI CD-ROM\" (revision \"1.10\").");
    EXPECT_EQ(lines.back(), "  Esc stops.");
}

// Native positions have no number in the report, so the operator is not asked to type one, as
// happens with several legacy devices. Enter is ready on the keyboard, but the run ends
// unconfirmed. Here the primary channel is probed before the secondary, so PRI SLAVE is the one
// taken.
TEST(QzinfoNative, SeveralPacketDevicesOnNativeChannelsFlashNothing) {
    MachineSetup setup;
    sim::PciControllerSetup* card = setup.addController(controllerAt(5, 0, 0x01018F, 0x1001, 0x1021));
    card->at(Position::primarySlave).kind = DeviceKind::qz;
    card->at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    NativeInfoRun r(setup);
    r.machine.keyboard().add(60000, 13);
    EXPECT_EQ(r.run({"--confirm"}), infoExit::notConfirmed);
    const std::vector<std::string> lines = r.pciLines();
    EXPECT_EQ(lines[lines.size() - 3], "More than one packet device answers. QZLOAD takes the one probed first,");
    EXPECT_EQ(lines[lines.size() - 2], "  00:05.0 PRI SLAVE; also answering: 00:05.0 SEC MASTER.");
    EXPECT_EQ(lines.back(), "Nothing flashed: disconnect the others to be sure of the drive, and ask again.");
}

}  // namespace
}  // namespace qz::test
