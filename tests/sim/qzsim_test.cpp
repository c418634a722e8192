// The built qzsim (and qzinfo) as the operator and the scripts meet it: a subprocess in
// a directory of its own, without a controlling terminal, on virtual time
// only (--instant). Exit codes, the files it writes and their formats, and
// bad command lines that stop it before anything runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/io.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linux/linux_terminal_model.h"
#include "platform/linux/terminal/cp437_unicode.h"
#include "platform/linux/ports/linux_ports.h"
#include "sim/host/host_image.h"
#include "sim/console/screen_dump.h"
#include "support/far_side.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

const std::string qzsimPath = QZ_BUILD_DIR "/tools/qzsim/qzsim";

struct Outcome {
    int exitCode = -1;  // -1 when it did not end by itself
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<char*> argvOf(const std::vector<std::string>& words) {
    std::vector<char*> argv{const_cast<char*>(qzsimPath.c_str())};
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// What a run on a terminal sent to it, and the terminal's settings before
// and after.
struct PtyOutcome {
    int exitCode = -1;
    std::string terminal;
    termios before{};
    termios after{};
};

// The terminal a run on a pty has, and what is typed on it.
struct PtySetting {
    int columns = 80;
    int rows = 25;
    const char* term = "xterm";  // null: TERM unset
    std::string typeAfter = "";  // once the terminal shows this text...
    std::string keys = "";       // ...these are typed
    const char* locale = "C.UTF-8";
};

// A directory of its own for each case, removed afterwards.
class Qzsim : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qzsim-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ASSERT_TRUE(fs::exists(qzsimPath)) << qzsimPath;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Blocks until the file holds something, woken by each write to the
    // directory; gives up after ten seconds without one.
    void waitForText(const fs::path& file) {
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0) return;
        inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MODIFY);
        pollfd event = {watch, POLLIN, 0};
        char buffer[4096];
        while (readFile(file).empty() && poll(&event, 1, 10000) > 0)
            if (read(watch, buffer, sizeof buffer) <= 0) break;
        close(watch);
    }

    // Runs qzsim in the directory, in a session of its own so that it has
    // no controlling terminal: it must not take over the one running the
    // tests, and it must work without one. With `signal`, that signal is
    // sent once trace.txt shows the run under way.
    Outcome run(const std::vector<std::string>& words, int signal = 0) {
        Outcome outcome;
        const fs::path out = dir / ".stdout";
        const fs::path err = dir / ".stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            // A run that hangs is ended and fails its case.
            alarm(60);
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nullFd = open("/dev/null", O_RDONLY);
            if (outFd < 0 || errFd < 0 || nullFd < 0) _exit(126);
            dup2(nullFd, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            execv(qzsimPath.c_str(), argvOf(words).data());
            _exit(127);
        }
        if (pid > 0 && signal != 0) {
            // qzsim writes the trace up to each pause: a line there means
            // the run is in its first wait.
            waitForText(dir / "trace.txt");
            kill(pid, signal);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        fs::remove(out);
        fs::remove(err);
        return outcome;
    }

    // Runs qzsim with a pseudo-terminal (80x25 unless told) as its
    // controlling terminal, its standard input, output and error.
    PtyOutcome runOnPty(const std::vector<std::string>& words, const PtySetting& setting = {}) {
        PtyOutcome outcome;
        winsize size = {};
        size.ws_col = static_cast<unsigned short>(setting.columns);
        size.ws_row = static_cast<unsigned short>(setting.rows);
        int master = -1;
        int go[2];  // qzsim starts only once the settings have been read
        if (pipe(go) != 0) return outcome;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            close(go[1]);
            char start = 0;
            if (read(go[0], &start, 1) != 1) _exit(125);
            close(go[0]);
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (setting.term != nullptr) setenv("TERM", setting.term, 1);
            else unsetenv("TERM");
            setenv("LC_ALL", setting.locale, 1);
            execv(qzsimPath.c_str(), argvOf(words).data());
            _exit(127);
        }
        close(go[0]);
        if (pid < 0) {
            close(go[1]);
            return outcome;
        }
        // Our own hold on the terminal keeps its settings readable after
        // qzsim has gone.
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &outcome.before);
        if (write(go[1], "g", 1) != 1) outcome.exitCode = -2;
        close(go[1]);
        // The terminal stays open while we hold it: qzsim's end, not the
        // end of the bytes, ends the reading.
        bool gone = false;
        bool typed = setting.keys.empty();
        for (int idle = 0; idle < 400;) {
            if (!typed && outcome.terminal.find(setting.typeAfter) != std::string::npos)
                typed = write(master, setting.keys.data(), setting.keys.size()) > 0;
            pollfd watch{master, POLLIN, 0};
            if (poll(&watch, 1, 50) <= 0) {
                if (gone) break;
                siginfo_t info = {};
                gone = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == pid;
                ++idle;  // 20 s without a byte: a hung run fails the case
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            outcome.terminal.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        tcgetattr(slave, &outcome.after);
        close(slave);
        close(master);
        return outcome;
    }

    // A good image and a run on virtual time with every file written.
    Outcome runWithFiles(std::vector<std::string> words) {
        EXPECT_EQ(run({"--make-image", "fw", "--revision", "2.10", "--force"}).exitCode, 0);
        std::vector<std::string> all{"--instant", "--screen", "screen.txt", "--attributes", "attributes.txt",
                                     "--trace", "trace.txt"};
        all.insert(all.end(), words.begin(), words.end());
        return run(all);
    }

    // Row y (1-25) of --screen, as its code-page-437 bytes.
    std::string screenRow(int y) {
        const std::vector<std::string> lines = sim::splitLines(readFile(dir / "screen.txt"));
        if (y < 1 || static_cast<std::size_t>(y) > lines.size()) return "";
        std::u32string glyphs;
        if (!decodeUtf8(lines[static_cast<std::size_t>(y - 1)], glyphs)) return "(broken UTF-8)";
        std::string bytes;
        for (char32_t glyph : glyphs) {
            std::uint8_t byte = 0;
            bytes += cp437Byte(glyph, byte) ? static_cast<char>(byte) : '?';
        }
        return bytes;
    }
    std::string screenText(int x, int y, std::size_t length) { return screenRow(y).substr(x - 1, length); }

    std::string attributeAt(int x, int y) {
        const std::vector<std::string> lines = sim::splitLines(readFile(dir / "attributes.txt"));
        if (y < 1 || static_cast<std::size_t>(y) > lines.size()) return "";
        return lines[static_cast<std::size_t>(y - 1)].substr(static_cast<std::size_t>(2 * (x - 1)), 2);
    }

    std::vector<std::string> trace() { return sim::splitLines(readFile(dir / "trace.txt")); }

    // The terminal shows --screen and --attributes cell by cell.
    void expectShows(const linux_host::test::TerminalModel& terminal, const std::string& what) {
        const std::vector<std::string> rows = sim::splitLines(readFile(dir / "screen.txt"));
        const std::vector<std::string> attributes = sim::splitLines(readFile(dir / "attributes.txt"));
        ASSERT_EQ(rows.size(), 25u) << what;
        ASSERT_EQ(attributes.size(), 25u) << what;
        int differences = 0;
        for (int y = 1; y <= 25; ++y) {
            std::u32string glyphs;
            ASSERT_TRUE(decodeUtf8(rows[static_cast<std::size_t>(y - 1)], glyphs)) << what;
            ASSERT_EQ(glyphs.size(), 80u) << what;
            for (int x = 1; x <= 80; ++x) {
                const auto& shown = terminal.at(x, y);
                const std::string hex = attributes[static_cast<std::size_t>(y - 1)].substr(
                    static_cast<std::size_t>(2 * (x - 1)), 2);
                const int attribute = std::stoi(hex, nullptr, 16);
                const int foreground = shown.foreground < 0 ? 7 : shown.foreground;
                const int background = shown.background < 0 ? 0 : shown.background;
                const char32_t glyph = glyphs[static_cast<std::size_t>(x - 1)];
                // A blank shows its background only; its foreground need not be sent.
                const bool blank = glyph == U' ' || glyph == U'\u00a0' || glyph == U'\u2400';
                if (shown.glyph == glyph && (blank || foreground == (attribute & 0x0F)) &&
                    background == (attribute >> 4 & 7))
                    continue;
                if (++differences <= 5)
                    ADD_FAILURE() << what << ": the terminal differs at (" << x << "," << y << "): it shows U+"
                                  << std::hex << static_cast<std::uint32_t>(shown.glyph) << " in " << foreground
                                  << " on " << background << ", the screen has U+"
                                  << static_cast<std::uint32_t>(glyph) << " in attribute " << hex << std::dec;
            }
        }
        EXPECT_EQ(differences, 0) << what;
    }

    fs::path dir;
};

