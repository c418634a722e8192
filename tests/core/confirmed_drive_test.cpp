// The drive the operator confirmed, handed from qzinfo to the flasher: the
// one word that carries it through any shell or batch line, the words the
// flasher refuses, and that a drive changed between the report and the
// flash is sent nothing at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/task_file.h"
#include "run/confirm/confirmed_drive.h"
#include "run/qzinfo.h"
#include "sim/bus/ata.h"
#include "support/golden.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

using sim::MachineSetup;
using sim::Position;

// The fields as a drive sends them: padded with blanks to their length.
DriveIdentity identityOf(const std::string& model, const std::string& serial) {
    // Both fields start as blanks and the text goes over their front, so "QZ1" becomes "QZ1" and
    // then blanks. The copies take the strings' own sizes: a model must not exceed modelLength,
    // nor a serial serialLength.
    DriveIdentity id;
    std::memset(id.model, ' ', DriveIdentity::modelLength);
    std::memset(id.serial, ' ', DriveIdentity::serialLength);
    std::memcpy(id.model, model.data(), model.size());
    std::memcpy(id.serial, serial.data(), serial.size());
    return id;
}

// Sets the position only. bootLoaderMode and the other fields keep the defaults of DriveState, so
// a test shows a boot loader to describeDrive by passing no identity.
DriveState at(std::uint16_t base, std::uint8_t select) {
    DriveState drive;
    drive.basePort = base;
    drive.driveSelect = select;
    return drive;
}

