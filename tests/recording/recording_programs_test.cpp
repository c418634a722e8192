// --record and --replay as the built programs take them: a recording made
// by qzsim replays to the same screen, a changed one ends with exit code 12
// and the report, and a file that cannot be made or read stops the program
// before anything runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <algorithm>

namespace qz::test {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordingPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qz-record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // In the directory, without a terminal, standard input empty.
    Ran run(const std::string& program, const std::string& words) {
        const std::string command = "cd '" + dir.string() + "' && setsid " + program + " " + words +
                                    " </dev/null >.out 2>.err";
        const int status = std::system(command.c_str());
        Ran ran;
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ran.out = readText(dir / ".out");
        ran.err = readText(dir / ".err");
        return ran;
    }
    Ran qzsim(const std::string& words) { return run(QZ_BUILD_DIR "/tools/qzsim/qzsim", words); }

    fs::path dir;
};

TEST_F(RecordingPrograms, QzsimReplaysItsRecordingToTheSameScreen) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    for (const char* fault : {"none", "verify", "timeout", "slow-reset"}) {
        fs::remove(dir / "run.rec");
        fs::remove(dir / "again.rec");
        const Ran recorded =
            qzsim(std::string("--instant --headless --fault ") + fault + " --record run.rec --screen first.txt fw");
        const Ran replayed = qzsim("--headless --replay run.rec --record again.rec --screen second.txt");
        EXPECT_EQ(replayed.code, recorded.code) << fault << "\n" << replayed.err;
        EXPECT_EQ(replayed.err, recorded.err) << fault;
        EXPECT_EQ(readText(dir / "second.txt"), readText(dir / "first.txt")) << fault;
        const Ran compared = run("bash -c", "\"diff <(cut -d' ' -f2- run.rec) <(cut -d' ' -f2- again.rec)\"");
        EXPECT_EQ(compared.code, 0) << fault << "\n" << compared.out.substr(0, 2000);
    }
}

TEST_F(RecordingPrograms, QzsimReplaysAQzinfoRecording) {
    const Ran recorded = qzsim("--info --device secondary-master:cdrom --record info.rec");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const Ran replayed = qzsim("--replay info.rec");
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_NE(readText(dir / "info.rec").find("program qzinfo "), std::string::npos);
}

TEST_F(RecordingPrograms, AChangedRecordingEndsWithTwelveAndTheReport) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    ASSERT_EQ(qzsim("--instant --headless --record run.rec fw").code, 0);
    // The download command's opcode, as another program version might send.
    ASSERT_EQ(run("sed -i", "'s/ out8 1f7 35$/ out8 1f7 36/' run.rec").code, 0);
    const Ran replayed = qzsim("--headless --replay run.rec fw");
    EXPECT_EQ(replayed.code, 12);
    EXPECT_NE(replayed.err.find("qzsim: the replay parts from run.rec at line "), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim:   recorded:    out8 1f7 36\n"), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim:   the program: out8 1f7 35\n"), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim: exit code 12"), std::string::npos) << replayed.err;
}

TEST_F(RecordingPrograms, AnotherImageIsSaidAndPartsAtTheBlock) {
    ASSERT_EQ(qzsim("--make-image fw --revision 2.10").code, 0);
    ASSERT_EQ(qzsim("--instant --headless --record run.rec fw").code, 0);
    fs::remove(dir / "FW.QZF");
    ASSERT_EQ(qzsim("--make-image fw --revision 2.20").code, 0);
    const Ran replayed = qzsim("--headless --replay run.rec");
    EXPECT_EQ(replayed.code, 12);
    EXPECT_NE(replayed.err.find("qzsim: the recording's image is FW.QZF 61440 "), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("(other words: is it the same image?)"), std::string::npos) << replayed.err;
}

TEST_F(RecordingPrograms, ABadReplayOrRecordingStopsBeforeAnythingRuns) {
    std::ofstream(dir / "damaged.rec") << "qzrecord 1\nprogram qzload 1.0.0 linux\n0 in8 1f7 zz\n";
    std::ofstream(dir / "kept.rec") << "precious\n";
    // Its image is not in the directory.
    std::ofstream(dir / "imaged.rec") << "qzrecord 1\nprogram qzload 1.0.0 dos simulated\narguments fw\n"
                                         "image FW.QZF 61440 ab62\n0 access 0\n";
    struct Case {
        std::string words;
        int code;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"--replay damaged.rec fw", 65, "qzsim: damaged.rec:3: 'zz' is not a byte"},
        {"--replay imaged.rec", 65,
         "qzsim: imaged.rec needs the image FW.QZF (61440 bytes, checksum code ab62),\n"
         "qzsim: and FW.QZF cannot be opened: nothing ran\n"},
        {"--replay missing.rec fw", 65, "qzsim: cannot read missing.rec: No such file or directory"},
        {"--replay damaged.rec --fault verify fw", 64, "leave out --fault"},
        {"--replay damaged.rec --esc-at 5 fw", 64, "leave out --esc-at"},
        {"--instant --record kept.rec fw", 73, "kept.rec exists: a recording never replaces a file"},
        {"--instant --record no/such/dir.rec fw", 73, "cannot create no/such/dir.rec"},
        {"--instant --record made.rec --screen no/such/screen.txt fw", 73, "cannot write no/such/screen.txt"},
    };
    for (const Case& c : cases) {
        const Ran ran = qzsim(c.words);
        EXPECT_EQ(ran.code, c.code) << c.words << "\n" << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << c.words << "\n" << ran.err;
    }
    EXPECT_EQ(readText(dir / "kept.rec"), "precious\n");
    EXPECT_FALSE(fs::exists(dir / "made.rec")) << "a run that never started left its recording";
}