bool allOf(const std::string& text, std::size_t length, const char* alphabet) {
    return text.size() == length && text.find_first_not_of(alphabet) == std::string::npos;
}
bool isDecimal(const std::string& text) { return !text.empty() && allOf(text, text.size(), "0123456789"); }
bool isHex(const std::string& text, std::size_t digits) { return allOf(text, digits, "0123456789abcdef"); }

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// One trace line: "MS OP PORT VALUE" for a port access (two hex digits for
// the 8-bit ones, four for the 16-bit ones), "MS pause N" or "MS key CODE".
bool isTraceLine(const std::string& line) {
    const bool singleBlanks = !line.empty() && line.front() != ' ' && line.back() != ' ' &&
                              line.find("  ") == std::string::npos && line.find('\t') == std::string::npos;
    const std::vector<std::string> f = fieldsOf(line);
    if (!singleBlanks || !isDecimal(f[0])) return false;
    if (f.size() == 3) return (f[1] == "pause" || f[1] == "key") && isDecimal(f[2]);
    if (f.size() != 4 || !isHex(f[2], 3)) return false;
    if (f[1] == "in8" || f[1] == "out8") return isHex(f[3], 2);
    if (f[1] == "in16" || f[1] == "out16") return isHex(f[3], 4);
    return false;
}

std::string describe(const Outcome& o) {
    return "exit " + std::to_string(o.exitCode) + "\n--- stdout:\n" + o.out + "--- stderr:\n" + o.err;
}

