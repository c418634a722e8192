// qzinfo on the simulated bus: what it reports for each machine, that it
// finds and identifies exactly as the flasher does, that it writes nothing
// but the select, DEVICE RESET and IDENTIFY PACKET DEVICE, its command line
// in both spellings and its question to the operator.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "run/qzinfo.h"
#include "sim/console/captured_output.h"
#include "sim/host/host_trace.h"
#include "sim/faults/hostile_device.h"
#include "sim/machine.h"
#include "support/sim_run.h"
#include "support/test_rig.h"

namespace qz::test {
namespace {

using sim::DeviceKind;
using sim::Position;

// Stands in for the request for port access. An answer of 0 grants it; another value refuses it
// and becomes qzinfo's exit code. The count shows whether access was asked for at all, and how
// often.
class CountingAccess final : public PortAccess {
public:
    explicit CountingAccess(int answer = 0) : answer_(answer) {}
    int calls = 0;
    int acquire() override {
        ++calls;
        return answer_;
    }

private:
    int answer_;
};

// One run of qzinfo on its own simulated machine. The machine writes to the trace beside it by
// address, so the object must not be copied or moved once built. The summary is filled by the run
// and lets a test compare qzinfo's own verdict with the printed one.
struct InfoRun {
    explicit InfoRun(const sim::MachineSetup& setup) : machine(setup) { machine.setTrace(&trace); }

    sim::Machine machine;
    sim::TraceLog trace;
    sim::CapturedOutput output{false};
    sim::CapturedOutput errors{false};
    CountingAccess access;

    InfoSummary summary;

    int run(std::vector<const char*> arguments = {}, InfoDialect dialect = InfoDialect::linux) {
        arguments.insert(arguments.begin(), "qzinfo");
        // The platform is given no PCI access here, so the report has just six lines: the boot
        // loader check, the four legacy positions and the flasher's verdict.
        InfoPlatform platform{machine.bus(), machine.clock(), output, errors, machine.keyboard(), access};
        return runQzinfo(static_cast<int>(arguments.size()), arguments.data(), dialect, platform, &summary);
    }

    // The rows as the console shows them.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        std::string row;
        for (char c : output.bytes()) {
            if (c != '\n') {
                row += c;
                continue;
            }
            out.push_back(row);
            row.clear();
        }
        // A row without its line end is marked, so that it cannot pass for a complete one.
        if (!row.empty()) out.push_back(row + "<no line end>");
        return out;
    }

    // The report's lines: a row indented by two blanks goes on with the
    // line above, where a blank ended that row.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& row : rows()) {
            // The two blanks of the indent become the single blank at which the row was broken. A
            // first row that is indented has no line above it and is kept as it is.
            if (row.rfind("  ", 0) == 0 && !out.empty()) out.back() += " " + row.substr(2);
            else out.push_back(row);
        }
        return out;
    }
};

// The secondary slave's byte count: the signature of a packet device, the
// floating bus of an empty channel, or the zero of a missing slave.
std::string userMode(const char* count) {
    // The count is four characters wide and padded with blanks, which is why the zero of a missing
    // slave is passed as three blanks and a 0.
    return std::string("Boot loader check, SECONDARY SLAVE: bytecount = ") + count + ", no drive waits in its boot loader";
}
// The line depends on what is at the secondary channel: eb14 when a packet device is the slave,
// ffff when the channel is empty, 0 when there is a master alone.
const std::string signature = userMode("eb14");
const std::string emptyChannel = userMode("ffff");
const std::string noSlave = userMode("   0");
// The text starts with the colon, so it can be put straight behind a position's number and name.
// It shows the whole identity, while qzShown below has the flasher's cut of 18 model characters
// and 4 of the revision.
constexpr const char* qzIdentity = R"(: packet device "QZ-4800A ATAPI CD-ROM" revision "1.10" serial "QZ00000000017")";
constexpr const char* cdromIdentity = R"(: packet device "CDR-52X PACKET DRIVE" revision "K3.07" serial "CD52X00381")";
constexpr const char* qzShown = R"( and shows model "QZ-4800A ATAPI CD-" revision "1.10")";

// Two string literals cannot be added to each other; this makes a std::string of the first one.
std::string s(const char* a, const char* b = "") { return std::string(a) + b; }

// Every write: a select to a drive/head register, or DEVICE RESET or
// IDENTIFY PACKET DEVICE to a command register.
std::string forbiddenWrites(const sim::TraceLog& trace) {
    // Each offending write is collected as text, so a failed comparison with the empty string
    // shows what was written, where and when.
    std::string found;
    for (const sim::TraceEvent& e : trace.accesses()) {
        if (!sim::isWrite(e.op)) continue;
        // A0 selects the master and B0 the slave, at either channel's drive/head register. Any
        // other value there, or any other port such as a control register, is reported.
        const bool select = (e.port == 0x176 || e.port == 0x1F6) && (e.value == 0xA0 || e.value == 0xB0);
        const bool command = (e.port == 0x177 || e.port == 0x1F7) && (e.value == 0x08 || e.value == 0xA1);
        // The width counts too: a 16-bit write is reported even if its port and value are among
        // the permitted ones.
        if (!(select || command) || e.op != sim::TraceOp::out8) found += sim::formatEvent(e) + "\n";
    }
    return found;
}

// After a failed identification nothing more goes out: one DEVICE RESET
// for each position probed, and the last write is that position's reset or
// its IDENTIFY PACKET DEVICE.
void expectNothingWrittenAfterTheFailure(const InfoRun& r) {
    const std::vector<std::string> lines = r.lines();
    // A failed assertion leaves this helper alone; the calling test goes on.
    ASSERT_EQ(lines.size(), 6u);
    std::size_t probed = 0;
    for (std::size_t i = 1; i <= 4; ++i)
        if (lines[i].find(": not probed") == std::string::npos) ++probed;
    const auto writes = r.trace.where([](const sim::TraceEvent& e) { return sim::isWrite(e.op); });
    // The value alone tells a reset from the other permitted writes, which are A0, B0 and A1; the
    // callers check separately that nothing else was written.
    std::size_t resets = 0;
    for (const sim::TraceEvent& e : writes)
        if (e.value == 0x08) ++resets;
    EXPECT_EQ(resets, probed);
    ASSERT_FALSE(writes.empty());
    // A select as the last write would mean that qzinfo had gone on to another position after the
    // failure.
    EXPECT_TRUE(writes.back().value == 0x08 || writes.back().value == 0xA1) << sim::formatEvent(writes.back());
    EXPECT_TRUE(writes.back().port == 0x177 || writes.back().port == 0x1F7) << sim::formatEvent(writes.back());
}

