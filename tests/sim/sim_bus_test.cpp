// The simulated IDE bus as real channels behave: a floating empty channel,
// a master answering for its missing slave, writes latched by both devices,
// the drive/head bit choosing who answers, stray accesses kept; and the
// trace, the virtual clock, the scripted keyboard and the fault names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "sim/faults/faults.h"
#include "sim/host/host_trace.h"
#include "sim/machine.h"

namespace qz::sim {
namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

MachineSetup withDevices(DeviceKind primaryMaster, DeviceKind primarySlave,
                         DeviceKind secondaryMaster = DeviceKind::none,
                         DeviceKind secondarySlave = DeviceKind::none) {
    MachineSetup setup;
    setup.at(Position::primaryMaster).kind = primaryMaster;
    setup.at(Position::primarySlave).kind = primarySlave;
    setup.at(Position::secondaryMaster).kind = secondaryMaster;
    setup.at(Position::secondarySlave).kind = secondarySlave;
    return setup;
}

TEST(Bus, EmptyChannelFloats) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::none));
    Bus& bus = machine.bus();
    for (std::uint8_t select : {std::uint8_t{0xA0}, std::uint8_t{0xB0}}) {
        bus.out8(0x176, select);
        bus.out8(0x174, 0x12);
        bus.out8(0x177, 0x08);
        machine.clock().pause(10);
        for (std::uint16_t port = 0x171; port <= 0x177; ++port) {
            EXPECT_EQ(hex(bus.in8(port)), "ff") << std::hex << port << " select " << unsigned{select};
        }
        EXPECT_EQ(bus.in16(0x170), 0xFFFF);
    }
    EXPECT_FALSE(bus.stray().happened) << "the channel's own ports are no stray access";
}

TEST(Bus, MasterAnswersForItsMissingSlave) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::none));
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xB0);
    EXPECT_EQ(hex(bus.in8(0x1F7)), "00");
    EXPECT_EQ(hex(bus.in8(0x1F1)), "00");
    const std::uint8_t values[] = {0x12, 0x34, 0x56, 0x78};
    for (std::uint16_t port = 0x1F2; port <= 0x1F5; ++port) bus.out8(port, values[port - 0x1F2]);
    for (std::uint16_t port = 0x1F2; port <= 0x1F5; ++port) {
        EXPECT_EQ(hex(bus.in8(port)), hex(values[port - 0x1F2])) << std::hex << port;
    }
    EXPECT_EQ(hex(bus.in8(0x1F6)), "b0");
    EXPECT_EQ(bus.in16(0x1F0), 0xFFFF);

    // DEVICE RESET to the missing slave goes nowhere: the master stays idle.
    bus.out8(0x1F7, 0x08);
    QzDrive& master = machine.qz(Position::primaryMaster);
    EXPECT_EQ(master.state(), QzState::idle);
    EXPECT_EQ(hex(bus.in8(0x1F7)), "00");
    bus.out8(0x1F6, 0xA0);
    EXPECT_EQ(hex(bus.in8(0x1F7) & 0x80), "00") << "the master was not reset";
    EXPECT_EQ(hex(bus.in8(0x1F5)), "78") << "the master latched the write meant for the slave";
}

TEST(Bus, LoneSlaveDoesNotAnswerForAMissingMaster) {
    Machine machine(withDevices(DeviceKind::none, DeviceKind::qz));
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xA0);
    bus.out8(0x1F4, 0x12);
    for (std::uint16_t port = 0x1F1; port <= 0x1F7; ++port) EXPECT_EQ(hex(bus.in8(port)), "ff") << std::hex << port;
    bus.out8(0x1F6, 0xB0);
    EXPECT_EQ(hex(bus.in8(0x1F4)), "12") << "the slave latched the write all the same";
}

TEST(Bus, BothDevicesLatchTheParameterRegisters) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::cdrom));
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xA0);
    bus.out8(0x1F4, 0x11);
    bus.out8(0x1F5, 0x22);
    bus.out8(0x1F6, 0xB0);
    EXPECT_EQ(hex(bus.in8(0x1F4)), "11");
    EXPECT_EQ(hex(bus.in8(0x1F5)), "22");
    bus.out8(0x1F3, 0x33);
    bus.out8(0x1F6, 0xA0);
    EXPECT_EQ(hex(bus.in8(0x1F3)), "33");
}