TEST_F(Qzsim, MakeImageWritesTheUpperCasedNameAndAValidImage) {
    const Outcome made = run({"--make-image", "fw", "--revision", "2.10"});
    ASSERT_EQ(made.exitCode, 0) << describe(made);
    EXPECT_EQ(made.out, "");
    // The checksum code the flasher's screen shows after the block.
    const Outcome flashed = run({"--instant", "--headless", "--screen", "screen.txt", "fw"});
    ASSERT_EQ(flashed.exitCode, 0) << describe(flashed);
    char code[5];
    std::snprintf(code, sizeof code, "%04lx", std::stoul(screenText(53, 18, 4), nullptr, 16));
    EXPECT_EQ(made.err, std::string("qzsim: wrote FW.QZF: 61440 bytes, revision 2.10, checksum code ") + code + "\n");
    const std::string image = readFile(dir / "FW.QZF");
    const std::vector<std::uint8_t> expected = sim::sampleImage("2.10");
    ASSERT_EQ(image.size(), 61440u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), expected.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_FALSE(fs::exists(dir / "fw.QZF"));

    EXPECT_EQ(run({"--make-image=Ab1"}).exitCode, 0);
    EXPECT_EQ(fs::file_size(dir / "AB1.QZF"), 61440u);

    // A name the media scripts would refuse: a clear message, no image.
    const Outcome failed = run({"--make-image", "NO/FW"});
    EXPECT_EQ(failed.exitCode, 64) << describe(failed);
    EXPECT_NE(failed.err.find("letters, digits, _ and - only"), std::string::npos) << failed.err;
}

// An image already there, perhaps a real one, is not lost to a sample
// unless --force says so; a name the media scripts would refuse writes
// nothing.
TEST_F(Qzsim, MakeImageLeavesAnExistingFileAlone) {
    std::ofstream(dir / "FW.QZF") << "the operator's own";
    std::ofstream(dir / "RO.QZF") << "read-only";
    fs::permissions(dir / "RO.QZF", fs::perms::owner_read);
    for (const char* name : {"fw", "FW", "ro"}) {
        const Outcome o = run({"--make-image", name});
        EXPECT_EQ(o.exitCode, 73) << describe(o);
        const std::string upper = name[0] == 'r' ? "RO.QZF" : "FW.QZF";
        EXPECT_EQ(o.err, "qzsim: " + upper + " exists: --force writes over it\n") << name;
    }
    EXPECT_EQ(readFile(dir / "FW.QZF"), "the operator's own");
    EXPECT_EQ(readFile(dir / "RO.QZF"), "read-only");
    const Outcome forced = run({"--force", "--make-image", "fw"});
    EXPECT_EQ(forced.exitCode, 0) << describe(forced);
    EXPECT_EQ(fs::file_size(dir / "FW.QZF"), 61440u);

    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"fw.qzf", "the name without .QZF, such as fw for FW.QZF, not 'fw.qzf'"},
        {"FW.Qzf", "the name without .QZF"},
        {"a b", "letters, digits, _ and - only, not 'a b'"},
        {"a.b", "letters, digits, _ and - only"},
        {"", "1 to 8 characters"},
        {"ninechars", "1 to 8 characters"},
        {"\x82t", "letters, digits, _ and - only"},
    };
    for (const Case& c : cases) {
        const Outcome o = run({"--make-image", c.name});
        EXPECT_EQ(o.exitCode, 64) << c.name << describe(o);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.name << ": " << o.err;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"FW.QZF", "RO.QZF"})) << "no other file was written";
    for (const char* name : {"Ok_1", "-x", "a-B"}) EXPECT_EQ(run({"--make-image", name}).exitCode, 0) << name;
}

TEST_F(Qzsim, ASuccessfulRunWritesTheScreenTheAttributesAndTheTrace) {
    const Outcome o = runWithFiles({"fw"});
    ASSERT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_EQ(o.out, "");

    const std::string screen = readFile(dir / "screen.txt");
    const std::vector<std::string> rows = sim::splitLines(screen);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(screen.back(), '\n');
    for (const std::string& row : rows) {
        std::u32string glyphs;
        ASSERT_TRUE(decodeUtf8(row, glyphs)) << row;
        EXPECT_EQ(glyphs.size(), 80u) << row;
    }
    EXPECT_EQ(screenText(56, 8, 6), "FW.QZF");
    EXPECT_EQ(screenText(56, 10, 14), "PRIMARY MASTER");
    EXPECT_EQ(screenText(43, 15, 4), "1.10");
    EXPECT_EQ(screenText(61, 15, 4), "2.10");
    EXPECT_EQ(screenText(16, 19, 46), "...QZF CD-ROM Drive Flash Update Successful...");
    EXPECT_EQ(screenText(44, 5, 18), "user mode download");

    const std::vector<std::string> attributes = sim::splitLines(readFile(dir / "attributes.txt"));
    ASSERT_EQ(attributes.size(), 25u);
    for (const std::string& line : attributes) EXPECT_TRUE(isHex(line, 160)) << line;
    EXPECT_EQ(attributeAt(56, 8), "1e");   // a value of the table, Highlight
    EXPECT_EQ(attributeAt(16, 19), "0f");  // the status line, Plain
    EXPECT_EQ(attributeAt(44, 5), "07");   // standard output on the cleared screen
}