TEST_F(RecordingPrograms, TheLinuxProgramsRefuseAFileTheyCannotCreateBeforeThePorts) {
    std::ofstream(dir / "kept.rec") << "precious\n";
    struct Case {
        std::string program;
        std::string words;
        int code;
        std::string said;
    };
    const std::string qzload = QZ_BUILD_DIR "/src/platform/linux/qzload";
    const std::string qzinfo = QZ_BUILD_DIR "/src/platform/linux/qzinfo";
    const std::vector<Case> cases = {
        {qzload, "--record kept.rec fw", 7, "qzload: kept.rec exists: a recording never replaces a file\n"
                                            "qzload: nothing was done: no port was touched\n"},
        {qzload, "fw --record=no/dir/r.rec", 7, "qzload: cannot create no/dir/r.rec: No such file or directory\n"},
        {qzload, "fw --record", 2, "qzload: --record needs a file name\n"},
        {qzinfo, "--record kept.rec", 7, "qzinfo: kept.rec exists: a recording never replaces a file\n"},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.program, c.words);
        EXPECT_EQ(ran.code, c.code) << c.words << "\n" << ran.err;
        EXPECT_EQ(ran.err.substr(0, c.said.size()), c.said) << c.words;
        EXPECT_EQ(ran.err.find("port access"), std::string::npos) << "the ports were asked for\n" << ran.err;
    }
    EXPECT_EQ(readText(dir / "kept.rec"), "precious\n");
}

// The drive a run was told to take no other than is kept in the header,
// and a replay compares with it as the run did; qzinfo's drive file is
// written by the run and not by its replay.
TEST_F(RecordingPrograms, AReplayComparesWithTheConfirmedDriveOfTheRun) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    ASSERT_EQ(qzsim("--instant --headless --record run.rec fw").code, 0);
    const std::string recorded = readText(dir / "run.rec");
    const std::size_t afterArguments = recorded.find('\n', recorded.find("\narguments ") + 1) + 1;
    const auto withConfirmed = [&](const char* drive) {
        std::ofstream(dir / "confirmed.rec")
            << recorded.substr(0, afterArguments) << "confirmed " << drive << "\n" << recorded.substr(afterArguments);
        return qzsim("--headless --replay confirmed.rec");
    };
    EXPECT_EQ(withConfirmed("01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017").code, 0);
    const Ran other = withConfirmed("01F0M:QZ-4800A_ATAPI_CD-ROM:ANOTHER");
    EXPECT_EQ(other.code, 12);
    EXPECT_NE(other.err.find("the program ended: end 11 "), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("Not Confirmed CD-ROM Drive"), std::string::npos) << other.err;

    ASSERT_EQ(qzsim("--info --instant --enter-at 5000 --record info.rec /C /D DRIVE.BAT").code, 0);
    EXPECT_EQ(readText(dir / "DRIVE.BAT"), "SET QZDRIVE=01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017\r\n");
    const Ran replayed = qzsim("--replay info.rec");
    EXPECT_EQ(replayed.code, 0) << replayed.err;
}

// --- recordings of the emulated PC's own devices ------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The entries' lines without their times.
std::vector<std::string> untimedEntries(const std::string& recording) {
    std::vector<std::string> entries;
    for (const std::string& line : linesOf(recording))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') entries.push_back(line.substr(line.find(' ') + 1));
    return entries;
}

int rowOfMessageBox(const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find("\u2550 Message \u2550") != std::string::npos) return static_cast<int>(i);
    return -1;
}