TEST(Qzinfo, ReportsEveryPositionAndTheDriveTheFlasherTakes) {
    struct Case {
        const char* name;
        sim::MachineSetup setup;
        int exitCode;
        std::vector<std::string> lines;
    };
    // A disk answers at the primary master but is no packet device, so the search passes over it
    // to the primary slave.
    sim::MachineSetup diskFirst = sim::MachineSetup::qzAt(Position::primarySlave);
    diskFirst.at(Position::primaryMaster).kind = DeviceKind::disk;
    sim::MachineSetup cdromFirst = sim::MachineSetup::qzAt(Position::primaryMaster);
    cdromFirst.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    sim::MachineSetup twoPacket = sim::MachineSetup::qzAt(Position::secondarySlave);
    twoPacket.at(Position::primarySlave).kind = DeviceKind::cdrom;
    // The QZ drive at the primary master is there to be missed: a drive waiting in its boot loader
    // settles the matter before any position is probed.
    sim::MachineSetup qzBesideLoader = sim::MachineSetup::bootLoader();
    qzBesideLoader.at(Position::primaryMaster).kind = DeviceKind::qz;

    // Each case lists its six lines in the order probed: secondary master, secondary slave,
    // primary master, primary slave. The exit code is 0 as soon as the drive the flasher takes has
    // identified itself or waits in its boot loader, even if it is another maker's CD-ROM; 1 is
    // left for an empty machine.
    const std::vector<Case> cases = {
        {"qz at primary master", sim::MachineSetup::qzAt(Position::primaryMaster), 0,
         {emptyChannel, "1 SECONDARY MASTER: no packet device", "2 SECONDARY SLAVE: no packet device", s("3 PRIMARY MASTER", qzIdentity),
          "4 PRIMARY SLAVE: no packet device", s("QZLOAD takes PRIMARY MASTER", qzShown)}},
        {"qz at primary slave", sim::MachineSetup::qzAt(Position::primarySlave), 0,
         {emptyChannel, "1 SECONDARY MASTER: no packet device", "2 SECONDARY SLAVE: no packet device", "3 PRIMARY MASTER: no packet device",
          s("4 PRIMARY SLAVE", qzIdentity), s("QZLOAD takes PRIMARY SLAVE", qzShown)}},
        {"qz at secondary master", sim::MachineSetup::qzAt(Position::secondaryMaster), 0,
         {noSlave, s("1 SECONDARY MASTER", qzIdentity), "2 SECONDARY SLAVE: no packet device", "3 PRIMARY MASTER: no packet device",
          "4 PRIMARY SLAVE: no packet device", s("QZLOAD takes SECONDARY MASTER", qzShown)}},
        {"qz at secondary slave", sim::MachineSetup::qzAt(Position::secondarySlave), 0,
         {signature, "1 SECONDARY MASTER: no packet device", s("2 SECONDARY SLAVE", qzIdentity), "3 PRIMARY MASTER: no packet device",
          "4 PRIMARY SLAVE: no packet device", s("QZLOAD takes SECONDARY SLAVE", qzShown)}},
        {"a disk before the drive", diskFirst, 0,
         {emptyChannel, "1 SECONDARY MASTER: no packet device", "2 SECONDARY SLAVE: no packet device", "3 PRIMARY MASTER: no packet device",
          s("4 PRIMARY SLAVE", qzIdentity), s("QZLOAD takes PRIMARY SLAVE", qzShown)}},
        {"another cd-rom first", cdromFirst, 0,
         {noSlave, s("1 SECONDARY MASTER", cdromIdentity), "2 SECONDARY SLAVE: no packet device",
          s("3 PRIMARY MASTER", qzIdentity), "4 PRIMARY SLAVE: no packet device",
          R"(QZLOAD takes SECONDARY MASTER and shows model "CDR-52X PACKET DRI" revision "K3.0")"}},
        {"two packet devices", twoPacket, 0,
         {signature, "1 SECONDARY MASTER: no packet device", s("2 SECONDARY SLAVE", qzIdentity), "3 PRIMARY MASTER: no packet device",
          s("4 PRIMARY SLAVE", cdromIdentity), s("QZLOAD takes SECONDARY SLAVE", qzShown)}},
        {"nothing at all", sim::MachineSetup{}, 1,
         {emptyChannel, "1 SECONDARY MASTER: no packet device", "2 SECONDARY SLAVE: no packet device", "3 PRIMARY MASTER: no packet device",
          "4 PRIMARY SLAVE: no packet device", "QZLOAD finds no drive: it stops with Error1"}},
        {"a drive in its boot loader", qzBesideLoader, 0,
         {"Boot loader check, SECONDARY SLAVE: bytecount = d000, a QZ drive waits in its boot loader",
          "1 SECONDARY MASTER: not probed", "2 SECONDARY SLAVE: not probed", "3 PRIMARY MASTER: not probed",
          "4 PRIMARY SLAVE: not probed",
          "QZLOAD takes SECONDARY SLAVE in its boot loader and flashes it without identifying it first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoRun r(c.setup);
        EXPECT_EQ(r.run(), c.exitCode);
        EXPECT_EQ(r.lines(), c.lines);
        // The summary's flag has to agree with the printed verdict in each case: set for the empty
        // machine alone.
        EXPECT_EQ(r.summary.nothingAnswers, c.lines.back() == "QZLOAD finds no drive: it stops with Error1");
        EXPECT_EQ(forbiddenWrites(r.trace), "");
        // Port access is asked for once for the whole run, not once for each position.
        EXPECT_EQ(r.access.calls, 1);
        EXPECT_EQ(r.errors.bytes(), "");
    }
}

// Three accesses at virtual time 0 are the whole check: select the secondary slave, read the high
// byte of its count, then the low one. D0 and 00 make the d000 by which the boot loader is known,
// and no reset or probe follows.
TEST(Qzinfo, TheBootLoaderCheckTouchesNothingElse) {
    InfoRun r(sim::MachineSetup::bootLoader());
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.trace.text(), "0 out8 176 b0\n0 in8 175 d0\n0 in8 174 00\n");
}

TEST(Qzinfo, NothingAnsweringTakesTheProbesFourSeconds) {
    InfoRun r(sim::MachineSetup{});
    EXPECT_EQ(r.run(), 1);
    // The simulated clock moves only by the pauses and waits of the run, so the figure is exact.
    // Four positions of one second each give 4000 ms; with 100 reads at each position that is one
    // read every 10 ms.
    EXPECT_EQ(r.machine.clock().now(), 4000u);
    // The floating bus never shows the signature, so both secondary positions use up their 100
    // reads: 100 + 100, and one more for the boot loader check.
    EXPECT_EQ(r.trace.accessesTo(0x175).size(), 200u + 1u) << "the boot-loader read and two positions";
    EXPECT_EQ(r.trace.accessesTo(0x1F5).size(), 200u);
}

// Up to the end of the first identification the flasher and qzinfo make
// the very same accesses and pauses, at the same virtual times.
TEST(Qzinfo, FindsAndIdentifiesTheFlashersDriveAsTheFlasherDoes) {
    // These are the first and the last position probed, so one trace has the shortest search in
    // front of the identification and the other the longest.
    for (Position p : {Position::secondaryMaster, Position::primarySlave}) {
        SCOPED_TRACE(sim::positionName(p));
        SimRun flasher(sim::MachineSetup::qzAt(p));
        flasher.run();
        InfoRun info(sim::MachineSetup::qzAt(p));
        info.run();
        // The identification ends with its 256th 16-bit read, 512 bytes in all. Each search starts
        // just behind the last hit, so the result is the index after that final word and can be
        // used as the end of a range.
        const auto endOfIdentify = [](const sim::TraceLog& trace) {
            std::size_t at = 0;
            for (int word = 0; word < 256; ++word)
                at = trace.find([](const sim::TraceEvent& e) { return e.op == sim::TraceOp::in16; }, at) + 1;
            return at;
        };
        const std::size_t end = endOfIdentify(flasher.trace);
        // The flasher must have gone on after the identification; otherwise its trace would end
        // where the comparison does.
        ASSERT_LT(end, flasher.trace.events().size());
        // Just this first part is compared: afterwards qzinfo looks at the remaining positions
        // while the flasher turns to the drive it has found.
        EXPECT_EQ(info.trace.text(0, end), flasher.trace.text(0, end));
    }
}

// The model fills its 40 characters and the revision its 8. The position's line must show them
// whole, while the verdict shows what the flasher would: 18 characters of the model and 4 of the
// revision.
TEST(Qzinfo, KeepsTheWholeModelRevisionAndSerial) {
    sim::QzDriveSetup drive;
    drive.model = "QZ-4800A ATAPI CD-ROM DRIVE, FORTY CHARS";
    drive.oldRevision = "1.10B-77";
    InfoRun r(sim::MachineSetup::qzAt(Position::primaryMaster, drive));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.lines().size(), 6u);
    EXPECT_EQ(r.lines()[3],
              R"(3 PRIMARY MASTER: packet device "QZ-4800A ATAPI CD-ROM DRIVE, FORTY CHARS" revision "1.10B-77" serial "QZ00000000017")");
    EXPECT_EQ(r.lines()[5], R"(QZLOAD takes PRIMARY MASTER and shows model "QZ-4800A ATAPI CD-" revision "1.10")");
}

