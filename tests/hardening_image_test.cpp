// An image that cannot be read is never flashed: the whole program on the
// simulated drive, with an image file that fails at a chosen byte or that
// shrinks after its length was taken. The block still goes out whole, but
// with a sum word that cannot match, so the drive refuses it (chksum
// error) and the run ends in Error3; a failure past the bytes that are
// sent changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "run/qzload.h"
#include "sim/host_image.h"
#include "sim/machine.h"
#include "sim/screen_dump.h"
#include "support/hostile_invariants.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

enum class Breakage { readFails, shrinks };

struct ImageCase {
    const char* name;
    Breakage breakage;
    std::size_t at;  // the first byte that cannot be read
    bool bootLoader;
    bool flashed;  // the drive takes the block
};

std::ostream& operator<<(std::ostream& out, const ImageCase& c) { return out << c.name; }

class BrokenImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BrokenImage, IsRefusedByTheDriveOrFlashedExactly) {
    const ImageCase& c = GetParam();
    SimRun run(c.bootLoader ? sim::MachineSetup::bootLoader() : sim::MachineSetup::qzAt(sim::Position::primaryMaster));
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    MemoryFile file(image);
    if (c.breakage == Breakage::readFails) file.failAt = c.at;
    if (c.breakage == Breakage::shrinks) {
        file.reportedLength = 61440;  // what the file system said when it was opened
        file.bytes.resize(c.at);
    }
    run.files.files["FW.QZF"] = file;
    Platform platform{run.machine.bus(), run.machine.clock(), run.screen,    run.output,
                      run.machine.keyboard(), run.files,     run.interruptions, run.access};
    const char* argv[] = {"QZLOAD", "fw"};
    const int code = runQzload(2, argv, platform);

    const sim::QzDrive& drive = *run.machine.qzDrive();
    const std::vector<std::uint16_t> sent = run.trace.wordsWritten(c.bootLoader ? 0x170 : 0x1F0);
    const std::vector<std::uint16_t> expected = blockFor(image, c.at);
    ASSERT_EQ(sent.size(), 26624u) << "the block is always written whole";
    EXPECT_EQ(drive.download().wordsReceived, 26624u);
    // Every word before the failure is the file's; the sum word is one
    // that cannot be the sum of what was sent, unless nothing sent failed.
    EXPECT_TRUE(std::equal(sent.begin(), sent.end() - 1, expected.begin())) << c.name;
    EXPECT_EQ(sent.back(), expected.back());
    if (c.flashed) {
        EXPECT_EQ(code, 0) << sim::dumpScreen(run.screen);
        EXPECT_TRUE(drive.updated());
        EXPECT_EQ(sent, sim::transferWords(image)) << "a failure after the sent bytes changes nothing";
    } else {
        EXPECT_EQ(code, 8) << sim::dumpScreen(run.screen);
        EXPECT_FALSE(drive.updated());
        EXPECT_EQ(drive.errorCode(), 0x11);
        EXPECT_NE(drive.download().sumWord, drive.download().byteSum);
        EXPECT_EQ(run.text(23, 20, 20), "bytecount = 8811:   ");
        EXPECT_EQ(run.text(43, 20, 13), "chksum  error");
        EXPECT_EQ(run.text(7, 22, 35), "No Update QZ CD-ROM Drive -- Error3");
        EXPECT_EQ(run.machine.qzDrive()->identifications(), c.bootLoader ? 0u : 1u)
            << "nothing is asked of the drive after the download failed";
    }
    EXPECT_FALSE(run.files.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, BrokenImage,
    ::testing::Values(ImageCase{"firstByteFails", Breakage::readFails, 0, false, false},
                      ImageCase{"secondByteFails", Breakage::readFails, 1, false, false},
                      ImageCase{"failsMidway", Breakage::readFails, 30001, false, false},
                      ImageCase{"lastSentByteFails", Breakage::readFails, 53245, false, false},
                      ImageCase{"failsInBootLoaderMode", Breakage::readFails, 4096, true, false},
                      ImageCase{"failsAfterTheSentBytes", Breakage::readFails, 53246, false, true},
                      ImageCase{"failsInTheUnreadTail", Breakage::readFails, 60000, false, true},
                      ImageCase{"shrinksToNothing", Breakage::shrinks, 0, false, false},
                      ImageCase{"shrinksToHalf", Breakage::shrinks, 30720, true, false},
                      ImageCase{"shrinksToTheSentBytes", Breakage::shrinks, 53246, false, true}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::test