TEST(Bus, DriveHeadBitFourChoosesTheResponder) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::disk));
    Bus& bus = machine.bus();
    struct Case {
        std::uint8_t select;
        const char* status;
        const char* high;
    };
    // Only bit 4 counts: 0xE0 and 0xF0 select like 0xA0 and 0xB0.
    const Case cases[] = {{0xA0, "00", "eb"}, {0xB0, "50", "00"}, {0xE0, "00", "eb"}, {0xF0, "50", "00"}};
    for (const Case& c : cases) {
        bus.out8(0x1F6, c.select);
        EXPECT_EQ(hex(bus.in8(0x1F7)), c.status) << hex(c.select);
        EXPECT_EQ(hex(bus.in8(0x1F5)), c.high) << hex(c.select);
        EXPECT_EQ(bus.selected(0), (c.select >> 4) & 1);
    }
}

TEST(Bus, CommandsAndDataReachTheSelectedDeviceOnly) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::cdrom));
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xB0);
    bus.out8(0x1F7, 0xA1);
    machine.clock().pause(5);
    EXPECT_EQ(hex(bus.in8(0x1F7) & 0x88), "08") << "the slave asks for the data";
    bus.in16(0x1F0);
    QzDrive& master = machine.qz(Position::primaryMaster);
    EXPECT_EQ(master.state(), QzState::idle);
    EXPECT_EQ(master.misuse().unexpectedDataReads, 0u);
    bus.out8(0x1F6, 0xA0);
    EXPECT_EQ(hex(bus.in8(0x1F7) & 0x88), "00") << "the master ignored the command";
}

TEST(Bus, StrayAccessesAreKept) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::none, DeviceKind::qz));
    Bus& bus = machine.bus();
    for (std::uint16_t port = 0x170; port <= 0x177; ++port) bus.in8(port);
    for (std::uint16_t port = 0x1F1; port <= 0x1F7; ++port) bus.in8(port);
    EXPECT_FALSE(bus.stray().happened);

    machine.clock().pause(7);
    EXPECT_EQ(hex(bus.in8(0x3F6)), "ff");
    ASSERT_TRUE(bus.stray().happened);
    EXPECT_EQ(formatEvent(bus.stray().first), "7 in8 3f6 ff");
    const std::uint16_t others[] = {0x376, 0x1EF, 0x1F8, 0x16F, 0x178, 0x3F7};
    for (std::uint16_t port : others) bus.out8(port, 0x02);
    EXPECT_EQ(bus.in16(0x3F0), 0xFFFF);
    EXPECT_EQ(bus.stray().count, 8u);
    EXPECT_EQ(formatEvent(bus.stray().first), "7 in8 3f6 ff") << "the first one stays";
    // A write to the device control register must not reach a device.
    EXPECT_EQ(machine.qz(Position::primaryMaster).state(), QzState::idle);
}

TEST(Bus, OddWidthAccessesAreNoted) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::none));
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xA0);
    EXPECT_FALSE(bus.oddWidth().happened);
    EXPECT_EQ(bus.in16(0x1F5), 0xFFEB) << "the byte on the low half, the other floating";
    bus.in8(0x1F0);
    EXPECT_EQ(bus.oddWidth().count, 2u);
    EXPECT_EQ(formatEvent(bus.oddWidth().first), "0 in16 1f5 ffeb");
}

TEST(Trace, LinesForEveryKindOfEvent) {
    Machine machine(withDevices(DeviceKind::qz, DeviceKind::none));
    TraceLog log;
    machine.setTrace(&log);
    machine.keyboard().add(15, 27);
    Bus& bus = machine.bus();
    bus.out8(0x1F6, 0xA0);
    bus.out8(0x1F7, 0x08);
    machine.clock().pause(10);
    bus.in8(0x1F5);
    bus.in16(0x1F0);
    bus.out16(0x170, 0x0abc);
    machine.clock().pause(5);
    ASSERT_TRUE(machine.keyboard().keyWaiting());
    machine.keyboard().readKey();
    EXPECT_EQ(log.text(),
              "0 out8 1f6 a0\n"
              "0 out8 1f7 08\n"
              "0 pause 10\n"
              "10 in8 1f5 eb\n"
              "10 in16 1f0 ffff\n"
              "10 out16 170 0abc\n"
              "10 pause 5\n"
              "15 key 27\n");
    EXPECT_EQ(log.accessesTo(0x1F5).size(), 1u);
    EXPECT_EQ(log.writesTo(0x1F7).size(), 1u);
    EXPECT_EQ(log.findWrite(0x1F7, 0x08), 1u);
    EXPECT_EQ(log.findWrite(0x1F7, 0x08, 2), TraceLog::npos);
    EXPECT_EQ(log.wordsWritten(0x170), std::vector<std::uint16_t>{0x0abc});
    EXPECT_EQ(log.lines(3, 4), std::vector<std::string>{"10 in8 1f5 eb"});
}