// Every line has one of the three shapes; time never runs backwards, and a
// pause of N ms puts the next event N ms later.
TEST_F(Qzsim, TheTraceHasOneLinePerEventInOrder) {
    const Outcome o = runWithFiles({"--esc-at", "5000", "fw"});
    ASSERT_EQ(o.exitCode, 8) << describe(o);
    const std::vector<std::string> lines = trace();
    ASSERT_FALSE(lines.empty());
    unsigned long long earliest = 0;
    std::size_t words = 0;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(isTraceLine(lines[i])) << "line " << i + 1 << ": " << lines[i];
        const std::vector<std::string> f = fieldsOf(lines[i]);
        const unsigned long long ms = std::stoull(f[0]);
        ASSERT_GE(ms, earliest) << "line " << i + 1 << ": " << lines[i];
        earliest = ms;
        if (f[1] == "pause") earliest = ms + std::stoull(f[2]);
        if (f[1] == "out16" && f[2] == "1f0") ++words;
        if (f[1] == "key") {
            ++keys;
            EXPECT_EQ(f[2], "27") << lines[i];
            EXPECT_GE(ms, 5000u) << lines[i];
        }
    }
    EXPECT_EQ(words, 26624u) << "the image words and the sum word";
    EXPECT_EQ(keys, 1u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 out8 176 b0"), lines.end())
        << "the boot-loader check selects the secondary slave first";
}

TEST_F(Qzsim, TheExitCodeIsTheProgramsOnEveryPath) {
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        int x, y;
        std::string text;
        const char* message = nullptr;  // on standard error; none: the text, or the success row after a success
    };
    const Case cases[] = {
        {{"--drive", "secondary-slave", "--device", "primary-master:disk", "fw"}, 0, 56, 10, "SECONDARY SLAVE"},
        {{"--boot-loader", "fw"}, 0, 44, 5, "boot mode download"},
        {{"--no-drive", "fw"}, 1, 7, 22, "Not Found CD-ROM Drive -- Error1"},
        // Another packet device identifies itself, then refuses the download.
        {{"--no-drive", "--device", "primary-slave:cdrom", "fw"}, 8, 7, 22, "No Update QZ CD-ROM Drive -- Error3"},
        {{"--fault", "identify", "fw"}, 1, 7, 22, "No QZF CD-ROM Drive -- Error2", "No QZF CD-ROM Drive -- Error2 !"},
        {{"--fault", "verify", "fw"}, 8, 7, 22, "No Update QZ CD-ROM Drive -- Error3"},
        {{"--fault", "timeout", "fw"}, 8, 7, 22, "No Update QZ CD-ROM Drive -- Error3"},
        {{"--fault", "verify-identify", "fw"}, 6, 7, 22, "No Verify to Update QZ CD-ROM Drive -- Error4",
         "No Verify to Update QZ CD-ROM Drive -- Error4 !"},
        {{"--fault", "slow-reset", "fw"}, 0, 56, 10, "PRIMARY MASTER"},
        {{"--revision", "3.0a", "fw"}, 0, 61, 15, "3.0a"},
        // The screen shows the model's first 18 and the revision's first 4
        // characters of what the drive reports.
        {{"--model", "QZ EMU CD-ROM PM LONG MODEL NAME", "fw"}, 0, 56, 12, "QZ EMU CD-ROM PM L"},
        {{"--old-revision", "E7.2-QZ", "fw"}, 0, 43, 15, "E7.2 "},
        {{}, 2, 1, 2, "ERROR : QZF file not specified"},
        {{"fw", "more"}, 1, 1, 2, "ERROR : too many parameters"},
        {{"nofile"}, 4, 1, 2, "NOFILE.QZF File Open Error !"},
    };
    // Without a live screen the last line on standard error says how the
    // run ended: the message box's text, the command line's message, or
    // after a success the row that says so (the box still warns about the
    // power, as it did while the drive was written).
    const std::string successful = "...QZF CD-ROM Drive Flash Update Successful...";
    for (const Case& c : cases) {
        const Outcome o = runWithFiles(c.words);
        std::string words;
        for (const std::string& w : c.words) words += w + " ";
        EXPECT_EQ(o.exitCode, c.exitCode) << words << describe(o);
        EXPECT_EQ(screenText(c.x, c.y, c.text.size()), c.text) << words;
        const std::string message = c.message != nullptr ? c.message : c.y == 22 || c.y == 2 ? c.text : successful;
        EXPECT_EQ(o.err, "qzsim: exit code " + std::to_string(c.exitCode) + ": " + message + "\n") << words;
    }
}