// In front of a device: replaces fields of its answer to IDENTIFY PACKET
// DEVICE with the bytes given, zero bytes included, padded with blanks: the
// serial number (words 10-19), the revision (23-26), the model (27-46). An
// empty text keeps the device's own.
class RawIdentity final : public sim::Device {
public:
    // The inner device is referred to and not owned, so it has to outlive this object. The numbers
    // with each text are its first word and its length in words.
    RawIdentity(sim::Device& inner, const std::string& model, const std::string& serial = "",
                const std::string& revision = "")
        : inner_(inner), fields_{{27, 20, model}, {10, 10, serial}, {23, 4, revision}} {
        // Two bytes go into a word, so a 20-word model is brought to 40 bytes: a shorter text is
        // padded, a longer one cut. An empty text is left empty, as the sign to pass the device's
        // own field through.
        for (Field& f : fields_)
            if (!f.bytes.empty()) f.bytes.resize(2 * f.words, ' ');
    }
    void latch(std::uint8_t offset, std::uint8_t value) override { inner_.latch(offset, value); }
    void command(std::uint8_t opcode) override {
        // The count starts again with each IDENTIFY PACKET DEVICE; without that a second answer
        // would be taken for words 256 and up and pass unchanged.
        if (opcode == 0xA1) word_ = 0;
        inner_.command(opcode);
    }
    std::uint8_t read(std::uint8_t offset) override { return inner_.read(offset); }
    std::uint16_t readData() override {
        // The inner device is read even when its word is about to be replaced, so that its own
        // transfer moves on and ends at the right word.
        const std::uint16_t word = inner_.readData();
        const int index = word_++;
        for (const Field& f : fields_) {
            if (f.bytes.empty() || index < f.first || index >= f.first + f.words) continue;
            // The first character of a pair is the high byte of the word. A revision "1.10" gives
            // 312E for word 23 and 3130 for word 24.
            const auto byte = [&](int i) { return static_cast<std::uint8_t>(f.bytes[2 * (index - f.first) + i]); };
            return static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
        }
        return word;
    }
    void writeData(std::uint16_t word) override { inner_.writeData(word); }

private:
    struct Field {
        int first;
        int words;
        std::string bytes;
    };
    sim::Device& inner_;
    Field fields_[3];
    int word_ = 0;
};

