// PCI configuration as sysfs shows it, read from sample trees laid out as
// /sys/bus/pci/devices: a config file, or the files the kernel keeps of the
// header; a driver link. And the permission for a native channel's ports:
// what keeps the program off it, said before any port is touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/native_channels.h"
#include "platform/linux/ports/legacy_port_hint.h"
#include "platform/linux/ports/sysfs_pci.h"

namespace qz::linux_host {
namespace {

namespace fs = std::filesystem;

// The first 64 bytes of a native-mode controller's configuration.
std::string configBytes(std::uint32_t classCode, std::uint16_t command, std::uint32_t bar0, std::uint32_t bar2,
                        bool multiFunction = false) {
    std::string bytes(64, '\0');
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0x00, 0x06461095);
    put(0x04, command);
    put(0x08, classCode << 8 | 0x07);
    put(0x0C, multiFunction ? 0x00800000u : 0u);
    put(0x10, bar0);
    put(0x18, bar2);
    return bytes;
}

class SysfsPci : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qz-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        devices = root / "devices";
        fs::create_directories(devices);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path function(const std::string& name) {
        fs::create_directories(devices / name);
        return devices / name;
    }
    void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    void bindDriver(const fs::path& dir, const std::string& driver) {
        fs::create_directories(root / "drivers" / driver);
        fs::create_directory_symlink(root / "drivers" / driver, dir / "driver");
    }

    fs::path root;
    fs::path devices;
};

class FakeSystem final : public PortSystem {
public:
    std::string ioports;
    bool ioportsReadable = true;
    int refusal = 0;
    std::vector<std::string> calls;
    std::vector<std::string> complaints;

    unsigned effectiveUser() override { return 0; }
    bool readIoports(std::string& text) override {
        calls.push_back("ioports");
        text = ioports;
        return ioportsReadable;
    }
    int allowPorts(std::uint16_t first, std::uint16_t count) override {
        calls.push_back("allow " + std::to_string(first) + "," + std::to_string(count));
        return refusal;
    }
    void dropPorts(std::uint16_t, std::uint16_t) override {}
    void complain(const std::string& line) override { complaints.push_back(line); }
};

TEST_F(SysfsPci, TheConfigFileIsReadAsTheHardwareShowsIt) {
    write(function("0000:00:05.0") / "config", configBytes(0x01018F, 0x0005, 0x1001, 0x1011) + std::string(192, '\0'));
    write(function("0000:00:01.0") / "config", configBytes(0x060100, 0x0007, 0, 0, true));
    write(function("0001:00:02.0") / "config", configBytes(0x01018F, 0x0005, 0x3001, 0x3011));  // another domain
    write(function("0000:00:03.0") / "config", "too short");
    const std::vector<SysfsPciFunction> functions = readSysfsPci(devices.string());
    ASSERT_EQ(functions.size(), 2u) << "domain 0000 only, and only whole headers";
    EXPECT_EQ(functions[0].name, "0000:00:01.0");
    EXPECT_EQ(functions[1].name, "0000:00:05.0");

    FakeSystem system;
    SysfsPciConfiguration pci(devices.string(), system, "qzload");
    EXPECT_TRUE(pci.present());
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x08), 0x01018F07u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x10), 0x1001u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x1B), 0x1011u) << "a dword read takes the dword the offset lies in";
    EXPECT_EQ(pci.read32({0, 5, 1}, 0x00), 0xFFFFFFFFu) << "no function there";
    EXPECT_EQ(pci.read32({0, 1, 0}, 0x0C) >> 16 & 0x80, 0x80u);
}

// Where config cannot be read: vendor, device, class and resource. A
// resource line's flags 0x100 mark an I/O BAR, 0x200 a memory BAR.
TEST_F(SysfsPci, WithoutAConfigFileTheHeaderIsPiecedTogether) {
    const fs::path dir = function("0000:00:05.0");
    write(dir / "vendor", "0x1095\n");
    write(dir / "device", "0x0646\n");
    write(dir / "class", "0x01018f\n");
    write(dir / "resource",
          "0x0000000000001000 0x0000000000001007 0x0000000000040101\n"
          "0x0000000000001010 0x0000000000001013 0x0000000000040101\n"
          "0x00000000febf0000 0x00000000febf0fff 0x0000000000040200\n"
          "0x0000000000000000 0x0000000000000000 0x0000000000000000\n");
    FakeSystem system;
    SysfsPciConfiguration pci(devices.string(), system, "qzload");
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x00), 0x06461095u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x08), 0x01018F00u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x10), 0x1001u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x18), 0xFEBF0000u);
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x04) & 1, 1u) << "the kernel kept an I/O resource: decoding was on";
    PciIdeSurvey survey;
    surveyPciIde(pci, survey, false);
    ASSERT_EQ(survey.controllerCount, 1);
    EXPECT_EQ(survey.controllers[0].channels[0].verdict, ChannelVerdict::notReached);
    EXPECT_EQ(survey.controllers[0].channels[0].where.base, 0x1000u);
    EXPECT_EQ(survey.controllers[0].channels[1].verdict, ChannelVerdict::memoryBar);
}