// An image or a recording that is no regular file is refused without being
// opened: a FIFO with no writer would hold the open forever, and a device's
// open can act.
TEST_F(Qzsim, AnImageOrARecordingThatIsNoRegularFileIsRefusedUnopened) {
    ASSERT_EQ(mkfifo((dir / "FIFO.QZF").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "ZERO.QZF");
    ASSERT_EQ(mkfifo((dir / "fifo.rec").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.rec");
    const std::string notOpened = ", not a regular file: it was not opened";
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string line;  // on standard error, its rows joined
    } cases[] = {
        {{"--instant", "fifo"}, 4, "qzsim: FIFO.QZF is a FIFO" + notOpened},
        {{"--instant", "zero"}, 4, "qzsim: ZERO.QZF is a link to a device (/dev/zero)" + notOpened},
        {{"--replay", "fifo.rec"}, 65, "qzsim: fifo.rec is a FIFO" + notOpened},
        {{"--replay", "zero.rec"}, 65, "qzsim: zero.rec is a link to a device (/dev/zero)" + notOpened},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.words);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.words[1] << describe(o);
        std::string joined = o.err;
        for (std::size_t at; (at = joined.find("\n  ")) != std::string::npos;) joined.replace(at, 3, " ");
        EXPECT_NE(joined.find(c.line + "\n"), std::string::npos) << c.words[1] << describe(o);
    }
}

// A signal ends the run at its next step with every file written whole:
// the screen as it stood, the trace to its last event, the line that
// tells the ending.
TEST_F(Qzsim, ASignalEndsTheRunWithEveryFileWhole) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        fs::remove(dir / "trace.txt");
        fs::remove(dir / "run.rec");
        const Outcome o = run({"--headless", "--screen", "screen.txt", "--attributes", "attributes.txt",
                               "--video", "video.bin", "--trace", "trace.txt", "--record", "run.rec", "fw"},
                              signal);
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EQ(o.exitCode, 128 + signal) << describe(o);
        // Where the run stood, as qzload says it; the run was in its
        // first wait, long before the download command.
        EXPECT_EQ(o.err.rfind("qzsim: stopped before the download command: the drive's firmware is unchanged.\n"
                              "qzsim: exit code " + std::to_string(128 + signal) + ": Please, Do Not", 0),
                  0u)
            << o.err;
        EXPECT_EQ(sim::splitLines(readFile(dir / "screen.txt")).size(), 25u);
        EXPECT_EQ(sim::splitLines(readFile(dir / "attributes.txt")).size(), 25u);
        EXPECT_EQ(fs::file_size(dir / "video.bin"), 4000u);
        EXPECT_EQ(screenText(56, 8, 6), "FW.QZF") << "the screen as the program had drawn it";
        const std::string text = readFile(dir / "trace.txt");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "the trace ends with a whole line";
        for (const std::string& line : trace()) ASSERT_TRUE(isTraceLine(line)) << line;
        // The recording ends as qzload's does, by the signal, not by the
        // screen's last message.
        const std::vector<std::string> recorded = sim::splitLines(readFile(dir / "run.rec"));
        ASSERT_FALSE(recorded.empty());
        const std::string end = " end " + std::to_string(128 + signal) + " stopped by signal " + std::to_string(signal);
        EXPECT_TRUE(recorded.back().ends_with(end)) << recorded.back();
    }
}

TEST_F(Qzsim, RedirectedOutputGoesToTheFileAndTheRestToTheScreen) {
    const Outcome o = runWithFiles({"--fault", "identify", "--redirect", "out.txt", "fw"});
    ASSERT_EQ(o.exitCode, 1) << describe(o);
    const std::string redirected = readFile(dir / "out.txt");
    EXPECT_NE(redirected.find("user mode download"), std::string::npos) << redirected;
    EXPECT_NE(redirected.find('\a'), std::string::npos) << "Error2's bell goes with standard output";
    EXPECT_EQ(screenText(44, 5, 18), std::string(18, ' '));
    EXPECT_EQ(screenText(7, 22, 29), "No QZF CD-ROM Drive -- Error2");
}

TEST_F(Qzsim, TheStartAttributeColoursTheClearedScreen) {
    const Outcome o = runWithFiles({"--start-attribute", "1F", "fw"});
    ASSERT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_EQ(attributeAt(44, 5), "1f");
    EXPECT_EQ(attributeAt(1, 25), "1f");
    EXPECT_EQ(attributeAt(16, 19), "0f");
}

TEST_F(Qzsim, VideoHoldsEachCellsCharacterAndAttribute) {
    const Outcome o = runWithFiles({"--video", "video.bin", "fw"});
    ASSERT_EQ(o.exitCode, 0) << describe(o);
    const std::string video = readFile(dir / "video.bin");
    ASSERT_EQ(video.size(), 4000u);
    for (int y = 1; y <= 25; ++y) {
        const std::string row = screenRow(y);
        ASSERT_EQ(row.size(), 80u);
        for (int x = 1; x <= 80; ++x) {
            const std::size_t at = static_cast<std::size_t>(((y - 1) * 80 + (x - 1)) * 2);
            ASSERT_EQ(video[at], row[static_cast<std::size_t>(x - 1)]) << "character at (" << x << "," << y << ")";
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(video[at + 1]));
            ASSERT_EQ(hex, attributeAt(x, y)) << "attribute at (" << x << "," << y << ")";
        }
    }
}

// A bad command line: the message, the usage, 64, and nothing run: no
// image opened, no file written.
TEST_F(Qzsim, BadCommandLinesStopBeforeAnythingRuns) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "fw"},
        {"--drive", "nowhere", "fw"},
        {"--fault", "melted", "fw"},
        {"--speed", "0", "fw"},
        {"--no-drive", "--boot-loader", "fw"},
        {"fw", "--esc-at"},
        {"--info", "--make-image", "fw"},
        {"--enter-at", "soon", "/c"},
    };
    for (const std::vector<std::string>& words : cases) {
        std::vector<std::string> all{"--instant", "--screen", "screen.txt", "--trace", "trace.txt"};
        all.insert(all.end(), words.begin(), words.end());
        const Outcome o = run(all);
        std::string shown;
        for (const std::string& w : words) shown += w + " ";
        EXPECT_EQ(o.exitCode, 64) << shown << describe(o);
        EXPECT_EQ(o.err.rfind("qzsim: ", 0), 0u) << shown << o.err;
        EXPECT_NE(o.err.find("Usage: qzsim [options] NAME"), std::string::npos) << shown << o.err;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_FALSE(fs::exists(dir / "screen.txt")) << shown;
        EXPECT_FALSE(fs::exists(dir / "trace.txt")) << shown;
    }
}