// Two rules are compared on the same bytes. The position's line shows the whole field, with
// unprintable bytes, quotes and backslashes as escapes; the flasher's text ends at the first zero
// byte within its 18 characters. In both, the blanks that pad the field are left off.
TEST(Qzinfo, ShowsEveryByteOfTheModelWithoutLettingItActOnTheTerminal) {
    struct Case {
        std::string model;
        const char* reported;
        const char* shown;  // what the flasher's 18 characters show
    };
    // The explicit lengths keep the zero bytes, at which a string made from a plain literal would
    // end. In the last case the zero is the 18th character, the last one the flasher could show.
    const std::vector<Case> cases = {
        {std::string("QZ\0\7\b\n\r\xFF-4800A", 14), R"("QZ\x00\x07\x08\x0a\x0d\xff-4800A")", R"("QZ")"},
        {"A\x7F\x80 \t\x1B[2J\"\\", R"("A\x7f\x80 \x09\x1b[2J\"\\")", R"("A\x7f\x80 \x09\x1b[2J\"\\")"},
        {std::string(40, ' '), R"("")", R"("")"},
        {std::string(17, 'M') + std::string("\0NEVER SHOWN", 12), R"("MMMMMMMMMMMMMMMMM\x00NEVER SHOWN")",
         R"("MMMMMMMMMMMMMMMMM")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        InfoRun r(sim::MachineSetup::qzAt(Position::primaryMaster));
        // Channel 0, slot 0 is the primary master. The wrapper takes the drive's own device as its
        // inner one and is then attached in its place.
        RawIdentity raw(*r.machine.bus().device(0, 0), c.model);
        r.machine.bus().attach(0, 0, &raw);
        EXPECT_EQ(r.run(), 0);
        const std::vector<std::string> lines = r.lines();
        // A line feed in the model would split its row if it were printed raw, so the number of
        // lines is a check in itself.
        ASSERT_EQ(lines.size(), 6u) << r.output.bytes();
        EXPECT_EQ(lines[3], s("3 PRIMARY MASTER: packet device ", c.reported) +
                                R"( revision "1.10" serial "QZ00000000017")");
        EXPECT_EQ(lines[5], s("QZLOAD takes PRIMARY MASTER and shows model ", c.shown) + R"( revision "1.10")");
        for (char ch : r.output.bytes())
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "byte " << static_cast<int>(ch);
    }
}

// The drive fails either by staying busy or by dropping DRQ during the transfer. Both give the
// same report: that position does not identify itself, and the ones after it are not probed.
TEST(Qzinfo, AFailedIdentificationEndsTheLookingWithNothingMoreWritten) {
    struct Case {
        const char* name;
        sim::MachineSetup setup;
        int exitCode;
        std::vector<std::string> lines;
    };
    sim::QzDriveSetup busy;
    busy.fault = sim::Fault::identify;
    sim::QzDriveSetup dropping;
    dropping.fault = sim::Fault::identifyDrqDrop;
    // The failure comes after a CD-ROM that has identified itself and is the one the flasher
    // takes, so the exit code stays 0 and the verdict names the CD-ROM. The search still ends at
    // the failing drive.
    sim::MachineSetup cdromThenBusy = sim::MachineSetup::qzAt(Position::primaryMaster, busy);
    cdromThenBusy.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    const std::vector<Case> cases = {
        {"busy for good", sim::MachineSetup::qzAt(Position::secondaryMaster, busy), 1,
         {noSlave, "1 SECONDARY MASTER: packet device, does not identify itself", "2 SECONDARY SLAVE: not probed",
          "3 PRIMARY MASTER: not probed", "4 PRIMARY SLAVE: not probed",
          "QZLOAD takes SECONDARY MASTER, which does not identify itself: it stops with Error2"}},
        {"drq drops", sim::MachineSetup::qzAt(Position::primaryMaster, dropping), 1,
         {emptyChannel, "1 SECONDARY MASTER: no packet device", "2 SECONDARY SLAVE: no packet device",
          "3 PRIMARY MASTER: packet device, does not identify itself", "4 PRIMARY SLAVE: not probed",
          "QZLOAD takes PRIMARY MASTER, which does not identify itself: it stops with Error2"}},
        {"a later device fails", cdromThenBusy, 0,
         {noSlave, s("1 SECONDARY MASTER", cdromIdentity), "2 SECONDARY SLAVE: no packet device",
          "3 PRIMARY MASTER: packet device, does not identify itself", "4 PRIMARY SLAVE: not probed",
          R"(QZLOAD takes SECONDARY MASTER and shows model "CDR-52X PACKET DRI" revision "K3.0")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoRun r(c.setup);
        EXPECT_EQ(r.run(), c.exitCode);
        EXPECT_EQ(r.lines(), c.lines);
        // The exit code 1 has two meanings, and the flag tells them apart: a silent machine, or a
        // device that answers but cannot be identified.
        EXPECT_FALSE(r.summary.nothingAnswers) << "a device answered";
        expectNothingWrittenAfterTheFailure(r);
        EXPECT_EQ(forbiddenWrites(r.trace), "");
    }
}

// A row that ends inside an escape (\xHH, \", \\) of a field: an odd run
// of backslashes before its end, or before an x (and a hex digit) there.
bool endsInsideAnEscape(const std::string& row) {
    // Gives the length of the run of backslashes that ends just before the index. An even run is
    // made of whole pairs, each an escaped backslash; in an odd run the last one opens an escape.
    const auto backslashesBefore = [&](std::size_t at) {
        std::size_t n = 0;
        while (n < at && row[at - 1 - n] == '\\') ++n;
        return n;
    };
    if (backslashesBefore(row.size()) % 2 == 1) return true;
    // Moves back to the x of an escape that may have been cut, whether or not it has its first
    // digit. A row ending in \x1 is cut, as one backslash stands before the x; one ending in \\x1
    // is not, as there the backslash is itself escaped. A complete \xff has two digits after the x
    // and does not match.
    std::size_t x = row.size();
    if (x >= 2 && std::isxdigit(static_cast<unsigned char>(row[x - 1])) && row[x - 2] == 'x') x -= 2;
    else if (x >= 1 && row[x - 1] == 'x') x -= 1;
    else return false;
    return backslashesBefore(x) % 2 == 1;
}

// The hostile device in front of every device, and now and then alone at
// an empty position: whatever it shows, qzinfo ends within the probe's and
// the identification's limits, writes only what it may and nothing after a
// failed identification, and its lines stay plain.
TEST(Qzinfo, TheHostileDeviceGetsAClearReportWithinTheLimits) {
    // In all 404010 ms of virtual time: 4000 for the probe of four positions, 400000 for the
    // identifications and 10 to spare.
    constexpr std::uint64_t limitMs = 4 * 1000 + 4 * 2 * 50000 + 10;
    sim::MachineSetup cdromFirst = sim::MachineSetup::qzAt(Position::primaryMaster);
    cdromFirst.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    const std::vector<sim::MachineSetup> setups = {sim::MachineSetup::qzAt(Position::primaryMaster), cdromFirst,
                                                   sim::MachineSetup::bootLoader(), sim::MachineSetup{}};
    // Counted by exit code: index 0 for runs that found a drive, index 1 for runs that did not.
    int reports[2] = {};
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        for (const sim::MachineSetup& setup : setups) {
            InfoRun r(setup);
            // The bus is given plain pointers, so this list has to keep the devices alive through
            // the run. Each lies on the heap and stays put while the list grows.
            std::vector<std::unique_ptr<sim::HostileDevice>> hostile;
            const sim::HostileProfile profile = sim::HostileProfile::fromSeed(seed);
            for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
                const auto position = static_cast<Position>(p);
                sim::Device* inner = r.machine.bus().device(sim::channelOf(position), sim::slotOf(position));
                // A position with a device is always wrapped; an empty one gets a hostile device
                // when seed + p is a multiple of 3. With seed 1 that is position 2 alone, with
                // seed 3 positions 0 and 3.
                if (inner == nullptr && (seed + p) % 3 != 0) continue;
                // Since p stays below 7, seed * 7 + p differs for each seed and position, so the
                // devices of a run share a profile but not a sequence.
                hostile.push_back(std::make_unique<sim::HostileDevice>(r.machine.clock(), inner, seed * 7 + p, profile));
                r.machine.bus().attach(sim::channelOf(position), sim::slotOf(position), hostile.back().get());
            }
            const int code = r.run();
            SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + r.output.bytes());
            // This has to stop the test at any other code, because the next line uses the code as
            // an index.
            ASSERT_TRUE(code == 0 || code == 1) << code;
            ++reports[code];
            EXPECT_LE(r.machine.clock().now(), limitMs);
            EXPECT_EQ(forbiddenWrites(r.trace), "");
            // Whatever the devices send, the report keeps its six lines, so the positions can be
            // read from fixed places below.
            const std::vector<std::string> lines = r.lines();
            ASSERT_EQ(lines.size(), 6u);
            for (char ch : r.output.bytes()) ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F));
            for (const std::string& row : r.rows()) {
                ASSERT_LT(row.size(), 80u) << row;
                ASSERT_FALSE(endsInsideAnEscape(row)) << row;
            }
            // The flag is tested before it is set, so the failing position's own line is exempt
            // and the rule starts with the one after it.
            bool failed = false;
            for (std::size_t i = 1; i <= 4; ++i) {
                if (failed) {
                    EXPECT_NE(lines[i].find(": not probed"), std::string::npos) << lines[i];
                }
                if (lines[i].find("does not identify itself") != std::string::npos) failed = true;
            }
            if (failed) expectNothingWrittenAfterTheFailure(r);
        }
    }
    // A campaign that never finds a drive, or always does, tells nothing.
    EXPECT_GT(reports[0], 0);
    EXPECT_GT(reports[1], 0);
}

