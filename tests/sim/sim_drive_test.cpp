// The simulated devices, driven register by register as a host would: the
// QZ drive's reset, identification, download and completion codes, its
// boot-loader state and each named fault; the other packet device and the
// hard disk. Time passes only through the virtual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/drives/firmware_block.h"
#include "sim/host/host_image.h"
#include "sim/host/host_trace.h"
#include "sim/machine.h"

namespace qz::sim {
namespace {

constexpr std::uint8_t BSY = 0x80;
constexpr std::uint8_t DRQ = 0x08;

bool idle(std::uint8_t s) { return (s & 0x88) == 0x00; }
bool dataRequest(std::uint8_t s) { return (s & 0x88) == 0x08; }

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// A host on one position's channel: the register accesses, and waits that
// poll every `step` ms of virtual time.
class Host {
public:
    Host(Machine& machine, Position position)
        : machine_(machine),
          base_(channelOf(position) == 0 ? 0x1F0 : 0x170),
          select_(slotOf(position) == 0 ? 0xA0 : 0xB0) {}

    Bus& bus() { return machine_.bus(); }
    void select() { bus().out8(base_ + 6, select_); }
    void write(std::uint8_t offset, std::uint8_t value) { bus().out8(base_ + offset, value); }
    void command(std::uint8_t opcode) { bus().out8(base_ + 7, opcode); }
    std::uint8_t status() { return bus().in8(base_ + 7); }
    std::uint8_t error() { return bus().in8(base_ + 1); }
    std::uint8_t byteCountHigh() { return bus().in8(base_ + 5); }
    std::uint16_t byteCount() {
        const std::uint16_t high = bus().in8(base_ + 5);
        return static_cast<std::uint16_t>(high << 8 | bus().in8(base_ + 4));
    }
    std::uint16_t readWord() { return bus().in16(base_); }
    void writeWord(std::uint16_t word) { bus().out16(base_, word); }
    void pause(std::uint32_t ms) { machine_.clock().pause(ms); }
    std::uint64_t now() { return machine_.clock().now(); }

    // Polls the status every `step` ms for at most `limitMs`; returns the
    // time it took, or -1 when the condition never held.
    template <typename Test>
    long long waitStatus(Test test, std::uint32_t limitMs, std::uint32_t step = 1) {
        const std::uint64_t start = now();
        while (now() - start <= limitMs) {
            if (test(status())) return static_cast<long long>(now() - start);
            pause(step);
        }
        return -1;
    }

    // The download command with its parameter registers, as the drive wants them.
    void sendDownload() {
        select();
        write(1, 0x00);
        write(4, 0xFF);
        write(5, 0xFF);
        command(0x35);
    }

    std::vector<std::uint16_t> identify() {
        command(0xA1);
        std::vector<std::uint16_t> words;
        if (waitStatus(dataRequest, 100) < 0) return words;
        for (int polls = 0; polls < 1000 && words.size() < 256; ++polls) {
            if ((status() & DRQ) != 0) words.push_back(readWord());
        }
        return words;
    }

    void sendBlock(const std::vector<std::uint16_t>& words) {
        select();
        for (std::uint16_t word : words) writeWord(word);
    }

    // Polls byte count every 100 ms, high first, until a marker or `limitMs`.
    std::uint16_t waitCompletion(std::uint32_t limitMs, std::vector<std::uint16_t>* seen = nullptr) {
        const std::uint64_t start = now();
        std::uint16_t value = 0;
        while (now() - start < limitMs) {
            pause(100);
            select();
            value = byteCount();
            if (value == 0xEB14 || (value >> 8) == 0x88) return value;
            if (seen != nullptr) seen->push_back(value);
        }
        return value;
    }

private:
    Machine& machine_;
    std::uint16_t base_;
    std::uint8_t select_;
};

std::string text(const std::vector<std::uint16_t>& words, std::size_t first, std::size_t count) {
    std::string out;
    for (std::size_t i = first; i < first + count && i < words.size(); ++i) {
        out += static_cast<char>(words[i] >> 8);
        out += static_cast<char>(words[i] & 0xFF);
    }
    return out;
}

std::string model(const std::vector<std::uint16_t>& words) { return text(words, 27, 20); }
std::string revision(const std::vector<std::uint16_t>& words) { return text(words, 23, 4); }

struct QzMachine : ::testing::Test {
    QzDriveSetup drive;
    Position position = Position::primaryMaster;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<Host> host;
    std::vector<std::uint8_t> image = sampleImage("2.07");