// Each case is checked both ways: describeDrive must give exactly this word, and
// isDriveDescription must accept it, so the writer and the reader cannot drift apart.
TEST(ConfirmedDrive, TheWordHoldsAnyBytesInCharactersThatPassEverywhere) {
    struct Case {
        const char* name;
        DriveState drive;
        // Strings rather than pointers, because a case may hold a zero byte: "QZ\0X" is built with
        // its length of 4, where a plain pointer would end after "QZ".
        std::string model, serial;
        const char* expected;
    };
    // The word is four hex digits of base port, M or S, then model and serial, each behind a
    // colon. A blank becomes '_', so a real '_' has to be escaped as #5F; the separators ':' and
    // '#' become #3A and #23 for the same reason.
    const Case cases[] = {
        {"plain", at(channel::primary, select::master), "QZ-4800A ATAPI CD-ROM", "QZ00000000017",
         "01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017"},
        {"blank serial", at(channel::secondary, select::slave), "QZ-4800A", "", "0170S:QZ-4800A:"},
        {"leading blanks kept", at(channel::primary, select::slave), "QZ", "   QM7", "01F0S:QZ:___QM7"},
        {"bytes a shell or batch line would act on", at(0x1000, select::master),
         std::string("A\"%<>|=_:#*\x01\xff B", 15), "s/n",
         "1000M:A#22#25#3C#3E#7C#3D#5F#3A#23#2A#01#FF_B:s#2Fn"},
        {"a zero byte inside", at(channel::primary, select::master), std::string("QZ\0X", 4), "1",
         "01F0M:QZ#00X:1"},
        {"forty characters and twenty", at(0xFFF0, select::slave), std::string(40, 'M'), std::string(20, '9'),
         "FFF0S:MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM:99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding is part of the test: blanks at the end must vanish from the word, so an
        // all-blank serial leaves an empty field, while the three blanks before "QM7" must survive
        // as "___QM7".
        const DriveIdentity id = identityOf(c.model, c.serial);
        DriveDescription text;
        ASSERT_TRUE(describeDrive(c.drive, &id, text));
        EXPECT_STREQ(text, c.expected);
        EXPECT_TRUE(isDriveDescription(text));
    }
    // No identity gives a lone '*' in place of both fields. It cannot be mistaken for a model
    // named "*", since that character is escaped as #2A.
    DriveDescription bootLoader;
    ASSERT_TRUE(describeDrive(at(channel::secondary, select::slave), nullptr, bootLoader));
    EXPECT_STREQ(bootLoader, "0170S:*");
    EXPECT_TRUE(isDriveDescription(bootLoader));
}

// More than a batch line holds: the drive cannot be handed over, and is
// never handed over cut short.
TEST(ConfirmedDrive, ADriveThatNeedsTooLongAWordIsNotDescribed) {
    // Each byte 0x01 takes three characters, "#01", so the model alone needs 120 and the whole
    // word 6 + 120 + 1 + 3 = 130. Forty plain characters, as in the longest case above, fit.
    const DriveIdentity id = identityOf(std::string(40, '\x01'), "QZ1");
    DriveDescription text;
    EXPECT_FALSE(describeDrive(at(channel::primary, select::master), &id, text));
    // A refusal leaves the text empty, so no partial word is left behind for a caller to pass on.
    EXPECT_STREQ(text, "");
}

TEST(ConfirmedDrive, OnlyTheReportsOwnFormIsRead) {
    const char* refused[] = {
        "",
        "01F0M",
        "01F0M:",
        "01F0M:QZ",            // no serial field
        "01F0X:QZ:1",          // neither master nor slave
        "01f0M:QZ:1",          // the report writes upper-case hex
        "1F0M:QZ:1",           // three digits
        "01F0M:QZ 1:1",        // a blank as itself
        "01F0M:QZ%:1",
        "01F0M:QZ:1:2",
        "01F0M:#4:1",          // an escape cut short
        "01F0M:#GG:1",
        "0170S:*:x",
        "0170S:**",
        "01F0M:MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM:1",  // 41 model bytes
        "01F0M:QZ:999999999999999999999",                    // 21 serial bytes
    };
    // The quotes in the message make the empty word and a word with blanks readable when one
    // fails.
    for (const char* text : refused) EXPECT_FALSE(isDriveDescription(text)) << '"' << text << '"';
}

// The file qzinfo writes, kept in memory.
class KeptDriveFile final : public DriveFile {
public:
    // Stays empty until create is called, which lets a test tell "no file was asked for" from "the
    // file was refused".
    std::string name;
    std::string text;
    bool refuseCreate = false;
    // The name is recorded before the refusal is decided, so it can be checked on both outcomes.
    bool create(const char* file) override {
        name = file;
        return !refuseCreate;
    }
    bool writeAndClose(const char* bytes, std::size_t count) override {
        // Replaces the text instead of adding to it, and takes exactly count bytes, with no need
        // for a zero byte at the end.
        text.assign(bytes, count);
        return true;
    }
};

// What one run of qzinfo left behind. The code starts at -1 so that an unset result does not look
// like a success, and accesses counts the port accesses the trace saw.
struct Report {
    int code = -1;
    std::string file;
    std::string errors;
    std::size_t accesses = 0;
};

// qzinfo --confirm --drive-file (or /C /D) on `setup`, answered with `key`.
Report confirmOn(const MachineSetup& setup, InfoDialect dialect = InfoDialect::linux, std::uint16_t key = 13,
                 bool refuseCreate = false) {
    sim::Machine machine(setup);
    sim::TraceLog trace;
    // Attached before the run, so a count of zero really means that no port was touched from start
    // to end.
    machine.setTrace(&trace);
    sim::CapturedOutput output{false};
    sim::CapturedOutput errors{false};
    GrantedAccess access;
    KeptDriveFile file;
    file.refuseCreate = refuseCreate;
    // The answer is queued in advance: runQzinfo runs to its end within one call, so nothing could
    // press a key later. The default, 13, is Enter.
    machine.keyboard().add(100000, key);
    InfoPlatform platform{machine.bus(), machine.clock(), output, errors, machine.keyboard(), access,
                          machine.pci(), &file};
    const bool dos = dialect == InfoDialect::dos;
    // The DOS spelling mixes "/C" with a lower-case "/d" on purpose of coverage: options must be
    // taken in either case, and the option test below uses "/D".
    const char* argv[] = {"qzinfo", dos ? "/C" : "--confirm", dos ? "/d" : "--drive-file", "DRIVE"};
    Report report;
    report.code = runQzinfo(4, argv, dialect, platform);
    report.file = file.text;
    report.errors = errors.bytes();
    report.accesses = trace.accesses().size();
    // Holds for every report, the refused and the stopped ones too: the file is asked for before
    // the outcome is known.
    EXPECT_EQ(file.name, "DRIVE");
    return report;
}

// The confirmed drive, as the medium reads it from the file.
std::string confirmedOn(const MachineSetup& setup) {
    const Report report = confirmOn(setup);
    EXPECT_EQ(report.code, infoExit::driveFound) << report.errors;
    EXPECT_EQ(report.file.back(), '\n');
    // The Linux file is the word and a line feed; the flasher takes the word alone, so the line
    // feed is cut off here.
    return report.file.substr(0, report.file.size() - 1);
}

TEST(ConfirmedDrive, QzinfoWritesTheDriveOnlyOnceItIsConfirmed) {
    // The same drive gives two file forms: the bare word for Linux, and for DOS a batch line that
    // sets QZDRIVE and ends in CR LF. Both must carry the identical word.
    const MachineSetup qz = MachineSetup::qzAt(Position::primaryMaster);
    EXPECT_EQ(confirmOn(qz).file, "01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017\n");
    EXPECT_EQ(confirmOn(qz, InfoDialect::dos).file, "SET QZDRIVE=01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017\r\n");
    EXPECT_EQ(confirmOn(MachineSetup::bootLoader()).file, "0170S:*\n");

    // Esc still leaves a file created, since creation comes first, but nothing is written into it.
    const Report stopped = confirmOn(qz, InfoDialect::linux, Keyboard::esc);
    EXPECT_EQ(stopped.code, infoExit::stopped);
    EXPECT_EQ(stopped.file, "") << "a drive not confirmed is not written";

    const Report refused = confirmOn(qz, InfoDialect::dos, 13, true);
    EXPECT_EQ(refused.code, infoExit::noDriveFile);
    EXPECT_EQ(refused.accesses, 0u) << "a file that cannot be made stops qzinfo before any port";
    EXPECT_EQ(refused.errors, "QZINFO: cannot create DRIVE: nothing confirmed, nothing will be flashed\n");

    // Forty bytes of 0x01, the model that needs too long a word. The operator confirms the drive,
    // yet the run must end as if there were no drive file; only the error text tells this from a
    // refused creation.
    sim::QzDriveSetup odd;
    odd.model = "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
                "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01";
    const Report tooLong = confirmOn(MachineSetup::qzAt(Position::primaryMaster, odd));
    EXPECT_EQ(tooLong.code, infoExit::noDriveFile);
    EXPECT_EQ(tooLong.file, "");
    EXPECT_NE(tooLong.errors.find("too long"), std::string::npos) << tooLong.errors;
}

TEST(ConfirmedDrive, TheDriveFileOptionIsRefusedWhereItMeansNothing) {
    struct Case {
        std::vector<const char*> arguments;
        InfoDialect dialect;
        const char* errors;
    };
    const Case cases[] = {
        {{"--drive-file", "F"}, InfoDialect::linux, "qzinfo: --drive-file goes with --confirm\n"},
        {{"--confirm", "--drive-file"}, InfoDialect::linux,
         "qzinfo: --drive-file wants the name of a new file, once\n"},
        {{"--confirm", "--drive-file", "F", "--drive-file", "G"}, InfoDialect::linux,
         "qzinfo: --drive-file wants the name of a new file, once\n"},
        {{"/D", "F"}, InfoDialect::dos, "QZINFO: /D goes with /C\n"},
        {{"/C", "/D", ""}, InfoDialect::dos, "QZINFO: /D wants the name of a new file, once\n"},
    };
    for (const Case& c : cases) {
        sim::Machine machine(MachineSetup::qzAt(Position::primaryMaster));
        sim::CapturedOutput output{false};
        sim::CapturedOutput errors{false};
        GrantedAccess access;
        KeptDriveFile file;
        InfoPlatform platform{machine.bus(), machine.clock(), output, errors, machine.keyboard(), access,
                              machine.pci(), &file};
        // A copy, because the case is constant and the program's name has to go in front of its
        // arguments.
        std::vector<const char*> argv = c.arguments;
        argv.insert(argv.begin(), "qzinfo");
        // No key is queued here: a bad command line must end the run before any question is put to
        // the operator.
        EXPECT_EQ(runQzinfo(static_cast<int>(argv.size()), argv.data(), c.dialect, platform), infoExit::usage);
        // Only the first line is compared, over the length of the expected text; whatever follows
        // it is left open.
        EXPECT_EQ(errors.bytes().substr(0, std::strlen(c.errors)), c.errors);
        EXPECT_EQ(file.name, "") << "no file is made for a bad command line";
    }
}

// The command register is the eighth port of its block, so the low three bits find it on any
// channel: 0x1F7, 0x177 and 0x1007 all give 7.
bool sentTheDownloadCommand(const sim::TraceLog& trace) {
    for (const sim::TraceEvent& e : trace.accesses())
        if (sim::isWrite(e.op) && (e.port & 7) == 7 && e.value == sim::ata::command::qzDownload) return true;
    return false;
}

// The image leaves as 16-bit words, so a single 16-bit write to any port counts as data sent.
bool sentData(const sim::TraceLog& trace) {
    for (const sim::TraceEvent& e : trace.accesses())
        if (e.op == sim::TraceOp::out16) return true;
    return false;
}

// The last thing written to any port.
sim::TraceEvent lastWrite(const sim::TraceLog& trace) {
    // Starts zeroed, so a trace without a write gives the value 0. Reads are passed over.
    sim::TraceEvent last{};
    for (const sim::TraceEvent& e : trace.accesses())
        if (sim::isWrite(e.op)) last = e;
    return last;
}

// The common end of a run that refused its drive: no command, no data, the message on row 22, what
// was found on row 17, and the cursor back where the screen phase promises it.
void expectStoppedUnsent(SimRun& run, const std::string& found) {
    EXPECT_FALSE(sentTheDownloadCommand(run.trace));
    EXPECT_FALSE(sentData(run.trace));
    // All 70 cells are compared, the blanks at the end included, so remains of a longer earlier
    // message would fail the test.
    EXPECT_EQ(run.text(7, 22, 70), "Not Confirmed CD-ROM Drive -- Nothing Written                         ");
    // Index 22 of the row is column 23. Only as many characters as found holds are compared.
    EXPECT_EQ(run.row(17).substr(22, found.size()), found);
    EXPECT_TRUE(run.screen.cursorVisible());
    EXPECT_EQ(run.screen.cursorX(), 1);
    EXPECT_EQ(run.screen.cursorY(), 23);
    EXPECT_FALSE(run.machine.bus().stray().happened);
}

// This and qzWithModel change one field and leave the rest at the defaults, so a refusal can only
// come from that field.
sim::QzDriveSetup qzWithSerial(const char* serial) {
    sim::QzDriveSetup drive;
    drive.serial = serial;
    return drive;
}

sim::QzDriveSetup qzWithModel(const char* model) {
    sim::QzDriveSetup drive;
    drive.model = model;
    return drive;
}

// What qzinfo confirmed on one machine, the flasher then meets on another.
TEST(ConfirmedDrive, ADriveChangedBetweenTheRunsIsSentNothing) {
    // The word is made by qzinfo itself rather than written out, so the test covers the whole way
    // from the report to the flasher.
    const std::string confirmed = confirmedOn(MachineSetup::qzAt(Position::primarySlave));
    struct Case {
        const char* name;
        MachineSetup flashed;
        const char* row17;
        const char* row18;
        std::uint32_t lastWritten;  // nothing after the identification, or the boot-loader check
    };
    const Case cases[] = {
        {"another serial", MachineSetup::qzAt(Position::primarySlave, qzWithSerial("QZ00000000099")),
         "not confirmed: found PRIMARY SLAVE", R"(serial "QZ00000000099" model "QZ-4800A ATAPI CD-ROM")",
         command::identifyPacketDevice},
        {"another model", MachineSetup::qzAt(Position::primarySlave, qzWithModel("QZ-4800B ATAPI CD-ROM")),
         "not confirmed: found PRIMARY SLAVE", R"(serial "QZ00000000017" model "QZ-4800B ATAPI CD-ROM")",
         command::identifyPacketDevice},
        // Answering the flasher's probe, probed before the confirmed one.
        {"another position", MachineSetup::qzAt(Position::secondaryMaster),
         "not confirmed: found SECONDARY MASTER", R"(serial "QZ00000000017" model "QZ-4800A ATAPI CD-ROM")",
         command::identifyPacketDevice},
        {"now in its boot loader", MachineSetup::bootLoader(),
         "not confirmed: found SECONDARY SLAVE in its boot loader", "", select::slave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun run(c.flashed);
        EXPECT_EQ(run.run("2.10", confirmed.c_str()), 11);
        expectStoppedUnsent(run, c.row17);
        EXPECT_EQ(run.row(18).substr(22, std::strlen(c.row18)), c.row18);
        // Goes further than the checks for command and data: a later write of any other value, to
        // any port, would show here.
        EXPECT_EQ(lastWrite(run.trace).value, c.lastWritten);
    }
    // The counterpart to the refusals: without it, a flasher that refused every drive would pass.
    // 26624 words are the 26623 of the payload and the closing sum word.
    SimRun same(MachineSetup::qzAt(Position::primarySlave));
    EXPECT_EQ(same.run("2.10", confirmed.c_str()), 0) << "the confirmed drive flashes as before";
    EXPECT_EQ(same.machine.qz(Position::primarySlave).download().wordsReceived, 26624u);
}

TEST(ConfirmedDrive, TheScreenOfADriveNotConfirmed) {
    // The machine's serial ends in 99 and the word's in 17, with position and model equal, so the
    // screen shows a refusal for the serial alone.
    SimRun run(MachineSetup::qzAt(Position::primaryMaster, qzWithSerial("QZ00000000099")));
    EXPECT_EQ(run.run("2.10", "01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017"), 11);
    EXPECT_TRUE(matchesGolden(run.screen, "run_not_confirmed"));
}

// A card in native mode at 00:05.0, its channels at 0x1000 and 0x1020,
// the QZ drive at one of its positions.
MachineSetup qzOnCard(Position position) {
    MachineSetup setup;
    sim::PciFunctionSetup card;
    card.address = {0, 5, 0};
    // Class 0x0101 is an IDE controller; bits 0 and 2 of the last byte put its two channels in
    // native mode, so their ports come from the base address registers.
    card.classCode = 0x01018F;
    // Bit 0 of a base address register marks I/O space and is not part of the address: 0x1001
    // means ports from 0x1000, and 0x1021 ports from 0x1020.
    card.bars[0] = 0x1001;
    card.bars[1] = 0x1011;
    card.bars[2] = 0x1021;
    card.bars[3] = 0x1031;
    setup.addController(card)->at(position).kind = sim::DeviceKind::qz;
    return setup;
}

TEST(ConfirmedDrive, ADriveOnANativeChannelIsKnownByItsOwnPorts) {
    const std::string confirmed = confirmedOn(qzOnCard(Position::primarySlave));
    // The word carries the card's own base port, 1000, and not the 01F0 of the legacy primary
    // channel.
    EXPECT_EQ(confirmed, "1000S:QZ-4800A_ATAPI_CD-ROM:QZ00000000017");
    SimRun same(qzOnCard(Position::primarySlave));
    EXPECT_EQ(same.run("2.10", confirmed.c_str()), 0);
    // Same card, model and serial, but the other channel: the base port is now 0x1020, and that
    // difference alone must stop the run.
    SimRun moved(qzOnCard(Position::secondarySlave));
    EXPECT_EQ(moved.run("2.10", confirmed.c_str()), 11);
    expectStoppedUnsent(moved, "not confirmed: found 00:05.0 SEC SLAVE");
}

// In the boot loader only the position and the state can be compared.
TEST(ConfirmedDrive, ADriveInItsBootLoaderIsComparedByWhatItShows) {
    const std::string confirmed = confirmedOn(MachineSetup::bootLoader());
    SimRun same(MachineSetup::bootLoader());
    EXPECT_EQ(same.run("2.10", confirmed.c_str()), 0);

    // The position is the confirmed one, but the drive now identifies itself where the word has
    // '*', so the change of state alone is enough to refuse it.
    SimRun identified(MachineSetup::qzAt(Position::secondarySlave));
    EXPECT_EQ(identified.run("2.10", confirmed.c_str()), 11);
    expectStoppedUnsent(identified, "not confirmed: found SECONDARY SLAVE");
}

TEST(ConfirmedDrive, AWordTheFlasherCannotReadTouchesNoPort) {
    SimRun run(MachineSetup::qzAt(Position::primaryMaster), true);
    // The word names the very drive that is present, but with blanks where the report writes '_'.
    // It is refused for its form, before any drive is looked for.
    EXPECT_EQ(run.run("2.10", "01F0M:QZ-4800A ATAPI CD-ROM:QZ00000000017"), 11);
    EXPECT_TRUE(run.trace.accesses().empty());
    // The bytes as they leave in text mode: each line feed becomes CR LF, so a text ending in
    // "\n\r" ends here in CR LF CR.
    EXPECT_EQ(run.output.bytes(),
              "\r\nERROR : the confirmed drive is not as the drive report writes it:\r\n\r"
              "not confirmed, nothing written\r\n\r");
}

}  // namespace
}  // namespace qz::test