// Each spelling accepts its own options alone: /C is a stray argument in the one and --confirm in
// the other. Help and version end with 0, a stray argument with 2, and in neither case is port
// access asked for or a port touched. A stray argument is shown with its control characters
// escaped.
TEST(Qzinfo, TheCommandLineInEachSpelling) {
    struct Case {
        InfoDialect dialect;
        std::vector<const char*> arguments;
        int exitCode;
        bool probes;
        const char* output;  // the start of standard output
        const char* errors;
    };
    // Some cases give just the start of the error text and leave the usage line after it
    // unchecked.
    const std::vector<Case> cases = {
        {InfoDialect::linux, {}, 0, true, "Boot loader check", ""},
        {InfoDialect::linux, {"--help"}, 0, false, "Usage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n", ""},
        {InfoDialect::linux, {"--version"}, 0, false, "qzinfo 1.0.0\n", ""},
        {InfoDialect::linux, {"-c"}, 2, false, "", "qzinfo: stray argument: \"-c\"\nUsage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n"},
        {InfoDialect::linux, {"--confirm", "x"}, 2, false, "", "qzinfo: stray argument: \"x\"\nUsage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n"},
        {InfoDialect::linux, {"/C"}, 2, false, "", "qzinfo: stray argument: \"/C\"\n"},
        {InfoDialect::linux, {"\x1b[2J"}, 2, false, "", "qzinfo: stray argument: \"\\x1b[2J\"\n"},
        {InfoDialect::dos, {"/?"}, 0, false, "USAGE : QZINFO [/C [/D FILE]] [/R FILE]\n", ""},
        {InfoDialect::dos, {"/X"}, 2, false, "", "QZINFO: stray argument: \"/X\"\nUSAGE : QZINFO [/C [/D FILE]] [/R FILE]\n"},
        {InfoDialect::dos, {"--confirm"}, 2, false, "", "QZINFO: stray argument: \"--confirm\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        InfoRun r(sim::MachineSetup::qzAt(Position::primaryMaster));
        EXPECT_EQ(r.run(c.arguments, c.dialect), c.exitCode);
        EXPECT_EQ(r.output.bytes().substr(0, std::string(c.output).size()), c.output);
        // Any output starts with the empty string, so a case that expects no output needs this
        // second comparison.
        if (c.output[0] == '\0') {
            EXPECT_EQ(r.output.bytes(), "");
        }
        EXPECT_EQ(r.errors.bytes().substr(0, std::string(c.errors).size()), c.errors);
        EXPECT_EQ(r.access.calls, c.probes ? 1 : 0);
        EXPECT_EQ(r.trace.accesses().empty(), !c.probes);
    }
}

// The refusal's own number, 5, comes back as the exit code. The trace must hold no event of any
// kind, and with nothing reported there is no question either, though --confirm was given.
TEST(Qzinfo, RefusedPortAccessEndsBeforeAnyPortIsTouched) {
    InfoRun r(sim::MachineSetup::qzAt(Position::primaryMaster));
    r.access = CountingAccess(5);
    EXPECT_EQ(r.run({"--confirm"}), 5);
    EXPECT_TRUE(r.trace.events().empty());
    EXPECT_EQ(r.output.bytes(), "");
}

// The question names the drive, as its rows show on the console.
constexpr const char* qzQuestion = "Enter flashes PRIMARY MASTER \"QZ-4800A ATAPI CD-ROM\" (revision \"1.10\").\n  Esc stops.";

// Enter (13) gives 0, and Esc (27) or a keyboard without keys gives 10. The keys at 9000 ms arrive
// after the report. In the case typed during the boot, the Enter at 0 ms would confirm the flash
// if it were still taken; the result 10 shows that it was thrown away.
TEST(Qzinfo, TheQuestionThrowsAwayWaitingKeysAndTakesOnlyEnterOrEsc) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;  // (ms, code)
        int exitCode;
        const char* after;  // what follows the prompt
    };
    const std::vector<Case> cases = {
        {"enter", {{9000, 13}}, 0, "\n"},
        {"esc", {{9000, 27}}, 10, "\nStopped, nothing flashed.\n"},
        {"typed during the boot", {{0, 13}, {5, 'y'}, {9000, 27}}, 10, "\nStopped, nothing flashed.\n"},
        {"other keys ignored", {{9000, 'y'}, {9001, 0x148}, {9002, ' '}, {9003, 13}}, 0, "\n"},
        {"no keyboard", {}, 10, "\nNo key can be read: stopped, nothing flashed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (InfoDialect dialect : {InfoDialect::linux, InfoDialect::dos}) {
            InfoRun r(sim::MachineSetup::qzAt(Position::primaryMaster));
            for (const auto& [ms, code] : c.keys) r.machine.keyboard().add(ms, code);
            EXPECT_EQ(r.run({dialect == InfoDialect::dos ? "/c" : "--confirm"}, dialect), c.exitCode);
            const std::string out = r.output.bytes();
            // The question is searched for with a line end before it, so it must start a row of
            // its own.
            const std::string question = std::string("\n") + qzQuestion;
            const std::size_t at = out.find(question);
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.substr(at + question.size()), c.after);
            // Six lines of report and the question make seven; a stop adds its message as the
            // eighth.
            EXPECT_EQ(r.lines().size(), 7u + (c.exitCode == 10 ? 1u : 0u));
            // Keys that were thrown away or ignored have been read as well, so none is left for
            // whatever runs after qzinfo.
            EXPECT_EQ(r.machine.keyboard().remaining(), 0);
        }
    }
}

