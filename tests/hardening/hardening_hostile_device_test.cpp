// The hostile device itself: a quiet profile passes everything through,
// each kind of trouble shows as it says, and a seed replays exactly.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sim/faults/hostile_device.h"

namespace qz::test {
namespace {

// Behind the hostile device: registers that hold what they are set to,
// data words that count up, and a note of each command that arrives.
class FixedDevice final : public sim::Device {
public:
    std::uint8_t regs[8] = {};
    std::uint16_t nextWord = 0x4142;
    std::vector<std::uint8_t> commands;
    std::vector<std::uint16_t> written;

    void latch(std::uint8_t offset, std::uint8_t value) override { regs[offset & 7] = value; }
    void command(std::uint8_t opcode) override { commands.push_back(opcode); }
    std::uint8_t read(std::uint8_t offset) override { return regs[offset & 7]; }
    // Counting up makes a skipped, repeated or altered word visible: the nth read must give the
    // start value plus n.
    std::uint16_t readData() override { return nextWord++; }
    void writeData(std::uint16_t word) override { written.push_back(word); }
};

// The clock and the inner device are declared before the hostile one because its constructor is
// handed both; members are built in order of declaration and destroyed in reverse.
struct Bench {
    sim::VirtualClock clock;
    FixedDevice inner;
    sim::HostileDevice hostile;
    Bench(const sim::HostileProfile& profile, std::uint64_t seed = 1) : hostile(clock, &inner, seed, profile) {}
    std::uint16_t byteCount() {
        // The high byte is read in a statement of its own because C++ sets no order for the two
        // operands of "|". The fixed order keeps a seeded run repeatable. Registers 5 = 0xEB and 4
        // = 0x14 give 0xEB14.
        const std::uint16_t high = hostile.read(5);
        return static_cast<std::uint16_t>(high << 8 | hostile.read(4));
    }
};

// The same fixed sequence for each bench: 300 rounds of status, byte count and data word, so 900
// values to compare. The clock moves 1 ms a round, so trouble that depends on time has its chance
// to show as well.
std::vector<std::uint16_t> someAccesses(Bench& b) {
    std::vector<std::uint16_t> seen;
    b.inner.regs[7] = 0x58;
    b.inner.regs[5] = 0xD0;
    b.hostile.command(0xA1);
    for (int i = 0; i < 300; ++i) {
        seen.push_back(b.hostile.read(7));
        seen.push_back(b.byteCount());
        seen.push_back(b.hostile.readData());
        b.clock.pause(1);
    }
    return seen;
}

TEST(HostileDevice, AQuietProfilePassesEverythingThrough) {
    Bench b(sim::HostileProfile{});
    b.inner.regs[7] = 0x58;
    b.inner.regs[5] = 0xEB;
    b.inner.regs[4] = 0x14;
    b.hostile.command(0x08);
    b.hostile.command(0xA1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(b.hostile.read(7), 0x58);
        EXPECT_EQ(b.byteCount(), 0xEB14);
        EXPECT_EQ(b.hostile.readData(), 0x4142 + i);
    }
    b.hostile.latch(6, 0xB0);
    b.hostile.writeData(0x1234);
    EXPECT_EQ(b.inner.regs[6], 0xB0);
    EXPECT_EQ(b.inner.written, std::vector<std::uint16_t>{0x1234});
    EXPECT_EQ(b.inner.commands, (std::vector<std::uint8_t>{0x08, 0xA1}));
    // The values above could match by luck; the device's own count shows that it bent nothing.
    EXPECT_EQ(b.hostile.counts().bent, 0u);
}

TEST(HostileDevice, TheSameSeedGivesTheSameAnswers) {
    const sim::HostileProfile profile = sim::HostileProfile::fromSeed(1234);
    sim::HostileProfile loud = profile;
    // Raised so that 300 rounds are sure to be troubled, whatever rates seed 1234 happens to give.
    // All three benches share this profile, so only the device's seed, 99 or 100, can make their
    // answers differ.
    loud.anyValue = loud.statusFlap = loud.nearMiss = loud.nameBytes = 40;
    Bench a(loud, 99), b(loud, 99), c(loud, 100);
    const std::vector<std::uint16_t> first = someAccesses(a);
    EXPECT_EQ(first, someAccesses(b));
    EXPECT_NE(first, someAccesses(c));
}

TEST(HostileDevice, ByteCountsMissByALittle) {
    sim::HostileProfile p;
    p.nearMiss = 255;
    Bench b(p);
    b.inner.regs[5] = 0xD0;
    // Near misses of three counts: the 0xD000 set above, the signature 0xEB14, and 0x8811. Among
    // them are swapped bytes (0x00D0, 0x14EB, 0x1188) and a high byte one off (0xCF00, 0xD100,
    // 0xEA14, 0x8911, 0x8711). A new kind of near miss in the device has to be added here, since
    // the sets must be equal.
    const std::set<std::uint16_t> allowed = {0xD001, 0xCF00, 0xD100, 0x00D0, 0xD0D0, 0xEB15, 0xEA14, 0xEB04,
                                             0x14EB, 0xEBEB, 0x0088, 0x1188, 0xD088, 0x8911, 0x8711};
    std::set<std::uint16_t> seen;
    int right = 0;  // a chance of 255 in 256 lets the odd read through
    for (int i = 0; i < 2000; ++i) {
        const std::uint16_t value = b.byteCount();
        if (value == 0xD000) ++right;
        else seen.insert(value);
    }
    EXPECT_EQ(seen, allowed) << "every near miss shows, and nothing else";
    // One read in 256 is about 8 of 2000, so 30 leaves ample room.
    EXPECT_LT(right, 30);
}

TEST(HostileDevice, TheSignatureComesHalfOrLate) {
    sim::HostileProfile p;
    p.halfSignature = 255;
    Bench half(p);
    half.inner.regs[5] = 0xEB;
    half.inner.regs[4] = 0x14;
    int whole = 0;
    // The comparison adds 1 for each whole signature. At one in 256, about 2 of the 512 reads come
    // through whole, well under the limit of 12.
    for (int i = 0; i < 512; ++i) whole += half.byteCount() == 0xEB14;
    EXPECT_LT(whole, 12) << "0xEB with its low half gone astray";
    half.inner.regs[5] = 0x00;
    EXPECT_EQ(half.byteCount(), 0x0014) << "the low half alone";

    sim::HostileProfile q;
    q.lateSignatureMs = 900;
    Bench late(q, 7);
    late.inner.regs[5] = 0xEB;
    late.hostile.command(0x08);
    std::uint64_t firstSeen = 0;
    // Nothing but the virtual clock ends this loop, so the pause inside is essential. If the
    // signature showed at once, firstSeen would stay 0 and the check below would fail.
    while (late.hostile.read(5) != 0xEB) {
        late.clock.pause(10);
        firstSeen = late.clock.now();
    }
    EXPECT_GT(firstSeen, 0u);
    // The longest delay, 900 ms, plus one 10 ms step of the polling loop.
    EXPECT_LE(firstSeen, 910u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(late.hostile.read(5), 0xEB) << "it stays once shown";
}

TEST(HostileDevice, StatusBitsFlapAndDrqDropsAndReturns) {
    sim::HostileProfile p;
    p.statusFlap = 255;
    Bench flap(p);
    flap.inner.regs[7] = 0x50;
    for (int i = 0; i < 300; ++i) {
        const std::uint8_t s = flap.hostile.read(7);
        EXPECT_NE(s, 0x50);
        // 0x88 is BSY (0x80) and DRQ (0x08) together. With those masked out, 0x58, 0xD0 and 0xD8
        // all come back to 0x50, while a change in any other bit would show.
        EXPECT_EQ(s & ~0x88, 0x50) << "only BSY and DRQ flap";
    }

    sim::HostileProfile q;
    q.drqDrop = 64;
    Bench drop(q);
    drop.inner.regs[7] = 0x58;
    int dropped = 0, shown = 0;
    // Each read adds to exactly one counter, so the two sum to 1000. Both need a lower limit: one
    // proves that DRQ drops, the other that it does not stay down.
    for (int i = 0; i < 1000; ++i) (drop.hostile.read(7) & 0x08) ? ++shown : ++dropped;
    EXPECT_GT(dropped, 50);
    EXPECT_GT(shown, 300);
}

TEST(HostileDevice, ModelNameAndRevisionCarryControlBytes) {
    sim::HostileProfile p;
    p.nameBytes = 255;
    Bench b(p);
    // From here the inner words run from 0x4141 upward, and those at the bent places, 0x4158 to
    // 0x4164, hold no byte from the trouble set. A word passed on unbent there would therefore be
    // noticed.
    b.inner.nextWord = 0x4141;
    b.hostile.command(0xA1);
    const std::set<std::uint8_t> troubles = {0x00, 0x07, 0x08, 0x0A, 0x0D, 0xFF};
    std::set<std::uint8_t> seen;
    for (std::uint16_t w = 0; w < 256; ++w) {
        const std::uint16_t word = b.hostile.readData();
        // In the ATA identification data the revision starts at word 23 and the model name at word
        // 27, two characters a word. These 11 words are 4 characters of revision and 18 of name,
        // 22 bytes in which all six trouble values must turn up.
        const bool shownOnScreen = w == 23 || w == 24 || (w >= 27 && w <= 35);
        if (!shownOnScreen) {
            EXPECT_EQ(word, 0x4141 + w) << "word " << w;
            continue;
        }
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
        for (std::uint8_t byte : bytes) {
            EXPECT_TRUE(troubles.count(byte)) << "word " << w;
            seen.insert(byte);
        }
    }
    EXPECT_EQ(seen, troubles);
    // The loop has taken words 0 to 255, the whole identification block, so this is the first word
    // after it.
    EXPECT_EQ(b.hostile.readData(), 0x4141 + 256) << "only the identification's words are bent";
}

TEST(HostileDevice, CommandsGoUnheardAndAnyValueComes) {
    sim::HostileProfile p;
    p.lostCommand = 255;
    Bench lost(p);
    lost.hostile.command(0x35);
    EXPECT_TRUE(lost.inner.commands.empty());
    EXPECT_EQ(lost.hostile.counts().lostCommands, 1u);

    sim::HostileProfile q;
    q.anyValue = 255;
    Bench any(q);
    std::set<std::uint8_t> values;
    // 1 + i % 7 goes round registers 1 to 7. Register 0 is left out because data words are read
    // through readData.
    for (int i = 0; i < 4000; ++i) values.insert(any.hostile.read(static_cast<std::uint8_t>(1 + i % 7)));
    EXPECT_GT(values.size(), 250u);
}

TEST(HostileDevice, StandsAloneWhereNothingIs) {
    sim::VirtualClock clock;
    // With a quiet profile no trouble is mixed in, so the answers below come from the null inner
    // device alone. The register latched as 0xA0 has nowhere to be kept.
    sim::HostileDevice alone(clock, nullptr, 5, sim::HostileProfile{});
    alone.command(0x08);
    alone.latch(6, 0xA0);
    alone.writeData(1);
    EXPECT_EQ(alone.read(5), 0xFF) << "a floating bus";
    EXPECT_EQ(alone.readData(), 0xFFFF);
}

}  // namespace
}  // namespace qz::test
