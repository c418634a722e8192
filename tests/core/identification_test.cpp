// Identification on scripted registers: the limits of its three waits to
// the poll, what it keeps of the data, and what it never touches.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/identification.h"
#include "support/scripted_ports.h"

namespace qz::test {
namespace {

constexpr std::uint16_t base = 0x1F0;
constexpr std::uint16_t statusPort = base + 7;
constexpr std::uint16_t dataPort = base + 0;

// A drive answering IDENTIFY PACKET DEVICE: status idle until the command
// has been written, then DRQ for as long as `drqWords` words are left.
struct ScriptedIdentify {
    CountingClock clock;
    ScriptedPorts ports{clock};
    DriveState drive{0x1F0, 0xA0, 0, 5000};
    DriveInfo info;
    std::uint32_t idleFromPoll = 1;        // the status read that first shows idle
    std::uint32_t requestFromPoll = 1;     // counted from the command on
    std::uint32_t drqWords = 256;          // words offered with DRQ before it drops
    std::uint32_t wordDelay = 0;           // status reads without DRQ before each word
    std::uint8_t notYetIdle = 0xD0;        // status before idleFromPoll
    std::uint8_t notYetRequest = 0x80;     // status before requestFromPoll
    std::uint8_t requestStatus = 0x58;     // status at requestFromPoll
    std::uint8_t dataStatus = 0x58;        // status while words are offered
    std::uint16_t words[256] = {};

    bool commandWritten() const { return ports.writesOf(statusPort) != 0; }

    ScriptedIdentify() {
        setText(27, "QZ-CDROM 24X ATAPI DRIVE                ");
        setText(23, "1.07B   ");
        ports.script = [this](std::uint16_t port, std::uint32_t n) -> std::uint16_t {
            return answer(port, n);
        };
    }

    void setText(int word, const char* text) {
        for (std::size_t i = 0; i + 1 < std::strlen(text) + 1 && text[i]; i += 2)
            words[word + i / 2] = static_cast<std::uint16_t>((static_cast<std::uint8_t>(text[i]) << 8) |
                                                               static_cast<std::uint8_t>(text[i + 1]));
    }

    std::uint32_t statusReadsBeforeCommand = 0;
    std::uint32_t statusReadsAfterCommand = 0;
    std::uint32_t wordsTaken = 0;
    bool requestShown = false;

    std::uint16_t answer(std::uint16_t port, std::uint32_t) {
        if (port == dataPort) return words[wordsTaken++ % 256];
        if (port != statusPort) return 0xFF;
        if (!commandWritten()) return ++statusReadsBeforeCommand >= idleFromPoll ? 0x50 : notYetIdle;
        ++statusReadsAfterCommand;
        if (!requestShown) {
            if (statusReadsAfterCommand < requestFromPoll) return notYetRequest;
            requestShown = true;
            return requestStatus;
        }
        if (wordsTaken >= drqWords) return 0x50;
        return dataStatus;
    }

