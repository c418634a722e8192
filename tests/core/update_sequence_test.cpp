// The whole program on the simulated machine: every path from the screen
// set-up to the exit code, with its final screen, and what it must never do
// (touch a stray port, write to the drive after a failure, leave the cursor
// hidden or anywhere but (1,23)).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/golden.h"
#include "sim/host/host_image.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

using sim::Fault;
using sim::MachineSetup;
using sim::Position;

// Puts one QZ drive with the given fault into a machine at the given position; Fault::none gives
// the drive that takes the update, as the success cases need.
MachineSetup qzWith(Fault fault, Position position = Position::primaryMaster) {
    sim::QzDriveSetup drive;
    drive.fault = fault;
    return MachineSetup::qzAt(position, drive);
}

// A default MachineSetup has no drive at any position. As a function it fits into the path table
// beside the lambdas.
MachineSetup noDrive() { return MachineSetup{}; }

// To be called after run.run(), since it looks at the state the program left behind. The checks
// are EXPECTs, so one that fails does not hide the others, and the label tells which path or
// position it was.
void expectCleanEnd(SimRun& run, const std::string& label) {
    EXPECT_FALSE(run.machine.bus().stray().happened) << label << ": a port outside the command blocks";
    EXPECT_TRUE(run.screen.refusedAccesses().empty()) << label << ": a cell outside the screen";
    EXPECT_TRUE(run.screen.cursorVisible()) << label;
    EXPECT_EQ(run.screen.cursorX(), 1) << label;
    EXPECT_EQ(run.screen.cursorY(), 23) << label;
    EXPECT_FALSE(run.files.isOpen()) << label << ": the image is closed at the end";
}

// One way through the program and what it must leave behind. The setup is a function, so each run
// builds its own machine and two tests can use the same row without sharing state.
struct Path {
    const char* name;
    std::function<MachineSetup()> setup;
    int exitCode;
    const char* golden;    // final screen fixture, or nullptr
    int bells;
    // Only as many cells as the text is long are compared, so "The FirmWare" accepts a row that
    // goes on with "CheckSum Code :".
    const char* row18;     // from column 23
    const char* row20;     // from column 23
    // The time handed to keyboard().add() for the Esc key; 0 means no key at all, so a press at
    // time 0 cannot be asked for.
    std::uint64_t escAt = 0;
};

// The names are also keys: EachEndLeavesTheStageItReached looks rows up by them, so a row renamed
// here may have to be renamed there. Exit code 1 belongs to an end before the download, 8 to a
// failure in the download or its start, and 6 to a failed identification after it.
const Path paths[] = {
    {"success", [] { return qzWith(Fault::none); }, 0, "run_success_user", 0,
     "The FirmWare CheckSum Code :", ""},
    {"boot loader", [] { return MachineSetup::bootLoader(); }, 0, "run_success_boot", 0,
     "The FirmWare CheckSum Code :", ""},
    {"slow reset", [] { return qzWith(Fault::slowReset); }, 0, nullptr, 0, "The FirmWare CheckSum Code :", ""},
    {"no drive", noDrive, 1, "run_error1", 0, "", ""},
    {"first identify", [] { return qzWith(Fault::identify); }, 1, "run_error2", 1, "", ""},
    {"drq dropped", [] { return qzWith(Fault::identifyDrqDrop); }, 1, nullptr, 1, "", ""},
    {"start1", [] { return qzWith(Fault::start1); }, 8, "run_error3_start1", 0, "start1 error", ""},
    {"start2", [] { return qzWith(Fault::start2); }, 8, nullptr, 0, "start2 error", ""},
    {"communication", [] { return qzWith(Fault::communication); }, 8, nullptr, 0, "communication error", ""},
    {"chksum", [] { return qzWith(Fault::chksum); }, 8, "run_error3_chksum", 0,
     "The FirmWare CheckSum Code :", "bytecount = 8811:   chksum  error"},
    {"erasing", [] { return qzWith(Fault::erasing); }, 8, nullptr, 0, "The FirmWare",
     "bytecount = 8822:   erasing  error"},
    {"writing", [] { return qzWith(Fault::writing); }, 8, nullptr, 0, "The FirmWare",
     "bytecount = 8833:   writing  error"},
    {"verify", [] { return qzWith(Fault::verify); }, 8, nullptr, 0, "The FirmWare",
     "bytecount = 8844:   verify  error"},
    {"system", [] { return qzWith(Fault::system); }, 8, nullptr, 0, "The FirmWare",
     "bytecount = 8866:   system   error"},
    {"unknown code", [] { return qzWith(Fault::unknownCode); }, 8, nullptr, 0, "The FirmWare",
     "bytecount = 8855:   something is wrong"},
    {"timeout", [] { return qzWith(Fault::timeout); }, 8, "run_error3_timeout", 0, "The FirmWare",
     "timeout error"},
    {"esc", [] { return qzWith(Fault::none); }, 8, "run_error3_esc", 0, "The FirmWare", "", 2000},
    {"verify identify", [] { return qzWith(Fault::verifyIdentify); }, 6, "run_error4", 0, "The FirmWare", ""},
};

