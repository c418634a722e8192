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

// Result of one shell command. The code stays -1 unless the process exited by itself, so a run
// that ended another way can't pass for an expected exit code.
struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads in binary so that line ends such as "\r\n" are compared byte for byte. A file that can't
// be opened gives an empty string, the same as an empty file.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordingPrograms : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name over the six X's in place, hence the writable pattern.data().
    // Each test gets its own new directory, and dir is set only once that has worked.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qz-record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // In the directory, without a terminal, standard input empty.
    Ran run(const std::string& program, const std::string& words) {
        // The shell reads words as it stands, so callers quote what needs quoting, and relative
        // file names resolve inside dir. setsid starts the program in a new session, which has no
        // controlling terminal. The redirections overwrite .out and .err on every call, so they
        // hold only the latest run.
        const std::string command = "cd '" + dir.string() + "' && setsid " + program + " " + words +
                                    " </dev/null >.out 2>.err";
        // std::system returns a wait status, not an exit code, so WEXITSTATUS has meaning only
        // after WIFEXITED has said yes.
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
        // --record refuses a file that exists, so without these two removals the second fault's
        // runs would stop instead of recording.
        fs::remove(dir / "run.rec");
        fs::remove(dir / "again.rec");
        const Ran recorded =
            qzsim(std::string("--instant --headless --fault ") + fault + " --record run.rec --screen first.txt fw");
        // Neither the fault nor the image is named again: the replay has to take both from
        // run.rec. The exit code is compared with the recorded run's and not with 0, so a fault
        // may end the run in failure.
        const Ran replayed = qzsim("--headless --replay run.rec --record again.rec --screen second.txt");
        EXPECT_EQ(replayed.code, recorded.code) << fault << "\n" << replayed.err;
        EXPECT_EQ(replayed.err, recorded.err) << fault;
        EXPECT_EQ(readText(dir / "second.txt"), readText(dir / "first.txt")) << fault;
        // The <( ) form needs bash, which is why this doesn't rely on the plain shell. cut drops
        // the first word of each line, which in an entry is its time: "0 in8 1f7 50" becomes "in8
        // 1f7 50". Header lines lose their keyword but their values are still compared.
        const Ran compared = run("bash -c", "\"diff <(cut -d' ' -f2- run.rec) <(cut -d' ' -f2- again.rec)\"");
        EXPECT_EQ(compared.code, 0) << fault << "\n" << compared.out.substr(0, 2000);
    }
}