// --info: qzinfo on the same simulated machine, its report on standard
// output or in the --redirect file, its keys from --enter-at and --esc-at,
// and a trace with no write but the selects, resets and identifications.
TEST_F(Qzsim, InfoReportsTheMachineAndAnswersTheQuestion) {
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        const char* lastLine;
    };
    const std::vector<Case> cases = {
        {{"--device", "secondary-master:cdrom"}, 0,
         "QZLOAD takes SECONDARY MASTER and shows model \"CDR-52X PACKET DRI\" revision \"K3.0\""},
        {{"--boot-loader"}, 0,
         "QZLOAD takes SECONDARY SLAVE in its boot loader and flashes it without identifying it first"},
        {{"--no-drive", "/C", "--enter-at", "10"}, 1, "QZLOAD finds no drive: it stops with Error1"},
        {{"/C", "--enter-at", "9000"}, 0,
         "Enter flashes PRIMARY MASTER \"QZ-4800A ATAPI CD-ROM\" (revision \"1.10\"). Esc stops."},
        {{"/confirm", "--esc-at", "9000"}, 10, "Stopped, nothing flashed."},
        {{"/X"}, 2, "USAGE : QZINFO [/C [/D FILE]] [/R FILE]"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> all{"--instant", "--info", "--trace", "trace.txt"};
        all.insert(all.end(), c.words.begin(), c.words.end());
        const Outcome o = run(all);
        SCOPED_TRACE(c.words[0] + "\n" + describe(o));
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.err, "");
        std::string out = o.out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        // A line too long for the console goes on in rows indented by two blanks.
        for (std::size_t at; (at = out.find("\n  ")) != std::string::npos;) out.replace(at, 3, " ");
        EXPECT_EQ(out.substr(out.rfind('\n') + 1), c.lastLine);
        std::istringstream trace(readFile(dir / "trace.txt"));
        for (std::string line; std::getline(trace, line);) {
            if (line.find(" out") == std::string::npos) continue;
            const std::string access = line.substr(line.find(' ') + 1);
            static const std::vector<std::string> allowed = {"out8 176 a0", "out8 176 b0", "out8 1f6 a0", "out8 1f6 b0",
                                                             "out8 177 08", "out8 1f7 08", "out8 177 a1", "out8 1f7 a1"};
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), access), allowed.end()) << line;
        }
    }
}

// As on DOS, a redirected report ends each line with CR LF.
TEST_F(Qzsim, InfoGoesToTheRedirectFile) {
    const Outcome o = run({"--instant", "--info", "--redirect", "info.txt", "--drive", "primary-slave"});
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_EQ(o.out, "");
    const std::string report = readFile(dir / "info.txt");
    EXPECT_EQ(report.rfind("Boot loader check, SECONDARY SLAVE: bytecount = ffff", 0), 0u) << report;
    EXPECT_NE(report.find("\r\n4 PRIMARY SLAVE: packet device \"QZ-4800A ATAPI CD-ROM\""), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), std::count(report.begin(), report.end(), '\r')) << report;
}

TEST_F(Qzsim, AnOutputFileThatCannotBeCreatedStopsTheRunFirst) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    const Outcome o = run({"--instant", "--trace", "trace.txt", "--screen", "no/such/dir/screen.txt", "fw"});
    EXPECT_EQ(o.exitCode, 73) << describe(o);
    EXPECT_NE(o.err.find("no/such/dir/screen.txt"), std::string::npos) << o.err;
    EXPECT_EQ(readFile(dir / "trace.txt"), "") << "nothing ran";
}

