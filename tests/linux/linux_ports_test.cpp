// The right to the IDE ports on Linux: which /proc/ioports entries are
// drivers holding a command block, what the refusals say, and in which
// order acquire() asks (root first, the kernel last, exactly two blocks).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux/ports/linux_ports.h"

namespace {

using qz::linux_host::findDriversOnIdePorts;
using qz::linux_host::IdePortClaims;
using qz::linux_host::isResourceName;
using qz::linux_host::LinuxPortAccess;
using qz::linux_host::PortSystem;

// A guest of the emulated PC with no storage driver loaded: the controller
// shows its resources under its PCI address, the bus windows span all.
constexpr const char* pcNoDriver =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0020-0021 : pic1\n"
    "  0070-0077 : rtc0\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  02f8-02ff : serial\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "  03f8-03ff : serial\n"
    "  0510-051b : QEMU0002:00\n"
    "  0600-063f : 0000:00:01.3\n"
    "    0600-0603 : ACPI PM1a_EVT_BLK\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  afe0-afe3 : ACPI GPE0_BLK\n"
    "  c000-c00f : 0000:00:01.1\n";

// The same guest with the IDE driver loaded: it nests under each resource.
constexpr const char* pcAtaPiix =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0070-0077 : rtc0\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "    01f0-01f7 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "    03f6-03f6 : ata_piix\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n"
    "    c000-c00f : ata_piix\n";

std::string describe(const IdePortClaims& claims) {
    std::string text;
    for (const auto& claim : claims.block) {
        if (!text.empty()) text += " | ";
        text += claim.holder.empty() ? std::string("free")
                                     : claim.holder + " " + std::to_string(claim.first) + "-" +
                                           std::to_string(claim.last);
    }
    return text;
}

struct IoportsCase {
    const char* name;
    const char* text;
    const char* expected;  // secondary block | primary block, decimal ranges
};

void PrintTo(const IoportsCase& c, std::ostream* out) { *out << c.name; }

class IoportsParsing : public testing::TestWithParam<IoportsCase> {};

TEST_P(IoportsParsing, FindsTheDriverOnEachCommandBlock) {
    EXPECT_EQ(describe(findDriversOnIdePorts(GetParam().text)), GetParam().expected)
        << "in:\n" << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IoportsParsing,
    testing::Values(
        IoportsCase{"emulatedPcNoDriver", pcNoDriver, "free | free"},
        IoportsCase{"emulatedPcAtaPiix", pcAtaPiix, "ata_piix 368-375 | ata_piix 496-503"},
        IoportsCase{"emptyFile", "", "free | free"},
        IoportsCase{"onlyBusWindow", "0000-ffff : PCI Bus 0000:00\n", "free | free"},
        IoportsCase{"oneChannelOnly", "0000-0cf7 : PCI Bus 0000:00\n  0170-0177 : pata_legacy\n",
                    "pata_legacy 368-375 | free"},
        IoportsCase{"twoDrivers", "  0170-0177 : pata_legacy\n  01f0-01f7 : ata_generic\n",
                    "pata_legacy 368-375 | ata_generic 496-503"},
        IoportsCase{"oldIdeLayer", "01f0-01f7 : ide0\n0170-0177 : ide1\n",
                    "ide1 368-375 | ide0 496-503"},
        IoportsCase{"onePortOfABlock", "  01f7-01f7 : ide0\n", "free | ide0 503-503"},
        IoportsCase{"driverSpanningBoth", "0100-01ff : somedriver\n",
                    "somedriver 256-511 | somedriver 256-511"},
        IoportsCase{"neighboursOnly",
                    "016f-016f : a\n0178-017f : b\n01e8-01ef : c\n01f8-01ff : d\n0376-0376 : "
                    "ata_piix\n03f6-03f6 : ata_piix\n",
                    "free | free"},
        IoportsCase{"firstDriverWins", "  01f0-01f7 : 0000:00:1f.1\n    01f0-01f7 : ata_piix\n"
                                       "    01f0-01f7 : libata\n",
                    "free | ata_piix 496-503"},
        IoportsCase{"pnpReservation", "  0170-0177 : pnp 00:0b\n", "free | free"},
        IoportsCase{"crlfAndNoFinalNewline", "0170-0177 : ata_piix\r\n01f0-01f7 : ata_piix",
                    "ata_piix 368-375 | ata_piix 496-503"},
        IoportsCase{"upperCaseHex", "01F0-01F7 : pata_via\n", "free | pata_via 496-503"},
        IoportsCase{"wideAddresses", "00000170-00000177 : pata_x\n", "pata_x 368-375 | free"},
        IoportsCase{"nonRootViewShowsZeros", "0000-0000 : ata_piix\n", "free | free"},
        IoportsCase{"garbageSkipped",
                    "nonsense\n01f0 : x\n01f0-01f7 :\n01f7-01f0 : backwards\n1234567890-1 : "
                    "huge\n0170-0177 : pata_ok\n",
                    "pata_ok 368-375 | free"}),
    [](const testing::TestParamInfo<IoportsCase>& info) { return info.param.name; });

TEST(ResourceNames, PciAddressesPnpIdsAndBusWindowsAreNoDrivers) {
    struct Case {
        const char* name;
        bool resource;
    } cases[] = {
        {"0000:00:01.1", true},  {"0000:3a:1f.7", true},   {"PCI Bus 0000:00", true},
        {"pnp 00:0a", true},     {"ata_piix", false},      {"0000:00:01.1x", false},
        {"000:00:01.1", false},  {"0000:00:01.a", false},  {"PCI conf1", false},
        {"ide0", false},         {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isResourceName(c.name), c.resource) << '"' << c.name << '"';
}

TEST(RefusalMessages, NameTheDriverTheRangesAndTheWayOut) {
    std::string both = qz::linux_host::driverHoldsMessage("qzload", findDriversOnIdePorts(pcAtaPiix));
    EXPECT_NE(both.find("ata_piix holds IDE ports 0170-0177 and 01f0-01f7"), std::string::npos) << both;
    EXPECT_NE(both.find("unbind the driver"), std::string::npos) << both;

    std::string two = qz::linux_host::driverHoldsMessage(
        "qzload", findDriversOnIdePorts("0170-0177 : pata_legacy\n01f0-01f7 : ata_generic\n"));
    EXPECT_NE(two.find("pata_legacy holds IDE ports 0170-0177 and ata_generic holds 01f0-01f7"),
              std::string::npos)
        << two;

    std::string one = qz::linux_host::driverHoldsMessage("qzload", findDriversOnIdePorts("01f0-01f7 : ide0\n"));
    EXPECT_NE(one.find("ide0 holds IDE ports 01f0-01f7:"), std::string::npos) << one;

    for (const char* program : {"qzload", "qzinfo"}) {
        using namespace qz::linux_host;
        const IdePortClaims claims = findDriversOnIdePorts(pcAtaPiix);
        for (const std::string& line :
             {driverHoldsMessage(program, claims), notRootMessage(program), ioportsUnreadableMessage(program),
              kernelRefusesMessage(program, ENOSYS), kernelRefusesMessage(program, EPERM)}) {
            EXPECT_EQ(line.rfind(std::string(program) + ": ", 0), 0u) << "signed by its program: " << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
        }
    }
    EXPECT_NE(qz::linux_host::notRootMessage("qzload").find("run it as root"), std::string::npos);
    EXPECT_NE(qz::linux_host::kernelRefusesMessage("qzload", EPERM).find("lockdown"), std::string::npos);
    EXPECT_NE(qz::linux_host::kernelRefusesMessage("qzload", ENOSYS).find("no port access"), std::string::npos);
}

// Records every request, answers as configured.
class FakeSystem final : public PortSystem {
public:
    unsigned euid = 0;
    bool ioportsReadable = true;
    std::string ioports = pcNoDriver;
    std::vector<int> refusals;  // errno per allowPorts call, 0 grants
    std::vector<std::string> calls;
    std::vector<std::string> complaints;

    unsigned effectiveUser() override {
        calls.push_back("euid");
        return euid;
    }
    bool readIoports(std::string& text) override {
        calls.push_back("ioports");
        text = ioports;
        return ioportsReadable;
    }
    int allowPorts(std::uint16_t first, std::uint16_t count) override {
        calls.push_back("allow " + std::to_string(first) + "," + std::to_string(count));
        if (refusals.empty()) return 0;
        int error = refusals.front();
        refusals.erase(refusals.begin());
        return error;
    }
    void dropPorts(std::uint16_t first, std::uint16_t count) override {
        calls.push_back("drop " + std::to_string(first) + "," + std::to_string(count));
    }
    void complain(const std::string& line) override { complaints.push_back(line); }
};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

TEST(PortAccess, RootOnACleanChannelGetsExactlyTheTwoCommandBlocks) {
    FakeSystem system;
    LinuxPortAccess access(system, "qzload");
    EXPECT_EQ(access.acquire(), 0);
    EXPECT_EQ(joined(system.calls), "euid; ioports; allow 368,8; allow 496,8");
    EXPECT_TRUE(system.complaints.empty()) << joined(system.complaints);
}

TEST(PortAccess, NotRootIsToldSoWhateverElseHolds) {
    FakeSystem system;
    system.euid = 1000;
    system.ioports = pcAtaPiix;
    system.refusals = {ENOSYS, ENOSYS};
    LinuxPortAccess access(system, "qzload");
    EXPECT_EQ(access.acquire(), 5);
    EXPECT_EQ(joined(system.calls), "euid") << "nothing is asked of the kernel for a user";
    EXPECT_EQ(joined(system.complaints), qz::linux_host::notRootMessage("qzload"));
}

TEST(PortAccess, ADriverOnTheChannelStopsItBeforeThePortsAreAskedFor) {
    FakeSystem system;
    system.ioports = pcAtaPiix;
    LinuxPortAccess access(system, "qzload");
    EXPECT_EQ(access.acquire(), 5);
    EXPECT_EQ(joined(system.calls), "euid; ioports");
    ASSERT_EQ(system.complaints.size(), 1u);
    EXPECT_NE(system.complaints[0].find("ata_piix"), std::string::npos) << system.complaints[0];
}

TEST(PortAccess, UnreadableIoportsIsARefusal) {
    FakeSystem system;
    system.ioportsReadable = false;
    LinuxPortAccess access(system, "qzload");
    EXPECT_EQ(access.acquire(), 5);
    EXPECT_EQ(joined(system.calls), "euid; ioports");
    EXPECT_EQ(joined(system.complaints), qz::linux_host::ioportsUnreadableMessage("qzload"));
}

TEST(PortAccess, KernelRefusalsSayWhy) {
    for (int error : {ENOSYS, EPERM, EINVAL}) {
        FakeSystem system;
        system.refusals = {error};
        LinuxPortAccess access(system, "qzload");
        EXPECT_EQ(access.acquire(), 5) << error;
        EXPECT_EQ(joined(system.calls), "euid; ioports; allow 368,8") << error;
        EXPECT_EQ(joined(system.complaints), qz::linux_host::kernelRefusesMessage("qzload", error));
    }
}

TEST(PortAccess, ARefusedSecondBlockGivesTheFirstBack) {
    FakeSystem system;
    system.refusals = {0, EPERM};
    LinuxPortAccess access(system, "qzload");
    EXPECT_EQ(access.acquire(), 5);
    EXPECT_EQ(joined(system.calls), "euid; ioports; allow 368,8; allow 496,8; drop 368,8");
    EXPECT_EQ(system.complaints.size(), 1u);
}

}  // namespace