// A run whose legacy positions answer never asks: the tree is read only
// when the program first does.
TEST_F(SysfsPci, TheTreeIsReadWhenFirstAskedNotBefore) {
    FakeSystem system;
    SysfsPciConfiguration pci(devices.string(), system, "qzload");
    write(function("0000:00:05.0") / "config", configBytes(0x01018F, 0x0005, 0x1001, 0x1021));
    EXPECT_TRUE(pci.present());
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x10), 0x1001u) << "the function laid out after the service was made";
    fs::remove_all(devices / "0000:00:05.0");
    EXPECT_EQ(pci.read32({0, 5, 0}, 0x10), 0x1001u) << "read once";
}

TEST_F(SysfsPci, NoTreeIsNoPci) {
    FakeSystem system;
    SysfsPciConfiguration pci((root / "missing").string(), system, "qzload");
    EXPECT_FALSE(pci.present());
    EXPECT_TRUE(readSysfsPci((root / "missing").string()).empty());
}

TEST_F(SysfsPci, WhatKeepsTheProgramOffANativeChannel) {
    struct Case {
        const char* what;
        const char* driver;    // bound to the controller, or nullptr
        std::string ioports;
        const char* refusal;   // the line, or "" for none
    };
    const std::string resourceOnly = "1000-1007 : 0000:00:05.0\n1010-1013 : 0000:00:05.0\n";
    const Case cases[] = {
        {"nothing holds it", nullptr, resourceOnly, ""},
        {"a PCI bus window is no driver", nullptr, "1000-1fff : PCI Bus 0000:01\n", ""},
        {"a driver bound to the controller", "pata_cmd64x", resourceOnly,
         "qzload: kernel driver pata_cmd64x is bound to 0000:00:05.0: the primary channel of 0000:00:05.0 "
         "(ports 1000-1007) is left alone; unbind the driver to flash the drive there, see qzload(1)\n"},
        {"a driver entry over the ports", nullptr, resourceOnly + "  1000-1007 : pata_cmd64x\n",
         "qzload: kernel driver pata_cmd64x holds ports of the primary channel of 0000:00:05.0 (ports "
         "1000-1007): left alone; unbind the driver to flash the drive there, see qzload(1)\n"},
        {"a driver over only part of them", nullptr, "1004-1004 : watcher\n",
         "qzload: kernel driver watcher holds ports of the primary channel of 0000:00:05.0 (ports 1000-1007): "
         "left alone; unbind the driver to flash the drive there, see qzload(1)\n"},
        {"a driver next to them", nullptr, "1008-100f : neighbour\n0ff8-0fff : other\n", ""},
    };
    for (const Case& c : cases) {
        SysfsPciFunction controller;
        controller.name = "0000:00:05.0";
        controller.address = {0, 5, 0};
        if (c.driver != nullptr) controller.driver = c.driver;
        EXPECT_EQ(channelRefusal(controller, NativeChannel{{0, 5, 0}, 0, 0x1000}, c.ioports, "qzload"), c.refusal)
            << c.what;
    }
}

TEST_F(SysfsPci, ARefusalIsSaidAndNoPortIsAskedFor) {
    const fs::path bound = function("0000:00:05.0");
    write(bound / "config", configBytes(0x01018F, 0x0005, 0x1001, 0x1021));
    bindDriver(bound, "pata_cmd64x");
    write(function("0000:00:06.0") / "config", configBytes(0x01018F, 0x0005, 0x2001, 0x2021));
    FakeSystem system;
    SysfsPciConfiguration pci(devices.string(), system, "qzinfo");
    PciIdeSurvey survey;
    surveyPciIde(pci, survey);
    ASSERT_EQ(survey.controllerCount, 2);
    EXPECT_EQ(survey.controllers[0].channels[0].verdict, ChannelVerdict::refused);
    EXPECT_EQ(survey.controllers[0].channels[1].verdict, ChannelVerdict::refused);
    EXPECT_EQ(survey.controllers[1].channels[0].verdict, ChannelVerdict::notReached);
    ASSERT_EQ(system.complaints.size(), 2u);
    EXPECT_EQ(system.complaints[0].rfind("qzinfo: kernel driver pata_cmd64x is bound to 0000:00:05.0", 0), 0u);
    const std::vector<std::string> calls = {"ioports", "ioports", "ioports", "allow 8192,8", "ioports", "allow 8224,8"};
    EXPECT_EQ(system.calls, calls) << "ioperm only for the channels left free";
    ASSERT_EQ(pci.granted().size(), 2u);
    EXPECT_EQ(pci.granted()[1].base, 0x2020u);
}