TEST(UpdateSequence, EveryPathEndsAsItShould) {
    for (const Path& path : paths) {
        SimRun run(path.setup());
        // 27 is the Esc character. The key has to be queued before run.run(), which returns only
        // when the program has ended.
        if (path.escAt != 0) run.machine.keyboard().add(path.escAt, 27);
        EXPECT_EQ(run.run(), path.exitCode) << path.name;
        EXPECT_EQ(run.screen.bells(), path.bells) << path.name;
        EXPECT_EQ(run.text(23, 18, static_cast<int>(std::strlen(path.row18))), path.row18) << path.name;
        EXPECT_EQ(run.text(23, 20, static_cast<int>(std::strlen(path.row20))), path.row20) << path.name;
        // A failing path must have no port write after its last read, so the last thing it does on
        // the ports is to read.
        if (path.exitCode != 0) {
            EXPECT_EQ(run.writesAfter(run.lastRead()), 0u) << path.name << ": nothing sent after the failure";
        }
        if (path.golden != nullptr) {
            EXPECT_TRUE(matchesGolden(run.screen, path.golden)) << path.name;
        }
        expectCleanEnd(run, path.name);
    }
}

// The last stage told is what an interrupted run would report, and what
// decides the hint after Error1.
TEST(UpdateSequence, EachEndLeavesTheStageItReached) {
    using S = RunStage;
    // The vectors are compared whole, so a missing, repeated or misplaced stage fails the test.
    // The start1 failure comes before awaitingBlock and the start2 failure after it; a timeout has
    // sent the block but reports neither driveEnded nor stoppedWaiting.
    const std::pair<const char*, std::vector<S>> cases[] = {
        {"success", {S::awaitingBlock, S::blockSent, S::driveEnded}},
        {"boot loader", {S::awaitingBlock, S::blockSent, S::driveEnded}},
        {"no drive", {S::noDriveAnswered}},
        {"first identify", {}},
        {"start1", {}},
        {"start2", {S::awaitingBlock}},
        {"chksum", {S::awaitingBlock, S::blockSent, S::driveEnded}},
        {"timeout", {S::awaitingBlock, S::blockSent}},
        {"esc", {S::awaitingBlock, S::blockSent, S::stoppedWaiting}},
        {"verify identify", {S::awaitingBlock, S::blockSent, S::driveEnded}},
    };
    for (const auto& [name, stages] : cases) {
        const Path* path = nullptr;
        for (const Path& p : paths)
            if (std::strcmp(p.name, name) == 0) path = &p;
        // ASSERT leaves the test here, before the null pointer would be dereferenced below.
        ASSERT_NE(path, nullptr) << name;
        SimRun run(path->setup());
        if (path->escAt != 0) run.machine.keyboard().add(path->escAt, 27);
        EXPECT_EQ(run.run(), path->exitCode) << name;
        EXPECT_EQ(run.interruptions.stages, stages) << name;
    }
}