// The exit code of the recording's end entry.
// An end that today's rule made from a run that the recording ends with
// `older`: the same end; or, where the recording was made before ends kept
// the rows of what the run showed (and qzinfo's last row for its whole
// last line), the same code, the rows, the message ending in the older one.
::testing::AssertionResult endsAsRecorded(const std::string& today, const std::string& older) {
    if (today == older) return ::testing::AssertionSuccess();
    const std::size_t code = older.find(' ', 4);
    const std::string message = code == std::string::npos ? "" : older.substr(code + 1);
    const std::string head = older.substr(0, code) + " shown:";
    const std::size_t rows = today.find(' ', head.size());
    const std::string todayMessage = rows == std::string::npos ? "" : today.substr(rows + 1);
    if (today.rfind(head, 0) == 0 && todayMessage.size() >= message.size() &&
        todayMessage.compare(todayMessage.size() - message.size(), message.size(), message) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "today's end '" << today << "' for the older '" << older << "'";
}

int recordedExit(const std::string& recording) {
    const std::size_t end = recording.rfind(" end ");
    return end == std::string::npos ? -1 : std::atoi(recording.c_str() + end + 5);
}

// The recordings tests/qemu/run_tests.sh made in the emulator against its
// own IDE devices, beside what the guest's console showed: replayed here,
// each must end with the guest's exit code, on the guest's screen (the
// flasher's rows above what was written after it; qzinfo's lines as the
// console showed them), without parting from the recording, and recorded
// again as it replays, with the same entries.
TEST_F(RecordingPrograms, EmulatorRecordingsReplayToTheGuestsScreen) {
    const fs::path fixtures = fs::path(QZ_FIXTURES_DIR) / "recordings";
    // The guest's image, as tests/qemu/build_initramfs.sh makes it.
    std::string image;
    while (image.size() < 61440) image += "QZ emulator test image\n";
    std::ofstream(dir / "FW.QZF", std::ios::binary) << image.substr(0, 61440);
    int replayed = 0;
    for (const auto& item : fs::directory_iterator(fixtures)) {
        if (item.path().extension() != ".rec") continue;
        const std::string name = item.path().stem().string();
        const std::string recording = readText(item.path());
        const bool info = recording.find("\nprogram qzinfo ") != std::string::npos;
        fs::remove(dir / "again.rec");
        const Ran ran =
            qzsim("--headless --replay '" + item.path().string() + "' --screen replay.screen --record again.rec");
        ++replayed;
        // Recorded again as it replays, the run makes the same entries, and
        // the same end by today's rule.
        std::vector<std::string> again = untimedEntries(readText(dir / "again.rec"));
        std::vector<std::string> recorded = untimedEntries(recording);
        ASSERT_FALSE(recorded.empty()) << name;
        // A run refused the ports keeps no recording today.
        if (recorded.front() != "access 0") {
            EXPECT_FALSE(fs::exists(dir / "again.rec")) << name;
            again = recorded;
        }
        ASSERT_FALSE(again.empty()) << name;
        EXPECT_TRUE(endsAsRecorded(again.back(), recorded.back())) << name;
        again.pop_back();
        recorded.pop_back();
        EXPECT_EQ(again, recorded) << name;
        EXPECT_EQ(ran.code, recordedExit(recording)) << name << "\n" << ran.err;
        EXPECT_EQ(ran.err.find("qzsim: the replay "), std::string::npos) << name << "\n" << ran.err;
        if (info) {
            const std::vector<std::string> out = linesOf(ran.out);
            std::vector<std::string> console = linesOf(readText(fixtures / (name + ".console")));
            console.resize(std::min(console.size(), out.size()));
            EXPECT_EQ(out, console) << name;
            continue;
        }
        const std::vector<std::string> screen = linesOf(readText(dir / "replay.screen"));
        const std::vector<std::string> guest = linesOf(readText(fixtures / (name + ".screen")));
        const int box = rowOfMessageBox(screen);
        if (box < 0) {
            for (const std::string& row : screen) EXPECT_EQ(row, "") << name << ": a screen without its message box";
            continue;
        }
        const int shift = box - rowOfMessageBox(guest);
        ASSERT_GE(shift, 0) << name;
        for (int y = shift; y < 23; ++y) {
            ASSERT_LT(static_cast<std::size_t>(y - shift), guest.size()) << name;
            EXPECT_EQ(screen[static_cast<std::size_t>(y)], guest[static_cast<std::size_t>(y - shift)])
                << name << ", the program's row " << y + 1;
        }
    }
    EXPECT_GE(replayed, 5) << "the recordings are missing from " << fixtures;
}

// --- the ends of recordings ----------------------------------------------------

// An edited read value that changes only what the screen shows (the
// drive's error code 44, verify error, made 22, erasing error) parts at
// the end, which names the first row that differs.
TEST_F(RecordingPrograms, AChangedScreenPartsAtTheEndNamingItsRow) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    ASSERT_EQ(qzsim("--instant --headless --fault verify --record run.rec fw").code, 8);
    std::string text = readText(dir / "run.rec");
    const std::size_t code = text.rfind(" in8 1f4 44\n");
    ASSERT_NE(code, std::string::npos) << text.substr(text.size() - 400);
    text.replace(code, 11, " in8 1f4 22");
    std::ofstream(dir / "edited.rec", std::ios::binary) << text;
    const Ran replayed = qzsim("--headless --replay edited.rec --screen edited.txt");
    EXPECT_EQ(replayed.code, 12) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim:   the program: the same end, but what it showed differs, first at row 20\n"),
              std::string::npos)
        << replayed.err;
    EXPECT_NE(readText(dir / "edited.txt").find("erasing  error"), std::string::npos);
}