    void start() {
        machine = std::make_unique<Machine>(MachineSetup::qzAt(position, drive));
        host = std::make_unique<Host>(*machine, position);
    }
    QzDrive& qz() { return machine->qz(position); }

    // Reset, identify and a download up to the open data block.
    void openBlock() {
        host->select();
        host->command(0x08);
        host->pause(10);
        ASSERT_EQ(host->byteCountHigh(), 0xEB);
        ASSERT_EQ(host->identify().size(), 256u);
        ASSERT_GE(host->waitStatus(idle, 100), 0);
        host->sendDownload();
        ASSERT_GE(host->waitStatus(dataRequest, 100), 0) << "status " << hex(host->status());
    }
};

TEST_F(QzMachine, PowersOnIdleWithThePacketSignature) {
    start();
    host->select();
    EXPECT_TRUE(idle(host->status())) << hex(host->status());
    EXPECT_EQ(hex(host->byteCount()), "eb14");
}

TEST_F(QzMachine, ResetIsBusyForAFewMillisecondsThenShowsTheSignature) {
    start();
    host->select();
    host->command(0x08);
    EXPECT_EQ(host->status() & BSY, BSY);
    EXPECT_NE(host->byteCountHigh(), 0xEB) << "the signature must wait for the end of the reset";
    host->pause(drive.resetMs - 1);
    EXPECT_EQ(host->status() & BSY, BSY);
    host->pause(1);
    EXPECT_TRUE(idle(host->status())) << hex(host->status());
    EXPECT_EQ(hex(host->byteCount()), "eb14");
    // A probe that pauses 10 ms before its first read sees it at once.
    host->command(0x08);
    host->pause(10);
    EXPECT_EQ(host->byteCountHigh(), 0xEB);
}

TEST_F(QzMachine, IdentificationInAtaByteOrder) {
    drive.model = "QZ-4800A ATAPI CD-ROM";
    drive.oldRevision = "1.10ABCD";
    start();
    host->select();
    host->command(0xA1);
    EXPECT_EQ(host->status() & BSY, BSY) << "busy right after the command";
    const long long ms = host->waitStatus(dataRequest, 100);
    EXPECT_GT(ms, 0);
    EXPECT_LE(ms, 5);
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(host->status() & (BSY | DRQ), DRQ) << "before word " << i;
        words.push_back(host->readWord());
    }
    EXPECT_EQ(host->status() & DRQ, 0) << "DRQ must clear after the 256th word";
    EXPECT_EQ(model(words), "QZ-4800A ATAPI CD-ROM                   ");
    EXPECT_EQ(revision(words), "1.10ABCD");
    EXPECT_EQ(hex(words[27]), hex('Q' << 8 | 'Z')) << "first character in bits 15..8";
    unsigned sum = 0;
    for (std::uint16_t w : words) sum += (w >> 8) + (w & 0xFF);
    EXPECT_EQ(sum % 256, 0u) << "integrity word";
    EXPECT_EQ(hex(words[255] & 0xFF), hex(0xA5));
    EXPECT_EQ(host->readWord(), 0xFFFF);
    EXPECT_EQ(qz().misuse().unexpectedDataReads, 1u);
}

TEST_F(QzMachine, DownloadHandshakeTransferAndSuccess) {
    drive.flashMs = 9000;
    start();
    TraceLog log;
    machine->setTrace(&log);
    openBlock();
    EXPECT_EQ(hex(host->byteCount()), "d000");

    const std::vector<std::uint16_t> words = transferWords(image);
    ASSERT_EQ(words.size(), 26624u);
    const std::size_t dataStart = log.mark();
    host->select();
    for (std::size_t i = 0; i + 1 < words.size(); ++i) host->writeWord(words[i]);
    EXPECT_EQ(host->status() & (BSY | DRQ), DRQ) << "the last word is still awaited";
    host->writeWord(words.back());
    EXPECT_EQ(host->status() & DRQ, 0);
    EXPECT_EQ(host->status() & BSY, BSY);

    // What the drive took is, word for word, what went over the bus.
    EXPECT_EQ(log.wordsWritten(0x1F0, dataStart), words);
    const DownloadRecord& record = qz().download();
    EXPECT_EQ(record.wordsReceived, 26624);
    EXPECT_EQ(hex(record.sumWord), hex(words.back()));
    EXPECT_EQ(hex(record.byteSum), hex(words.back()));
    std::uint32_t digest = 2166136261u;
    for (std::uint16_t w : words) {
        digest = (digest ^ (w & 0xFF)) * 16777619u;
        digest = (digest ^ (w >> 8)) * 16777619u;
    }
    EXPECT_EQ(record.digest, digest);

    std::vector<std::uint16_t> progress;
    const std::uint64_t start = host->now();
    EXPECT_EQ(hex(host->waitCompletion(20000, &progress)), "eb14");
    const std::uint64_t took = host->now() - start;
    EXPECT_GE(took, drive.flashMs);
    EXPECT_LE(took, drive.flashMs + QzDrive::sumCheckMs + 100);
    for (std::uint16_t value : progress) {
        EXPECT_NE(value >> 8, 0x88) << hex(value);
        EXPECT_NE(value, 0xEB14);
        EXPECT_NE(value, 0xD000);
    }
    EXPECT_GT(progress.size(), 80u);
    EXPECT_TRUE(idle(host->status()));
    EXPECT_EQ(revision(host->identify()), "2.07    ") << "the revision the image carries";
    EXPECT_EQ(qz().misuse().unexpectedDataWrites, 0u);
}

TEST_F(QzMachine, NewRevisionCanBeGivenInsteadOfTakenFromTheImage) {
    drive.newRevision = "9.99";
    start();
    openBlock();
    host->sendBlock(transferWords(image));
    EXPECT_EQ(hex(host->waitCompletion(20000)), "eb14");
    EXPECT_EQ(revision(host->identify()), "9.99    ");
}

TEST_F(QzMachine, DownloadCommandWantsItsParameterRegisters) {
    struct Case {
        const char* what;
        bool writeFeatures;
        std::uint8_t features;
        bool writeLow;
        std::uint8_t low;
        std::uint8_t high;
    };
    const Case cases[] = {
        {"features not written", false, 0x00, true, 0xFF, 0xFF},
        {"features 0x01", true, 0x01, true, 0xFF, 0xFF},
        {"byte count low not written", true, 0x00, false, 0xFF, 0xFF},
        {"byte count 0xfffe", true, 0x00, true, 0xFE, 0xFF},
        {"byte count 0xd000", true, 0x00, true, 0x00, 0xD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        host->select();
        if (c.writeFeatures) host->write(1, c.features);
        if (c.writeLow) host->write(4, c.low);
        host->write(5, c.high);
        host->command(0x35);
        host->pause(10);
        EXPECT_EQ(hex(host->status()), hex(0x41));
        EXPECT_EQ(hex(host->error()), hex(0x04));
    }
    // The registers count only when written for this command.
    start();
    host->sendDownload();
    host->pause(10);
    ASSERT_TRUE(dataRequest(host->status()));
    host->command(0x08);
    host->pause(10);
    host->command(0x35);
    host->pause(10);
    EXPECT_EQ(hex(host->status()), hex(0x41)) << "no fresh parameters after the reset";
}

TEST_F(QzMachine, WrongSumWordIsRejectedWithCode11) {
    start();
    openBlock();
    std::vector<std::uint16_t> words = transferWords(image);
    words.back() = static_cast<std::uint16_t>(words.back() + 1);
    host->sendBlock(words);
    EXPECT_EQ(hex(host->waitCompletion(20000)), "8811");
    EXPECT_EQ(qz().state(), QzState::failed);
    EXPECT_FALSE(qz().updated());
}

TEST_F(QzMachine, ResetIsIgnoredWhileTheFlashIsProgrammed) {
    start();
    openBlock();
    host->sendBlock(transferWords(image));
    host->pause(1000);
    host->command(0x08);
    EXPECT_EQ(qz().state(), QzState::flashing);
    EXPECT_EQ(qz().misuse().ignoredCommands, 1u);
    EXPECT_EQ(hex(host->waitCompletion(20000)), "eb14");
}

// Each error fault ends the update with its code, at its stage.
TEST_F(QzMachine, ErrorFaultsEndWithTheirCodes) {
    struct Case {
        Fault fault;
        std::uint16_t marker;
        std::uint32_t atLeastMs;  // after the last word
        std::uint32_t atMostMs;
    };
    const std::uint32_t third = 3000;
    const Case cases[] = {
        {Fault::chksum, 0x8811, 0, 200},
        {Fault::system, 0x8866, 0, 200},
        {Fault::erasing, 0x8822, third, third + 200},
        {Fault::writing, 0x8833, 2 * third, 2 * third + 200},
        {Fault::verify, 0x8844, 3 * third, 3 * third + 200},
        {Fault::unknownCode, 0x8855, 3 * third, 3 * third + 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(faultName(c.fault));
        drive.fault = c.fault;
        drive.flashMs = 3 * third;
        start();
        openBlock();
        host->sendBlock(transferWords(image));
        const std::uint64_t start = host->now();
        EXPECT_EQ(hex(host->waitCompletion(20000)), hex(c.marker));
        EXPECT_GE(host->now() - start, c.atLeastMs);
        EXPECT_LE(host->now() - start, c.atMostMs);
        // The marker stays for the second reading.
        EXPECT_EQ(hex(host->byteCount()), hex(c.marker));
        EXPECT_FALSE(qz().updated());
    }
}

TEST_F(QzMachine, TimeoutFaultNeverCompletes) {
    drive.fault = Fault::timeout;
    start();
    openBlock();
    host->sendBlock(transferWords(image));
    std::vector<std::uint16_t> seen;
    const std::uint16_t last = host->waitCompletion(200000, &seen);
    EXPECT_NE(last, 0xEB14);
    EXPECT_NE(last >> 8, 0x88);
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(qz().state(), QzState::flashing);
}

TEST_F(QzMachine, LateErrorMarkerIsGoneOnTheSecondReading) {
    drive.fault = Fault::lateErrorMarker;
    start();
    openBlock();
    host->sendBlock(transferWords(image));
    EXPECT_EQ(hex(host->waitCompletion(20000)), "8833");
    host->select();
    const std::uint8_t high = host->byteCountHigh();
    const std::uint8_t low = host->bus().in8(0x1F4);
    EXPECT_NE(high, 0x88);
    EXPECT_EQ(hex(low), hex(0x33)) << "the code stays in byte count low";
}

TEST_F(QzMachine, Start1KeepsBusyAfterTheFirstIdentification) {
    drive.fault = Fault::start1;
    start();
    host->select();
    EXPECT_EQ(host->identify().size(), 256u) << "the identification itself works";
    EXPECT_EQ(host->waitStatus(idle, 5000), -1);
}

TEST_F(QzMachine, Start2GivesNoDataRequest) {
    drive.fault = Fault::start2;
    start();
    host->select();
    ASSERT_EQ(host->identify().size(), 256u);
    host->sendDownload();
    EXPECT_EQ(host->waitStatus(dataRequest, 10000), -1);
}

TEST_F(QzMachine, CommunicationFaultAnnouncesAnotherBlockSize) {
    drive.fault = Fault::communication;
    start();
    host->select();
    ASSERT_EQ(host->identify().size(), 256u);
    host->sendDownload();
    ASSERT_GE(host->waitStatus(dataRequest, 100), 0);
    for (int i = 0; i < 5000; ++i) {
        host->select();
        ASSERT_NE(host->byteCount(), 0xD000) << "poll " << i;
        host->pause(1);
    }
}

TEST_F(QzMachine, IdentifyFaultStaysBusyButAnswersTheProbe) {
    drive.fault = Fault::identify;
    start();
    host->select();
    host->command(0x08);
    host->pause(10);
    EXPECT_EQ(host->byteCountHigh(), 0xEB);
    EXPECT_EQ(host->waitStatus(idle, 50000), -1);
}

TEST_F(QzMachine, DrqDropsDuringTheFirstIdentificationOnly) {
    drive.fault = Fault::identifyDrqDrop;
    drive.drqDropBytes = 300;
    start();
    host->select();
    host->command(0xA1);
    ASSERT_GE(host->waitStatus(dataRequest, 100), 0);
    int words = 0;
    for (int polls = 0; polls < 50000; ++polls) {
        if ((host->status() & DRQ) != 0) {
            host->readWord();
            ++words;
        }
    }
    EXPECT_EQ(words * 2, 300);
    EXPECT_TRUE(idle(host->status()));
    EXPECT_EQ(host->identify().size(), 256u) << "the next identification is whole";
}

TEST_F(QzMachine, VerifyIdentifyAbortsTheIdentificationAfterTheUpdate) {
    drive.fault = Fault::verifyIdentify;
    start();
    openBlock();
    host->sendBlock(transferWords(image));
    EXPECT_EQ(hex(host->waitCompletion(20000)), "eb14");
    host->pause(50);
    ASSERT_GE(host->waitStatus(idle, 100), 0);
    host->command(0xA1);
    EXPECT_EQ(host->waitStatus(dataRequest, 50000), -1);
    EXPECT_EQ(hex(host->status()), hex(0x41));
    EXPECT_EQ(hex(host->error()), hex(0x04));
}

TEST_F(QzMachine, SlowResetShowsTheSignatureOnTheHundredthProbeRead) {
    drive.fault = Fault::slowReset;
    start();
    host->select();
    host->command(0x08);
    int firstSeen = 0;
    for (int read = 1; read <= 100 && firstSeen == 0; ++read) {
        host->pause(10);
        if (host->byteCountHigh() == 0xEB) firstSeen = read;
    }
    EXPECT_EQ(firstSeen, 100);
}

TEST(SampleImage, CarriesItsRevisionAndGivesTheTransferWords) {
    const std::vector<std::uint8_t> image = sampleImage("4.5");
    ASSERT_EQ(image.size(), 61440u);
    EXPECT_EQ(std::string(image.begin() + block::revisionOffset, image.begin() + block::revisionOffset + 4), "4.5 ");
    EXPECT_NE(sampleImage("4.5", 2), image) << "the seed changes the pattern";

    const std::vector<std::uint16_t> words = transferWords(image);
    ASSERT_EQ(words.size(), 26624u);
    EXPECT_EQ(hex(words[0]), hex(image[0] | image[1] << 8)) << "even byte low";
    EXPECT_EQ(hex(words[26622]), hex(image[53244] | image[53245] << 8));

    // Known sums: all 0xFF, and each byte its offset modulo 256.
    EXPECT_EQ(hex(transferWords(std::vector<std::uint8_t>(61440, 0xFF)).back()), "2e02");
    std::vector<std::uint8_t> ramp(61440);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hex(transferWords(ramp).back()), "9603");
}

TEST(BootLoader, WaitsForTheBlockFromPowerOn) {
    Machine machine(MachineSetup::bootLoader());
    Host host(machine, Position::secondarySlave);
    host.select();
    EXPECT_EQ(hex(host.status()), hex(0x08)) << "DRQ without BSY";
    EXPECT_EQ(hex(host.byteCount()), "d000");
    host.command(0xA1);
    host.command(0x08);
    EXPECT_EQ(hex(host.status()), hex(0x08)) << "the boot loader takes no command";
    EXPECT_EQ(machine.qz(Position::secondarySlave).misuse().ignoredCommands, 2u);

    const std::vector<std::uint8_t> image = sampleImage("3.00");
    host.sendBlock(transferWords(image));
    EXPECT_EQ(hex(host.waitCompletion(20000)), "eb14");
    EXPECT_EQ(revision(host.identify()), "3.00    ");
}

TEST(BootLoader, Start2ShowsTheSizeWithoutDataRequest) {
    QzDriveSetup drive;
    drive.fault = Fault::start2;
    Machine machine(MachineSetup::bootLoader(drive));
    Host host(machine, Position::secondarySlave);
    host.select();
    EXPECT_EQ(hex(host.byteCount()), "d000");
    EXPECT_EQ(host.waitStatus(dataRequest, 10000), -1);
}

TEST(BootLoader, ExistsOnlyAtTheSecondarySlave) {
    MachineSetup setup = MachineSetup::qzAt(Position::primaryMaster);
    setup.at(Position::primaryMaster).qz.bootLoader = true;
    const char* why = nullptr;
    EXPECT_FALSE(setup.check(why));
    EXPECT_STRNE(why, "");
    Machine machine(setup);
    Host host(machine, Position::primaryMaster);
    host.select();
    EXPECT_EQ(hex(host.byteCount()), "eb14") << "a user-mode drive instead";
    EXPECT_TRUE(MachineSetup::bootLoader().check(why));
}

TEST(OtherCdromDevice, AnswersResetAndIdentifyAndAbortsTheRest) {
    MachineSetup setup;
    setup.at(Position::secondaryMaster).kind = DeviceKind::cdrom;
    Machine machine(setup);
    Host host(machine, Position::secondaryMaster);
    host.select();
    host.command(0x08);
    host.pause(10);
    EXPECT_EQ(hex(host.byteCount()), "eb14");
    EXPECT_TRUE(idle(host.status()));
    const std::vector<std::uint16_t> words = host.identify();
    ASSERT_EQ(words.size(), 256u);
    EXPECT_NE(model(words).substr(0, 2), "QZ");
    EXPECT_EQ(model(words).substr(0, 20), "CDR-52X PACKET DRIVE");
    for (std::uint8_t opcode : {std::uint8_t{0x35}, std::uint8_t{0xEC}, std::uint8_t{0xA0}}) {
        host.sendDownload();
        host.command(opcode);
        host.pause(10);
        EXPECT_EQ(hex(host.status()), hex(0x41)) << hex(opcode);
        EXPECT_EQ(hex(host.error()), hex(0x04)) << hex(opcode);
    }
}

TEST(AtaDiskDevice, AbortsTheResetAndKeepsNoSignature) {
    MachineSetup setup;
    setup.at(Position::primaryMaster).kind = DeviceKind::disk;
    Machine machine(setup);
    Host host(machine, Position::primaryMaster);
    host.select();
    host.command(0x08);
    host.pause(10);
    EXPECT_EQ(hex(host.status()), hex(0x41));
    EXPECT_EQ(hex(host.error()), hex(0x04));
    EXPECT_EQ(hex(host.byteCount()), "0000");
    host.command(0xA1);
    EXPECT_EQ(host.waitStatus(dataRequest, 100), -1);
    EXPECT_EQ(hex(host.status()), hex(0x41));
    host.command(0xEC);
    ASSERT_GE(host.waitStatus(dataRequest, 100), 0);
    std::vector<std::uint16_t> words;
    while ((host.status() & DRQ) != 0 && words.size() < 300) words.push_back(host.readWord());
    EXPECT_EQ(words.size(), 256u);
    EXPECT_EQ(model(words).substr(0, 18), "HD-1080 FIXED DISK");
}

}  // namespace
}  // namespace qz::sim
