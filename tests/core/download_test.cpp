// The download on scripted registers: every phase's limit to the poll, the
// exact order of the accesses, the lines it shows, and that nothing is
// written to the drive once a phase has failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "support/test_rig.h"
#include "transfer/download.h"

namespace qz::test {
namespace {

// A drive seen only through its registers. Poll numbers count from 1.
struct ScriptedDownload : TestRig {
    DriveState drive{0x1F0, 0xA0, 0, 5000};
    std::uint32_t idleFromPoll = 1;
    std::uint32_t requestFromPoll = 1;
    std::uint32_t sizeFromPoll = 1;
    std::uint16_t sizeBefore = 0xFFFF;
    std::uint8_t notYetIdle = 0x80;     // status before idleFromPoll
    std::uint8_t notYetRequest = 0xD0;  // status before requestFromPoll
    // byte count shown by completion read k (k = 1, 2, ...); the reading
    // after an error marker is simply the next k.
    std::function<std::uint16_t(std::uint32_t)> completion = [](std::uint32_t) -> std::uint16_t {
        return 0xEB14;
    };

    std::uint32_t statusBefore = 0, statusAfter = 0, sizeReads = 0, completionReads = 0;
    std::uint16_t shown = 0;
    std::vector<std::uint16_t> words;
    std::size_t holdAt = 0, releaseAt = 0;
    std::vector<std::pair<RunStage, std::size_t>> stages;  // each with the accesses made before it

    bool commandSent() const { return drive.bootLoaderMode || ports.writesOf(drive.basePort + 7) != 0; }
    bool dataDone() const { return ports.writesOf(drive.basePort) >= 26624; }

    explicit ScriptedDownload(bool bootLoader = false) {
        if (bootLoader) drive = DriveState{0x170, 0xB0, 1, 5000};
        files.files["FW.QZF"] = MemoryFile(countingImage());
        files.open("FW.QZF");
        ports.script = [this](std::uint16_t port, std::uint32_t) -> std::uint16_t { return answer(port); };
    }

    std::uint16_t answer(std::uint16_t port) {
        switch (port - drive.basePort) {
        case 7:
            if (!commandSent()) return ++statusBefore >= idleFromPoll ? 0x50 : notYetIdle;
            return ++statusAfter >= requestFromPoll ? 0x58 : notYetRequest;
        case 5:
            if (dataDone()) shown = completion(++completionReads);
            else shown = ++sizeReads >= sizeFromPoll ? 0xD000 : sizeBefore;
            return shown >> 8;
        case 4: return shown & 0xFF;
        default: return 0xFF;
        }
    }

    int run() {
        FirmwareImage image{files};
        struct Recorder : Interruptions {
            ScriptedDownload& s;
            explicit Recorder(ScriptedDownload& owner) : s(owner) {}
            void hold() override { s.holdAt = s.ports.log.size(); }
            void release() override { s.releaseAt = s.ports.log.size(); }
            void reached(RunStage stage) override { s.stages.emplace_back(stage, s.ports.log.size()); }
        } recorder{*this};
        Platform p{ports, clock, screen, output, keyboard, files, recorder, access};
        const int result = downloadFirmware(drive, p, console, image);
        for (const Access& a : ports.log)
            if (a.write && a.width == 16) words.push_back(a.value);
        checksumCode = image.checksumCode;
        return result;
    }
    std::uint16_t checksumCode = 0;

