// The image check of the boot media scripts: the names the flasher and a
// DOS prompt take, the flasher's length, and the checksum code its screen
// shows, from the flasher's own stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/memory_files.h"
#include "tools/qzimage/image_check.h"

namespace qz::test {
namespace {

using media::ImageVerdict;

// Puts the file in `files` under the very path being judged. The caller keeps `files`, so it can
// look afterwards at what was opened, how far it was read and whether it was closed.
media::ImageCheck checkOne(const std::string& path, MemoryFile file, MemoryFiles& files) {
    files.files[path] = std::move(file);
    return media::checkImageFile(path.c_str(), files);
}

TEST(ImageCheck, NamesTheFlasherTakes) {
    struct Case {
        const char* path;
        ImageVerdict verdict;
        const char* argument;
    };
    // Only the part after the last slash is judged, the extension matches in either case, and the
    // argument comes out in upper case. Eight characters pass and nine do not. "fw.qzf/" has
    // nothing after its slash, so it counts as having no extension, and in "A.B.QZF" the first dot
    // belongs to the name and is refused there.
    const Case cases[] = {
        {"FW.QZF", ImageVerdict::fit, "FW"},
        {"/media/in/fw.qzf", ImageVerdict::fit, "FW"},
        {"dir.qzf/Ab_3-x.QzF", ImageVerdict::fit, "AB_3-X"},
        {"ABCDEFGH.QZF", ImageVerdict::fit, "ABCDEFGH"},
        {"ABCDEFGHI.QZF", ImageVerdict::longName, ""},
        {"FW.BIN", ImageVerdict::notQzf, ""},
        {"FW", ImageVerdict::notQzf, ""},
        {"FW.QZF.gz", ImageVerdict::notQzf, ""},
        {"fw.qzf/", ImageVerdict::notQzf, ""},
        {".QZF", ImageVerdict::emptyName, ""},
        {"F W.QZF", ImageVerdict::badCharacter, ""},
        {"A.B.QZF", ImageVerdict::badCharacter, ""},
        {"F$W.QZF", ImageVerdict::badCharacter, ""},
        {"F\xc3\xa9.QZF", ImageVerdict::badCharacter, ""},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        // The contents are the same fit image each time, so the name alone decides the verdict.
        const media::ImageCheck check = checkOne(c.path, MemoryFile{imageOf(0)}, files);
        EXPECT_EQ(check.verdict, c.verdict) << c.path;
        if (c.verdict == ImageVerdict::fit) {
            EXPECT_STREQ(check.argument, c.argument) << c.path;
        } else {
            // A wrong name is refused before the file is opened at all.
            EXPECT_TRUE(files.opened.empty()) << c.path;
        }
    }
}

TEST(ImageCheck, TheFlasherLengthOnly) {
    struct Case {
        std::size_t bytes;
        ImageVerdict verdict;
    };
    // One byte either side of 61440 is refused, and so is 53248, although the checksum reads no
    // further than that.
    for (const Case c : {Case{61440, ImageVerdict::fit}, Case{61439, ImageVerdict::wrongLength},
                         Case{61441, ImageVerdict::wrongLength}, Case{0, ImageVerdict::wrongLength},
                         Case{53248, ImageVerdict::wrongLength}}) {
        MemoryFiles files;
        EXPECT_EQ(checkOne("FW.QZF", MemoryFile{std::vector<std::uint8_t>(c.bytes, 1)}, files).verdict,
                  c.verdict)
            << c.bytes << " bytes";
    }
    MemoryFiles files;
    // The name is a good one, so the check gets as far as opening the file and fails there.
    EXPECT_EQ(media::checkImageFile("GONE.QZF", files).verdict, ImageVerdict::cannotOpen);
    MemoryFile unknown{imageOf(0)};
    // A length that cannot be found out is refused like a wrong one, even though the bytes are
    // those of a fit image.
    unknown.lengthUnknown = true;
    EXPECT_EQ(checkOne("FW.QZF", unknown, files).verdict, ImageVerdict::wrongLength);
}

TEST(ImageCheck, ChecksumCodeAsTheScreenShowsIt) {
    std::vector<std::uint8_t> tail = countingImage();
    for (std::size_t i = 53248; i < tail.size(); ++i) tail[i] = 0xA5;  // never read
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint16_t code;
    };
    // The codes agree with a 16-bit sum of the first 53248 bytes: 53248 * 0xFF = 0xCF3000, which
    // leaves 0x3000. For the counting image, 208 runs of 0 to 255 at 0x7F80 each give 0x679800,
    // which leaves 0x9800.
    const Case cases[] = {
        {"all 0xFF", imageOf(0xFF), 0x3000},
        {"byte i is i mod 256", countingImage(), 0x9800},
        {"all zero", imageOf(0), 0},
        {"bytes past the block changed", tail, 0x9800},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        const media::ImageCheck check = checkOne("FW.QZF", MemoryFile{c.bytes}, files);
        EXPECT_EQ(check.verdict, ImageVerdict::fit) << c.what;
        EXPECT_EQ(check.checksumCode, c.code) << c.what;
        EXPECT_EQ(check.length, 61440u) << c.what;
        // Reading stops at the end of the summed block, while the length reported is still that of
        // the whole file.
        EXPECT_EQ(files.position(), 53248u) << c.what;
        EXPECT_EQ(files.closes, 1) << c.what;
    }
}

TEST(ImageCheck, AFileThatStopsReadingIsRefused) {
    // The start, the middle and the last byte of the 53248 that are read: a failure even there
    // gives no code from a partial sum.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{1000}, std::size_t{53247}}) {
        MemoryFile file{imageOf(0x5A)};
        file.failAt = failAt;
        MemoryFiles files;
        EXPECT_EQ(checkOne("FW.QZF", file, files).verdict, ImageVerdict::readFailed) << failAt;
    }
}

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// -1 stands for a command that was ended by a signal or could not be started, so it never equals
// an expected exit code.
int exitCodeOf(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built program, as the boot media scripts call it: the code it prints
// is the one the flasher's screen shows for the same file.
TEST(ImageCheckProgram, PrintsTheCodeTheFlasherShows) {
    std::string pattern = (fs::temp_directory_path() / "qzimage-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the mutable string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::vector<char> bytes(61440);
    unsigned state = 12345;
    // A fixed seed gives the same bytes on each run, and the shift takes them from the high bits,
    // which vary better than the low ones in such a generator.
    for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
    // The unnamed stream closes at the end of the statement, so the file is complete before either
    // program opens it.
    std::ofstream(dir / "FW.QZF", std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    std::ofstream(dir / "SHORT.QZF", std::ios::binary).write(bytes.data(), 61439);

    const std::string qzimage = QZ_BUILD_DIR "/tools/qzimage/qzimage";
    const std::string qzsim = QZ_BUILD_DIR "/tools/qzsim/qzsim";
    // Run from inside the directory, so that the bare name "fw" finds FW.QZF and screen.txt lands
    // beside it. With input from /dev/null it cannot wait for a key from the terminal.
    ASSERT_EQ(exitCodeOf("cd " + dir.string() + " && " + qzsim +
                         " --instant --headless --screen screen.txt fw >/dev/null 2>&1 </dev/null"),
              0);
    const std::string screen = textOf(dir / "screen.txt");
    const std::string label = "The FirmWare CheckSum Code :  ";
    const std::size_t at = screen.find(label);
    ASSERT_NE(at, std::string::npos) << screen;
    // The code has a field of four cells. Leading blanks go, since the line from qzimage is
    // compared without padding.
    std::string shown = screen.substr(at + label.size(), 4);
    shown.erase(0, shown.find_first_not_of(' '));

    EXPECT_EQ(exitCodeOf(qzimage + " " + (dir / "FW.QZF").string() + " >" + (dir / "out").string()), 0);
    EXPECT_EQ(textOf(dir / "out"), "FW " + shown + " 61440\n");

    // The same output file is used again: the shell empties it first, so the line from the good
    // image cannot linger. A refusal must print nothing there and give its reason on the error
    // stream.
    EXPECT_EQ(exitCodeOf(qzimage + " " + (dir / "SHORT.QZF").string() + " >" + (dir / "out").string() +
                         " 2>" + (dir / "err").string()),
              1);
    EXPECT_EQ(textOf(dir / "out"), "");
    EXPECT_NE(textOf(dir / "err").find("not exactly 61440 bytes"), std::string::npos) << textOf(dir / "err");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::test