TEST(UpdateSequence, SuccessAtEachPosition) {
    // Shorter labels are padded to 16 characters, the width read back from column 56, so stray
    // characters after the name would show.
    const std::pair<Position, const char*> positions[] = {
        {Position::primaryMaster, "PRIMARY MASTER  "},
        {Position::primarySlave, "PRIMARY SLAVE   "},
        {Position::secondaryMaster, "SECONDARY MASTER"},
        {Position::secondarySlave, "SECONDARY SLAVE "},
    };
    for (const auto& [position, label] : positions) {
        SimRun run(qzWith(Fault::none, position));
        // The image gets version 3.02 here instead of the 2.10 that other tests see after run()
        // without an argument, which ties the text at column 61 to this image.
        EXPECT_EQ(run.run("3.02"), 0) << label;
        EXPECT_EQ(run.text(56, 10, 16), label);
        EXPECT_EQ(run.text(56, 12, 18), "QZ-4800A ATAPI CD-") << label << ": the model's first 18";
        EXPECT_EQ(run.text(43, 15, 4), "1.10") << label << ": before";
        EXPECT_EQ(run.text(61, 15, 4), "3.02") << label << ": after, from the image";
        EXPECT_EQ(run.text(16, 19, 46), "...QZF CD-ROM Drive Flash Update Successful...") << label;
        // Asks the simulated drive itself, so a success message without an updated drive fails.
        EXPECT_TRUE(run.machine.qz(position).updated()) << label;
        expectCleanEnd(run, label);
    }
}

TEST(UpdateSequence, DriveReceivesTheImageWordsAndSum) {
    SimRun run(qzWith(Fault::none));
    ASSERT_EQ(run.run(), 0);
    // 0x1F0 is the primary channel's data port. The words written there must equal the whole
    // transfer, with nothing added or left out.
    const std::vector<std::uint16_t> sent = run.trace.wordsWritten(0x1F0);
    EXPECT_EQ(sent, sim::transferWords(sim::sampleImage("2.10")));
    const sim::DownloadRecord& record = run.machine.qz(Position::primaryMaster).download();
    // 26624 words are 53248 bytes, d000 in hexadecimal: the byte count that the boot mode test
    // reads from the screen.
    EXPECT_EQ(record.wordsReceived, 26624);
    EXPECT_EQ(record.sumWord, record.byteSum);
}

TEST(UpdateSequence, BootLoaderModeSkipsSearchAndFirstIdentification) {
    SimRun run(MachineSetup::bootLoader());
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(run.text(44, 5, 18), "boot mode download");
    EXPECT_EQ(run.text(44, 6, 16), "bytecount = d000");
    EXPECT_EQ(run.text(56, 10, 16), std::string(16, ' ')) << "Drive on Port stays empty";
    EXPECT_EQ(run.text(56, 12, 18), std::string(18, ' ')) << "Model Name stays empty";
    EXPECT_EQ(run.text(43, 15, 4), "    ") << "Before Firmware stays empty";
    EXPECT_EQ(run.text(61, 15, 4), "2.10");
    // 0x177 and 0x1F7 are the command registers of the secondary and primary channels, so the two
    // checks together allow one single command in the whole run.
    EXPECT_EQ(run.trace.writesTo(0x177).size(), 1u) << "only the identification after the update";
    EXPECT_TRUE(run.trace.writesTo(0x1F7).empty());
}

TEST(UpdateSequence, SecondIdentificationFiftyMillisecondsAfterTheDownload) {
    SimRun run(qzWith(Fault::none));
    ASSERT_EQ(run.run(), 0);
    const auto& events = run.trace.events();
    // 0xA1 is IDENTIFY PACKET DEVICE. The search for it starts at the write of 0x35, so the
    // identification made before that is not found by mistake.
    const std::size_t identify = run.trace.findWrite(0x1F7, 0xA1, run.trace.findWrite(0x1F7, 0x35));
    // Without this stop, npos minus 5 would index far outside the events.
    ASSERT_NE(identify, sim::TraceLog::npos);
    // Back from the second IDENTIFY: one status poll (read, 1 ms), and
    // before it the 50 ms pause and the download's closing 10 ms.
    std::vector<std::string> before;
    for (std::size_t i = identify - 5; i < identify; ++i) before.push_back(sim::formatEvent(events[i]));
    // Times are taken relative to the 10 ms pause, so the length of the download does not matter.
    // A pause is stamped with its start: the 10 at t, the 50 at t + 10, and the status read at t +
    // 60.
    const std::uint64_t t = events[identify - 4].ms;
    const auto at = [&](std::uint64_t ms, const char* what) { return std::to_string(ms) + " " + what; };
    const std::vector<std::string> expected = {
        at(t, "pause 10"), at(t + 10, "pause 50"), at(t + 60, "in8 1f7 00"), at(t + 60, "pause 1"),
    };
    // Five events were copied; the oldest is left out, and the four from the 10 ms pause on are
    // compared.
    EXPECT_EQ(std::vector<std::string>(before.begin() + 1, before.end()), expected);
}