    bool endsWithARead() const { return !ports.log.empty() && !ports.log.back().write; }
};

std::vector<std::uint16_t> expectedBlock(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint16_t> words;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 26623; ++i) {
        words.push_back(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
        sum += bytes[2 * i] + bytes[2 * i + 1];
    }
    words.push_back(static_cast<std::uint16_t>(sum));
    return words;
}

TEST(Download, UserModeAccessOrderAndLines) {
    ScriptedDownload s;
    ASSERT_EQ(s.run(), 0);
    const std::vector<std::string> expectedStart = {
        "0 out8 1f6 a0", "0 in8 1f7 50",                    // phase 1
        "1 out8 1f6 a0", "1 out8 1f1 00", "1 out8 1f4 ff",  // phase 2
        "1 out8 1f5 ff", "1 out8 1f7 35",
        "1 out8 1f6 a0", "1 in8 1f7 58",                    // phase 3
        "2 out8 1f6 a0", "2 in8 1f5 d0", "2 in8 1f4 00",    // phase 4
        "3 out8 1f6 a0",                                    // phase 5
    };
    std::vector<std::string> start;
    char line[40];
    for (std::size_t i = 0; i < expectedStart.size(); ++i) {
        const Access& a = s.ports.log[i];
        std::snprintf(line, sizeof line, "%llu %s%d %03x %02x", static_cast<unsigned long long>(a.ms),
                      a.write ? "out" : "in", a.width, a.port, a.value);
        start.push_back(line);
    }
    EXPECT_EQ(start, expectedStart);
    EXPECT_EQ(s.words, expectedBlock(countingImage())) << "the image's words and their byte sum";
    const std::size_t tail = expectedStart.size() + 26624;
    ASSERT_EQ(s.ports.log.size(), tail + 3) << "one completion poll: select, high, low";
    EXPECT_EQ(s.clock.now, 3u + 100u + 10u) << "three 1 ms polls, 100 ms, then 10 ms";
    EXPECT_EQ(s.text(23, 17, 19), "bytecount = d000   ");
    EXPECT_EQ(s.text(43, 17, 19), "bytecount = eb14   ");
    EXPECT_EQ(s.text(23, 18, 34), "The FirmWare CheckSum Code :  9800");
    EXPECT_EQ(s.files.closes, 1);
    EXPECT_EQ(s.checksumCode, 0x9800);
    EXPECT_EQ(s.holdAt, expectedStart.size() - 1) << "held from the data phase's select";
    EXPECT_EQ(s.releaseAt, tail) << "released after the sum word";
}

TEST(Download, BootLoaderModeStartsWithTheDataRequestWait) {
    ScriptedDownload s(true);
    ASSERT_EQ(s.run(), 0);
    const Access& first = s.ports.log.front();
    EXPECT_TRUE(first.write && first.port == 0x176 && first.value == 0xB0) << s.ports.describe().substr(0, 200);
    for (std::uint16_t offset : {1, 4, 5, 7})
        EXPECT_EQ(s.ports.writesOf(0x170 + offset), 0u) << "no write to +" << offset;
    EXPECT_FALSE(s.ports.touched(0x1F7));
}

// Each wait before the data: met on its last permitted poll, or failing
// one poll later with its line, its time, and nothing written after.
TEST(Download, WaitLimitsBeforeTheData) {
    struct Case {
        const char* wait;
        std::uint32_t ScriptedDownload::*fromPoll;
        std::uint32_t limit;
        int errorRow;
        const char* error;
    };
    const Case cases[] = {
        {"idle", &ScriptedDownload::idleFromPoll, 5000, 18, "start1 error"},
        {"data request", &ScriptedDownload::requestFromPoll, 10000, 18, "start2 error"},
        {"transfer size", &ScriptedDownload::sizeFromPoll, 5000, 18, "communication error"},
    };
    for (const Case& c : cases) {
        ScriptedDownload last;
        last.*c.fromPoll = c.limit;
        EXPECT_EQ(last.run(), 0) << c.wait << " met on poll " << c.limit;

        ScriptedDownload late;
        late.*c.fromPoll = c.limit + 1;
        EXPECT_EQ(late.run(), 1) << c.wait;
        EXPECT_EQ(late.text(23, c.errorRow, static_cast<int>(std::strlen(c.error))), c.error) << c.wait;
        EXPECT_TRUE(late.words.empty()) << c.wait << ": no data after a failed wait";
        EXPECT_TRUE(late.endsWithARead()) << c.wait << ": nothing written after the last poll";
        EXPECT_EQ(late.files.closes, 0) << c.wait << ": the image stays open, unread";
        EXPECT_EQ(late.files.position(), 0u);
    }
    // Only the exact block size counts, not one of its neighbours.
    for (const std::uint16_t size : {0xFFFF, 0xD001, 0xD0FF, 0x00D0, 0xC000}) {
        ScriptedDownload neverSized;
        neverSized.sizeFromPoll = 0xFFFFFFFF;
        neverSized.sizeBefore = size;
        EXPECT_EQ(neverSized.run(), 1) << std::hex << size;
        char line[20];
        std::snprintf(line, sizeof line, "bytecount = %4x   ", static_cast<unsigned>(size));
        EXPECT_EQ(neverSized.text(23, 17, 19), line) << "the last value read";
        EXPECT_EQ(neverSized.clock.now, 2u + 5000u) << std::hex << size;
        EXPECT_TRUE(neverSized.words.empty()) << std::hex << size;
    }
}

TEST(Download, IdleNeedsBsyAndDrqClearDataRequestNeedsBsyClear) {
    for (const HeldStatuses& held : heldStatuses) {
        ScriptedDownload s;
        holdEachWait(s, held);
        SCOPED_TRACE(describe(held));
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.statusBefore, 4u) << "the command waits for BSY and DRQ clear";
        EXPECT_EQ(s.statusAfter, 4u) << "the block waits for BSY clear";
        EXPECT_EQ(s.clock.now, 4u + 4u + 1u + 100u + 10u);
    }
}

TEST(Download, NoCommandToADriveThatNeverBecameIdle) {
    ScriptedDownload s;
    s.idleFromPoll = 0xFFFFFFFF;
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.ports.writesOf(0x1F7), 0u);
    EXPECT_EQ(s.ports.readsOf(0x1F7), 5000u);
    EXPECT_EQ(s.clock.now, 5000u);
}

