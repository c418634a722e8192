// The command-line and file checks: exact bytes written, exit codes, the
// name asked for, and that nothing else happens before the screen phase.
#include <gtest/gtest.h>

#include "run/qzload.h"
#include "support/test_rig.h"

namespace qz::test {
namespace {

constexpr const char* usage = "USAGE : QZLOAD [QZF file name with no extension]\r\n\r";
const std::string tooMany = std::string("\r\nERROR : too many parameters\r\n\r") + usage;
const std::string none = std::string("\r\nERROR : QZF file not specified\r\n\r") + usage;
const std::string tooLong = std::string("\r\nERROR : too long file name specified\r\n\r") + usage;
const std::string badSize = "\r\n Error, File Size should be 61440 byte.\r\n\r";
std::string openError(const std::string& name) { return "\r\n" + name + " File Open Error !\r\n\r"; }

struct Case {
    std::vector<std::string> arguments;  // after the program's name
    std::string output;
    int exitCode;
    std::vector<std::string> opened;
};

// Present files: their names and lengths.
void addFiles(MemoryFiles& files) {
    const std::pair<const char*, std::uint32_t> present[] = {
        {"SHORT.QZF", 61439}, {"LONG.QZF", 61441}, {"WRAPS.QZF", 61440 + 65536},
        {"ABCDEFGH.QZF", 61439}, {"FW.QZF.QZF", 1}, {"A:\\FW.QZF", 2}, {"MY FW.QZF", 3},
    };
    for (const auto& [name, length] : present) {
        MemoryFile file;
        file.reportedLength = length;
        files.files[name] = file;
    }
    MemoryFile unknown;
    unknown.lengthUnknown = true;
    files.files["NOLEN.QZF"] = unknown;
    // The right length, but the whole read fails: an I/O error, and more
    // bytes than the length said.
    MemoryFile torn(imageOf(0x5A));
    torn.failAt = 100;
    files.files["TORN.QZF"] = torn;
    MemoryFile grown(std::vector<std::uint8_t>(61441, 0x5A));
    grown.reportedLength = 61440;
    files.files["GROWN.QZF"] = grown;
}

TEST(CommandLine, ChecksInOrderWithExactMessages) {
    const Case cases[] = {
        {{}, none, 2, {}},
        {{"a", "b"}, tooMany, 1, {}},
        {{"toolongname", "b"}, tooMany, 1, {}},  // the count comes before the length
        {{"abcdefghi"}, tooLong, 3, {}},
        {{"short.qzf"}, tooLong, 3, {}},
        {{"abcdefgh"}, badSize, 1, {"ABCDEFGH.QZF"}},  // 8 characters pass
        {{"fw"}, openError("FW.QZF"), 4, {"FW.QZF"}},
        {{"fw.qzf"}, badSize, 1, {"FW.QZF.QZF"}},
        {{"a:\\fw"}, badSize, 1, {"A:\\FW.QZF"}},
        {{"my fw"}, badSize, 1, {"MY FW.QZF"}},
        {{"\x82t"}, openError("\x82T.QZF"), 4, {"\x82T.QZF"}},
        {{"short"}, badSize, 1, {"SHORT.QZF"}},
        {{"long"}, badSize, 1, {"LONG.QZF"}},
        {{"wraps"}, badSize, 1, {"WRAPS.QZF"}},
        {{"nolen"}, badSize, 1, {"NOLEN.QZF"}},
        {{"torn"}, openError("TORN.QZF"), 4, {"TORN.QZF"}},  // a file that cannot be read cannot be opened
        {{"grown"}, openError("GROWN.QZF"), 4, {"GROWN.QZF"}},
        {{"Z9_-"}, openError("Z9_-.QZF"), 4, {"Z9_-.QZF"}},
        {{""}, openError(".QZF"), 4, {".QZF"}},  // an empty argument is still one
        {{"firmwa~1"}, openError("FIRMWA~1.QZF"), 4, {"FIRMWA~1.QZF"}},  // a DOS short name
        {{"@`{|}~a"}, openError("@`{|}~A.QZF"), 4, {"@`{|}~A.QZF"}},  // the neighbours of a-z stay
    };
    for (const Case& c : cases) {
        TestRig rig;
        rig.output = sim::CapturedOutput(false);
        rig.files.copiesWhole = true;  // as Linux and the simulator: read whole after the length
        addFiles(rig.files);
        std::vector<const char*> argv = {"QZLOAD"};
        for (const std::string& a : c.arguments) argv.push_back(a.c_str());
        const int code = runQzload(static_cast<int>(argv.size()), argv.data(), rig.platform);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(code, c.exitCode) << label;
        EXPECT_EQ(rig.output.bytes(), c.output) << label;
        EXPECT_EQ(rig.files.opened, c.opened) << label;
        EXPECT_FALSE(rig.files.isOpen()) << label << ": closed at the end";
        EXPECT_TRUE(rig.ports.log.empty()) << label << ": no port touched";
    }
}

TEST(CommandLine, MessagesLandAtTheCursorOnTheConsole) {
    TestRig rig;
    rig.screen.fill(Cell{'.', 0x1F});
    rig.screen.setCursor(5, 24);
    const char* argv[] = {"QZLOAD"};
    EXPECT_EQ(runQzload(1, argv, rig.platform), 2);
    // From row 24: the blank line, the error, the usage; two lines scroll.
    EXPECT_EQ(rig.text(1, 23, 30), "ERROR : QZF file not specified");
    EXPECT_EQ(rig.text(1, 24, 48), "USAGE : QZLOAD [QZF file name with no extension]");
    EXPECT_EQ(rig.screen.readCell(1, 24).attribute, 0x1F) << "standard output keeps the cell's colours";
    EXPECT_EQ(rig.screen.readCell(1, 25).attribute, 0x1F);
}

}  // namespace
}  // namespace qz::test
