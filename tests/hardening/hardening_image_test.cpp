// An image that cannot be read is never flashed: the whole program on the
// simulated drive, with an image file that fails at a chosen byte or that
// shrinks after its length was taken. Where the target reads the file as
// the block goes out (DOS), the block still goes out whole, but with a sum
// word that cannot match, so the drive refuses it (chksum error) and the
// run ends in Error3; a failure past the bytes that are sent changes
// nothing. Where the target reads the file whole first (Linux, the
// simulator), the same file ends the run before any port is touched, and a
// real file changed on disk during the run changes nothing that is sent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/files/host_files.h"
#include "run/qzload.h"
#include "sim/host/host_image.h"
#include "sim/machine.h"
#include "sim/console/screen_dump.h"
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

sim::MachineSetup machineFor(const ImageCase& c) {
    return c.bootLoader ? sim::MachineSetup::bootLoader() : sim::MachineSetup::qzAt(sim::Position::primaryMaster);
}

MemoryFile brokenFile(const ImageCase& c, const std::vector<std::uint8_t>& image) {
    MemoryFile file(image);
    if (c.breakage == Breakage::readFails) file.failAt = c.at;
    if (c.breakage == Breakage::shrinks) {
        file.reportedLength = 61440;  // what the file system said when it was opened
        file.bytes.resize(c.at);
    }
    return file;
}

int runOn(SimRun& run, Files& files) {
    Platform platform{run.machine.bus(), run.machine.clock(), run.screen,    run.output,
                      run.machine.keyboard(), files,         run.interruptions, run.access};
    const char* argv[] = {"QZLOAD", "fw"};
    return runQzload(2, argv, platform);
}

TEST_P(BrokenImage, IsRefusedByTheDriveOrFlashedExactly) {
    const ImageCase& c = GetParam();
    SimRun run(machineFor(c));
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    run.files.files["FW.QZF"] = brokenFile(c, image);
    const int code = runOn(run, run.files);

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

TEST_P(BrokenImage, OnATargetThatReadsItWholeEndsTheRunBeforeAnyPort) {
    const ImageCase& c = GetParam();
    SimRun run(machineFor(c));
    run.files.copiesWhole = true;
    run.files.files["FW.QZF"] = brokenFile(c, sim::sampleImage("2.10"));
    EXPECT_EQ(runOn(run, run.files), 4);
    bool said = false;
    for (int y = 1; y <= 25; ++y) said = said || run.row(y).rfind("FW.QZF File Open Error !", 0) == 0;
    EXPECT_TRUE(said) << "the message of a file that cannot be opened\n" << sim::dumpScreen(run.screen);
    EXPECT_TRUE(run.trace.accesses().empty()) << run.trace.text();
    EXPECT_EQ(run.files.wholeReads, 1);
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


// "%4x" of the byte sum of the block's bytes, as the screen shows it.
std::string checksumCodeOf(const std::vector<std::uint8_t>& image) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 53248; ++i) sum += image[i];
    char code[8];
    std::snprintf(code, sizeof code, "%4x", sum & 0xFFFF);
    return code;
}

// The image on disk changed at the run's first pause (the probe's, long
// before the data block): written over in place, cut short, replaced by
// another file, removed, or replaced by a FIFO. The drive gets the bytes
// that were checked, and the screen shows their checksum code.
TEST(ImageOnDisk, AChangeDuringTheRunChangesNothingSent) {
    namespace fs = std::filesystem;
    enum class Change { writtenOver, cutShort, replaced, removed, madeAFifo };
    struct ChangeOnPause final : sim::PauseListener {
        Change change;
        bool done = false;
        void paused(std::uint32_t, std::uint64_t) override {
            if (done) return;
            done = true;
            if (change == Change::writtenOver) {
                ASSERT_TRUE(sim::writeSampleImage("FW.QZF", "9.99", 7));
            }
            if (change == Change::cutShort) {
                ASSERT_EQ(truncate("FW.QZF", 20000), 0);
            }
            if (change == Change::replaced) {
                ASSERT_TRUE(sim::writeSampleImage("OTHER.QZF", "9.99", 7));
                ASSERT_EQ(rename("OTHER.QZF", "FW.QZF"), 0);
            }
            if (change == Change::removed) {
                ASSERT_EQ(unlink("FW.QZF"), 0);
            }
            if (change == Change::madeAFifo) {
                ASSERT_TRUE(unlink("FW.QZF") == 0 && mkfifo("FW.QZF", 0600) == 0);
            }
        }
    };
    const fs::path before = fs::current_path();
    char pattern[] = "/tmp/qz_swap_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::current_path(pattern);
    const std::vector<std::uint8_t> checked = sim::sampleImage("2.10");
    for (Change change : {Change::writtenOver, Change::cutShort, Change::replaced, Change::removed, Change::madeAFifo}) {
        fs::remove("FW.QZF");
        ASSERT_TRUE(sim::writeSampleImage("FW.QZF", "2.10"));
        SimRun run(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
        ChangeOnPause onPause;
        onPause.change = change;
        run.machine.clock().setListener(&onPause);
        linux_host::HostFiles files;
        const int code = runOn(run, files);
        const int which = static_cast<int>(change);
        EXPECT_TRUE(onPause.done) << which;
        EXPECT_EQ(code, 0) << which << sim::dumpScreen(run.screen);
        EXPECT_TRUE(run.trace.wordsWritten(0x1F0) == sim::transferWords(checked)) << which;
        EXPECT_EQ(run.text(23, 18, 34), "The FirmWare CheckSum Code :  " + checksumCodeOf(checked)) << which;
        EXPECT_EQ(run.text(61, 15, 4), "2.10") << which;
    }
    fs::current_path(before);
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace qz::test