constexpr std::uint16_t flashing = 0x0101;  // neither marker

TEST(Download, OnlyEb14EndsTheWait) {
    // Neighbours of the end signature, the bytes swapped included, are
    // the drive still at work.
    const std::uint16_t shown[] = {0xEB15, 0x14EB, 0xEA14, 0xEB00, 0xEB14};
    ScriptedDownload s;
    s.completion = [&](std::uint32_t k) -> std::uint16_t { return shown[k - 1 < 5 ? k - 1 : 4]; };
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.completionReads, 5u);
}

TEST(Download, CompletionOnTheLastPollIsNotATimeout) {
    ScriptedDownload s;
    s.completion = [](std::uint32_t k) -> std::uint16_t { return k == 1250 ? 0xEB14 : flashing; };
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.completionReads, 1250u);

    ScriptedDownload never;
    never.completion = [](std::uint32_t) -> std::uint16_t { return flashing; };
    EXPECT_EQ(never.run(), 1);
    EXPECT_EQ(never.completionReads, 1250u);
    EXPECT_EQ(never.text(23, 20, 13), "timeout error");
    EXPECT_EQ(never.text(43, 17, 19), "bytecount =  101   ");
    EXPECT_EQ(never.clock.now, 3u + 125000u);
    EXPECT_TRUE(never.endsWithARead());
    EXPECT_EQ(never.files.closes, 1) << "closed after the data phase, whatever follows";
}

TEST(Download, DriveErrorCodes) {
    struct Case {
        std::uint8_t code;
        const char* message;
    };
    const Case cases[] = {
        {0x11, "chksum  error"}, {0x22, "erasing  error"}, {0x33, "writing  error"},
        {0x44, "verify  error"}, {0x66, "system   error"}, {0x55, "something is wrong"},
        {0x00, "something is wrong"}, {0xFF, "something is wrong"},
    };
    for (const Case& c : cases) {
        ScriptedDownload s;
        s.completion = [&](std::uint32_t k) -> std::uint16_t { return k < 3 ? flashing : 0x8800 | c.code; };
        EXPECT_EQ(s.run(), 1);
        char line[32];
        std::snprintf(line, sizeof line, "bytecount = 88%02x:   %s", c.code, c.message);
        EXPECT_EQ(s.text(23, 20, static_cast<int>(std::strlen(line))), line);
        EXPECT_EQ(s.completionReads, 4u) << "the marker, then one fresh reading";
        EXPECT_TRUE(s.endsWithARead());
    }
}

TEST(Download, MessageFollowsTheSecondReading) {
    ScriptedDownload s;
    s.completion = [](std::uint32_t k) -> std::uint16_t { return k == 1 ? 0x8811 : 0x0144; };
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.text(23, 20, 33), "bytecount =  144:   verify  error");
    ASSERT_GE(s.ports.log.size(), 3u);
    const Access* last = &s.ports.log.back() - 2;
    EXPECT_TRUE(last[0].write && last[0].port == 0x1F6 && last[0].value == 0xA0) << "selected again first";
    EXPECT_EQ(last[1].port, 0x1F5);
    EXPECT_EQ(last[2].port, 0x1F4);
}

TEST(Download, EscEndsTheWaitWithoutALine) {
    ScriptedDownload s;
    s.completion = [](std::uint32_t) -> std::uint16_t { return flashing; };
    s.keyboard.keys = {{0, 'a'}, {0, 'b'}, {0, 27}};  // typed before the wait: one per poll
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.completionReads, 3u);
    EXPECT_EQ(s.keyboard.reads, 3);
    EXPECT_EQ(s.text(23, 20, 20), std::string(20, ' '));
    EXPECT_TRUE(s.endsWithARead());
}

TEST(Download, EscBeatsTheDriveButNotTheTimeout) {
    ScriptedDownload withSuccess;
    withSuccess.keyboard.keys = {{0, 27}};
    EXPECT_EQ(withSuccess.run(), 1) << "Esc read in the poll that shows eb14";
    EXPECT_EQ(withSuccess.text(43, 17, 19), "bytecount = eb14   ");

    ScriptedDownload duringThePause;
    duringThePause.keyboard.keys = {{3 + 50, 27}};
    EXPECT_EQ(duringThePause.run(), 1) << "Esc pressed in the pause before the reading that shows eb14";

    ScriptedDownload withError;
    withError.completion = [](std::uint32_t) -> std::uint16_t { return 0x8833; };
    withError.keyboard.keys = {{0, 27}};
    EXPECT_EQ(withError.run(), 1);
    EXPECT_EQ(withError.completionReads, 1u) << "no second reading after Esc";
    EXPECT_EQ(withError.text(23, 20, 20), std::string(20, ' '));

    ScriptedDownload atTheLimit;
    atTheLimit.completion = [](std::uint32_t) -> std::uint16_t { return flashing; };
    atTheLimit.keyboard.keys = {{3 + 125000, 27}};  // waiting in the 1250th poll
    EXPECT_EQ(atTheLimit.run(), 1);
    EXPECT_EQ(atTheLimit.text(23, 20, 13), "timeout error");
}