// qzload's full screen is up when it looks at native channels: the line
// waits until the terminal is handed back.
TEST_F(SysfsPci, ARefusalCanWaitUntilTheScreenIsGone) {
    const fs::path bound = function("0000:00:05.0");
    write(bound / "config", configBytes(0x01018F, 0x0005, 0x1001, 0x0000));
    bindDriver(bound, "pata_cmd64x");
    FakeSystem system;
    SysfsPciConfiguration pci(devices.string(), system, "qzload", SysfsPciConfiguration::Refusals::keptForLater);
    PciIdeSurvey survey;
    surveyPciIde(pci, survey);
    EXPECT_EQ(survey.controllers[0].channels[0].verdict, ChannelVerdict::refused);
    EXPECT_TRUE(system.complaints.empty());
    pci.sayRefusals();
    ASSERT_EQ(system.complaints.size(), 1u);
    EXPECT_EQ(system.complaints[0].rfind("qzload: kernel driver pata_cmd64x is bound to 0000:00:05.0", 0), 0u);
    pci.sayRefusals();
    EXPECT_EQ(system.complaints.size(), 1u) << "said once";
}

TEST_F(SysfsPci, TheKernelsRefusalOrAnUnreadableIoportsKeepsTheChannelUntouched) {
    write(function("0000:00:06.0") / "config", configBytes(0x01018F, 0x0005, 0x2001, 0x0000));
    FakeSystem refusing;
    refusing.refusal = EPERM;
    SysfsPciConfiguration pci(devices.string(), refusing, "qzload");
    PciIdeSurvey survey;
    surveyPciIde(pci, survey);
    EXPECT_EQ(survey.controllers[0].channels[0].verdict, ChannelVerdict::refused);
    ASSERT_EQ(refusing.complaints.size(), 1u);
    EXPECT_NE(refusing.complaints[0].find("the kernel refuses access to the primary channel of 0000:00:06.0"),
              std::string::npos);
    EXPECT_TRUE(pci.granted().empty());

    FakeSystem blind;
    blind.ioportsReadable = false;
    SysfsPciConfiguration unread(devices.string(), blind, "qzload");
    surveyPciIde(unread, survey);
    EXPECT_EQ(survey.controllers[0].channels[0].verdict, ChannelVerdict::refused);
    EXPECT_EQ(blind.calls, std::vector<std::string>{"ioports"});
}

TEST(LegacyPortHintNative, AProbedNativeChannelIsNamedAsProbed) {
    const std::vector<PciFunction> functions = {{"0000:00:05.0", 0x01018F}};
    const std::string probedOne =
        "qzload: no drive on native channel 0000:00:05.0 primary (ports 1000-1007).\n";
    const std::string probedBoth =
        probedOne + "qzload: no drive on native channel 0000:00:05.0 secondary (ports 1020-1027).\n";
    EXPECT_EQ(legacyPortHint(functions, "qzload",
                             {{"0000:00:05.0", 0, 0x1000}, {"0000:00:05.0", 1, 0x1020}}),
              probedBoth)
        << "no advice to change the mode of channels that were probed";
    EXPECT_EQ(legacyPortHint(functions, "qzload", {{"0000:00:05.0", 0, 0x1000}}),
              probedOne + "qzload: the drive may not be at the legacy IDE ports (0x1F0, 0x170):\n"
                          "qzload: the IDE controller 0000:00:05.0 runs its secondary channel in native PCI mode"
                          ", not probed (qzinfo tells why).\n"
                          "qzload: set the controller to its IDE, compatible or legacy mode in the firmware setup.\n");
    // AHCI keeps its hint beside a probed native channel.
    const std::vector<PciFunction> withAhci = {{"0000:00:05.0", 0x010185}, {"0000:00:1f.2", 0x010601}};
    const std::string hint = legacyPortHint(withAhci, "qzload", {{"0000:00:05.0", 0, 0x1000}});
    EXPECT_NE(hint.find("the SATA controller 0000:00:1f.2 runs in AHCI mode"), std::string::npos) << hint;
}

}  // namespace
}  // namespace qz::linux_host