// Once the first key is read, no port is touched: the question comes after
// the whole report, and no answer makes anything go to the drive.
std::string portAccessAfterTheFirstKey(const sim::TraceLog& trace) {
    std::string found;
    bool keyRead = false;
    for (const sim::TraceEvent& e : trace.events()) {
        // The else keeps the key event itself out of the test, so accesses count from the event
        // after the first key on.
        if (e.op == sim::TraceOp::key) keyRead = true;
        else if (keyRead && sim::isPortAccess(e.op)) found += sim::formatEvent(e) + "\n";
    }
    return found;
}

using Keys = std::vector<std::pair<std::uint64_t, std::uint16_t>>;  // (ms, code)

// The question has the whole model and revision, not the flasher's shortened ones, and names
// whichever drive would be flashed, a foreign CD-ROM included. A drive in its boot loader has not
// been identified, so it is named by its position and state.
TEST(Qzinfo, TheQuestionNamesTheDriveItFlashes) {
    struct Case {
        const char* name;
        sim::MachineSetup setup;
        const char* question;
    };
    sim::MachineSetup cdromAlone;
    cdromAlone.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    sim::QzDriveSetup long_;
    long_.model = "QZ-4800A ATAPI CD-ROM DRIVE, FORTY CHARS";
    long_.oldRevision = "1.10B-77";
    const std::vector<Case> cases = {
        {"the qz drive", sim::MachineSetup::qzAt(Position::primaryMaster),
         R"(Enter flashes PRIMARY MASTER "QZ-4800A ATAPI CD-ROM" (revision "1.10"). Esc stops.)"},
        {"another drive alone", cdromAlone,
         R"(Enter flashes SECONDARY MASTER "CDR-52X PACKET DRIVE" (revision "K3.07"). Esc stops.)"},
        {"the whole model and revision", sim::MachineSetup::qzAt(Position::secondarySlave, long_),
         R"(Enter flashes SECONDARY SLAVE "QZ-4800A ATAPI CD-ROM DRIVE, FORTY CHARS" (revision "1.10B-77"). Esc stops.)"},
        {"a drive in its boot loader", sim::MachineSetup::bootLoader(),
         "Enter flashes SECONDARY SLAVE, the QZ drive in its boot loader. Esc stops."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoRun r(c.setup);
        r.machine.keyboard().add(9000, 13);
        EXPECT_EQ(r.run({"--confirm"}), infoExit::driveFound);
        ASSERT_EQ(r.lines().size(), 7u) << r.output.bytes();
        EXPECT_EQ(r.lines().back(), c.question);
        EXPECT_EQ(portAccessAfterTheFirstKey(r.trace), "");
    }
}

// The other CD-ROM at the secondary master, probed first, and the QZ drive
// at the primary master: the flasher would take the other one.
TEST(Qzinfo, SeveralPacketDevicesAskForThePositionsNumber) {
    // The typed digit is echoed behind the blank at the end, so a case with a key expects this
    // text with the digit added.
    const std::string numberQuestion = "To flash SECONDARY MASTER, type its number in the report, then Enter: ";
    // Three lines once their rows are joined. Enter only chooses here and does not flash: the
    // number is still to be typed.
    const std::vector<std::string> warningAndQuestion = {
        "More than one packet device answers. QZLOAD takes the one probed first, 1 SECONDARY MASTER; "
        "also answering: 3 PRIMARY MASTER.",
        "To be sure of the drive, disconnect the others, or move the QZ drive to SECONDARY MASTER, "
        "the position probed first.",
        R"(Enter chooses SECONDARY MASTER "CDR-52X PACKET DRIVE" (revision "K3.07"). Esc stops.)",
    };
    struct Case {
        const char* name;
        Keys keys;
        int exitCode;
        std::vector<std::string> after;  // the lines after the first question
    };
    const char* notConfirmed = "Not 1 and Enter: stopped, nothing flashed.";
    const char* noKey = "No key can be read: stopped, nothing flashed.";
    // Flashing needs the number of the position the flasher takes, here 1, and then Enter; a digit
    // is echoed, other keys are not. Esc at the first question gives 10, and a stop at the second
    // gives 11. Keys with the time 9000 are already waiting when the second question comes and are
    // thrown away, so only those from 9500 on can answer it.
    const std::vector<Case> cases = {
        {"its number and Enter", {{9000, 13}, {9500, '1'}, {9600, 13}}, 0, {numberQuestion + "1"}},
        {"Enter alone", {{9000, 13}, {9500, 13}}, 11, {numberQuestion, notConfirmed}},
        {"another position's number", {{9000, 13}, {9500, '3'}, {9600, 13}}, 11,
         {numberQuestion + "3", "3 PRIMARY MASTER is not the drive QZLOAD takes: stopped, nothing flashed."}},
        {"a number no position has", {{9000, 13}, {9500, '7'}, {9600, 13}}, 11, {numberQuestion + "7", notConfirmed}},
        {"its number twice", {{9000, 13}, {9500, '1'}, {9600, '1'}}, 11, {numberQuestion + "1", notConfirmed}},
        {"another key", {{9000, 13}, {9500, 'y'}}, 11, {numberQuestion, notConfirmed}},
        {"Esc at the number", {{9000, 13}, {9500, 27}}, 11, {numberQuestion, "Stopped, nothing flashed."}},
        {"its number, then Esc", {{9000, 13}, {9500, '1'}, {9600, 27}}, 11,
         {numberQuestion + "1", "Stopped, nothing flashed."}},
        {"the keyboard gone", {{9000, 13}}, 11, {numberQuestion, noKey}},
        {"its number, then the keyboard gone", {{9000, 13}, {9500, '1'}}, 11, {numberQuestion + "1", noKey}},
        {"Esc at the first question", {{9000, 27}}, 10, {"Stopped, nothing flashed."}},
        {"keys typed before the first question", {{0, 13}, {1, '1'}, {2, 13}, {9000, 27}}, 10,
         {"Stopped, nothing flashed."}},
        {"keys typed before the second question", {{9000, 13}, {9000, '1'}, {9000, 13}}, 11, {numberQuestion, noKey}},
        {"keys typed before, then its number", {{9000, 13}, {9000, '1'}, {9000, 13}, {9500, '1'}, {9600, 13}}, 0,
         {numberQuestion + "1"}},
    };
    sim::MachineSetup cdromFirst = sim::MachineSetup::qzAt(Position::primaryMaster);
    cdromFirst.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (InfoDialect dialect : {InfoDialect::linux, InfoDialect::dos}) {
            InfoRun r(cdromFirst);
            for (const auto& [ms, code] : c.keys) r.machine.keyboard().add(ms, code);
            EXPECT_EQ(r.run({dialect == InfoDialect::dos ? "/C" : "--confirm"}, dialect), c.exitCode);
            std::vector<std::string> expected = {noSlave,
                                                 s("1 SECONDARY MASTER", cdromIdentity),
                                                 "2 SECONDARY SLAVE: no packet device",
                                                 s("3 PRIMARY MASTER", qzIdentity),
                                                 "4 PRIMARY SLAVE: no packet device",
                                                 R"(QZLOAD takes SECONDARY MASTER and shows model "CDR-52X PACKET DRI" revision "K3.0")"};
            // The six report lines are followed by the same warning and question in each case;
            // only what comes after the first question differs.
            expected.insert(expected.end(), warningAndQuestion.begin(), warningAndQuestion.end());
            expected.insert(expected.end(), c.after.begin(), c.after.end());
            EXPECT_EQ(r.lines(), expected);
            EXPECT_EQ(r.machine.keyboard().remaining(), 0);
            EXPECT_EQ(portAccessAfterTheFirstKey(r.trace), "");
            EXPECT_EQ(forbiddenWrites(r.trace), "");
        }
    }
}

