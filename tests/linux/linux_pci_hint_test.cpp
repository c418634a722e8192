// The hint after no drive answered at the legacy ports, read from sample
// trees laid out as /sys/bus/pci/devices: one folder per PCI function with
// its class file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/ports/legacy_port_hint.h"

namespace qz::linux_host {
namespace {

namespace fs = std::filesystem;

using Tree = std::vector<std::pair<std::string, std::string>>;  // address, class file's text

// Each test gets its own fixture object and so its own temporary root, with the sample trees built
// below it; the real /sys is never read.
class PciHint : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated
        // buffer rather than a constant.
        std::string pattern = (fs::temp_directory_path() / "qz-pci-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // A fresh tree of these functions; its hint for qzload.
    std::string hintFor(const Tree& tree) {
        // The counter gives devices1, devices2 and so on within one test, so a case in a loop
        // never sees the functions of the case before it.
        const fs::path devices = root / ("devices" + std::to_string(++trees));
        // Made even for an empty tree, so that "no functions" is tested on a folder that exists
        // rather than on a missing one.
        fs::create_directories(devices);
        for (const auto& [address, classText] : tree) {
            fs::create_directories(devices / address);
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before the tree is read back.
            std::ofstream(devices / address / "class") << classText;
        }
        return legacyPortHint(readPciFunctions(devices.string()), "qzload");
    }

    fs::path root;
    int trees = 0;
};

const std::string intro = "qzload: the drive may not be at the legacy IDE ports (0x1F0, 0x170):\n";
// Follows the controller lines once, however many there are, and is left out when a driver holds
// the one controller named.
const std::string advice = "qzload: set the controller to its IDE, compatible or legacy mode in the firmware setup.\n";

// The emulator's newer machine: its SATA controller in AHCI mode, no IDE.
TEST_F(PciHint, AnAhciControllerWithoutLegacyIdeIsNamed) {
    // Class codes read as base class, subclass and interface: 0x010601 is storage (01), SATA (06),
    // AHCI (01). The bridges, display and SMBus functions around it must add no line.
    const Tree q35 = {{"0000:00:00.0", "0x060000\n"}, {"0000:00:01.0", "0x030000\n"}, {"0000:00:1f.0", "0x060100\n"},
                      {"0000:00:1f.2", "0x010601\n"}, {"0000:00:1f.3", "0x0c0500\n"}};
    EXPECT_EQ(hintFor(q35), intro +
                                "qzload: the SATA controller 0000:00:1f.2 runs in AHCI mode, and no IDE controller is "
                                "in compatibility mode.\n" +
                                advice);
}

TEST_F(PciHint, WhatEachConfigurationSays) {
    struct Case {
        const char* what;
        Tree tree;
        std::vector<std::string> lines;  // between the intro and the advice; none: no hint at all
    };
    const std::string ahci =
        "the SATA controller 0000:00:1f.2 runs in AHCI mode, and no IDE controller is in compatibility mode";
    // In an IDE code's last byte, bit 0 puts the primary channel in native mode and bit 2 the
    // secondary; bits 1 and 3 only say that a channel can switch. So 0x8a has neither mode bit and
    // gives no hint, 0x81 and 0x84 name one channel, and 0x85 and 0x8f name both. One IDE
    // controller in compatibility mode silences the AHCI line too. 0x0106011 has a digit too many
    // and must be dropped, not cut to 0x010601.
    const Case cases[] = {
        {"the older machine's IDE controller in compatibility mode", {{"0000:00:01.1", "0x010180\n"}}, {}},
        {"a controller that could switch but runs compatible", {{"0000:00:01.1", "0x01018a\n"}}, {}},
        {"both channels native", {{"0000:00:1f.1", "0x01018f\n"}},
         {"the IDE controller 0000:00:1f.1 runs both its channels in native PCI mode"}},
        {"the primary channel native", {{"0000:00:1f.1", "0x010181\n"}},
         {"the IDE controller 0000:00:1f.1 runs its primary channel in native PCI mode"}},
        {"the secondary channel native", {{"0000:00:1f.1", "0x010184\n"}},
         {"the IDE controller 0000:00:1f.1 runs its secondary channel in native PCI mode"}},
        {"AHCI beside an IDE controller in compatibility mode", {{"0000:00:1f.2", "0x010601\n"}, {"0000:00:1f.5", "0x01018a\n"}},
         {}},
        {"AHCI beside an IDE controller in native mode", {{"0000:00:1f.5", "0x010185\n"}, {"0000:00:1f.2", "0x010601\n"}},
         {ahci, "the IDE controller 0000:00:1f.5 runs both its channels in native PCI mode"}},
        {"RAID mode", {{"0000:00:17.0", "0x010400\n"}},
         {"the storage controller 0000:00:17.0 runs in RAID mode, and no IDE controller is in compatibility mode"}},
        {"a SATA controller of its maker's own interface", {{"0000:00:1f.2", "0x010600\n"}}, {}},
        {"capital hexadecimal, no line end", {{"0000:00:1f.1", "0X01018F"}},
         {"the IDE controller 0000:00:1f.1 runs both its channels in native PCI mode"}},
        {"class files that are not class codes",
         {{"0000:00:1f.2", "garbage\n"}, {"0000:00:1f.3", ""}, {"0000:00:1f.4", "0x0106011\n"}, {"0000:00:1f.6", "0x\n"}},
         {}},
        {"no PCI functions at all", {}, {}},
    };
    for (const Case& c : cases) {
        std::string expected;
        // With no lines the whole hint must be empty: an intro or advice standing alone would fail
        // the comparison.
        if (!c.lines.empty()) {
            expected = intro;
            for (const std::string& line : c.lines) expected += "qzload: " + line + ".\n";
            expected += advice;
        }
        EXPECT_EQ(hintFor(c.tree), expected) << c.what;
    }
}

TEST_F(PciHint, ATreeThatCannotBeReadGivesNoHint) {
    EXPECT_TRUE(readPciFunctions((root / "missing").string()).empty());
    // The text is a valid AHCI code, so the empty result comes from the path being a file and not
    // from its contents.
    std::ofstream(root / "a-file") << "0x010601\n";
    EXPECT_TRUE(readPciFunctions((root / "a-file").string()).empty());
    fs::create_directories(root / "devices" / "0000:00:1f.2");
    EXPECT_TRUE(readPciFunctions((root / "devices").string()).empty()) << "a function without its class file";
}

TEST_F(PciHint, TheProgramNamesItself) {
    const fs::path devices = root / "own";
    fs::create_directories(devices / "0000:00:1f.2");
    std::ofstream(devices / "0000:00:1f.2" / "class") << "0x010601\n";
    const std::string hint = legacyPortHint(readPciFunctions(devices.string()), "qzinfo");
    // rfind from position 0 can match only at the very start, which makes this a prefix check. The
    // two searches below begin with a line feed to pin the name to the start of a later line.
    EXPECT_EQ(hint.rfind("qzinfo: ", 0), 0u) << hint;
    EXPECT_NE(hint.find("\nqzinfo: the SATA controller 0000:00:1f.2"), std::string::npos) << hint;
    EXPECT_NE(hint.find("\nqzinfo: set the controller"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("qzload"), std::string::npos) << hint;
}

// A driver bound to a native controller drives its channels: no mode in the
// firmware setup frees them, and a card in a slot has no other mode. The
// driver is named instead; an AHCI controller beside it keeps its advice.
TEST_F(PciHint, ANativeControllerItsDriverHoldsIsNotToldToChangeMode) {
    const fs::path devices = root / "bound";
    for (const char* address : {"0000:00:05.0", "0000:00:1f.2"}) fs::create_directories(devices / address);
    std::ofstream(devices / "0000:00:05.0" / "class") << "0x01018f\n";
    std::ofstream(devices / "0000:00:1f.2" / "class") << "0x010601\n";
    fs::create_directories(root / "drivers" / "pata_cmd64x");
    // As in sysfs, the driver is a link in the function's folder, and the last part of its target
    // is the driver's name. The target lies outside devices, so it is not taken for a PCI
    // function.
    fs::create_directory_symlink(root / "drivers" / "pata_cmd64x", devices / "0000:00:05.0" / "driver");
    const std::string held =
        "qzload: the IDE controller 0000:00:05.0 runs both its channels in native PCI mode, held by kernel driver "
        "pata_cmd64x: unbind or blacklist the driver, see qzload(1).\n";

    const std::vector<PciFunction> functions = readPciFunctions(devices.string());
    // Stops here on a wrong count, since the lines below index both elements. They also rely on
    // address order, 05.0 before 1f.2, which directory iteration does not itself promise.
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[0].driver, "pata_cmd64x");
    EXPECT_EQ(functions[1].driver, "");
    // The held controller alone: its line already says what to do, so no firmware advice follows.
    EXPECT_EQ(legacyPortHint({functions[0]}, "qzload"), intro + held);
    EXPECT_EQ(legacyPortHint(functions, "qzload"),
              intro + held +
                  "qzload: the SATA controller 0000:00:1f.2 runs in AHCI mode, and no IDE controller is in "
                  "compatibility mode.\n" +
                  advice);
}

}  // namespace
}  // namespace qz::linux_host