struct RecordingListener : PauseListener {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> calls;
    void paused(std::uint32_t ms, std::uint64_t now) override { calls.push_back({ms, now}); }
};

TEST(VirtualClockTest, PausesAdvanceVirtualTimeAndTellTheListener) {
    VirtualClock clock;
    RecordingListener listener;
    clock.setListener(&listener);
    clock.pause(10);
    clock.pause(1);
    clock.advance(100);
    EXPECT_EQ(clock.now(), 111u);
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected{{10, 10}, {1, 11}};
    EXPECT_EQ(listener.calls, expected) << "advance() is no pause of the program";
}

TEST(ScriptedKeyboardTest, KeysArriveAtTheirTimesOldestFirst) {
    VirtualClock clock;
    ScriptedKeyboard keyboard(clock);
    keyboard.add(300, 'b');
    keyboard.add(100, 'a');
    keyboard.add(300, 27);
    EXPECT_FALSE(keyboard.keyWaiting());
    clock.pause(100);
    ASSERT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_FALSE(keyboard.keyWaiting());
    clock.pause(250);
    EXPECT_EQ(keyboard.readKey(), 'b');
    EXPECT_EQ(keyboard.readKey(), 27) << "same time, order of adding";
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 0);
    EXPECT_EQ(keyboard.readsWithNothingToCome(), 1u);
}

TEST(ScriptedKeyboardTest, AReadWaitsForTheNextKeyAndTheScriptHasALimit) {
    VirtualClock clock;
    ScriptedKeyboard keyboard(clock);
    keyboard.add(500, 'x');
    EXPECT_EQ(keyboard.readKey(), 'x');
    EXPECT_EQ(clock.now(), 500u);
    for (int i = 0; i < ScriptedKeyboard::capacity; ++i) EXPECT_TRUE(keyboard.add(1000, 'k'));
    EXPECT_FALSE(keyboard.add(1000, 'k'));
}

TEST(Faults, EveryNameParsesBackAndIsDescribed) {
    std::vector<std::string> names;
    for (std::uint8_t i = 0; i < faultCount; ++i) {
        const FaultInfo& info = faultTable[i];
        Fault parsed = Fault::timeout;
        EXPECT_TRUE(parseFault(info.name, parsed)) << info.name;
        EXPECT_EQ(parsed, info.fault) << info.name;
        EXPECT_STREQ(faultName(info.fault), info.name);
        EXPECT_GT(std::string(info.description).size(), 10u) << info.name;
        for (const std::string& seen : names) EXPECT_NE(seen, info.name);
        names.push_back(info.name);
    }
    EXPECT_EQ(faultCount, static_cast<int>(Fault::lateErrorMarker) + 1) << "a fault without a table entry";
    Fault unchanged = Fault::verify;
    for (const char* bad : {"", "chk", "chksum ", "CHKSUM", "unknown_code"}) {
        EXPECT_FALSE(parseFault(bad, unchanged)) << '"' << bad << '"';
    }
    EXPECT_EQ(unchanged, Fault::verify);
}

TEST(MachineNames, PositionsAndKindsParseBack) {
    for (std::uint8_t i = 0; i < positionCount; ++i) {
        Position parsed{};
        ASSERT_TRUE(parsePosition(positionName(static_cast<Position>(i)), parsed));
        EXPECT_EQ(parsed, static_cast<Position>(i));
    }
    for (DeviceKind kind : {DeviceKind::none, DeviceKind::qz, DeviceKind::cdrom, DeviceKind::disk}) {
        DeviceKind parsed{};
        ASSERT_TRUE(parseKind(kindName(kind), parsed));
        EXPECT_EQ(parsed, kind);
    }
    Position position{};
    DeviceKind kind{};
    EXPECT_FALSE(parsePosition("primary", position));
    EXPECT_FALSE(parseKind("cd", kind));
    EXPECT_EQ(channelOf(Position::secondarySlave), 1);
    EXPECT_EQ(slotOf(Position::secondarySlave), 1);
    EXPECT_EQ(channelOf(Position::primarySlave), 0);
}

}  // namespace
}  // namespace qz::sim
