// Every line the Linux programs write on standard error, made with the
// longest inputs a real system gives (PCI addresses, port ranges, driver
// names as long as the kernel allows, every errno text), reaches the
// console in rows of at most 79 columns, broken only between words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/options/information_options.h"
#include "platform/linux/ports/legacy_port_hint.h"
#include "platform/linux/ports/linux_ports.h"
#include "platform/linux/words/name_hints.h"
#include "platform/linux/words/run_stage_lines.h"
#include "platform/linux/ports/sysfs_pci.h"
#include "platform/linux/terminal/terminal_fitness.h"

namespace qz::linux_host {
namespace {

namespace fs = std::filesystem;

// A module's name may have 55 characters (the kernel keeps 56 bytes for it
// with its zero byte); the one name a driver is known by.
const std::string longestDriver = "pata_" + std::string(50, 'x');
const std::string otherDriver = "ata_" + std::string(51, 'y');
const std::string lastAddress = "0000:ff:1f.7";

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        rows.push_back(text.substr(from, end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

// The lines again from their rows, as a script joins them: a row that
// begins with two blanks goes on with the line above after one blank.
// Equal to the lines exactly when every break fell on a blank between
// words.
std::string joined(const std::string& rows) {
    std::string lines;
    for (const std::string& row : rowsOf(rows)) {
        if (row.rfind("  ", 0) == 0 && row.size() > 2 && row[2] != ' ' && !lines.empty()) {
            lines.back() = ' ';
            lines += row.substr(2);
        } else {
            lines += row;
        }
        lines += '\n';
    }
    return lines;
}

// The lines as the program writes them: each row fits, no word is broken,
// and each line begins as it did, on its first row, for the scripts.
void expectFitsTheConsole(const std::string& what, const std::string& lines) {
    ASSERT_FALSE(lines.empty()) << what;
    ASSERT_EQ(lines.back(), '\n') << what;
    const std::string rows = inConsoleRows(lines);
    for (const std::string& row : rowsOf(rows))
        EXPECT_LE(row.size(), 79u) << what << ": a row of " << row.size() << " columns:\n" << row;
    EXPECT_EQ(joined(rows), lines) << what << ": a word broken across rows:\n" << rows;
}

struct Case {
    std::string what;
    std::string lines;
};

class FakeSystem final : public PortSystem {
public:
    bool ioportsReadable = true;
    int refusal = 0;
    std::vector<std::string> complaints;

    unsigned effectiveUser() override { return 0; }
    bool readIoports(std::string& text) override {
        text.clear();
        return ioportsReadable;
    }
    int allowPorts(std::uint16_t, std::uint16_t) override { return refusal; }
    void dropPorts(std::uint16_t, std::uint16_t) override {}
    void complain(const std::string& line) override { complaints.push_back(line + "\n"); }
};

TEST(ConsoleRows, ThePortRefusals) {
    const PortClaim primary{0x1F0, 0x1F7, longestDriver};
    const PortClaim secondary{0x170, 0x177, otherDriver};
    std::vector<Case> cases = {
        {"not root", notRootMessage("qzload") + "\n"},
        {"no /proc/ioports", ioportsUnreadableMessage("qzload") + "\n"},
        {"one driver on both", driverHoldsMessage("qzload", {{{0x170, 0x177, longestDriver}, primary}}) + "\n"},
        {"a driver each", driverHoldsMessage("qzload", {{secondary, primary}}) + "\n"},
        {"one block", driverHoldsMessage("qzload", {{PortClaim{}, primary}}) + "\n"},
        {"a wide claim", driverHoldsMessage("qzload", {{{0x0000, 0xFFFF, longestDriver}, PortClaim{}}}) + "\n"},
    };
    for (int error = 1; error < 134; ++error)
        cases.push_back({"ioperm errno " + std::to_string(error), kernelRefusesMessage("qzload", error) + "\n"});
    for (const Case& c : cases) expectFitsTheConsole(c.what, c.lines);
}

TEST(ConsoleRows, TheRefusalsOfANativeChannel) {
    SysfsPciFunction bound;
    bound.name = lastAddress;
    bound.address = {0xFF, 0x1F, 7};
    bound.driver = longestDriver;
    SysfsPciFunction unbound = bound;
    unbound.driver.clear();
    const NativeChannel secondary{{0xFF, 0x1F, 7}, 1, 0xFFF8};
    const std::string holder = "fff8-ffff : " + longestDriver + "\n";
    std::vector<Case> cases = {
        {"bound to the controller", channelRefusal(bound, secondary, "", "qzload")},
        {"holds the task file", channelRefusal(unbound, secondary, holder, "qzinfo")},
    };

    // The refusals made where the ports are asked for, on a tree with the
    // last function of the last bus in native mode.
    char pattern[] = "/tmp/qz-rows-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path devices = fs::path(pattern) / "devices";
    fs::create_directories(devices / lastAddress);
    std::ofstream(devices / lastAddress / "vendor") << "0x1095\n";
    std::ofstream(devices / lastAddress / "device") << "0x0646\n";
    std::ofstream(devices / lastAddress / "class") << "0x01018f\n";
    FakeSystem blind;
    blind.ioportsReadable = false;
    SysfsPciConfiguration unread(devices.string(), blind, "qzload");
    EXPECT_FALSE(unread.mayUse(secondary));
    for (const std::string& line : blind.complaints) cases.push_back({"no /proc/ioports", line});
    for (int error = 1; error < 134; ++error) {
        FakeSystem refusing;
        refusing.refusal = error;
        SysfsPciConfiguration pci(devices.string(), refusing, "qzinfo");
        EXPECT_FALSE(pci.mayUse(secondary));
        for (const std::string& line : refusing.complaints)
            cases.push_back({"ioperm errno " + std::to_string(error), line});
    }
    fs::remove_all(pattern);

    EXPECT_EQ(cases.size(), 2u + 1u + 133u) << "each refusal made";
    for (const Case& c : cases) expectFitsTheConsole(c.what, c.lines);
}

TEST(ConsoleRows, TheHintsWhenNoDriveAnswers) {
    const PciFunction ahci{"0000:ff:1f.2", 0x010601};
    const PciFunction raid{"0000:ff:1f.3", 0x010400};
    const PciFunction nativeBoth{lastAddress, 0x01018F};
    const PciFunction nativeBound{lastAddress, 0x01018F, longestDriver};
    const PciFunction nativePrimary{"0000:ff:1f.6", 0x010181};
    const std::vector<GrantedChannel> probedBoth = {{lastAddress, 0, 0xFFF0}, {lastAddress, 1, 0xFFF8}};
    const std::vector<GrantedChannel> probedOne = {{lastAddress, 0, 0xFFF0}};
    const std::vector<Case> cases = {
        {"AHCI and RAID", legacyPortHint({ahci, raid}, "qzload")},
        {"native, not probed", legacyPortHint({nativeBoth, nativePrimary}, "qzinfo")},
        {"native, one probed", legacyPortHint({nativeBoth}, "qzload", probedOne)},
        {"native, both probed", legacyPortHint({nativeBoth, ahci}, "qzload", probedBoth)},
        {"native, held by its driver", legacyPortHint({nativeBound, ahci}, "qzload")},
    };
    for (const Case& c : cases) expectFitsTheConsole(c.what, c.lines);
}

TEST(ConsoleRows, TheNameHints) {
    expectFitsTheConsole("given with .QZF", extensionHint("ABCDEFGH.QZF"));
    expectFitsTheConsole("given with .qzf", extensionHint("abcdefgh.qzf"));
    expectFitsTheConsole("in lower case", caseHint("ABCDEFGH.QZF", "abcdefgh.qzf"));
}

TEST(ConsoleRows, TheUnknownOption) {
    expectFitsTheConsole("a long option", unknownOptionText("--firmware-image-of-the-second-drive-on-the-card"));
}

TEST(ConsoleRows, TheTerminalRefusals) {
    const CharsetJudgement utf8{ScreenCharset::utf8, "UTF-8"};
    const CharsetJudgement longName{ScreenCharset::other, "ISO-8859-15-with-a-long-suffix"};
    const TerminalFacts facts[] = {
        {nullptr, utf8, {80, 25}},
        {"unknown", utf8, {80, 25}},
        {"xterm", longName, {80, 25}},
        {"xterm", utf8, {99999, 24}},
        {"xterm", utf8, {79, 99999}},
    };
    for (const TerminalFacts& f : facts) {
        expectFitsTheConsole("qzload's", terminalRefusal("qzload", f));
        expectFitsTheConsole("qzsim's", terminalRefusal("qzsim", f, "or run it with --headless"));
    }
}

// A narrow terminal gets rows one column short of its own width, broken
// between words; one too narrow for any sentence still gets whole words.
TEST(ConsoleRows, TheTerminalRefusalsInANarrowTerminal) {
    const CharsetJudgement utf8{ScreenCharset::utf8, "UTF-8"};
    const TerminalFacts facts[] = {
        {"xterm", utf8, {60, 20}}, {"xterm", utf8, {40, 25}}, {"xterm", utf8, {79, 99999}},
        {"dumb", utf8, {50, 25}},  {"xterm", utf8, {1, 65535}},
    };
    for (const TerminalFacts& f : facts) {
        for (const char* program : {"qzload", "qzsim"}) {
            const std::string lines = terminalRefusal(program, f, "or run it with --headless");
            const std::string rows = terminalRefusalRows(program, f, "or run it with --headless");
            const std::string what = std::string(program) + " in " + std::to_string(f.size.columns) + " columns";
            if (f.size.columns > 20) {
                for (const std::string& row : rowsOf(rows))
                    EXPECT_LT(row.size(), static_cast<std::size_t>(f.size.columns)) << what << ":\n" << rows;
            }
            EXPECT_EQ(joined(rows), lines) << what << ": a word broken across rows:\n" << rows;
        }
    }
}

// Written as they are after the program's name, from a signal's handler
// too: folded by hand, they must fit already.
TEST(ConsoleRows, TheLinesOfWhereTheRunStood) {
    const RunStage stages[] = {RunStage::beforeCommand, RunStage::noDriveAnswered, RunStage::awaitingBlock,
                               RunStage::blockSent,     RunStage::stoppedWaiting,  RunStage::driveEnded};
    for (RunStage stage : stages) {
        for (const char* words : {whereTheRunStood(stage), whereTheFailedDownloadStood(stage)}) {
            for (const std::string program : {"qzload", "qzsim"}) {
                const std::string lines = program + ": " + words;
                expectFitsTheConsole(lines, lines);
                EXPECT_EQ(inConsoleRows(lines), lines) << "folded already:\n" << lines;
            }
        }
    }
}

}  // namespace
}  // namespace qz::linux_host