// In a terminal the run is shown live: played on a model terminal, what
// qzsim sent shows the very screen it wrote to --screen and --attributes,
// and the terminal is handed back with the prompt below the message box.
// So it does when the program ends before its screen phase, on a screen in
// the start-up colours with the program's message on it.
TEST_F(Qzsim, InATerminalTheLiveScreenIsTheSimulatedScreen) {
    ASSERT_EQ(run({"--make-image", "fw", "--revision", "2.10"}).exitCode, 0);
    struct Case {
        std::vector<std::string> words;
        int exitCode;
    };
    const Case cases[] = {
        {{"--fault", "verify-identify", "fw"}, 6},
        {{"--start-attribute", "1f"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"--instant", "--screen", "screen.txt", "--attributes", "attributes.txt",
                                       "--stats", "stats.txt"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const std::string what = c.words.front();
        const PtyOutcome o = runOnPty(words);
        ASSERT_EQ(o.exitCode, c.exitCode) << what << "\n" << o.terminal;
        // As sent, and as a console that turns each line feed into a
        // carriage return and a line feed passes it on.
        const std::string carriageAdded = test::throughCarriageAddingConsole(o.terminal);
        EXPECT_GT(carriageAdded.size(), o.terminal.size()) << what << ": the screen moves down by line feeds";
        for (const std::string* bytes : {&o.terminal, &carriageAdded}) {
            const std::string how = what + (bytes == &o.terminal ? "" : " through a carriage-adding console");
            linux_host::test::TerminalModel terminal(80, 25);
            terminal.play(*bytes);
            EXPECT_TRUE(terminal.errors().empty()) << how << ": " << terminal.errors().front();
            expectShows(terminal, how);
            EXPECT_EQ(terminal.cursorY(), 24) << how << ": the prompt goes below the message box";
            EXPECT_EQ(terminal.cursorX(), 1) << how;
            EXPECT_TRUE(terminal.cursorVisible()) << how;
        }
        EXPECT_EQ(o.after.c_lflag, o.before.c_lflag) << what << ": echo and line editing are given back";
        EXPECT_EQ(o.after.c_iflag, o.before.c_iflag) << what;
        EXPECT_EQ(o.after.c_oflag, o.before.c_oflag) << what;
        const std::string stats = readFile(dir / "stats.txt");
        EXPECT_NE(stats.find("terminal_bytes " + std::to_string(o.terminal.size()) + "\n"), std::string::npos)
            << what << ": qzsim counts every byte it sends\n" << stats << "received " << o.terminal.size();
    }
}

// Ctrl-C typed during a live run, once the block has gone to the drive:
// with the terminal handed back, qzsim says where the run stood, as qzload
// does.
TEST_F(Qzsim, CtrlCInALiveRunSaysWhereTheRunStood) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    PtySetting setting;
    setting.typeAfter = "CheckSum Code";
    setting.keys = "\x03";
    const PtyOutcome o = runOnPty({"--speed", "4", "--flash-seconds", "60", "fw"}, setting);
    EXPECT_EQ(o.exitCode, 128 + SIGINT) << o.terminal;
    const std::string said = "qzsim: stopped after the firmware block: the drive may still be programming\r\n";
    const std::size_t at = o.terminal.rfind(said);
    ASSERT_NE(at, std::string::npos) << o.terminal;
    EXPECT_EQ(o.terminal.find("\x1b[", at), std::string::npos) << "said after the screen is handed back";
    EXPECT_TRUE(o.terminal.size() > at + said.size() && o.terminal.back() == '\n') << o.terminal.substr(at);
}

// --info in a terminal: the report as plain lines, and the question's
// answer from the keyboard, as the Linux qzinfo takes it; /C and the Linux
// spelling --confirm alike.
TEST_F(Qzsim, InfoInATerminalReadsTheAnswerFromTheKeyboard) {
    struct Case {
        std::vector<std::string> words;
        std::string keys;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"/C"}, "\r", 0, "Enter flashes PRIMARY MASTER \"QZ-4800A ATAPI CD-ROM\" (revision \"1.10\")."},
        {{"--confirm"}, "\x1b", 10, "Stopped, nothing flashed."},
        {{"--conf"}, "x\r", 0, "Enter flashes"},  // another key is no answer
        {{"/C"}, "\x03", 128 + SIGINT, "Enter flashes"},  // Ctrl-C ends the wait
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"--instant", "--info"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        PtySetting setting;
        setting.typeAfter = "Esc stops.";
        setting.keys = c.keys;
        const PtyOutcome o = runOnPty(words, setting);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.words[0] << "\n" << o.terminal;
        EXPECT_NE(o.terminal.find(c.says), std::string::npos) << c.words[0] << "\n" << o.terminal;
        EXPECT_EQ(o.terminal.find("No key can be read"), std::string::npos) << c.words[0];
        EXPECT_EQ(o.terminal.find("\x1b["), std::string::npos) << c.words[0] << ": plain lines, no screen";
        EXPECT_EQ(o.after.c_lflag, o.before.c_lflag) << c.words[0] << ": echo and line editing are given back";
    }
}

// A terminal the live screen cannot use is refused before anything runs,
// with what to change, or --headless.
TEST_F(Qzsim, ATerminalTheLiveScreenCannotUseIsRefused) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    struct Case {
        const char* what;
        PtySetting setting;
        const char* says;
    } cases[] = {
        {"60x20", {60, 20}, "qzsim: the terminal is 60x20; the screen needs at least\r\n  80x25\r\n"},
        {"TERM=dumb", {80, 25, "dumb"}, "qzsim: the terminal cannot move the cursor (TERM=dumb)\r\n"},
        {"no TERM", {80, 25, nullptr}, "qzsim: TERM is not set"},
    };
    for (const Case& c : cases) {
        const PtyOutcome o = runOnPty({"--instant", "--trace", "trace.txt", "fw"}, c.setting);
        EXPECT_EQ(o.exitCode, 9) << c.what << "\n" << o.terminal;
        EXPECT_NE(o.terminal.find(c.says), std::string::npos) << c.what << "\n" << o.terminal;
        EXPECT_NE(o.terminal.find("qzsim: or run it without the live screen: --headless\r\n"), std::string::npos)
            << c.what << "\n" << o.terminal;
        EXPECT_FALSE(fs::exists(dir / "trace.txt")) << c.what << ": nothing ran";
        for (std::size_t from = 0, end; (end = o.terminal.find("\r\n", from)) != std::string::npos; from = end + 2)
            EXPECT_LT(end - from, static_cast<std::size_t>(c.setting.columns)) << c.what << ": a row wider than the terminal";
        // Without the live screen the same terminal runs it.
        const PtyOutcome headless = runOnPty({"--instant", "--headless", "fw"}, c.setting);
        EXPECT_EQ(headless.exitCode, 0) << c.what << "\n" << headless.terminal;
    }
}

