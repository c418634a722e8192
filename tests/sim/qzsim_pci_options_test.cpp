// qzsim's PCI IDE controllers on the command line: what --pci-ide sets,
// the machine it builds, and each bad value refused with its reason.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "drive/native_channels.h"
#include "support/qzsim_parse.h"
#include "tools/qzsim/options.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {
namespace {

using sim::DeviceKind;
using sim::Position;

// Follows --pci-ide from its text to the simulated machine built from it. The parser fills one
// entry for each controller, with its PCI function and the kinds of device on its channels;
// machineSetup carries these over, and two tests build a sim::Machine to look at its PCI side and
// its ports. The QZ drive is either at a legacy position or on a PCI channel, not both, and its
// own options follow it there. Refused lines are compared with the complete message, so a change
// of wording must be made here too.
TEST(QzsimPciOptions, AControllerTakesItsDefaultsAndItsKeys) {
    const Parsed p = parse({"--pci-ide", "00:05.0", "--pci-ide=03:00.1,progif=8a,command=0001,bar0=0xfeb00000,"
                                                    "bar2=2001,class=0101,secondary-slave=disk", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    ASSERT_EQ(p.options.pciIdeCount, 2u);
    const sim::PciFunctionSetup& first = p.options.pciIde[0].function;
    EXPECT_EQ(first.classCode, 0x01018Fu);
    EXPECT_EQ(first.command, 0x0005u);
    EXPECT_EQ(first.bars[0], 0x1001u);
    EXPECT_EQ(first.bars[1], 0x1011u);
    EXPECT_EQ(first.bars[2], 0x1021u);
    EXPECT_EQ(first.bars[3], 0x1031u);
    const sim::PciFunctionSetup& second = p.options.pciIde[1].function;
    EXPECT_EQ(second.address.bus, 3u);
    EXPECT_EQ(second.address.function, 1u);
    EXPECT_EQ(second.classCode, 0x01018Au);
    EXPECT_EQ(second.command, 0x0001u);
    EXPECT_EQ(second.bars[0], 0xFEB00000u);
    EXPECT_EQ(second.bars[1], 0x1051u) << "the second controller's defaults lie 40 above the first's";
    EXPECT_EQ(second.bars[2], 0x2001u);
    EXPECT_EQ(p.options.pciIde[1].kinds[3], DeviceKind::disk);
    EXPECT_FALSE(p.options.qzOnPci);
}

// The drive's options are given outside the --pci-ide value and must still reach the drive on the
// channel. A drive on PCI gives up its default place at the primary master, so the last part can
// put a CD-ROM there.
TEST(QzsimPciOptions, TheQzDriveOnAPciChannelSitsThereAlone) {
    const Parsed p = parse({"--pci-ide", "00:05.0,secondary-master=qz", "--fault", "start1", "--model", "QZ NATIVE", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    EXPECT_TRUE(p.options.qzOnPci);
    const sim::MachineSetup setup = machineSetup(p.options);
    // All legacy positions must be empty: a drive left at its default place as well would put two
    // into the machine.
    for (const sim::PositionSetup& legacy : setup.positions) EXPECT_EQ(legacy.kind, DeviceKind::none);
    // Asserted before controllers[0] is read.
    ASSERT_EQ(setup.controllerCount, 1u);
    const sim::PositionSetup& drive = setup.controllers[0].at(Position::secondaryMaster);
    EXPECT_EQ(drive.kind, DeviceKind::qz);
    EXPECT_EQ(drive.qz.fault, sim::Fault::start1) << "the drive's options go to the drive where it is";
    EXPECT_STREQ(drive.qz.model, "QZ NATIVE");

    // A legacy position is free for another device then.
    const Parsed other = parse({"--pci-ide", "00:05.0,primary-master=qz", "--device", "primary-master:cdrom", "fw"});
    EXPECT_EQ(other.request, Request::run) << other.options.message;
}

TEST(QzsimPciOptions, WithoutAControllerTheMachineHasNoPci) {
    // No --pci-ide at all must give a machine without PCI, not one with an empty bus.
    const Parsed p = parse({"fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    sim::Machine machine(machineSetup(p.options));
    EXPECT_FALSE(machine.pci().present()) << "as the DOS emulators' machines";
    // The class and progif keys replace the IDE defaults, so the option can also describe a
    // function that is no IDE controller. PCI must be present even then.
    const Parsed ahci = parse({"--pci-ide", "00:1f.2,class=0106,progif=01", "fw"});
    sim::Machine modern(machineSetup(ahci.options));
    EXPECT_TRUE(modern.pci().present()) << "PCI with no IDE controller: an AHCI controller alone";
}

TEST(QzsimPciOptions, BadValuesAreRefusedWithTheirReason) {
    struct Case {
        // Only the words of interest; the loop below adds the program's name in front and "fw"
        // behind.
        std::vector<const char*> words;
        const char* message;
    };
    // Several rows go one step past a limit: device 20 where 1f is the last, function 8 where 7 is
    // the last, and nine hex digits for a 32-bit register. A comma after the address promises a
    // key, so "00:05.0," is refused. bar0=1f1 is I/O port 1F0 with bit 0 set, the legacy primary
    // channel's own base. In the last row three devices on the first controller and two on the
    // second make five, one too many.
    const Case cases[] = {
        {{"--pci-ide", "5"},
         "option '--pci-ide' wants BUS:DEV.FN in hex first, such as 00:05.0 (device up to 1f, function up to 7), not '5'"},
        {{"--pci-ide", "00:20.0"},
         "option '--pci-ide' wants BUS:DEV.FN in hex first, such as 00:05.0 (device up to 1f, function up to 7), not "
         "'00:20.0'"},
        {{"--pci-ide", "00:05.8"},
         "option '--pci-ide' wants BUS:DEV.FN in hex first, such as 00:05.0 (device up to 1f, function up to 7), not "
         "'00:05.8'"},
        {{"--pci-ide", "00:05.0,bar6=1001"},
         "option '--pci-ide' knows the keys class, progif, command, bar0 to bar5 and the four positions, not "
         "'00:05.0,bar6=1001'"},
        {{"--pci-ide", "00:05.0,bar0=123456789"},
         "option '--pci-ide' wants barN=HHHHHHHH, the register in hex, bit 0 set for I/O, such as 1001, not "
         "'00:05.0,bar0=123456789'"},
        {{"--pci-ide", "00:05.0,progif=zz"},
         "option '--pci-ide' wants progif=HH, the programming interface in hex, such as 8f or 8a, not "
         "'00:05.0,progif=zz'"},
        {{"--pci-ide", "00:05.0,primary-master=tape"},
         "option '--pci-ide' wants POSITION=KIND with KIND qz, cdrom or disk, not '00:05.0,primary-master=tape'"},
        {{"--pci-ide", "00:05.0,"}, "option '--pci-ide' wants KEY=VALUE after the address, such as bar0=1001 or "
                                    "primary-master=qz, not '00:05.0,'"},
        {{"--pci-ide", "00:05.0", "--pci-ide", "00:05.0"}, "--pci-ide: two controllers at one PCI address"},
        {{"--pci-ide", "00:05.0,primary-master=qz", "--pci-ide", "00:06.0,secondary-slave=qz"},
         "--pci-ide: the QZ drive can sit at one position only"},
        {{"--pci-ide", "00:05.0,primary-master=qz", "--drive", "secondary-master"},
         "--pci-ide places the QZ drive on a PCI channel: leave out --drive"},
        {{"--pci-ide", "00:05.0,primary-master=qz", "--boot-loader"},
         "--pci-ide places the QZ drive on a PCI channel: leave out --boot-loader"},
        {{"--pci-ide", "00:05.0,primary-master=qz", "--no-drive"},
         "--pci-ide places the QZ drive on a PCI channel: leave out --no-drive"},
        {{"--pci-ide", "00:05.0,bar0=1f1,primary-slave=cdrom"},
         "--pci-ide: a PCI channel at a legacy channel's ports is that channel: put its devices there"},
        {{"--pci-ide", "00:01.0", "--pci-ide", "00:02.0", "--pci-ide", "00:03.0", "--pci-ide", "00:04.0", "--pci-ide",
          "00:05.0"},
         "more than 4 --pci-ide controllers"},
        {{"--pci-ide", "00:01.0,primary-master=cdrom,primary-slave=cdrom,secondary-master=cdrom",
          "--pci-ide", "00:02.0,primary-master=disk,primary-slave=qz"},
         "--pci-ide: more than 4 devices on PCI channels"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"qzsim"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        argv.push_back("fw");
        // A fresh object for each row, so that no message can be left over from the row before.
        Options options;
        // The vector has no null pointer after its last word, so the count passed here is what
        // bounds the parser.
        EXPECT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data(), options), Request::bad) << c.message;
        EXPECT_STREQ(options.message, c.message);
    }
}

// The machine qzsim builds from the options, as the program meets it.
TEST(QzsimPciOptions, TheMachineHasTheControllersAndTheirDevicesAtTheirPorts) {
    // The two controllers differ on purpose: the first gets its secondary channel moved by bar2
    // and holds the QZ drive as slave there, while the second is function 1 of its device, with a
    // progif that leaves its channels in legacy mode.
    const Parsed p = parse({"--pci-ide", "00:05.0,bar2=2001,secondary-slave=qz", "--pci-ide", "00:1f.1,progif=80", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    sim::Machine machine(machineSetup(p.options));
    PciIdeSurvey survey;
    surveyPciIde(machine.pci(), survey, false);
    // Asserted before the two entries are read.
    ASSERT_EQ(survey.controllerCount, 2) << "function 1 is found: function 0 is the chipset's bridge";
    // channels[1] is the secondary channel, whose ports come from bar2: 0x2001 without the I/O
    // marker in bit 0 is 0x2000.
    EXPECT_EQ(survey.controllers[0].channels[1].where.base, 0x2000u);
    // In progif 80 the mode bits of both channels, bits 0 and 2, are clear, which means the legacy
    // ports; the default 8f has both set.
    EXPECT_EQ(survey.controllers[1].channels[0].verdict, ChannelVerdict::legacyMode);
    // The device must be selected before the command is written, or the command would go to the
    // master. Offset 6 is the ATA device register, and bit 4 of 0xB0 selects the slave; 0x08,
    // written to offset 7, is DEVICE RESET.
    machine.bus().out8(0x2006, 0xB0);
    machine.bus().out8(0x2007, 0x08);
    // Lets simulated time pass between the reset and the read of its result.
    machine.clock().pause(10);
    // Offset 5 is the cylinder high register, where a packet device shows 0xEB as part of its
    // signature after a reset.
    EXPECT_EQ(machine.bus().in8(0x2005), 0xEBu) << "the QZ drive answers at the secondary slave's ports";
}

}  // namespace
}  // namespace qz::qzsim
