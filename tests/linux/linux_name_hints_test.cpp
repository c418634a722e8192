// The lines qzload adds after "NAME.QZF File Open Error !" on Linux: the
// extension typed along, and a file whose name differs only in case, found
// part by part in a small tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/words/name_hints.h"

namespace qz::linux_host {
namespace {

namespace fs = std::filesystem;

TEST(NameHints, TheExtensionTypedAlongIsPointedOut) {
    struct Case {
        const char* argument;
        std::string hint;
    } cases[] = {
        {"fw.qzf", "qzload: the name is given without .QZF: 'qzload fw' reads FW.QZF\n"},
        {"FW.QZF", "qzload: the name is given without .QZF: 'qzload FW' reads FW.QZF\n"},
        {"a/b.QzF", "qzload: the name is given without .QZF: 'qzload a/b' reads A/B.QZF\n"},
        {".qzf", ""},  // nothing before it to suggest
        {"fw", ""},
        {"fwqzf", ""},
        {"fw.qz", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(extensionHint(c.argument), c.hint) << c.argument;
}

TEST(NameHints, ACaseTwinIsTheSameNameButForTheCaseOfLetters) {
    struct Case {
        const char* wanted;
        std::vector<std::string> names;
        const char* twin;
    } cases[] = {
        {"LOW.QZF", {".", "..", "low.qzf"}, "low.qzf"},
        {"LOW.QZF", {"low.qzf", "LOW.QZF"}, "LOW.QZF"},  // the name itself wins
        {"LOW.QZF", {"lOw.qzf", "Low.qzf"}, "Low.qzf"},  // the first in byte order
        {"LOW.QZF", {"low.qzf.bak", "low"}, ""},
        {"\xC4" "B.QZF", {"\xE4" "b.qzf"}, ""},  // bytes above ASCII have no case here
    };
    for (const Case& c : cases) EXPECT_EQ(caseTwin(c.wanted, c.names), c.twin) << c.wanted;
}

TEST(NameHints, TheTwinIsFoundPartByPart) {
    char pattern[] = "/tmp/qz_hints_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "Sub");
    std::ofstream(root / "Sub" / "fw.qzf") << "x";
    std::ofstream(root / "EXACT.QZF") << "x";
    const std::string base = root.string();
    EXPECT_EQ(findOnDiskIgnoringCase(base + "/SUB/FW.QZF"), base + "/Sub/fw.qzf");
    EXPECT_EQ(findOnDiskIgnoringCase(base + "/EXACT.QZF"), base + "/EXACT.QZF");
    EXPECT_EQ(findOnDiskIgnoringCase(base + "/SUB/../EXACT.QZF"), base + "/Sub/../EXACT.QZF");
    EXPECT_EQ(findOnDiskIgnoringCase(base + "/NONE/FW.QZF"), "");
    EXPECT_EQ(findOnDiskIgnoringCase(base + "/SUB/OTHER.QZF"), "");
    // Relative to the current directory, as the program's names mostly are.
    const fs::path before = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ(findOnDiskIgnoringCase("SUB/FW.QZF"), "Sub/fw.qzf");
    EXPECT_EQ(fileOpenHints("sub/fw", ""), caseHint("SUB/FW.QZF", "Sub/fw.qzf"));
    EXPECT_EQ(caseHint("SUB/FW.QZF", "Sub/fw.qzf"),
              "qzload: the name is upper-cased: SUB/FW.QZF; Sub/fw.qzf differs only in case\n");
    EXPECT_EQ(fileOpenHints("nothing", ""), "");
    fs::current_path(before);
    fs::remove_all(root);
}

}  // namespace
}  // namespace qz::linux_host