// A terminal whose locale is code page 866 gets the box lines as that
// page's bytes, which are 437's, and no UTF-8.
TEST_F(Qzsim, ACodePageTerminalGetsItsOwnBytes) {
    ASSERT_EQ(run({"--make-image", "fw"}).exitCode, 0);
    PtySetting setting;
    setting.locale = "ru_RU.CP866";
    const PtyOutcome o = runOnPty({"--instant", "fw"}, setting);
    ASSERT_EQ(o.exitCode, 0) << o.terminal;
    EXPECT_NE(o.terminal.find("\xCD\xCD\xCD"), std::string::npos) << "the message box's double line";
    EXPECT_EQ(o.terminal.find("\xE2\x95"), std::string::npos) << "no UTF-8 box line";
}

TEST_F(Qzsim, StatsCountTheDataWords) {
    const Outcome o = runWithFiles({"--headless", "--stats", "stats.txt", "fw"});
    ASSERT_EQ(o.exitCode, 0) << describe(o);
    const std::string stats = readFile(dir / "stats.txt");
    EXPECT_NE(stats.find("data_words 26624\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("terminal_bytes 0\n"), std::string::npos) << "headless: nothing shown\n" << stats;
    EXPECT_NE(stats.find("data_us_per_word "), std::string::npos) << stats;
}

TEST_F(Qzsim, HelpAndVersionGoToStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: qzsim [options] NAME\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("  verify-identify "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    ASSERT_EQ(version.out.rfind("qzsim ", 0), 0u) << version.out;
    ASSERT_EQ(version.out.back(), '\n') << version.out;
    std::istringstream number(version.out.substr(6, version.out.size() - 7));
    std::vector<std::string> parts;
    for (std::string part; std::getline(number, part, '.');) parts.push_back(part);
    EXPECT_EQ(parts.size(), 3u) << version.out;
    for (const std::string& part : parts) EXPECT_TRUE(isDecimal(part)) << version.out;
}

// The built Linux qzinfo, for the command lines that end before any port
// is asked for: they must work for every user on every kernel, and write
// where a script expects them.
// Standard input from /dev/null and no controlling terminal (setsid), so
// that nothing can wait for a key.
Outcome runQzinfo(const std::string& arguments) {
    const fs::path dir = fs::temp_directory_path() / ("qzinfo-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = "setsid " QZ_BUILD_DIR "/src/platform/linux/qzinfo " + arguments + " </dev/null >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
    const int status = std::system(command.c_str());
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = readFile(dir / "out");
    o.err = readFile(dir / "err");
    fs::remove_all(dir);
    return o;
}

TEST(QzinfoProgram, CommandLinesThatEndBeforeThePorts) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* out;  // how standard output begins
        const char* err;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\nShows what answers", ""},
        {"--version", 0, "qzinfo 1.0.0\n", ""},
        {"--confirm --bogus", 2, "", "qzinfo: stray argument: \"--bogus\"\nUsage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n"},
        {"/C", 2, "", "qzinfo: stray argument: \"/C\"\nUsage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runQzinfo(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.out.substr(0, std::string(c.out).size()), c.out);
        if (c.out[0] == '\0') {
            EXPECT_EQ(o.out, "");
        }
        EXPECT_EQ(o.err, c.err);
    }
}

// The refusal of the ports on this host, which must grant none: the
// flasher's line, signed by qzinfo, in rows that fit the console, as on a
// boot medium where qzinfo meets it first.
TEST(QzinfoProgram, ThePortsRefusedInRowsThatFitTheConsole) {
    std::string expected = linux_host::notRootMessage("qzinfo");
    if (geteuid() == 0) {
        if (ioperm(0x1F0, 8, 1) == 0) {
            ioperm(0x1F0, 8, 0);
            GTEST_SKIP() << "this kernel grants port access: qzinfo would reach real hardware";
        }
        const int refused = errno;
        std::ifstream file("/proc/ioports");
        const std::string ioports((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const linux_host::IdePortClaims claims = linux_host::findDriversOnIdePorts(ioports);
        expected = claims.any() ? linux_host::driverHoldsMessage("qzinfo", claims)
                                : linux_host::kernelRefusesMessage("qzinfo", refused);
    }
    const Outcome o = runQzinfo("--confirm");
    EXPECT_EQ(o.exitCode, 5);
    EXPECT_EQ(o.out, "");
    std::istringstream rows(o.err);
    std::string line;
    for (std::string row; std::getline(rows, row);) {
        EXPECT_LT(row.size(), 80u) << row;
        if (line.empty()) line = row;
        else if (row.rfind("  ", 0) == 0) line += " " + row.substr(2);
        else ADD_FAILURE() << "a second line: " << row;
    }
    EXPECT_EQ(line, expected);
}

}  // namespace
}  // namespace qz::test