TEST_F(RecordingPrograms, QzsimReplaysAQzinfoRecording) {
    const Ran recorded = qzsim("--info --device secondary-master:cdrom --record info.rec");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    // --info is left out here: the recording's program line, checked below, is what tells the
    // replay which program to run.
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
    // sed also succeeds when it matches nothing, so it is this replay's exit code and report that
    // prove the entry was changed.
    const Ran replayed = qzsim("--headless --replay run.rec fw");
    EXPECT_EQ(replayed.code, 12);
    EXPECT_NE(replayed.err.find("qzsim: the replay parts from run.rec at line "), std::string::npos) << replayed.err;
    // "recorded" shows the edited value from the file and "the program" the value the running code
    // really sent, so swapped labels would fail here.
    EXPECT_NE(replayed.err.find("qzsim:   recorded:    out8 1f7 36\n"), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim:   the program: out8 1f7 35\n"), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("qzsim: exit code 12"), std::string::npos) << replayed.err;
}

TEST_F(RecordingPrograms, AnotherImageIsSaidAndPartsAtTheBlock) {
    ASSERT_EQ(qzsim("--make-image fw --revision 2.10").code, 0);
    ASSERT_EQ(qzsim("--instant --headless --record run.rec fw").code, 0);
    fs::remove(dir / "FW.QZF");
    ASSERT_EQ(qzsim("--make-image fw --revision 2.20").code, 0);
    // The image now in the directory has the recorded name but another revision. The replay still
    // starts, names the recorded image, and parts only where the data words differ.
    const Ran replayed = qzsim("--headless --replay run.rec");
    EXPECT_EQ(replayed.code, 12);
    EXPECT_NE(replayed.err.find("qzsim: the recording's image is FW.QZF 61440 "), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("(other words: is it the same image?)"), std::string::npos) << replayed.err;
}

TEST_F(RecordingPrograms, ABadReplayOrRecordingStopsBeforeAnythingRuns) {
    // The header is well formed and the third line holds the bad value, which is why the expected
    // message says damaged.rec:3.
    std::ofstream(dir / "damaged.rec") << "qzrecord 1\nprogram qzload 1.0.0 linux\n0 in8 1f7 zz\n";
    std::ofstream(dir / "kept.rec") << "precious\n";
    struct Case {
        std::string words;
        int code;
        std::string said;
    };
    // The codes follow the sysexits convention: 65 for a replay file that can't be read or parsed,
    // 64 for options that don't go with --replay, 73 for an output file that can't be created. The
    // text in said may stand anywhere in standard error.
    const std::vector<Case> cases = {
        {"--replay damaged.rec fw", 65, "qzsim: damaged.rec:3: 'zz' is not a byte"},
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
    // In the last case the recording could be created but the screen file could not, so made.rec
    // must not be left behind.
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
    // These programs have their own codes: 7 when the recording can't be created, 2 when the
    // option lacks its file name. The cases cover "--record name", "--record=name", and the option
    // before and after the image name.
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
        // Standard error must begin with the expected text, so no other output may come before the
        // refusal. Output shorter than the text fails too.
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
    // The inner + 1 steps past the newline that opens the match, or the outer find would stop at
    // that same newline. In "ab\narguments fw\nrest" the match is at 2, the search starts at 3 and
    // finds 15, and the result is 16, the start of "rest".
    const std::size_t afterArguments = recorded.find('\n', recorded.find("\narguments ") + 1) + 1;
    // Writes the recording again with a confirmed line put in straight after the arguments line.
    // The stream is a temporary, so the file is flushed and closed before the replay opens it.
    const auto withConfirmed = [&](const char* drive) {
        std::ofstream(dir / "confirmed.rec")
            << recorded.substr(0, afterArguments) << "confirmed " << drive << "\n" << recorded.substr(afterArguments);
        return qzsim("--headless --replay confirmed.rec");
    };
    EXPECT_EQ(withConfirmed("01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017").code, 0);
    // Only the last part of the drive's name differs, and that is enough for the program to end
    // with 11 where the recording goes on, so the replay itself ends with 12.
    const Ran other = withConfirmed("01F0M:QZ-4800A_ATAPI_CD-ROM:ANOTHER");
    EXPECT_EQ(other.code, 12);
    EXPECT_NE(other.err.find("end 11 Not Confirmed CD-ROM Drive"), std::string::npos) << other.err;

    ASSERT_EQ(qzsim("--info --instant --enter-at 5000 --record info.rec /C /D DRIVE.BAT").code, 0);
    // The value after "QZDRIVE=" is the same text that the confirmed line above was accepted with.
    EXPECT_EQ(readText(dir / "DRIVE.BAT"), "SET QZDRIVE=01F0M:QZ-4800A_ATAPI_CD-ROM:QZ00000000017\r\n");
    const Ran replayed = qzsim("--replay info.rec");
    EXPECT_EQ(replayed.code, 0) << replayed.err;
}

// --- recordings of the emulated PC's own devices ------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Trailing spaces go, so padded and unpadded rows compare equal. Blank rows stay as empty
    // strings, which keeps a line's index equal to its row on the screen.
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The entries' lines without their times.
std::vector<std::string> untimedEntries(const std::string& recording) {
    std::vector<std::string> entries;
    // Entries start with a digit, their time, and header lines don't, so the header is left out of
    // the comparison.
    for (const std::string& line : linesOf(recording))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') entries.push_back(line.substr(line.find(' ') + 1));
    return entries;
}

// Finds the first row with the message box's title in its double-line frame, or -1 if there is
// none. The test uses this row to line up two screens.
int rowOfMessageBox(const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find("\u2550 Message \u2550") != std::string::npos) return static_cast<int>(i);
    return -1;
}

// The exit code of the recording's end entry.
int recordedExit(const std::string& recording) {
    // Searches from the back for the last end entry. The 5 is the length of " end ", and atoi
    // stops after the digits: " end 11 Not Confirmed" gives 11.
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
    // The 23-byte line is repeated 2672 times, making 61456 bytes, so the last 16 are cut to reach
    // exactly 61440.
    std::ofstream(dir / "FW.QZF", std::ios::binary) << image.substr(0, 61440);
    int replayed = 0;
    for (const auto& item : fs::directory_iterator(fixtures)) {
        if (item.path().extension() != ".rec") continue;
        const std::string name = item.path().stem().string();
        const std::string recording = readText(item.path());
        const bool info = recording.find("\nprogram qzinfo ") != std::string::npos;
        // Every recording in the loop writes to the same name, and --record won't replace a file.
        fs::remove(dir / "again.rec");
        const Ran ran =
            qzsim("--headless --replay '" + item.path().string() + "' --screen replay.screen --record again.rec");
        ++replayed;
        // Recorded again as it replays, the run makes the same entries.
        EXPECT_EQ(untimedEntries(readText(dir / "again.rec")), untimedEntries(recording)) << name;
        EXPECT_EQ(ran.code, recordedExit(recording)) << name << "\n" << ran.err;
        EXPECT_EQ(ran.err.find("qzsim: the replay "), std::string::npos) << name << "\n" << ran.err;
        if (info) {
            const std::vector<std::string> out = linesOf(ran.out);
            std::vector<std::string> console = linesOf(readText(fixtures / (name + ".console")));
            // The console may hold more lines after the program's own, and these are cut off. The
            // min keeps a console that is too short from being padded with empty lines, so missing
            // output still fails.
            console.resize(std::min(console.size(), out.size()));
            EXPECT_EQ(out, console) << name;
            continue;
        }
        const std::vector<std::string> screen = linesOf(readText(dir / "replay.screen"));
        const std::vector<std::string> guest = linesOf(readText(fixtures / (name + ".screen")));
        const int box = rowOfMessageBox(screen);
        // With no message box there is nothing to line the screens up by, so the replayed screen
        // must be blank.
        if (box < 0) {
            for (const std::string& row : screen) EXPECT_EQ(row, "") << name << ": a screen without its message box";
            continue;
        }
        // Output after the program ended scrolled the guest's screen up by this many rows. With
        // the box on row 10 here and row 7 there, shift is 3: rows 3 to 22 are compared with the
        // guest's 0 to 19, and the top three, scrolled away, are skipped.
        const int shift = box - rowOfMessageBox(guest);
        // A negative shift would start the loop below at a negative row index. Being an ASSERT, it
        // ends the whole test, including the recordings not yet replayed.
        ASSERT_GE(shift, 0) << name;
        for (int y = shift; y < 23; ++y) {
            ASSERT_LT(static_cast<std::size_t>(y - shift), guest.size()) << name;
            EXPECT_EQ(screen[static_cast<std::size_t>(y)], guest[static_cast<std::size_t>(y - shift)])
                << name << ", the program's row " << y + 1;
        }
    }
    // Without a minimum count, a directory with no recordings would pass without checking
    // anything.
    EXPECT_GE(replayed, 5) << "the recordings are missing from " << fixtures;
}

}  // namespace
}  // namespace qz::test