TEST(UpdateSequence, NoDriveCostsFourHundredProbeReads) {
    SimRun run(noDrive());
    ASSERT_EQ(run.run(), 1);
    // These are the cylinder high registers of the two channels, where a packet device shows half
    // of its signature after a reset. Four positions with 100 reads each make the 400.
    EXPECT_EQ(run.trace.accessesTo(0x175).size() + run.trace.accessesTo(0x1F5).size(), 1u + 400u)
        << "one read by the boot-loader check, then 100 at each position";
    // The bounds fit 400 reads spaced by 10, with less than 100 left over for everything else.
    EXPECT_GE(run.machine.clock().now(), 4000u);
    EXPECT_LT(run.machine.clock().now(), 4100u);
    // The message takes 32 of the 70 cells; the 38 blanks make sure that nothing follows it on the
    // row.
    EXPECT_EQ(run.text(7, 22, 70), "Not Found CD-ROM Drive -- Error1" + std::string(38, ' '));
}

TEST(UpdateSequence, ProbeTakesTheFirstPacketDeviceEvenIfNotQz) {
    // A CD-ROM of another kind at the secondary master answers the reset
    // first; the QZ drive behind it on the primary channel is never reached.
    MachineSetup setup = qzWith(Fault::none, Position::primaryMaster);
    // The QZ drive stays at the primary master, so a search that passed over other packet devices
    // would end in success instead of exit code 8.
    setup.at(Position::secondaryMaster).kind = sim::DeviceKind::cdrom;
    SimRun run(setup);
    EXPECT_EQ(run.run(), 8) << "the other drive aborts the download command";
    EXPECT_EQ(run.text(56, 10, 16), "SECONDARY MASTER");
    // 0x1F6 selects the drive on the primary channel; with no access to it, neither primary
    // position was tried.
    EXPECT_TRUE(run.trace.accessesTo(0x1F6).empty()) << "the primary channel is never touched";
    EXPECT_EQ(run.text(23, 18, 12), "start2 error");
}

TEST(UpdateSequence, DiskBeforeTheDriveIsPassedOver) {
    MachineSetup setup = qzWith(Fault::none, Position::primarySlave);
    // The disk shares the channel with the QZ drive, so the search must neither take the disk nor
    // give up the channel because of it.
    setup.at(Position::primaryMaster).kind = sim::DeviceKind::disk;
    SimRun run(setup);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.text(56, 10, 13), "PRIMARY SLAVE");
}

TEST(UpdateSequence, RedirectedOutputTakesTheModeTextAndTheBell) {
    SimRun run(qzWith(Fault::identify), true);
    ASSERT_EQ(run.run(), 1);
    const std::string& file = run.output.bytes();
    EXPECT_EQ(file, "bytecount = ffffuser mode download\a") << "nothing else is written before Error2";
    // The same fault rings the screen's bell once in the path table; here the bell is the \a at
    // the end of the file.
    EXPECT_EQ(run.screen.bells(), 0);
    EXPECT_EQ(run.text(44, 5, 18), std::string(18, ' ')) << "the mode text is not on the screen";
    EXPECT_EQ(run.text(7, 22, 29), "No QZF CD-ROM Drive -- Error2") << "coloured text still is";
    EXPECT_TRUE(run.output.writtenToConsole().empty());
}

TEST(UpdateSequence, RedirectedSuccessWritesEveryLineToTheFile) {
    SimRun run(qzWith(Fault::none), true);
    ASSERT_EQ(run.run(), 0);
    const std::string& file = run.output.bytes();
    // rfind from position 0 can match only at the very start, so this is a starts-with test; a
    // failure shows the first 120 bytes.
    EXPECT_EQ(file.rfind("bytecount = ffffuser mode downloadbytecount = d000   The FirmWare CheckSum Code :  ", 0), 0u)
        << file.substr(0, 120);
    // lineEnd is the index of the CR. That the file's first line feed is one past it also shows
    // that no bare line feed comes earlier.
    const std::size_t lineEnd = file.find("\r\nbytecount = ");
    EXPECT_EQ(lineEnd, file.find('\n') - 1) << "the checksum line's line feed leaves as CR LF";
    // 19 is the length of the whole poll text with its three trailing blanks.
    EXPECT_EQ(file.substr(file.size() - 19), "bytecount = eb14   ") << "the last completion poll";
    EXPECT_TRUE(matchesGolden(run.screen, "run_success_redirected"));
}

}  // namespace
}  // namespace qz::test
