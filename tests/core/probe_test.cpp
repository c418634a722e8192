// The probe on scripted registers: order of the positions, the reset right
// after the select, the 100-read limit and what it leaves in DriveState.
#include <gtest/gtest.h>

#include "drive/discovery.h"
#include "support/scripted_ports.h"

namespace qz::test {
namespace {

// A device at one position shows 0xEB in byte count high from read
// `answerOnRead` on, counted from its reset.
struct ScriptedProbe {
    // clock stands before ports because members are initialised in declaration order and ports is
    // built from it.
    CountingClock clock;
    ScriptedPorts ports{clock};
    DriveState drive;
    std::uint16_t answerBase = 0;
    std::uint8_t answerSelect = 0;
    std::uint32_t answerOnRead = 1;
    std::uint8_t answerLow = 0x14;

    // The last value written to the select register of this channel, or 0 before any write, so the
    // script answers only while the wanted position is the one selected.
    std::uint8_t selected(std::uint16_t base) const {
        const auto writes = ports.writesTo(base + 6);
        return writes.empty() ? 0 : writes.back();
    }

    ScriptedProbe() {
        // The lambda holds `this`, so a ScriptedProbe has to stay where it was built and must not
        // be copied or moved.
        ports.script = [this](std::uint16_t port, std::uint32_t) -> std::uint16_t {
            const std::uint16_t base = port & 0xFFF8;
            const bool answering = base == answerBase && selected(base) == answerSelect;
            if (!answering) return 0x00;
            // The count goes up before it is compared, so answerOnRead = 1 answers the very first
            // read. Only reads at the answering position are counted.
            if ((port & 7) == 5) return ++readsSinceReset >= answerOnRead ? 0xEB : 0x00;
            if ((port & 7) == 4) return answerLow;
            return 0x00;
        };
    }
    // Nothing sets this back to zero, so each ScriptedProbe serves a single run.
    std::uint32_t readsSinceReset = 0;

    int run() { return probeDrive(drive, ports, clock); }
};

TEST(Probe, PositionsResultsAndDriveState) {
    struct Case {
        std::uint16_t base;
        std::uint8_t select;
        int result;
        std::uint32_t unansweredReads;
    };
    // In probing order, secondary channel first. Each silent position before the answering one
    // costs 100 reads, so the primary master, third in line, comes after 200.
    const Case cases[] = {
        {0x170, 0xA0, 4, 0},
        {0x170, 0xB0, 5, 100},
        {0x1F0, 0xA0, 2, 200},
        {0x1F0, 0xB0, 3, 300},
    };
    for (const Case& c : cases) {
        ScriptedProbe s;
        s.answerBase = c.base;
        s.answerSelect = c.select;
        EXPECT_EQ(s.run(), c.result);
        EXPECT_EQ(s.drive.basePort, c.base);
        EXPECT_EQ(s.drive.driveSelect, c.select);
        // Both channels' byte count high together, plus the read that answers: for the primary
        // slave 300 + 1 = 301 reads, and 3010 ms on the clock.
        EXPECT_EQ(s.ports.readsOf(0x175) + s.ports.readsOf(0x1F5), c.unansweredReads + 1);
        EXPECT_EQ(s.clock.now, 10u * (c.unansweredReads + 1)) << "10 ms before each read";
        if (c.base == 0x170) {
            EXPECT_FALSE(s.ports.touched(0x1F6)) << "primary channel left alone";
        }
    }
}

TEST(Probe, EachPositionIsSelectedResetAndPolledInOrder) {
    // answerBase stays 0, which matches neither 0x170 nor 0x1F0.
    ScriptedProbe s;  // nothing answers
    EXPECT_EQ(s.run(), 1);
    std::vector<std::string> expected;
    const std::uint16_t bases[] = {0x170, 0x170, 0x1F0, 0x1F0};
    const std::uint8_t selects[] = {0xA0, 0xB0, 0xA0, 0xB0};
    std::size_t i = 0;
    for (int position = 0; position < 4; ++position) {
        const Access& select = s.ports.log.at(i++);
        const Access& reset = s.ports.log.at(i++);
        EXPECT_TRUE(select.write && select.port == bases[position] + 6 && select.value == selects[position]);
        EXPECT_TRUE(reset.write && reset.port == bases[position] + 7 && reset.value == 0x08)
            << "the reset follows the select with nothing between";
        for (int read = 0; read < 100; ++read, ++i) {
            const Access& poll = s.ports.log.at(i);
            // An assertion that stops the test, since one stray access would shift every later
            // index.
            ASSERT_TRUE(!poll.write && poll.port == bases[position] + 5) << "only byte count high is read";
        }
    }
    // Four positions of 2 writes and 100 reads make 408 accesses, with nothing after them.
    EXPECT_EQ(i, s.ports.log.size());
    EXPECT_EQ(s.clock.now, 4000u);
}

TEST(Probe, NoAnswerLeavesDriveStateAlone) {
    ScriptedProbe s;
    s.drive.basePort = 0x170;  // as the boot-loader check leaves it
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.drive.basePort, 0x170);
    EXPECT_EQ(s.drive.driveSelect, 0);
}

TEST(Probe, HundredthReadCountsHundredAndFirstDoesNot) {
    ScriptedProbe last;
    last.answerBase = 0x170;
    last.answerSelect = 0xA0;
    last.answerOnRead = 100;
    last.answerLow = 0x99;  // any low byte goes with 0xEB
    EXPECT_EQ(last.run(), 4);

    ScriptedProbe late;
    late.answerBase = 0x170;
    late.answerSelect = 0xA0;
    late.answerOnRead = 101;
    // Once 0xB0 is selected the count rests at 100, so a later position cannot pick up the late
    // answer.
    EXPECT_EQ(late.run(), 1) << "a signature that would show on read 101 is missed";
}

TEST(Probe, PositionLabels) {
    EXPECT_STREQ(positionLabel(2), "PRIMARY MASTER");
    EXPECT_STREQ(positionLabel(3), "PRIMARY SLAVE");
    EXPECT_STREQ(positionLabel(4), "SECONDARY MASTER");
    EXPECT_STREQ(positionLabel(5), "SECONDARY SLAVE");
    // 1 is the result for no drive found, which has no label.
    EXPECT_EQ(positionLabel(1), nullptr);
}

}  // namespace
}  // namespace qz::test