// The stages an interrupted run is judged by: the drive awaits the block
// from just before the command's write on, so that an interruption between
// the two is never told as a run that sent nothing (in boot-loader mode
// from the start), has it
// from the sum word on (before interruptions are released), and has ended
// its update once it shows a verdict; Esc leaves it programming.
TEST(Download, StagesFollowWhatTheDriveHasBeenSent) {
    using S = RunStage;
    constexpr std::size_t beforeCommand = 6, sumWord = 13 + 26624;  // accesses made by then
    constexpr std::size_t unchecked = SIZE_MAX;  // during a wait
    struct Case {
        const char* what;
        bool bootLoader;
        std::function<void(ScriptedDownload&)> setUp;
        std::vector<std::pair<S, std::size_t>> stages;
    };
    const Case cases[] = {
        {"success", false, [](ScriptedDownload&) {},
         {{S::awaitingBlock, beforeCommand}, {S::blockSent, sumWord}, {S::driveEnded, unchecked}}},
        {"boot loader", true, [](ScriptedDownload&) {},
         {{S::awaitingBlock, 0}, {S::blockSent, sumWord - 7}, {S::driveEnded, unchecked}}},
        {"never idle: no command", false, [](ScriptedDownload& s) { s.idleFromPoll = 0xFFFFFFFF; }, {}},
        {"no data request", false, [](ScriptedDownload& s) { s.requestFromPoll = 0xFFFFFFFF; },
         {{S::awaitingBlock, beforeCommand}}},
        {"the drive's error", false,
         [](ScriptedDownload& s) { s.completion = [](std::uint32_t) -> std::uint16_t { return 0x8822; }; },
         {{S::awaitingBlock, beforeCommand}, {S::blockSent, sumWord}, {S::driveEnded, unchecked}}},
        {"Esc", false,
         [](ScriptedDownload& s) {
             s.completion = [](std::uint32_t) -> std::uint16_t { return flashing; };
             s.keyboard.keys = {{0, 27}};
         },
         {{S::awaitingBlock, beforeCommand}, {S::blockSent, sumWord}, {S::stoppedWaiting, unchecked}}},
        {"time-out", false,
         [](ScriptedDownload& s) { s.completion = [](std::uint32_t) -> std::uint16_t { return flashing; }; },
         {{S::awaitingBlock, beforeCommand}, {S::blockSent, sumWord}}},
    };
    for (const Case& c : cases) {
        ScriptedDownload s(c.bootLoader);
        c.setUp(s);
        s.run();
        ASSERT_EQ(s.stages.size(), c.stages.size()) << c.what;
        for (std::size_t i = 0; i < c.stages.size(); ++i) {
            EXPECT_EQ(int(s.stages[i].first), int(c.stages[i].first)) << c.what << ", stage " << i;
            if (c.stages[i].second != unchecked) {
                EXPECT_EQ(s.stages[i].second, c.stages[i].second) << c.what << ", stage " << i;
            }
            if (s.stages[i].first == S::blockSent) {
                EXPECT_EQ(s.stages[i].second, s.releaseAt) << c.what << ": told before the release";
            }
        }
    }
}

TEST(Download, PicturesAlternateEveryFivePolls) {
    // Polls counted 0, 10, ... draw WAIT; 5, 15, ... the logo.
    struct Case {
        std::uint32_t doneOnRead;
        const char* row13;
    };
    const Case cases[] = {
        {1, ""},                      // a marker at once: nothing drawn
        {2, " Now, Downloading..."},  // counted 0: WAIT
        {7, nullptr},                 // counted 5: the logo again
        {12, " Now, Downloading..."},
    };
    for (const Case& c : cases) {
        ScriptedDownload s;
        s.completion = [&](std::uint32_t k) -> std::uint16_t { return k == c.doneOnRead ? 0xEB14 : flashing; };
        ASSERT_EQ(s.run(), 0);
        const std::string row13 = s.text(10, 13, 20);
        if (c.row13 == nullptr)
            EXPECT_NE(row13, " Now, Downloading...") << "read " << c.doneOnRead;
        else if (*c.row13 == '\0')
            EXPECT_EQ(row13, std::string(20, ' ')) << "read " << c.doneOnRead;
        else
            EXPECT_EQ(row13, c.row13) << "read " << c.doneOnRead;
    }
}

}  // namespace
}  // namespace qz::test