// Whichever position the flasher takes, the advice names the position the
// probe tries first, and every other packet device is listed.
TEST(Qzinfo, SeveralPacketDevicesAreNamedWithThePositionProbedFirst) {
    struct Case {
        const char* name;
        // The QZ drive is at the position probed last, so any CD-ROM added here is found before it
        // and is the one taken.
        std::vector<Position> cdroms;  // besides the QZ drive at the primary slave
        std::string warning;
    };
    const std::string advice =
        "To be sure of the drive, disconnect the others, or move the QZ drive to SECONDARY MASTER, "
        "the position probed first.";
    // Positions are named with their report number in the order probed. The advice stays the same
    // in all three cases, even where the secondary master is empty, because a drive moved there
    // would be found first.
    const std::vector<Case> cases = {
        {"taken at the secondary slave", {Position::secondarySlave},
         "More than one packet device answers. QZLOAD takes the one probed first, 2 SECONDARY SLAVE; "
         "also answering: 4 PRIMARY SLAVE."},
        {"taken at the primary master", {Position::primaryMaster},
         "More than one packet device answers. QZLOAD takes the one probed first, 3 PRIMARY MASTER; "
         "also answering: 4 PRIMARY SLAVE."},
        {"three answering", {Position::secondaryMaster, Position::primaryMaster},
         "More than one packet device answers. QZLOAD takes the one probed first, 1 SECONDARY MASTER; "
         "also answering: 3 PRIMARY MASTER, 4 PRIMARY SLAVE."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MachineSetup setup = sim::MachineSetup::qzAt(Position::primarySlave);
        for (Position p : c.cdroms) setup.at(p).kind = DeviceKind::cdrom;
        InfoRun r(setup);
        r.machine.keyboard().add(9000, 27);
        EXPECT_EQ(r.run({"--confirm"}), infoExit::stopped);
        const std::vector<std::string> lines = r.lines();
        // Six lines of report, the warning, the advice, the question and the message that Esc
        // brings.
        ASSERT_EQ(lines.size(), 10u) << r.output.bytes();
        EXPECT_EQ(lines[6], c.warning);
        EXPECT_EQ(lines[7], advice);
    }
}

// Every row of every report, question and answer fits the console, each
// position keeps a line of its own, and printable fields are broken only
// at the blanks between them.
TEST(Qzinfo, EveryRowFitsTheConsoleAndEveryPositionKeepsItsLine) {
    const std::string model40 = "QZ-4800A ATAPI CD-ROM DRIVE, FORTY CHARS";
    const std::string serial20 = "QZ-SERIAL-0000000017";
    const std::string revision8 = "1.10B-77";
    // Built from the parts in the report's own order, so the joined line has to match exactly; a
    // break inside a field would leave an extra blank or lose one.
    const std::string longest = "packet device \"" + model40 + "\" revision \"" + revision8 + "\" serial \"" + serial20 + "\"";
    struct Identity {
        Position at;
        std::string model, serial, revision;
    };
    struct Case {
        const char* name;
        sim::MachineSetup setup;
        std::vector<Identity> identities;
        Keys keys;
        std::vector<std::string> positionLines;  // empty: not compared
    };
    // Listed in the order of the report's numbers, so index 0 belongs to position 1.
    const Identity longAt[] = {{Position::secondaryMaster, model40, serial20, revision8},
                               {Position::secondarySlave, model40, serial20, revision8},
                               {Position::primaryMaster, model40, serial20, revision8},
                               {Position::primarySlave, model40, serial20, revision8}};
    sim::MachineSetup cdromAlone;
    cdromAlone.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    sim::MachineSetup fourDevices = sim::MachineSetup::qzAt(Position::primarySlave);
    for (Position p : {Position::secondaryMaster, Position::secondarySlave, Position::primaryMaster})
        fourDevices.at(p).kind = DeviceKind::cdrom;
    sim::MachineSetup twoDevices = sim::MachineSetup::qzAt(Position::primaryMaster);
    twoDevices.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    sim::QzDriveSetup busy;
    busy.fault = sim::Fault::identify;
    const Keys enter = {{9000, 13}};
    const Keys enterAndNumber = {{9000, 13}, {9500, '1'}, {9600, 13}};
    const Keys wrongNumber = {{9000, 13}, {9500, '4'}, {9600, 13}};
    const std::string none = ": no packet device";
    // The cases push the line breaking to its limits. The flasher's line for the primary master is
    // exactly 80 columns long and has to be broken. Forty bytes of FF become 160 characters, more
    // than a row, so that field must be broken inside, between two escapes.
    const std::vector<Case> cases = {
        {"the longest fields at the longest name", cdromAlone, {longAt[0]}, enter,
         {"1 SECONDARY MASTER: " + longest, "2 SECONDARY SLAVE" + none, "3 PRIMARY MASTER" + none,
          "4 PRIMARY SLAVE" + none}},
        {"four packet devices with the longest fields", fourDevices,
         {longAt[0], longAt[1], longAt[2], longAt[3]}, enterAndNumber,
         {"1 SECONDARY MASTER: " + longest, "2 SECONDARY SLAVE: " + longest, "3 PRIMARY MASTER: " + longest,
          "4 PRIMARY SLAVE: " + longest}},
        {"the wrong number", fourDevices, {longAt[0], longAt[1], longAt[2], longAt[3]}, wrongNumber, {}},
        {"a model without a blank", cdromAlone, {{Position::secondaryMaster, std::string(40, 'M'), serial20, revision8}},
         enter, {}},
        {"fields of escapes", twoDevices,
         {{Position::secondaryMaster, std::string(40, '\xFF'), std::string(20, '\x01'), std::string(8, '"')},
          {Position::primaryMaster, std::string(40, '\\'), std::string(20, '\x7F'), std::string(8, '\0')}},
         enterAndNumber, {}},
        {"the flasher's line, 80 columns at the primary master", sim::MachineSetup::qzAt(Position::primaryMaster), {},
         enter, {}},
        {"a drive in its boot loader", sim::MachineSetup::bootLoader(), {}, enter,
         {"1 SECONDARY MASTER: not probed", "2 SECONDARY SLAVE: not probed", "3 PRIMARY MASTER: not probed",
          "4 PRIMARY SLAVE: not probed"}},
        {"nothing at all", sim::MachineSetup{}, {}, enter,
         {"1 SECONDARY MASTER" + none, "2 SECONDARY SLAVE" + none, "3 PRIMARY MASTER" + none, "4 PRIMARY SLAVE" + none}},
        {"a drive that does not identify itself", sim::MachineSetup::qzAt(Position::secondaryMaster, busy), {}, enter,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoRun r(c.setup);
        // Must outlive the run, since the bus holds plain pointers to the wrappers.
        std::vector<std::unique_ptr<RawIdentity>> raw;
        for (const Identity& id : c.identities) {
            const std::uint8_t channel = sim::channelOf(id.at), slot = sim::slotOf(id.at);
            // The device is dereferenced, so identities may be given just for positions that the
            // case's setup has filled.
            raw.push_back(std::make_unique<RawIdentity>(*r.machine.bus().device(channel, slot), id.model, id.serial,
                                                        id.revision));
            r.machine.bus().attach(channel, slot, raw.back().get());
        }
        for (const auto& [ms, code] : c.keys) r.machine.keyboard().add(ms, code);
        // The exit code is left aside; it differs from case to case, and only the layout is tested
        // here.
        r.run({"--confirm"});
        SCOPED_TRACE(r.output.bytes());
        for (const std::string& row : r.rows()) {
            // A row of all 80 columns leaves the DOS cursor on the row below.
            EXPECT_LT(row.size(), 80u) << row;
            EXPECT_FALSE(endsInsideAnEscape(row)) << row;
        }
        const std::vector<std::string> lines = r.lines();
        ASSERT_GE(lines.size(), 6u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[1 + i].substr(0, 2), std::string(1, char('1' + i)) + " ");
        if (!c.positionLines.empty()) {
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5), c.positionLines);
        }
    }
}

// An Enter is waiting from the start. It must be neither taken as a confirmation nor thrown away:
// without a drive there is no question, so the keyboard is not read.
TEST(Qzinfo, NoQuestionWhenTheFlasherWouldFindNothing) {
    InfoRun r(sim::MachineSetup{});
    r.machine.keyboard().add(0, 13);
    EXPECT_EQ(r.run({"--confirm"}), 1);
    EXPECT_EQ(r.output.bytes().find("Esc stops."), std::string::npos);
    EXPECT_EQ(r.machine.keyboard().keysRead(), 0u);
}

}  // namespace
}  // namespace qz::test