    int run() { return identifyDrive(drive, ports, clock, info); }
};

TEST(Identification, ReadsModelAndRevisionInAtaByteOrder) {
    ScriptedIdentify s;
    ASSERT_EQ(s.run(), 0);
    EXPECT_STREQ(s.info.modelName, "QZ-CDROM 24X ATAPI");
    EXPECT_STREQ(s.info.firmwareRevision, "1.07");
    EXPECT_EQ(s.ports.readsOf(dataPort), 256u) << "exactly 256 words, however long DRQ stays";
    EXPECT_EQ(s.ports.readsOf(statusPort), 2u + 256u) << "one status read per word, no extra";
    EXPECT_EQ(s.clock.now, 2u) << "two 1 ms pauses, none in the data loop";
    EXPECT_EQ(s.ports.writesTo(statusPort), std::vector<std::uint8_t>{0xA1});
    for (const Access& a : s.ports.log)
        EXPECT_FALSE(a.write && a.port != statusPort) << "identification writes only the command";
}

TEST(Identification, KeepsBlanksAndRawBytes) {
    ScriptedIdentify s;
    s.setText(27, "QZ  \x07\x08\n\r      \xFFX  ");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(std::memcmp(s.info.modelName, "QZ  \x07\x08\n\r      \xFFX  ", 18), 0);
    EXPECT_EQ(s.info.modelName[18], '\0');
}

TEST(Identification, IdleWaitLimitIsExact) {
    ScriptedIdentify lastPoll;
    lastPoll.idleFromPoll = 50000;
    EXPECT_EQ(lastPoll.run(), 0) << "idle on the 50,000th poll still counts";

    ScriptedIdentify neverIdle;
    neverIdle.idleFromPoll = 50001;
    std::memcpy(neverIdle.info.modelName, "previous model    ", 18);
    EXPECT_EQ(neverIdle.run(), 1);
    EXPECT_FALSE(neverIdle.commandWritten()) << "no command to a drive that never became idle";
    EXPECT_EQ(neverIdle.ports.readsOf(statusPort), 50000u);
    EXPECT_EQ(neverIdle.clock.now, 50000u) << "50 s of 1 ms pauses";
    EXPECT_STREQ(neverIdle.info.modelName, "previous model    ");
}

TEST(Identification, DataRequestWaitLimitIsExact) {
    ScriptedIdentify lastPoll;
    lastPoll.requestFromPoll = 50000;
    EXPECT_EQ(lastPoll.run(), 0);

    ScriptedIdentify never;
    never.requestFromPoll = 50001;
    EXPECT_EQ(never.run(), 1);
    EXPECT_EQ(never.ports.readsOf(dataPort), 0u);
    EXPECT_EQ(never.clock.now, 1u + 50000u);
}

TEST(Identification, DataReadCountsEveryStatusRead) {
    // Each word needs (delay + 1) status reads; the 512th byte on the
    // 50,000th read after the data request still counts.
    ScriptedIdentify justInTime;
    ScriptedIdentify tooSlow;
    for (ScriptedIdentify* s : {&justInTime, &tooSlow}) {
        s->ports.script = [s](std::uint16_t port, std::uint32_t) -> std::uint16_t {
            if (port == dataPort) return s->words[s->wordsTaken++ % 256];
            if (!s->commandWritten()) return 0x50;
            ++s->statusReadsAfterCommand;
            if (s->statusReadsAfterCommand == 1) return 0x58;  // the data request
            const std::uint32_t dataReads = s->statusReadsAfterCommand - 1;
            return dataReads % s->wordDelay == 0 ? 0x58 : 0xD0;
        };
    }
    // 256 words with DRQ on every k-th read: the last on read 256k.
    justInTime.wordDelay = 195;  // 256 * 195 = 49,920 reads
    tooSlow.wordDelay = 196;     // 256 * 196 = 50,176 reads
    EXPECT_EQ(justInTime.run(), 0);
    std::memcpy(tooSlow.info.firmwareRevision, "OLD!", 4);
    EXPECT_EQ(tooSlow.run(), 1);
    EXPECT_EQ(tooSlow.ports.readsOf(statusPort), 1u + 1u + 50000u);
    EXPECT_STREQ(tooSlow.info.firmwareRevision, "OLD!") << "a failed read leaves DriveInfo alone";
}

TEST(Identification, DrqDroppedAfter300BytesFailsAfterTheLimit) {
    ScriptedIdentify s;
    s.drqWords = 150;
    std::memcpy(s.info.firmwareRevision, "1.00", 4);
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.ports.readsOf(dataPort), 150u);
    EXPECT_EQ(s.ports.readsOf(statusPort), 2u + 50000u) << "polls on to the limit, no pause";
    EXPECT_EQ(s.clock.now, 2u);
    EXPECT_STREQ(s.info.firmwareRevision, "1.00");
}

TEST(Identification, StatusTestsIgnoreErrorAndReadyBits) {
    // An aborted command (0x51: error, DRQ clear) looks like a slow drive.
    ScriptedIdentify s;
    s.ports.script = [&s](std::uint16_t port, std::uint32_t) -> std::uint16_t {
        if (port != statusPort) return 0xFF;
        return s.commandWritten() ? 0x51 : 0x51;
    };
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.ports.writesTo(statusPort).size(), 1u) << "0x51 passed the idle test";
    EXPECT_EQ(s.clock.now, 1u + 50000u) << "the data-request wait ran out";

    // DRQ with the error bit, and without the ready bit, is a data request.
    for (const std::uint8_t request : {0x59, 0x09}) {
        ScriptedIdentify withError;
        withError.requestStatus = request;
        withError.dataStatus = request;
        ASSERT_EQ(withError.run(), 0) << std::hex << int(request);
        EXPECT_EQ(withError.ports.readsOf(dataPort), 256u);
        EXPECT_EQ(withError.clock.now, 2u);
    }
}

TEST(Identification, IdleNeedsBsyAndDrqClearDataRequestNeedsBsyClear) {
    for (const HeldStatuses& held : heldStatuses) {
        ScriptedIdentify s;
        holdEachWait(s, held);
        SCOPED_TRACE(describe(held));
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.statusReadsBeforeCommand, 4u) << "the command waits for BSY and DRQ clear";
        std::size_t firstWord = 0;
        while (firstWord < s.ports.log.size() && s.ports.log[firstWord].port != dataPort) ++firstWord;
        EXPECT_EQ(firstWord, 4u + 1u + 4u + 1u) << "no word read before BSY clears";
        EXPECT_EQ(s.clock.now, 8u);
    }
}

TEST(Identification, WordsFollowDrqEvenWithBsySet) {
    // Once the drive has asked for the read, each status read with DRQ
    // brings one word; BSY beside it does not hold the word back.
    ScriptedIdentify s;
    s.dataStatus = 0xD8;
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.ports.readsOf(dataPort), 256u);
    EXPECT_EQ(s.ports.readsOf(statusPort), 2u + 256u);
    EXPECT_STREQ(s.info.firmwareRevision, "1.07");
}

}  // namespace
}  // namespace qz::test