// The end entry says what ended the run by one rule: the message box's
// text for the flasher; qzinfo's last line whole, never a row of it (the
// question after Enter); each with the rows of what the run showed, and
// each replays.
TEST_F(RecordingPrograms, TheEndSaysWhatEndedTheRun) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    struct Case {
        std::string words;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--instant --headless --fault verify fw", 8, "No Update QZ CD-ROM Drive -- Error3"},
        {"--info --instant --headless", 0, "QZLOAD takes PRIMARY MASTER and shows model \"QZ-4800A ATAPI CD-\" revision \"1.10\""},
        {"--info --instant --headless --confirm --enter-at 5000", 0,
         "Enter flashes PRIMARY MASTER \"QZ-4800A ATAPI CD-ROM\" (revision \"1.10\"). Esc stops."},
        {"--info --instant --headless --confirm --esc-at 5000", 10, "Stopped, nothing flashed."},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "run.rec");
        ASSERT_EQ(qzsim(c.words + " --record run.rec").code, c.code) << c.words;
        const std::vector<std::string> entries = untimedEntries(readText(dir / "run.rec"));
        ASSERT_FALSE(entries.empty()) << c.words;
        const std::string& end = entries.back();
        const std::string head = "end " + std::to_string(c.code) + " shown:";
        EXPECT_EQ(end.rfind(head, 0), 0u) << end;
        EXPECT_TRUE(end.ends_with(" " + c.message)) << end;
        const Ran replayed = qzsim("--headless --replay run.rec");
        EXPECT_EQ(replayed.code, c.code) << c.words << "\n" << replayed.err;
    }
}

// A run refused before it is granted the ports, by its own checks or by
// the machine, touched nothing and leaves no recording behind.
TEST_F(RecordingPrograms, ARunRefusedBeforeThePortsLeavesNoRecording) {
    const std::string qzload = QZ_BUILD_DIR "/src/platform/linux/qzload";
    const std::string qzinfo = QZ_BUILD_DIR "/src/platform/linux/qzinfo";
    const std::string qzsimPath = QZ_BUILD_DIR "/tools/qzsim/qzsim";
    struct Case {
        std::string program;
        std::string words;
        int code;
    };
    const std::vector<Case> refused = {
        {qzload, "--record new.rec", 2},                  // no NAME
        {qzload, "--record new.rec fw", 4},               // no FW.QZF
        {qzinfo, "--record new.rec --bogus", 2},
        {qzsimPath, "--headless --record new.rec", 2},
        {qzsimPath, "--headless --record new.rec longername", 3},
        // Here no port access is granted (no root, or a kernel without it).
        {qzinfo, "--record new.rec", 5},
        {qzload, "--record new.rec fw", 5},
    };
    for (const Case& c : refused) {
        if (c.code == 5) {
            ASSERT_EQ(qzsim("--make-image fw --force").code, 0);
        }
        EXPECT_EQ(run(c.program, c.words).code, c.code) << c.words;
        EXPECT_FALSE(fs::exists(dir / "new.rec")) << c.program << " " << c.words;
        fs::remove(dir / "new.rec");
    }
}

// A disk that takes only part of the recording: the run goes on to its own
// end, which is said with the recording's failure (exit code 74), and the
// file ends at a whole line. A file size limit stands for the full disk.
TEST_F(RecordingPrograms, AFullDiskCutsTheRecordingAtALineAndTheRunsResultIsSaid) {
    ASSERT_EQ(qzsim("--make-image fw").code, 0);
    const Ran ran = run("bash -c", "\"trap '' XFSZ; ulimit -f 8; exec " QZ_BUILD_DIR
                                   "/tools/qzsim/qzsim --instant --headless --fault verify --record run.rec fw\"");
    EXPECT_EQ(ran.code, 74) << ran.err;
    EXPECT_EQ(ran.err,
              "qzsim: the recording run.rec is incomplete: File too large\n"
              "qzsim: it stops at its last whole line; the run went on to its own end:\n"
              "qzsim: exit code 8: No Update QZ CD-ROM Drive -- Error3\n");
    const std::string text = readText(dir / "run.rec");
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), 8192u);
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : linesOf(text)) EXPECT_EQ(line.find(" end "), std::string::npos) << line;
}

}  // namespace
}  // namespace qz::test
